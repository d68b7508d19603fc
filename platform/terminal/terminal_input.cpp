#include "platform/terminal/terminal_input.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/text/cp437.h"

namespace dos {
namespace {

constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kBell = 7;

bool IsFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
// Parameter (0x30-0x3F) and intermediate (0x20-0x2F) bytes.
bool IsParameterOrIntermediate(uint8_t b) { return b >= 0x20 && b <= 0x3F; }

// The numeric parameters "n" or "n;m" of a key sequence; -1 where a field is
// empty. Anything else (private markers, sub-parameters, intermediates, more
// fields) is no key sequence.
struct KeyParameters {
    int first = -1;
    int modifier = -1;
};

std::optional<KeyParameters> ParseKeyParameters(std::span<const uint8_t> bytes) {
    int fields[2] = {-1, -1};
    std::size_t field = 0;
    for (uint8_t b : bytes) {
        if (b == ';') {
            if (++field == 2) return std::nullopt;
        } else if (b >= '0' && b <= '9') {
            const int digit = b - '0';
            fields[field] = fields[field] < 0 ? digit : std::min(fields[field] * 10 + digit, 1000);
        } else {
            return std::nullopt;
        }
    }
    return KeyParameters{fields[0], fields[1]};
}

// A modifier parameter of 1 (or none) means no modifier key was held.
bool Unmodified(const KeyParameters& p) { return p.modifier == -1 || p.modifier == 1; }

std::optional<uint8_t> LetterKey(uint8_t final) {
    switch (final) {
        case 'A': return scan::Up;
        case 'B': return scan::Down;
        case 'C': return scan::Right;
        case 'D': return scan::Left;
        case 'H': return scan::Home;
        case 'F': return scan::End;
        case 'P': return scan::F1;
        case 'Q': return scan::F1 + 1;
        case 'R': return scan::F1 + 2;
        case 'S': return scan::F1 + 3;
        default: return std::nullopt;
    }
}

// "ESC [ n ~": vt220 editing keys and function keys, with rxvt's Home and End.
std::optional<uint8_t> TildeKey(int n) {
    switch (n) {
        case 1:
        case 7: return scan::Home;
        case 2: return scan::Ins;
        case 3: return scan::Del;
        case 4:
        case 8: return scan::End;
        case 5: return scan::PgUp;
        case 6: return scan::PgDn;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: return static_cast<uint8_t>(scan::F1 + (n - 11));
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return static_cast<uint8_t>(scan::F1 + 5 + (n - 17));
        default: return std::nullopt;
    }
}

}  // namespace

uint32_t EscapeDelayFrom(const char* value) {
    if (value == nullptr || *value == '\0') return kDefaultEscapeDelayMs;
    const char* end = value + std::strlen(value);
    uint64_t ms = 0;
    const auto [ptr, ec] = std::from_chars(value, end, ms);
    if (ec == std::errc::result_out_of_range) return kMaxEscapeDelayMs;
    if (ec != std::errc() || ptr != end) return kDefaultEscapeDelayMs;
    return static_cast<uint32_t>(std::min<uint64_t>(ms, kMaxEscapeDelayMs));
}

InputDecoder::InputDecoder(uint32_t escapeDelayMs) : delayMs_(std::min(escapeDelayMs, kMaxEscapeDelayMs)) {}

void InputDecoder::Feed(std::span<const uint8_t> bytes, uint64_t nowMs, std::vector<KeyEvent>& keys) {
    if (bytes.empty()) return;
    if (!SentByTheTerminal()) Expire(nowMs, keys);
    lastByteMs_ = nowMs;
    for (uint8_t b : bytes) Step(b, keys);
}

void InputDecoder::Expire(uint64_t nowMs, std::vector<KeyEvent>& keys) {
    const auto deadline = Deadline();
    if (!deadline || nowMs < *deadline) return;
    if (state_ == State::Escape) keys.push_back(KeyEvent::Plain(kEsc));
    state_ = State::Ground;
}

std::optional<uint64_t> InputDecoder::Deadline() const {
    if (state_ == State::Ground) return std::nullopt;
    return lastByteMs_ + (SentByTheTerminal() ? kReportQuietMs : delayMs_) + 1;
}

// What no key sends: its rest may come late without the bytes that came
// before turning into keys.
bool InputDecoder::SentByTheTerminal() const {
    switch (state_) {
        case State::Mouse:
        case State::Paste: return true;
        case State::Csi: return paramCount_ > 0 && params_[0] >= '<' && params_[0] <= '?';
        default: return false;
    }
}

void InputDecoder::Step(uint8_t b, std::vector<KeyEvent>& keys) {
    switch (state_) {
        case State::Ground: Ground(b, keys); return;
        case State::Escape:
            if (b == '[') {
                state_ = State::Csi;
                paramCount_ = 0;
                paramOverflow_ = false;
            } else if (b == 'O') {
                state_ = State::Ss3;
                paramCount_ = 0;
                paramOverflow_ = false;
            } else if (b == kEsc) {
                // Esc typed twice: the first one was alone.
                keys.push_back(KeyEvent::Plain(kEsc));
            } else if (b == kCtrlC) {
                keys.push_back(KeyEvent::Plain(kEsc));
                keys.push_back(KeyEvent::Break());
                state_ = State::Ground;
            } else if (b == 'P' || b == ']' || b == '_' || b == '^' || b == 'X') {
                state_ = State::String;  // DCS, OSC, APC, PM, SOS: replies, never keys
            } else if (b >= 0xC2 && b <= 0xF4) {
                StartUtf8(b, true);
            } else {
                state_ = State::Ground;  // Alt with a character or control key
            }
            return;
        case State::Csi: Csi(b, keys); return;
        case State::LinuxFunction:
            state_ = State::Ground;
            if (b >= 'A' && b <= 'E') {
                keys.push_back(KeyEvent::Extended(static_cast<uint8_t>(scan::F1 + (b - 'A'))));
            } else if (!IsFinal(b)) {
                Ground(b, keys);
            }
            return;
        case State::Ss3:
            if (IsParameterOrIntermediate(b)) {
                Collect(b);
            } else if (IsFinal(b)) {
                state_ = State::Ground;
                if (const auto key = Ss3Key(b)) keys.push_back(*key);
            } else {
                state_ = State::Ground;
                Ground(b, keys);
            }
            return;
        case State::Utf8:
            if (b < nextLow_ || b > nextHigh_) {
                state_ = State::Ground;  // invalid UTF-8: the partial character is dropped
                Ground(b, keys);
                return;
            }
            codePoint_ = (codePoint_ << 6) | (b & 0x3F);
            nextLow_ = 0x80;
            nextHigh_ = 0xBF;
            if (--continuations_ > 0) return;
            state_ = State::Ground;
            if (discard_) return;
            if (const auto byte = UnicodeToCp437(codePoint_)) keys.push_back(KeyEvent::Plain(*byte));
            return;
        case State::Mouse: MouseValue(b, keys); return;
        case State::String:
            if (b == kEsc) {
                state_ = State::StringEscape;
            } else if (b == kBell) {
                state_ = State::Ground;  // xterm ends an OSC with BEL
            } else if (b < 0x20) {
                state_ = State::Ground;  // a control byte ends it and counts
                Ground(b, keys);
            }
            return;
        case State::StringEscape:
            if (b == '\\') {
                state_ = State::Ground;  // ST
            } else {
                state_ = State::Escape;  // the string ended unfinished; the Esc begins anew
                Step(b, keys);
            }
            return;
        case State::Paste: PasteByte(b, keys); return;
    }
}

void InputDecoder::Csi(uint8_t b, std::vector<KeyEvent>& keys) {
    if (b == '[' && paramCount_ == 0 && !paramOverflow_) {
        state_ = State::LinuxFunction;
    } else if (b == '$' && OneNumber()) {
        state_ = State::Ground;  // rxvt ends its Shift-modified keys with '$'
    } else if (IsParameterOrIntermediate(b)) {
        Collect(b);  // '$' after anything else is an intermediate, as in a mode report
    } else if (IsFinal(b)) {
        state_ = State::Ground;
        if (b == 'M' && paramCount_ == 0 && !paramOverflow_) {
            // A mouse report of the X10 form: button, column and row follow.
            state_ = State::Mouse;
            mouseValues_ = 3;
            mouseLead_ = false;
        } else if (b == '~' && ParametersAre("200")) {
            state_ = State::Paste;
            pasteEndSeen_ = 0;
        } else if (const auto key = CsiKey(b)) {
            keys.push_back(*key);
        }
    } else {
        state_ = State::Ground;  // broken sequence: dropped
        Ground(b, keys);
    }
}

// One byte of the three values after ESC [ M. Each value is a byte from 32
// up, or in the UTF-8 form (1005) a two-byte character for values from 128;
// a lead byte followed by a continuation byte is taken as one value, since
// reading it as two could let the last byte through as a key. NUL counts as
// a value (an out-of-range position); any other control byte means this was
// no report, and counts.
void InputDecoder::MouseValue(uint8_t b, std::vector<KeyEvent>& keys) {
    if (mouseLead_) {
        mouseLead_ = false;
        const bool continuation = b >= 0x80 && b <= 0xBF;
        if (--mouseValues_ == 0) {
            state_ = State::Ground;
            if (!continuation) Ground(b, keys);
            return;
        }
        if (continuation) return;
    }
    if (b < 0x20 && b != 0) {
        state_ = State::Ground;
        Ground(b, keys);
    } else if (b >= 0xC2 && b <= 0xDF) {
        mouseLead_ = true;
    } else if (--mouseValues_ == 0) {
        state_ = State::Ground;
    }
}

// Pasted bytes until ESC [ 201 ~. A Ctrl-C in them still breaks: the one
// key that always gets through.
void InputDecoder::PasteByte(uint8_t b, std::vector<KeyEvent>& keys) {
    static constexpr std::string_view kEnd = "\x1b[201~";
    if (b == static_cast<uint8_t>(kEnd[pasteEndSeen_])) {
        if (++pasteEndSeen_ == kEnd.size()) state_ = State::Ground;
        return;
    }
    pasteEndSeen_ = b == kEsc ? 1 : 0;
    if (b == kCtrlC) keys.push_back(KeyEvent::Break());
}

void InputDecoder::Ground(uint8_t b, std::vector<KeyEvent>& keys) {
    if (b == kEsc) {
        state_ = State::Escape;
    } else if (b == kCtrlC) {
        keys.push_back(KeyEvent::Break());
    } else if (b == '\r' || b == '\n') {
        keys.push_back(KeyEvent::Plain(kEnter));
    } else if (b == 0x7F || b == 0x08) {
        keys.push_back(KeyEvent::Plain(0x08));
    } else if (b >= 0x01 && b < 0x7F) {
        keys.push_back(KeyEvent::Plain(b));
    } else if (b >= 0xC2 && b <= 0xF4) {
        StartUtf8(b, false);
    }
    // NUL, stray continuation bytes and impossible lead bytes give no key.
}

void InputDecoder::StartUtf8(uint8_t lead, bool discard) {
    state_ = State::Utf8;
    discard_ = discard;
    nextLow_ = 0x80;
    nextHigh_ = 0xBF;
    if (lead < 0xE0) {
        continuations_ = 1;
        codePoint_ = lead & 0x1F;
    } else if (lead < 0xF0) {
        continuations_ = 2;
        codePoint_ = lead & 0x0F;
        if (lead == 0xE0) nextLow_ = 0xA0;   // no overlong forms
        if (lead == 0xED) nextHigh_ = 0x9F;  // no surrogates
    } else {
        continuations_ = 3;
        codePoint_ = lead & 0x07;
        if (lead == 0xF0) nextLow_ = 0x90;
        if (lead == 0xF4) nextHigh_ = 0x8F;  // nothing above U+10FFFF
    }
}

bool InputDecoder::ParametersAre(std::string_view text) const {
    return !paramOverflow_ && std::string_view(reinterpret_cast<const char*>(params_.data()), paramCount_) == text;
}

// A single number and nothing else: "2", not "?2004;2".
bool InputDecoder::OneNumber() const {
    if (paramCount_ == 0 || paramOverflow_) return false;
    return std::all_of(params_.begin(), params_.begin() + paramCount_, [](uint8_t c) { return c >= '0' && c <= '9'; });
}

void InputDecoder::Collect(uint8_t b) {
    if (paramCount_ < params_.size()) {
        params_[paramCount_++] = b;
    } else {
        paramOverflow_ = true;
    }
}

std::optional<KeyEvent> InputDecoder::CsiKey(uint8_t final) const {
    if (paramOverflow_) return std::nullopt;
    const auto p = ParseKeyParameters(std::span(params_.data(), paramCount_));
    if (!p || !Unmodified(*p)) return std::nullopt;
    std::optional<uint8_t> code;
    if (final == '~') {
        code = TildeKey(p->first);
    } else if (final == 'R' && p->modifier != -1) {
        return std::nullopt;  // "row;column R" is a cursor position report, even "1;1R"
    } else if (p->first == -1 || p->first == 1) {
        code = LetterKey(final);
    }
    if (!code) return std::nullopt;
    return KeyEvent::Extended(*code);
}

std::optional<KeyEvent> InputDecoder::Ss3Key(uint8_t final) const {
    // Parameters here are modifiers (older xterm: "ESC O 5 A").
    if (paramCount_ != 0 || paramOverflow_) return std::nullopt;
    if (const auto code = LetterKey(final)) return KeyEvent::Extended(*code);
    // The keypad in application mode.
    if (final == 'M') return KeyEvent::Plain(kEnter);
    if (final == 'X') return KeyEvent::Plain('=');
    if (final >= 'j' && final <= 'y') return KeyEvent::Plain(static_cast<uint8_t>(final - 0x40));
    return std::nullopt;
}

}  // namespace dos
