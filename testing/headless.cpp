/*
 * Plays keyboard, speaker and clock for the program from a queue of scripted keys, without real
 * waiting. Keys leave the front of the queue, tones are kept with their start and length, and
 * Delay moves a simulated clock on. Moments are reported as they happen, and the waiting and
 * polling calls go through CheckEnd, where a pending signal ends the program.
 */
#include "testing/headless.h"

#include <cmath>
#include <cstdio>

#include "platform/console/console.h"

namespace dos {

HeadlessPc& HeadlessPc::Type(std::string_view keys) {
    for (char c : keys) Key(static_cast<uint8_t>(c));
    return *this;
}

HeadlessPc& HeadlessPc::TypeAhead(std::string_view keys) {
    for (char c : keys) TypeAhead(KeyEvent::Plain(static_cast<uint8_t>(c)));
    return *this;
}

HeadlessPc& HeadlessPc::Key(uint8_t ch) { return Press(KeyEvent::Plain(ch)); }
HeadlessPc& HeadlessPc::Extended(uint8_t scan) { return Press(KeyEvent::Extended(scan)); }
HeadlessPc& HeadlessPc::CtrlBreak() { return Press(KeyEvent::Break()); }

std::vector<Tone> HeadlessPc::Tones() const {
    std::vector<Tone> out = tones_;
    // A tone still sounding gets its length so far, in the copy only: started at 200 with the
    // clock at 350, it shows 150.
    if (toneOn_ && !out.empty()) out.back().durationMs = clockMs_ - out.back().startMs;
    return out;
}

void HeadlessPc::CheckEnd() {
    if (endSignal_ == 0 || TerminationHeld()) return;
    const int signal = endSignal_;
    // Cleared before the throw, so the signal ends the program once; signal 15 gives exit code
    // 143. While termination is held it stays pending for a later call.
    endSignal_ = 0;
    throw ProgramExit{128 + signal};
}

KeyEvent HeadlessPc::NextKey(const ScreenModel&) {
    CheckEnd();
    if (breakRaised_) {
        breakRaised_ = false;
        Moment({ConsoleMoment::Kind::Key, KeyEvent::Break(), 0, clockMs_});
        return KeyEvent::Break();
    }
    // An empty queue throws instead of waiting, since no key could ever come.
    if (keys_.empty()) throw ScriptExhausted{};
    const KeyEvent k = keys_.front().key;
    keys_.pop_front();
    Moment({ConsoleMoment::Kind::Key, k, 0, clockMs_});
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
    // Only a Ctrl-Break at the front counts; one behind other keys waits until they are read.
    if (!keys_.empty() && keys_.front().key.ctrlBreak) {
        keys_.pop_front();
        Moment({ConsoleMoment::Kind::Key, KeyEvent::Break(), 0, clockMs_});
        return true;
    }
    return false;
}

std::vector<KeyEvent> HeadlessPc::TakeTypeAhead() {
    CheckEnd();
    std::vector<KeyEvent> taken;
    bool ctrlBreak = false;
    for (; !keys_.empty() && keys_.front().typedAhead; keys_.pop_front()) {
        if (keys_.front().key.ctrlBreak)
            ctrlBreak = true;
        else
            taken.push_back(keys_.front().key);
    }
    // Several breaks become one, put back at the front. From a, Break, b typed ahead and then a
    // scripted c, the caller gets a and b, and the queue holds Break, c.
    if (ctrlBreak) keys_.push_front({KeyEvent::Break(), true});
    return taken;
}

void HeadlessPc::ToneOn(unsigned hz) {
    // Ends a tone still sounding, so that its length is fixed before the next one is added.
    ToneOff();
    Moment({ConsoleMoment::Kind::Tone, {}, hz, clockMs_});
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
    // Recorded before the clock moves and with the unscaled time: a pause of 1000 at delayScale
    // 0.25 is recorded as 1000 but takes 250.
    Moment({ConsoleMoment::Kind::Pause, {}, ms, clockMs_});
    clockMs_ += static_cast<uint64_t>(std::llround(ms * setup_.delayScale));
    if (onEvent) onEvent(*this);
    // Asked again because onEvent may have raised a signal during the pause.
    CheckEnd();
}

void HeadlessPc::BeginReading(const ScreenModel&) {
    // Drops keys typed ahead, so that they do not end the PauseForReading that takes a key instead
    // of a delay.
    if (setup_.delayScale < 1) TakeTypeAhead();
}

bool HeadlessPc::PauseForReading(unsigned ms, const ScreenModel& screen) {
    if (setup_.delayScale >= 1) {
        Delay(ms, screen);
        return false;
    }
    return NextKey(screen).ctrlBreak;
}

std::string HeadlessPc::Span(int column, int row, int length) {
    std::string out;
    // Cut off at the right edge: column 78 with length 5 gives three characters.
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
