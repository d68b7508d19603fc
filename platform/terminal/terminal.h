#pragma once
// The console backend for a real terminal, through ncurses: the screen model
// drawn with code page 437 glyphs (as Unicode, or from the terminal's
// line-drawing set) in the sixteen PC colours where it has them, else in the
// monochrome look (mono.h), keys decoded from what the terminal sends, tones
// as the terminal bell.
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/console/console_backend.h"
#include "platform/terminal/terminal_input.h"
#include "platform/text/cp437.h"

struct screen;  // ncurses' SCREEN

namespace dos {

// Whether the screens use colours where the terminal has them.
enum class ColourChoice {
    FromEnvironment,  // colours unless NO_COLOR is set and not empty
    Monochrome,
    Colour,  // NO_COLOR is not looked at
};

struct TerminalSettings {
    double delayScale = 1.0;  // a pause lasts this many times its length; 0 = none
    bool bell = true;         // a tone rings the terminal bell once
    // A terminal without colours (or with fewer than eight) is monochrome
    // whatever is chosen: it gets the monochrome look (mono.h).
    ColourChoice colours = ColourChoice::FromEnvironment;
};

// The ANSI colour (0-15, as SGR and curses number them) for a PC colour: the
// PC counts blue as 1 and red as 4, ANSI the other way round.
int AnsiColour(int pcColour);

enum class TerminalColours { None, Eight, Sixteen };

// How the screen left on exit is written: with what the terminal has.
struct FinalScreenStyle {
    TerminalColours colours = TerminalColours::Sixteen;  // None: the monochrome look
    bool unicode = true;                                 // glyphs as UTF-8; else as Cp437ToNarrow says
    // Where glyphs are narrow: what switches the terminal to its
    // line-drawing set and back (terminfo's smacs, rmacs), and what it shows
    // for each line-drawing letter, in that set or as a plain stand-in.
    std::string lineDrawingOn, lineDrawingOff;
    std::array<NarrowGlyph, 128> lineDrawing{};
};

// What a screen showed, as text: every row up to the last that is not
// blank, each without its trailing blanks. A blank is a space (or 0 or 255)
// on black, or, without colours, one that shows no reverse video. Colours are
// SGR escapes; attribute 07h is the terminal's own colours; bright colours
// are 90-97 with sixteen colours, else bold. Without colours the SGR escapes
// are the monochrome look's bold, underline, blink and reverse video.
std::string ScreenAsText(const ScreenModel& screen, const FinalScreenStyle& style);

// Takes over the terminal on stdin and stdout for the lifetime of the
// object; only a terminal that can place the cursor is taken. Glyphs follow
// the locale: Unicode where it is UTF-8, else the terminal's line-drawing set
// and ASCII. Every way out gives the terminal back: Shutdown, the
// destructor, exit(), and every signal that would end the process:
// - HUP, QUIT, TERM, USR1, USR2, ALRM, VTALRM, PROF, XCPU, POLL, PWR, STKFLT,
//   the real-time signals, and INT while the break check is off: the next
//   backend call outside a dos::TerminationHold throws dos::ProgramExit with
//   128 + signal, so that the program unwinds and cleans up; more signals
//   meanwhile change nothing.
// - SEGV, BUS, ABRT, FPE, ILL, SYS, TRAP and std::terminate: the terminal is
//   put back with async-signal-safe calls only, and the signal's default
//   action follows.
// - XFSZ and PIPE are ignored: the write fails instead, and says so.
//
// Keys are read while the program works, whenever it draws (at most about
// 30 times a second) or asks for a break, and kept in order. Ctrl-C, and a
// SIGINT from outside while the break check is on, are Ctrl-Break; TakeBreak takes a Ctrl-C typed while
// the program works even behind keys typed before it, which stay. Ctrl-Z
// does not suspend. Mouse and focus reports are turned off and bracketed
// paste on (kInputModesOn), so that neither a click nor pasted text is a key.
//
// On a terminal below 80 x 25 every call but Flush and Shutdown waits,
// showing a notice, until it is large enough; keys typed meanwhile are
// dropped, and then the whole screen is drawn again. Only a Ctrl-Break with
// the break check on (which then ends the program), or a request to end,
// gets the program going while it is too small.
class TerminalBackend final : public ConsoleBackend {
public:
    // Throws std::runtime_error, with the terminal untouched, when stdin and
    // stdout are not a terminal, or its type (TERM) is unknown to terminfo or
    // has no cursor addressing.
    explicit TerminalBackend(const TerminalSettings& settings);
    ~TerminalBackend() override;
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    int StartMode() const override { return 3; }
    int StartRows() const override { return kRows; }
    uint8_t StartAttribute() const override { return 0x07; }

    void ScreenChanged(const ScreenModel& screen) override;
    void Flush(const ScreenModel& screen) override;
    KeyEvent NextKey(const ScreenModel& screen) override;
    bool KeyAvailable() override;
    bool TakeBreak() override;
    std::vector<KeyEvent> TakeTypeAhead() override;
    void ToneOn(unsigned hz) override;
    void ToneOff() override;
    void Delay(unsigned ms, const ScreenModel& screen) override;
    // Both wait for a key only when the delay scale is below 1.
    void BeginReading(const ScreenModel& screen) override;
    bool PauseForReading(unsigned ms, const ScreenModel& screen) override;
    // Leaves curses and prints the final screen (ScreenAsText).
    void Shutdown(const ScreenModel& screen) override;

    // Gives the terminal back without printing anything; idempotent.
    void Restore();

private:
    // Draws what changed; on a terminal below 80 x 25 shows a notice instead.
    void Render(const ScreenModel& screen);
    void DrawCell(int column, int row, const Cell& cell);
    void ShowSizeNotice();
    // Waits while the terminal is too small; answers the microseconds waited
    // (0 when it did not wait).
    uint64_t HoldWhileTooSmall();
    bool BreakEnds() const;
    // Reads what the terminal sent, waiting at most timeoutUs (-1: until
    // something happens); handles resizes and termination signals.
    void Pump(int64_t timeoutUs);
    void PumpIfDue();
    void CheckTermination();
    void PrepareFinalScreen();
    bool TooSmall() const;

    TerminalSettings settings_;
    ::screen* screen_ = nullptr;
    bool active_ = false;
    bool utf8_ = true;  // the locale can show Unicode glyphs
    bool terminating_ = false;
    TerminalColours colours_ = TerminalColours::None;
    FinalScreenStyle finalStyle_;
    InputDecoder decoder_;
    std::deque<KeyEvent> typeAhead_;
    std::vector<KeyEvent> keys_;  // decoded by one Pump

    std::array<Cell, kColumns * kRows> shown_{};
    bool shownValid_ = false;
    int shownCursor_ = -1;  // -1 unknown, 0 hidden, 1 shown
    bool redrawDue_ = false;
    const ScreenModel* model_ = nullptr;  // the screen to draw after a wait for size
    uint64_t nextRenderUs_ = 0;
    uint64_t nextPollUs_ = 0;
};

}  // namespace dos
