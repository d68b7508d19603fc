/*
 * Draws framed boxes, menus and the status line with the console's active window, cursor and
 * current colours. DrawBox ends with the box's interior as the active window, and the menu writers
 * count their rows from there, so a menu box is drawn first, then its title, then its options.
 * Window and colours are left changed, not restored, by these calls: after ShowStatus the whole
 * screen is active again.
 */
#include "screen/box.h"

#include <algorithm>

#include "platform/console/console.h"
#include "screen/state.h"

namespace qv {

void DrawBox(BoxSpec b) {
    dos::SetWindow(1, 1, 80, 25);
    CurrentBox = b;
    dos::SetWindow(b.X1, b.Y1, b.X2, b.Y2);
    dos::SetBackground(b.Background);
    dos::ClearWindow();
    dos::SetWindow(1, 1, 80, 25);
    dos::SetTextColor(b.FrameColor);
    // The bar fills the columns between the corners. With X1 = 57 and X2 = 77 it is 20 characters
    // long, in columns 58 to 77, and the right corner falls in column 78.
    const std::string bar(static_cast<size_t>(b.X2 - b.X1), static_cast<char>(205));
    dos::MoveCursor(b.X1, b.Y1);
    dos::WriteChar(201);
    dos::Write(bar);
    dos::WriteChar(187);
    dos::WriteLine();
    for (int r = b.Y1 + 1; r <= b.Y2 - 1; ++r) {
        dos::MoveCursor(b.X1, r);
        dos::WriteChar(186);
        dos::MoveCursor(b.X2 + 1, r);
        dos::WriteChar(186);
    }
    dos::MoveCursor(b.X1, b.Y2);
    dos::WriteChar(200);
    dos::Write(bar);
    dos::WriteChar(188);
    dos::WriteLine();
    // The interior starts one cell inside the frame but runs to X2 itself, because the right side
    // stands one column further.
    dos::SetWindow(b.X1 + 1, b.Y1 + 1, b.X2, b.Y2 - 1);
    dos::SetTextColor(b.TextColor);
}

void Beep(unsigned hz, unsigned ms) {
    dos::ToneOn(hz);
    dos::Delay(ms);
    dos::ToneOff();
}

void ShowStatus(std::string_view text) {
    dos::SetBackground(3);
    dos::SetWindow(1, 1, 80, 25);
    dos::SetTextColor(15);
    dos::MoveCursor(9, 25);
    dos::Write(text);
    // Wipes what a longer earlier text left on the row; columns 1 to 8 are not touched.
    dos::ClearToEndOfLine();
}

void PromptMenuOption() { ShowStatus("Select a menu option."); }

void WriteCentered(std::string_view text) {
    const int w = dos::ActiveWindow().Width();
    const int len = static_cast<int>(text.size());
    if (len >= w - 1) {
        // Too wide to centre without reaching the last column, where the
        // window would scroll: show its end from column 1.
        dos::MoveCursor(1, 1);
        dos::WriteGlyphs(text.substr(static_cast<size_t>(len - (w - 1))));
        return;
    }
    // In a window 20 wide a text of 5 starts at (20 - 1 - 5) / 2 + 2 = 9. The longest text that
    // gets here, 18, starts at column 2 and ends at 19.
    dos::MoveCursor((w - 1 - len) / 2 + 2, 1);
    dos::WriteGlyphs(text);
}

void SkipLines(uint8_t count) {
    for (int i = 0; i < count; ++i) dos::WriteLine();
}

void SetCursorShape(uint8_t startLine, uint8_t endLine) {
    dos::Registers regs;
    regs.ah = 0x01;
    regs.ch = startLine;
    regs.cl = endLine;
    dos::VideoInterrupt(regs);
}

void ReadKeyFrom(std::string_view keys, char& key, char& scan) {
    const std::string accepted(keys.substr(0, std::min<size_t>(keys.size(), 25)));
    do {
        scan = 0;
        key = static_cast<char>(dos::ReadKey());
        // An extended key arrives as 0 followed by its code. Both are read even if the key is then
        // refused, or the code would pass for the next key.
        if (key == 0) scan = static_cast<char>(dos::ReadKey());
    } while (!accepted.empty() && accepted.find(key) == std::string::npos);
}

namespace {

void MenuBox(BoxSpec& box, int clearBottom, uint8_t y1, uint8_t y2) {
    // The whole menu column is cleared first, so that nothing of a taller menu shows around a
    // shorter one.
    dos::SetBackground(1);
    dos::SetWindow(56, 2, 78, clearBottom);
    dos::ClearWindow();
    box = BoxSpec{57, y1, 77, y2, 3, 14, 15};
    DrawBox(box);
}

}  // namespace

void MainMenuBox(BoxSpec& box) { MenuBox(box, 24, 6, 14); }
void MirrorMenuBox(BoxSpec& box) { MenuBox(box, 23, 3, 19); }
void RemoveMenuBox(BoxSpec& box) { MenuBox(box, 23, 3, 15); }
void DriveMenuBox(BoxSpec& box) { MenuBox(box, 24, 3, 23); }

void WriteMenuTitle(std::string_view title) {
    dos::SetTextColor(15);
    dos::SetBackground(3);
    dos::MoveCursor(1, 1);
    dos::Write(title);
    dos::ClearToEndOfLine();
}

void WriteMenuOptions(std::initializer_list<std::pair<std::string_view, std::string_view>> options) {
    dos::SetBackground(15);
    dos::MoveCursor(1, 2);
    bool first = true;
    for (const auto& [key, rest] : options) {
        // Skipping before an option instead of after it puts three options on rows 2, 4 and 6 and
        // writes no line end after the last.
        if (!first) SkipLines(2);
        first = false;
        dos::SetTextColor(14);
        dos::Write(key);
        dos::SetTextColor(4);
        dos::Write(rest);
        dos::ClearToEndOfLine();
    }
}

}  // namespace qv
