#pragma once
// The headless test PC: the console backend that tests drive. Keys come
// from a script, each pressed when the program looks for a key (reads one
// or asks whether one waits) unless typed ahead, delays advance a virtual
// clock at once, tones are logged,
// and the start-up mode and attribute are the test's choice. When the
// program wants a key and the script has none left, NextKey throws
// ScriptExhausted, so a test can run the whole program up to that point and
// then look at the screen, the tones, the clock and the disk.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console_backend.h"

namespace dos {

struct ScriptExhausted {};

// What the console was doing when a watcher looked at the screen.
struct ConsoleMoment {
    enum class Kind : uint8_t { Key, Tone, Pause };
    Kind kind = Kind::Key;
    KeyEvent key{};      // Key: the key the program took
    unsigned value = 0;  // Tone: its pitch in Hz; Pause: its length in ms
    uint64_t atMs = 0;   // the virtual clock at the moment
};

struct Tone {
    unsigned hz;
    uint64_t startMs;
    uint64_t durationMs;  // up to the tone's end, or to now while it sounds
    bool operator==(const Tone&) const = default;
};

class HeadlessPc : public ConsoleBackend {
public:
    struct Setup {
        int mode = 3;
        int rows = 25;
        uint8_t attribute = 0x07;
        // Pauses last this many times their length on the clock; below 1 a
        // result to be read drops the keys typed ahead and its pause waits
        // for the next scripted key instead, as on the terminal.
        double delayScale = 1.0;
    };
    HeadlessPc() : HeadlessPc(Setup{}) {}
    explicit HeadlessPc(Setup setup) : setup_(setup) {}

    // --- the script
    HeadlessPc& Type(std::string_view keys);  // plain keys, one per byte
    HeadlessPc& Key(uint8_t ch);              // one plain key
    HeadlessPc& Extended(uint8_t scan);       // an extended key
    HeadlessPc& CtrlBreak();                  // Ctrl-Break in type-ahead order
    HeadlessPc& Press(KeyEvent key) {         // any of the above
        keys_.push_back({key, false});
        return *this;
    }
    // Plain keys pressed at once, all together, as soon as the keys scripted
    // before them have been read: they wait in the type-ahead buffer, and
    // TakeTypeAhead takes those still there.
    HeadlessPc& TypeAhead(std::string_view keys);
    HeadlessPc& TypeAhead(KeyEvent key) {
        keys_.push_back({key, true});
        return *this;
    }
    // A Ctrl-Break pressed now, whatever is queued (for hooks).
    void RaiseBreak() { breakRaised_ = true; }
    // A signal asks the program to end (for hooks): as on the terminal, the
    // next console operation outside a TerminationHold ends it with
    // 128 + signal.
    void RequestEnd(int signal) { endSignal_ = signal; }
    size_t KeysLeft() const { return keys_.size(); }
    // Called after every key the program takes from the script and every
    // delay, so a test can act at a chosen moment.
    std::function<void(HeadlessPc&)> onEvent;
    // Called with the screen as it stands when the program takes a key
    // (before onEvent), when a tone starts and when a pause begins: the
    // moments a user sees the screen for a while. For recorders, which
    // leave onEvent to the test.
    std::function<void(const ConsoleMoment&)> onMoment;

    // --- what happened
    uint64_t NowMs() const { return clockMs_; }
    std::vector<Tone> Tones() const;

    // --- screen helpers, on the current console screen
    static std::string Row(int row);  // 80 characters
    static std::string Span(int column, int row, int length);
    static uint8_t AttrAt(int column, int row);
    static uint8_t CharAt(int column, int row);
    // The background colour shown (0-7), whatever the blink bit.
    static int BackgroundAt(int column, int row) { return (AttrAt(column, row) >> 4) & 7; }
    static std::string Dump();  // the whole screen as text, for failure messages

    // --- ConsoleBackend
    int StartMode() const override { return setup_.mode; }
    int StartRows() const override { return setup_.rows; }
    uint8_t StartAttribute() const override { return setup_.attribute; }
    void ScreenChanged(const ScreenModel&) override { CheckEnd(); }
    void Flush(const ScreenModel&) override { CheckEnd(); }
    KeyEvent NextKey(const ScreenModel& screen) override;
    bool KeyAvailable() override;
    bool TakeBreak() override;
    std::vector<KeyEvent> TakeTypeAhead() override;
    void ToneOn(unsigned hz) override;
    void ToneOff() override;
    void Delay(unsigned ms, const ScreenModel& screen) override;
    void BeginReading(const ScreenModel& screen) override;
    bool PauseForReading(unsigned ms, const ScreenModel& screen) override;
    void Shutdown(const ScreenModel&) override {}

private:
    void CheckEnd();
    void Moment(const ConsoleMoment& m) const {
        if (onMoment) onMoment(m);
    }

    struct ScriptKey {
        KeyEvent key;
        bool typedAhead;
    };
    Setup setup_;
    std::deque<ScriptKey> keys_;
    bool breakRaised_ = false;
    int endSignal_ = 0;
    uint64_t clockMs_ = 0;
    std::vector<Tone> tones_;
    bool toneOn_ = false;
};

}  // namespace dos
