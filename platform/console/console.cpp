#include "platform/console/console.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace dos {
namespace {

struct ConsoleState {
    ConsoleBackend* backend = nullptr;
    ScreenModel screen{0x07, 3};
    int rows = kRows;
    bool breakCheck = true;
    int pendingScan = -1;  // the code of an extended key whose 0 was read
};

ConsoleState g;

ConsoleBackend& Backend() { return *g.backend; }

void Changed() { Backend().ScreenChanged(g.screen); }

// A Ctrl-Break seen at a console operation: with the check on it ends the
// program after writing "^C"; with the check off it is dropped.
void HandleBreak() {
    if (!g.breakCheck) return;
    g.screen.Write("^C");
    g.screen.LineBreak();
    Backend().Flush(g.screen);
    EndProgram(255);
}

// A Ctrl-Break, like a request to end, waits for the step in hand.
void CheckBreak() {
    if (!TerminationHeld() && Backend().TakeBreak()) HandleBreak();
}

}  // namespace

void StartConsole(ConsoleBackend& backend) {
    g = ConsoleState{};
    g.backend = &backend;
    g.rows = backend.StartRows();
    const uint8_t attr = backend.StartAttribute() & 0x7F;
    int mode = backend.StartMode();
    if (mode != 7 && (mode < 0 || mode > 3)) {
        mode = 3;
        g.rows = kRows;
    }
    g.screen = ScreenModel(attr, mode);
    Changed();
}

void StopConsole() { g.backend = nullptr; }

const ScreenModel& Screen() { return g.screen; }

void SetTextMode(int mode) {
    g.screen.SetMode(mode);
    g.rows = kRows;
    Changed();
}

int CurrentTextMode() { return g.screen.Mode() + (g.rows > kRows ? 256 : 0); }

void SetWindow(int x1, int y1, int x2, int y2) { g.screen.SetWindow(x1, y1, x2, y2); }
void ResizeWindow(int x1, int y1, int x2, int y2) { g.screen.ResizeWindow(x1, y1, x2, y2); }
Rect ActiveWindow() { return g.screen.Window(); }

void ClearWindow() {
    CheckBreak();
    g.screen.ClearWindow();
    Changed();
}

void ClearToEndOfLine() {
    CheckBreak();
    g.screen.ClearToEndOfLine();
    Changed();
}

void MoveCursor(int column, int row) { g.screen.MoveCursor(column, row); }
int CursorColumn() { return g.screen.CursorColumn(); }
int CursorRow() { return g.screen.CursorRow(); }

void SetTextColor(int colour) { g.screen.SetTextColor(colour); }
void SetBackground(int colour) { g.screen.SetBackground(colour); }
uint8_t TextAttribute() { return g.screen.Attribute(); }
void SetTextAttribute(uint8_t attr) { g.screen.SetAttribute(attr); }

void Write(std::string_view text) {
    CheckBreak();
    g.screen.Write(text);
    Changed();
}

void WriteGlyphs(std::string_view text) {
    CheckBreak();
    g.screen.WriteGlyphs(text);
    Changed();
}

void WriteChar(uint8_t ch) {
    CheckBreak();
    g.screen.WriteChar(ch);
    Changed();
}

void WriteLine(std::string_view text) {
    CheckBreak();
    g.screen.Write(text);
    g.screen.LineBreak();
    Changed();
}

void WriteNumber(int64_t value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*lld", width, static_cast<long long>(value));
    Write(buf);
}

void WriteFixed(double value, int width, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
    Write(buf);
}

uint8_t ReadKey() {
    if (g.pendingScan >= 0) {
        const auto code = static_cast<uint8_t>(g.pendingScan);
        g.pendingScan = -1;
        return code;
    }
    CheckBreak();
    for (;;) {
        const KeyEvent k = Backend().NextKey(g.screen);
        if (k.ctrlBreak) {
            HandleBreak();
            continue;
        }
        if (k.ch == 0) g.pendingScan = k.scan;
        return k.ch;
    }
}

bool KeyWaiting() {
    if (g.pendingScan >= 0) return true;
    CheckBreak();
    return Backend().KeyAvailable();
}

void DropTypeAhead() {
    g.pendingScan = -1;
    Backend().DropTypeAhead();
}

void ToneOn(unsigned hz) { Backend().ToneOn(hz); }
void ToneOff() { Backend().ToneOff(); }

void Delay(unsigned ms) { Backend().Delay(ms, g.screen); }

void VideoInterrupt(Registers& regs) {
    if (regs.ah == 0x01) {
        g.screen.SetCursorShape(regs.ch, regs.cl);
        Changed();
    }
}

void ReadCells(const Rect& r, Cell* out) { g.screen.ReadCells(r, out); }

void WriteCells(const Rect& r, const Cell* in) {
    g.screen.WriteCells(r, in);
    Changed();
}

void SetBreakCheck(bool on) { g.breakCheck = on; }
bool BreakCheck() { return g.breakCheck; }

void EndProgram(int code) { throw ProgramExit{code}; }

namespace {
int gHolds = 0;
}  // namespace

TerminationHold::TerminationHold() { ++gHolds; }
TerminationHold::~TerminationHold() { --gHolds; }
bool TerminationHeld() { return gHolds > 0; }

}  // namespace dos
