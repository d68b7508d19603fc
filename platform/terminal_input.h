#pragma once
// Turns the bytes a terminal sends for the keyboard into PC key events.
// Cursor and function keys arrive as escape sequences (CSI, SS3 and the
// linux console's own forms); a lone Esc is told from the start of a
// sequence by the time that passes after it. Time is passed in, so the
// decoder is a pure function of bytes and times.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/keys.h"

namespace dos {

inline constexpr uint32_t kDefaultEscapeDelayMs = 25;
inline constexpr uint32_t kMaxEscapeDelayMs = 10000;

// The escape delay an ESCDELAY value asks for, in milliseconds: the default
// when the value is missing or not a number, at most kMaxEscapeDelayMs.
uint32_t EscapeDelayFrom(const char* value);

// Key events from terminal bytes:
//  - Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del and F1-F10 in
//    their xterm, vt220, rxvt, tmux and linux console forms become extended
//    keys; with Shift, Ctrl or Alt held they are dropped;
//  - Enter (CR or LF) is 13, Backspace (127 or 8) is 8, Ctrl-C is Ctrl-Break,
//    other control bytes but NUL are plain keys;
//  - UTF-8 characters become their code page 437 byte, or nothing;
//  - Esc followed by a character (Alt) and unknown or broken sequences are
//    dropped whole; only Ctrl-C breaks through an Esc prefix.
class InputDecoder {
public:
    explicit InputDecoder(uint32_t escapeDelayMs = kDefaultEscapeDelayMs);

    // Decodes bytes that arrived at nowMs (a monotonic clock, never going
    // back), appending the finished keys. Bytes later than the escape delay
    // after the previous ones start afresh.
    void Feed(std::span<const uint8_t> bytes, uint64_t nowMs, std::vector<KeyEvent>& keys);
    // No byte came until nowMs: once the delay has passed, a lone Esc becomes
    // the Esc key and an unfinished sequence or character is dropped.
    void Expire(uint64_t nowMs, std::vector<KeyEvent>& keys);
    // The first time at which Expire resolves the bytes waiting, if any.
    std::optional<uint64_t> Deadline() const;

private:
    enum class State { Ground, Escape, Csi, LinuxFunction, Ss3, Utf8 };
    static constexpr std::size_t kMaxParameters = 16;

    void Step(uint8_t byte, std::vector<KeyEvent>& keys);
    void Ground(uint8_t byte, std::vector<KeyEvent>& keys);
    void StartUtf8(uint8_t lead, bool discard);
    void Collect(uint8_t byte);
    std::optional<KeyEvent> CsiKey(uint8_t final) const;
    std::optional<KeyEvent> Ss3Key(uint8_t final) const;

    uint32_t delayMs_;
    State state_ = State::Ground;
    uint64_t lastByteMs_ = 0;
    // Parameter and intermediate bytes of the sequence being read.
    std::array<uint8_t, kMaxParameters> params_{};
    std::size_t paramCount_ = 0;
    bool paramOverflow_ = false;
    // The UTF-8 character being read; discard_ for one typed with Alt.
    char32_t codePoint_ = 0;
    int continuations_ = 0;
    uint8_t nextLow_ = 0x80, nextHigh_ = 0xBF;
    bool discard_ = false;
};

}  // namespace dos
