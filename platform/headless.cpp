/*
 * Plays the keyboard, speaker and clock from memory: a queue of scripted keys, a list of tones and
 * a millisecond counter. NextKey and TakeBreak drain the queue, and of the methods here only Delay
 * moves the clock that tones are timed by. The input and delay calls pass through CheckEnd, where
 * a pending signal ends the program.
 */
#include "platform/headless.h"

#include <cstdio>

#include "platform/console.h"

namespace dos {

HeadlessPc& HeadlessPc::Type(std::string_view keys) {
    for (char c : keys) keys_.push_back(KeyEvent::Plain(static_cast<uint8_t>(c)));
    return *this;
}

HeadlessPc& HeadlessPc::Key(uint8_t ch) {
    keys_.push_back(KeyEvent::Plain(ch));
    return *this;
}

HeadlessPc& HeadlessPc::Extended(uint8_t scan) {
    keys_.push_back(KeyEvent::Extended(scan));
    return *this;
}

HeadlessPc& HeadlessPc::CtrlBreak() {
    keys_.push_back(KeyEvent::Break());
    return *this;
}

std::vector<Tone> HeadlessPc::Tones() const {
    std::vector<Tone> out = tones_;
    // A tone still sounding is stored with length 0; the copy gets its length so far and tones_
    // stays as it is.
    if (toneOn_ && !out.empty()) out.back().durationMs = clockMs_ - out.back().startMs;
    return out;
}

void HeadlessPc::CheckEnd() {
    // While termination is held the signal stays pending, and a later call acts on it.
    if (endSignal_ == 0 || TerminationHeld()) return;
    const int signal = endSignal_;
    // Cleared before the throw, so one signal ends the program once. Signal 15 gives exit code
    // 143.
    endSignal_ = 0;
    throw ProgramExit{128 + signal};
}

KeyEvent HeadlessPc::NextKey(const ScreenModel&) {
    CheckEnd();
    if (breakRaised_) {
        breakRaised_ = false;
        return KeyEvent::Break();
    }
    // No key can arrive by waiting, so an empty script throws instead of blocking.
    if (keys_.empty()) throw ScriptExhausted{};
    const KeyEvent k = keys_.front();
    keys_.pop_front();
    if (onEvent) onEvent(*this);
    return k;
}

bool HeadlessPc::KeyAvailable() {
    CheckEnd();
    return !keys_.empty();
}

bool HeadlessPc::TakeBreak() {
    CheckEnd();
    if (breakRaised_) {
        breakRaised_ = false;
        return true;
    }
    // Only a break at the front counts; one behind ordinary keys waits until those are read.
    if (!keys_.empty() && keys_.front().ctrlBreak) {
        keys_.pop_front();
        return true;
    }
    return false;
}

void HeadlessPc::ToneOn(unsigned hz) {
    // Closes a running tone first: 440 Hz at 0 ms, then 880 Hz at 100 ms, leaves the first 100 ms
    // long.
    ToneOff();
    tones_.push_back(Tone{hz, clockMs_, 0});
    toneOn_ = true;
}

void HeadlessPc::ToneOff() {
    if (!toneOn_) return;
    tones_.back().durationMs = clockMs_ - tones_.back().startMs;
    toneOn_ = false;
}

void HeadlessPc::Delay(unsigned ms, const ScreenModel&) {
    CheckEnd();
    clockMs_ += ms;
    if (onEvent) onEvent(*this);
    // onEvent may have raised a signal, which then ends this delay and not some later call.
    CheckEnd();
}

std::string HeadlessPc::Span(int column, int row, int length) {
    std::string out;
    // Columns count from 1, and the text is cut at the right edge: 5 characters from kColumns - 2
    // give 3.
    for (int x = column; x < column + length && x <= kColumns; ++x)
        out.push_back(static_cast<char>(Screen().At(x, row).ch));
    return out;
}

std::string HeadlessPc::Row(int row) { return Span(1, row, kColumns); }
uint8_t HeadlessPc::AttrAt(int column, int row) { return Screen().At(column, row).attr; }
uint8_t HeadlessPc::CharAt(int column, int row) { return Screen().At(column, row).ch; }

std::string HeadlessPc::Dump() {
    std::string out;
    for (int y = 1; y <= kRows; ++y) {
        char label[8];
        std::snprintf(label, sizeof label, "%2d|", y);
        out += label;
        out += Row(y);
        out += "|\n";
    }
    return out;
}

}  // namespace dos
