/*
 * Turns the program's console calls into changes of one screen model and requests to the installed
 * backend. Output runs through the model first, then the backend is told the model changed and
 * decides when to draw it. Keys come back one byte at a time, so an extended key is spread over
 * two reads. Ctrl-Break is polled at the start of many operations and ends the program by an
 * exception. StartConsole must come before anything that reaches the backend, and StopConsole
 * after the last such call.
 */
#include "platform/console/console.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace dos {
namespace {

struct ConsoleState {
    // Not owned: the caller of StartConsole keeps it alive until StopConsole. Backend()
    // dereferences it without a test.
    ConsoleBackend* backend = nullptr;
    ScreenModel screen{0x07, 3};
    int rows = kRows;
    bool breakCheck = true;
    int pendingScan = -1;  // the code of an extended key whose 0 was read
};

ConsoleState console;

ConsoleBackend& Backend() { return *console.backend; }

void Changed() { Backend().ScreenChanged(console.screen); }

// A Ctrl-Break seen at a console operation: with the check on it ends the
// program after writing "^C"; with the check off it is dropped.
void HandleBreak() {
    if (!console.breakCheck) return;
    console.screen.Write("^C");
    console.screen.LineBreak();
    // ScreenChanged may put off drawing, so the "^C" is flushed before EndProgram throws.
    Backend().Flush(console.screen);
    EndProgram(255);
}

// A Ctrl-Break, like a request to end, waits for the step in hand.
void CheckBreak() {
    // The hold is tested first because TakeBreak answers true only once; asked during a hold, it
    // would use up the break.
    if (!TerminationHeld() && Backend().TakeBreak()) HandleBreak();
}

}  // namespace

void StartConsole(ConsoleBackend& backend) {
    console = ConsoleState{};
    console.backend = &backend;
    console.rows = backend.StartRows();
    // Bit 7 is blink: a start attribute of 0x87 becomes 0x07.
    const uint8_t attr = backend.StartAttribute() & 0x7F;
    int mode = backend.StartMode();
    if (mode != 7 && (mode < 0 || mode > 3)) {
        mode = 3;
        console.rows = kRows;
    }
    console.screen = ScreenModel(attr, mode);
    Changed();
}

void StopConsole() { console.backend = nullptr; }

const ScreenModel& Screen() { return console.screen; }

void SetTextMode(int mode) {
    console.screen.SetMode(mode);
    console.rows = kRows;
    Changed();
}

// Mode 3 with 50 rows answers 259, with 25 rows 3.
int CurrentTextMode() { return console.screen.Mode() + (console.rows > kRows ? 256 : 0); }

void SetWindow(int x1, int y1, int x2, int y2) { console.screen.SetWindow(x1, y1, x2, y2); }
void ResizeWindow(int x1, int y1, int x2, int y2) { console.screen.ResizeWindow(x1, y1, x2, y2); }
Rect ActiveWindow() { return console.screen.Window(); }

void ClearWindow() {
    // Checked before the change, so a break that ends the program leaves the window's text
    // standing.
    CheckBreak();
    console.screen.ClearWindow();
    Changed();
}

void ClearToEndOfLine() {
    CheckBreak();
    console.screen.ClearToEndOfLine();
    Changed();
}

void MoveCursor(int column, int row) { console.screen.MoveCursor(column, row); }
int CursorColumn() { return console.screen.CursorColumn(); }
int CursorRow() { return console.screen.CursorRow(); }

void SetTextColor(int colour) { console.screen.SetTextColor(colour); }
void SetBackground(int colour) { console.screen.SetBackground(colour); }
uint8_t TextAttribute() { return console.screen.Attribute(); }
void SetTextAttribute(uint8_t attr) { console.screen.SetAttribute(attr); }

void Write(std::string_view text) {
    CheckBreak();
    console.screen.Write(text);
    Changed();
}

void WriteGlyphs(std::string_view text) {
    CheckBreak();
    console.screen.WriteGlyphs(text);
    Changed();
}

void WriteChar(uint8_t ch) {
    CheckBreak();
    console.screen.WriteChar(ch);
    Changed();
}

void WriteLine(std::string_view text) {
    CheckBreak();
    console.screen.Write(text);
    console.screen.LineBreak();
    Changed();
}

void WriteNumber(int64_t value, int width) {
    char buf[32];
    // Value 42 in width 5 gives three spaces and "42". The buffer holds at most 31 characters.
    std::snprintf(buf, sizeof buf, "%*lld", width, static_cast<long long>(value));
    Write(buf);
}

void WriteFixed(double value, int width, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
    Write(buf);
}

uint8_t ReadKey() {
    // The second half of an extended key comes before the break check and the backend: F1 reads as
    // 0, then 59.
    if (console.pendingScan >= 0) {
        const auto code = static_cast<uint8_t>(console.pendingScan);
        console.pendingScan = -1;
        return code;
    }
    CheckBreak();
    for (;;) {
        const KeyEvent k = Backend().NextKey(console.screen);
        if (k.ctrlBreak) {
            // Returns only with the break check off; the wait then goes on.
            HandleBreak();
            continue;
        }
        if (k.ch == 0) console.pendingScan = k.scan;
        return k.ch;
    }
}

bool KeyWaiting() {
    if (console.pendingScan >= 0) return true;
    CheckBreak();
    return Backend().KeyAvailable();
}

std::vector<KeyEvent> TakeTypeAhead() {
    std::vector<KeyEvent> keys;
    // The half-read key was typed first, so it goes ahead of the rest, made whole again as an
    // extended event.
    if (console.pendingScan >= 0) keys.push_back(KeyEvent::Extended(static_cast<uint8_t>(console.pendingScan)));
    console.pendingScan = -1;
    const std::vector<KeyEvent> typed = Backend().TakeTypeAhead();
    keys.insert(keys.end(), typed.begin(), typed.end());
    return keys;
}

void ToneOn(unsigned hz) { Backend().ToneOn(hz); }
void ToneOff() { Backend().ToneOff(); }

void Delay(unsigned ms) { Backend().Delay(ms, console.screen); }

void BeginReading() {
    // A code left from before would otherwise be read as a fresh key.
    console.pendingScan = -1;
    Backend().BeginReading(console.screen);
}

void PauseForReading(unsigned ms) {
    CheckBreak();
    // With the break check off a Ctrl-Break is dropped and the wait goes on.
    while (Backend().PauseForReading(ms, console.screen)) HandleBreak();
}

void VideoInterrupt(Registers& regs) {
    if (regs.ah == 0x01) {
        console.screen.SetCursorShape(regs.ch, regs.cl);
        Changed();
    }
}

void ReadCells(const Rect& r, Cell* out) { console.screen.ReadCells(r, out); }

void WriteCells(const Rect& r, const Cell* in) {
    console.screen.WriteCells(r, in);
    Changed();
}

void SetBreakCheck(bool on) { console.breakCheck = on; }
bool BreakCheck() { return console.breakCheck; }

// Being an exception, it unwinds the stack, so TerminationHold objects on the way release their
// counts.
void EndProgram(int code) { throw ProgramExit{code}; }

namespace {
// A count rather than a flag, so that holds can nest.
int gHolds = 0;
}  // namespace

TerminationHold::TerminationHold() { ++gHolds; }
TerminationHold::~TerminationHold() { --gHolds; }
bool TerminationHeld() { return gHolds > 0; }

}  // namespace dos
