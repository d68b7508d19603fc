#pragma once
// Filled boxes with double-line frames, text centred in the active window,
// and the whole screen as the active window.
#include <cstdint>
#include <string_view>

namespace qv {

// The right side of the frame stands in column X2 + 1.
struct BoxSpec {
    uint8_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    uint8_t Background = 0, FrameColor = 0, TextColor = 0;
    bool operator==(const BoxSpec&) const = default;
};

// Draws the box, remembers it as CurrentBox and leaves its interior as the
// active window in its text colour.
void DrawBox(BoxSpec box);
// The whole 80 x 25 screen becomes the active window.
void WholeScreen();
// Centred on row 1 of the window, every byte a glyph: texts may be names.
void WriteCentered(std::string_view text);
void SkipLines(uint8_t count);
void SetCursorShape(uint8_t startLine, uint8_t endLine);

}  // namespace qv
