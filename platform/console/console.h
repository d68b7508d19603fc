#pragma once
// The console, keyboard and speaker services the program is written
// against. Positions are relative to the active window; the whole screen is
// 80 x 25, counted from 1. Every operation goes to the backend installed by
// StartConsole.
#include <cstdint>
#include <string_view>

#include "platform/console/console_backend.h"
#include "platform/console/screen_model.h"

namespace dos {

// Thrown by EndProgram; the entry point (or a test) catches it.
struct ProgramExit {
    int code;
};

// Registers of the video software interrupt.
struct Registers {
    uint8_t ah = 0, al = 0, bh = 0, bl = 0, ch = 0, cl = 0, dh = 0, dl = 0;
};

// Installs the backend and starts the console as the PC does: a mode other
// than 7 and 0-3 is switched to 3, and the attribute under the cursor
// (without blink) becomes the start-up attribute. The break check is on.
void StartConsole(ConsoleBackend& backend);
// Detaches the backend (after EndProgram has been handled).
void StopConsole();
// The screen model, for backends and tests.
const ScreenModel& Screen();

// Text mode. CurrentTextMode answers the mode plus 256 when the screen has
// more than 25 rows.
void SetTextMode(int mode);
int CurrentTextMode();

void SetWindow(int x1, int y1, int x2, int y2);
// Sets the window without moving the cursor on the screen.
void ResizeWindow(int x1, int y1, int x2, int y2);
Rect ActiveWindow();
void ClearWindow();
void ClearToEndOfLine();
void MoveCursor(int column, int row);
int CursorColumn();
int CursorRow();

void SetTextColor(int colour);
void SetBackground(int colour);
uint8_t TextAttribute();
void SetTextAttribute(uint8_t attr);

void Write(std::string_view text);
// Every byte as its code page 437 glyph, a line feed too: for names and
// paths, which may hold any byte.
void WriteGlyphs(std::string_view text);
void WriteChar(uint8_t ch);
void WriteLine(std::string_view text = {});
// Decimal, right-aligned in width characters (no padding when it is wider).
void WriteNumber(int64_t value, int width = 0);
// Decimal with a fixed number of decimals, rounded, right-aligned in width.
void WriteFixed(double value, int width, int decimals);

// Waits for a key; an extended key gives 0, and its code on the next read.
uint8_t ReadKey();
// True when a key, or a pending extended code, is waiting.
bool KeyWaiting();
// Takes the keys typed ahead, a pending extended code with them (a
// Ctrl-Break stays): a question asked now is answered only by a key pressed
// after it, and a screen left now can still act on a key meant for it.
std::vector<KeyEvent> TakeTypeAhead();

void ToneOn(unsigned hz);
void ToneOff();
void Delay(unsigned ms);
// A result that must be readable at any --delay-scale is drawn: with pauses
// shortened, the keys typed before it showed are dropped.
void BeginReading();
// The pause of such a result: with pauses shortened it waits for a key,
// typed after BeginReading, and takes it; a Ctrl-Break breaks in as in
// ReadKey. Otherwise it is Delay.
void PauseForReading(unsigned ms);

// INT 10h; service 01h (AH = 1) sets the cursor shape from CH and CL.
void VideoInterrupt(Registers& regs);

// Screen cells in screen coordinates, row by row.
void ReadCells(const Rect& r, Cell* out);
void WriteCells(const Rect& r, const Cell* in);

// The Ctrl-Break switch: while on, a Ctrl-Break ends the program with exit
// code 255 at the next console operation; while off, it is discarded.
void SetBreakCheck(bool on);
bool BreakCheck();

// While one lives, a request to end the program (SIGTERM, SIGHUP, ...) and
// a Ctrl-Break wait for the step in hand, which must not be cut in two: they
// are acted on at the first console operation after the last hold has ended.
class TerminationHold {
public:
    TerminationHold();
    ~TerminationHold();
    TerminationHold(const TerminationHold&) = delete;
    TerminationHold& operator=(const TerminationHold&) = delete;
};
bool TerminationHeld();

// Ends the program with the exit code, from anywhere (throws ProgramExit).
[[noreturn]] void EndProgram(int code);

}  // namespace dos
