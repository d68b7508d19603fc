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
#include <string_view>
#include <vector>

#include "platform/console/keys.h"

namespace dos {

inline constexpr uint32_t kDefaultEscapeDelayMs = 25;
inline constexpr uint32_t kMaxEscapeDelayMs = 10000;
// How long the rest of what only a terminal sends (a mouse report once
// ESC [ M has come, a CSI reply with a private marker such as "<" or "?", a
// paste) is waited for. Bytes read late may have waited for the reader, so
// new bytes never cut these short: only this much time without a byte does,
// after which the keys that follow count again.
inline constexpr uint32_t kReportQuietMs = 2000;

// Written at start-up: every mouse report off (X10, normal, highlight,
// button and any motion, with the UTF-8, SGR, urxvt and pixel encodings),
// focus reports off, bracketed paste on. Written at the end: bracketed paste
// off again; mouse and focus reports stay off, as terminals start.
inline constexpr char kInputModesOn[] =
    "\x1b[?9l\x1b[?1000l\x1b[?1001l\x1b[?1002l\x1b[?1003l\x1b[?1004l\x1b[?1005l\x1b[?1006l\x1b[?1015l"
    "\x1b[?1016l\x1b[?2004h";
inline constexpr char kInputModesOff[] = "\x1b[?2004l";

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
//    dropped whole; only Ctrl-C breaks through an Esc prefix;
//  - what a terminal sends of its own accord is dropped whole, never read as
//    keys: mouse reports in every encoding (ESC [ M and three values, each a
//    byte or, in the UTF-8 form, a two-byte character; SGR and urxvt), focus
//    reports, replies to queries (cursor position, device attributes, mode
//    reports and the like), and the strings DCS, OSC, APC, PM and SOS up to
//    ST, BEL or a control byte;
//  - a bracketed paste (ESC [ 200 ~ up to ESC [ 201 ~) gives no key but one
//    Ctrl-Break for each Ctrl-C in it, however many reads it takes; one
//    whose end never comes is given up once no byte has come for
//    kReportQuietMs.
class InputDecoder {
public:
    explicit InputDecoder(uint32_t escapeDelayMs = kDefaultEscapeDelayMs);

    // Decodes bytes that arrived at nowMs (a monotonic clock, never going
    // back), appending the finished keys. Bytes later than the escape delay
    // after the previous ones start afresh, except in what only a terminal
    // sends (kReportQuietMs).
    void Feed(std::span<const uint8_t> bytes, uint64_t nowMs, std::vector<KeyEvent>& keys);
    // No byte came until nowMs: once the delay has passed, a lone Esc becomes
    // the Esc key and an unfinished sequence or character is dropped; once
    // kReportQuietMs has passed, an unfinished report or paste is dropped.
    void Expire(uint64_t nowMs, std::vector<KeyEvent>& keys);
    // The first time at which Expire resolves the bytes waiting, if any.
    std::optional<uint64_t> Deadline() const;

private:
    enum class State : uint8_t {
        Ground,
        Escape,
        Csi,
        LinuxFunction,
        Ss3,
        Utf8,
        Mouse,         // the values of an ESC [ M report
        String,        // DCS, OSC, APC, PM or SOS, up to its end
        StringEscape,  // an Esc inside a string: ST, or a new sequence
        Paste,         // inside a bracketed paste
    };
    static constexpr std::size_t kMaxParameters = 16;

    void Step(uint8_t byte, std::vector<KeyEvent>& keys);
    void Ground(uint8_t byte, std::vector<KeyEvent>& keys);
    void Csi(uint8_t byte, std::vector<KeyEvent>& keys);
    void MouseValue(uint8_t byte, std::vector<KeyEvent>& keys);
    void PasteByte(uint8_t byte, std::vector<KeyEvent>& keys);
    void StartUtf8(uint8_t lead, bool discard);
    void Collect(uint8_t byte);
    bool ParametersAre(std::string_view text) const;
    bool SentByTheTerminal() const;
    bool OneNumber() const;
    std::optional<KeyEvent> CsiKey(uint8_t final) const;
    std::optional<KeyEvent> Ss3Key(uint8_t final) const;

    uint64_t lastByteMs_ = 0;
    uint32_t delayMs_;
    // The UTF-8 character being read; discard_ for one typed with Alt.
    char32_t codePoint_ = 0;
    // Parameter and intermediate bytes of the sequence being read.
    std::array<uint8_t, kMaxParameters> params_{};
    State state_ = State::Ground;
    uint8_t paramCount_ = 0;
    bool paramOverflow_ = false;
    uint8_t continuations_ = 0;
    uint8_t nextLow_ = 0x80, nextHigh_ = 0xBF;
    bool discard_ = false;
    // A mouse report: the values still to come, and whether the last byte
    // was a UTF-8 lead byte that a continuation byte may complete.
    uint8_t mouseValues_ = 0;
    bool mouseLead_ = false;
    // How much of the paste's end marker has been seen.
    uint8_t pasteEndSeen_ = 0;
};

}  // namespace dos
