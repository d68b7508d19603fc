#pragma once
// What a console backend provides beneath the screen model: showing the
// screen, the keyboard, the speaker and the passing of time. One backend is
// chosen at start-up: the real terminal, or the headless test PC.
#include <cstdint>
#include <vector>

#include "platform/console/keys.h"
#include "platform/console/screen_model.h"

namespace dos {

class ConsoleBackend {
public:
    virtual ~ConsoleBackend() = default;

    // The screen as the program finds it at start-up.
    virtual int StartMode() const = 0;
    virtual int StartRows() const = 0;
    virtual uint8_t StartAttribute() const = 0;

    // The model changed; the backend may show it now or later.
    virtual void ScreenChanged(const ScreenModel& screen) = 0;
    // Show the model as it is now: the program ends next (a Ctrl-Break), so
    // nothing waits here. Any call may throw dos::ProgramExit when the
    // program is asked to end (SIGTERM).
    virtual void Flush(const ScreenModel& screen) = 0;

    // Waits for the next key event (Ctrl-Break included).
    virtual KeyEvent NextKey(const ScreenModel& screen) = 0;
    // True when a key event is waiting.
    virtual bool KeyAvailable() = 0;
    // True once for a Ctrl-Break that has arrived outside a key read; one
    // typed behind other keys breaks in at once, and those keys stay.
    virtual bool TakeBreak() = 0;
    // Shows the screen and takes the key events that have arrived and wait
    // to be read, a key begun among them (a lone Esc, half a sequence)
    // waited out; a Ctrl-Break among them stays. What is read next was
    // pressed after the screen showed.
    virtual std::vector<KeyEvent> TakeTypeAhead() = 0;

    virtual void ToneOn(unsigned hz) = 0;
    virtual void ToneOff() = 0;
    virtual void Delay(unsigned ms, const ScreenModel& screen) = 0;
    // A result the user must read is on the screen. Where pauses are
    // shortened: the screen is shown and the keys typed before it are
    // dropped (a Ctrl-Break stays); elsewhere nothing happens.
    virtual void BeginReading(const ScreenModel& screen) = 0;
    // A pause for the user to read the screen: as Delay where pauses last
    // their length or longer; where they are shortened, it lasts until a key
    // comes, which it takes. True when a Ctrl-Break ended it.
    virtual bool PauseForReading(unsigned ms, const ScreenModel& screen) = 0;

    // The program ends: give the terminal back, leaving what the screen
    // shows visible.
    virtual void Shutdown(const ScreenModel& screen) = 0;
};

}  // namespace dos
