#pragma once
// The sixteen text colours of the PC by number. A background keeps only the
// low three bits: White (15) as a background shows as light grey. A text
// colour with Blink added (16 or more) blinks.
#include <cstdint>

namespace qv::colour {

inline constexpr int Black = 0;
inline constexpr int Blue = 1;
inline constexpr int Green = 2;
inline constexpr int Cyan = 3;
inline constexpr int Red = 4;
inline constexpr int Magenta = 5;
inline constexpr int Brown = 6;
inline constexpr int LightGrey = 7;
inline constexpr int DarkGrey = 8;
inline constexpr int LightBlue = 9;
inline constexpr int LightGreen = 10;
inline constexpr int LightCyan = 11;
inline constexpr int LightRed = 12;
inline constexpr int LightMagenta = 13;
inline constexpr int Yellow = 14;
inline constexpr int White = 15;
inline constexpr int Blink = 128;

// The cell attribute that text colour `text` on `background` gives: what
// SetTextColor(text) and SetBackground(background) leave.
constexpr uint8_t Attribute(int text, int background) {
    return static_cast<uint8_t>(((background & 0x07) << 4) | (text & 0x0F) | ((text & 0xF0) != 0 ? 0x80 : 0));
}

}  // namespace qv::colour
