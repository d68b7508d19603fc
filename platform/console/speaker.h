#pragma once
// A speaker for the tones instead of the backend's own (the terminal bell,
// the headless PC's log): square waves on a sound device, or a WAV file.
#include <string>

#include "platform/console/console_backend.h"

namespace dos {

class Speaker {
public:
    virtual ~Speaker() = default;
    // A square wave of hz until ToneOff; a tone on meanwhile replaces it.
    virtual void ToneOn(unsigned hz) = 0;
    virtual void ToneOff() = 0;
    // A pause of ms passes: its nominal length, however long the backend
    // makes it.
    virtual void Pause(unsigned ms) = 0;
    // The speaker is done; what went wrong on the way, for the user ("" when
    // nothing did).
    virtual std::string Finish() { return {}; }
};

// A backend whose tones go to a speaker; everything else, every pause
// included, is the inner backend's, so that tones never change how long a
// pause lasts.
class SpeakerBackend final : public ConsoleBackend {
public:
    SpeakerBackend(ConsoleBackend& inner, Speaker& speaker) : inner_(inner), speaker_(speaker) {}

    int StartMode() const override { return inner_.StartMode(); }
    int StartRows() const override { return inner_.StartRows(); }
    uint8_t StartAttribute() const override { return inner_.StartAttribute(); }
    void ScreenChanged(const ScreenModel& screen) override { inner_.ScreenChanged(screen); }
    void Flush(const ScreenModel& screen) override { inner_.Flush(screen); }
    KeyEvent NextKey(const ScreenModel& screen) override { return inner_.NextKey(screen); }
    bool KeyAvailable() override { return inner_.KeyAvailable(); }
    bool TakeBreak() override { return inner_.TakeBreak(); }
    std::vector<KeyEvent> TakeTypeAhead() override { return inner_.TakeTypeAhead(); }
    void ToneOn(unsigned hz) override { speaker_.ToneOn(hz); }
    void ToneOff() override { speaker_.ToneOff(); }
    void Delay(unsigned ms, const ScreenModel& screen) override {
        speaker_.Pause(ms);
        inner_.Delay(ms, screen);
    }
    void BeginReading(const ScreenModel& screen) override { inner_.BeginReading(screen); }
    bool PauseForReading(unsigned ms, const ScreenModel& screen) override {
        speaker_.Pause(ms);
        return inner_.PauseForReading(ms, screen);
    }
    void Shutdown(const ScreenModel& screen) override { inner_.Shutdown(screen); }

private:
    ConsoleBackend& inner_;
    Speaker& speaker_;
};

}  // namespace dos
