#pragma once
// BIOS keyboard codes as the keyboard services deliver them.
#include <cstdint>

namespace dos {

// One key event: a plain key has its character and scan 0; an extended key
// has character 0 and its scan code; Ctrl-Break is its own event.
struct KeyEvent {
    uint8_t ch = 0;
    uint8_t scan = 0;
    bool ctrlBreak = false;

    static constexpr KeyEvent Plain(uint8_t c) { return {c, 0, false}; }
    static constexpr KeyEvent Extended(uint8_t code) { return {0, code, false}; }
    static constexpr KeyEvent Break() { return {0, 0, true}; }
    bool operator==(const KeyEvent&) const = default;
};

namespace scan {
inline constexpr uint8_t F1 = 59;  // F1..F10 are 59..68
inline constexpr uint8_t Home = 71;
inline constexpr uint8_t Up = 72;
inline constexpr uint8_t PgUp = 73;
inline constexpr uint8_t Left = 75;
inline constexpr uint8_t Right = 77;
inline constexpr uint8_t End = 79;
inline constexpr uint8_t Down = 80;
inline constexpr uint8_t PgDn = 81;
inline constexpr uint8_t Ins = 82;
inline constexpr uint8_t Del = 83;
}  // namespace scan

inline constexpr uint8_t kEsc = 27;
inline constexpr uint8_t kEnter = 13;

}  // namespace dos
