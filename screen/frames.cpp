/*
 * Draws framed boxes, centres text and sets the cursor's shape on the console. DrawBox switches
 * between the whole screen, in whose coordinates the frame is placed, and the box, and finishes
 * with the interior active, so that WriteCentered and SkipLines then work inside the frame.
 */
#include "screen/frames.h"

#include <string>

#include "platform/console/console.h"
#include "screen/state.h"

namespace qv {

void DrawBox(BoxSpec b) {
    WholeScreen();
    CurrentBox = b;
    // Clearing covers columns X1 to X2 only; the right side in column X2 + 1 is drawn over
    // whatever stood there, in the box's background.
    dos::SetWindow(b.X1, b.Y1, b.X2, b.Y2);
    dos::SetBackground(b.Background);
    dos::ClearWindow();
    WholeScreen();
    dos::SetTextColor(b.FrameColor);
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
    dos::SetWindow(b.X1 + 1, b.Y1 + 1, b.X2, b.Y2 - 1);
    dos::SetTextColor(b.TextColor);
}

void WholeScreen() { dos::SetWindow(1, 1, dos::kColumns, dos::kRows); }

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
    // Width 30 and length 10 give (30 - 1 - 10) / 2 + 2 = 11, so the text takes columns 11 to 20.
    dos::MoveCursor((w - 1 - len) / 2 + 2, 1);
    dos::WriteGlyphs(text);
}

void SkipLines(uint8_t count) {
    for (int i = 0; i < count; ++i) dos::WriteLine();
}

void SetCursorShape(uint8_t startLine, uint8_t endLine) {
    dos::Registers regs;
    // BIOS video function 01h takes the cursor's first scan line in CH and its last in CL.
    regs.ah = 0x01;
    regs.ch = startLine;
    regs.cl = endLine;
    dos::VideoInterrupt(regs);
}

}  // namespace qv
