/*
 * Holds the text screen in memory and applies the writing rules to it. Strings go byte by byte
 * through WriteGlyph, which draws at the cursor and hands over to LineBreak at the window's right
 * edge; LineBreak scrolls at the bottom. The cursor is stored in screen coordinates, though
 * MoveCursor takes window positions.
 */
#include "platform/console/screen_model.h"

#include <algorithm>

namespace dos {

ScreenModel::ScreenModel(uint8_t startAttribute, int mode)
    : attr_(startAttribute), startAttr_(startAttribute), mode_(mode) {
    for (Cell& c : cells_) c = Cell{' ', startAttribute};
}

// The cells keep their text; only ClearWindow blanks them.
void ScreenModel::SetMode(int mode) {
    mode_ = mode;
    window_ = Rect{};
    attr_ = startAttr_;
    cursorStart_ = 6;
    cursorEnd_ = 7;
    curX_ = curY_ = 1;
    Touch();
}

void ScreenModel::SetWindow(int x1, int y1, int x2, int y2) {
    if (x1 < 1 || x1 > x2 || x2 > kColumns || y1 < 1 || y1 > y2 || y2 > kRows) return;
    window_ = Rect{x1, y1, x2, y2};
    curX_ = x1;
    curY_ = y1;
    Touch();
}

void ScreenModel::ResizeWindow(int x1, int y1, int x2, int y2) {
    const int x = curX_, y = curY_;
    SetWindow(x1, y1, x2, y2);
    curX_ = x;
    curY_ = y;
}

void ScreenModel::MoveCursor(int column, int row) {
    if (column < 1 || column > window_.Width() || row < 1 || row > window_.Height()) return;
    // In a window starting at column 10, row 5, position (3, 2) becomes screen column 12, row 6.
    curX_ = window_.x1 + column - 1;
    curY_ = window_.y1 + row - 1;
    Touch();
}

void ScreenModel::SetTextColor(int colour) {
    // 16 and above keep their low four bits and blink.
    const uint8_t fg = colour & 0x0F;
    const uint8_t blink = (colour & 0xF0) ? 0x80 : 0;
    // The background bits stay: attribute 0x17 with colour 20 becomes 0x94, red on blue, blinking.
    attr_ = (attr_ & 0x70) | fg | blink;
}

void ScreenModel::SetBackground(int colour) { attr_ = static_cast<uint8_t>((attr_ & 0x8F) | ((colour & 0x07) << 4)); }

void ScreenModel::ClearWindow() {
    for (int y = window_.y1; y <= window_.y2; ++y)
        for (int x = window_.x1; x <= window_.x2; ++x) CellAt(x, y) = Cell{' ', attr_};
    curX_ = window_.x1;
    curY_ = window_.y1;
    Touch();
}

void ScreenModel::ClearToEndOfLine() {
    const int y = curY_;
    // ResizeWindow can leave the cursor outside the window; on a row outside it nothing is
    // cleared, and from a column left of it clearing starts at the window's edge.
    if (y < window_.y1 || y > window_.y2) return;
    for (int x = std::max(curX_, window_.x1); x <= window_.x2; ++x) CellAt(x, y) = Cell{' ', attr_};
    Touch();
}

void ScreenModel::ScrollWindowUp() {
    // Runs from the top down, so each row is copied before it is overwritten.
    for (int y = window_.y1; y < window_.y2; ++y)
        for (int x = window_.x1; x <= window_.x2; ++x) CellAt(x, y) = CellAt(x, y + 1);
    for (int x = window_.x1; x <= window_.x2; ++x) CellAt(x, window_.y2) = Cell{' ', attr_};
}

void ScreenModel::LineBreak() {
    curX_ = window_.x1;
    if (curY_ < window_.y2) {
        ++curY_;
    } else {
        ScrollWindowUp();
    }
    Touch();
}

void ScreenModel::WriteChar(uint8_t ch) {
    if (ch == '\n')
        LineBreak();
    else
        WriteGlyph(ch);
}

void ScreenModel::WriteGlyph(uint8_t ch) {
    // Tested against the screen, not the window, because after ResizeWindow a glyph may be drawn
    // outside the window.
    if (curX_ >= 1 && curX_ <= kColumns && curY_ >= 1 && curY_ <= kRows) CellAt(curX_, curY_) = Cell{ch, attr_};
    if (curX_ < window_.x2) {
        ++curX_;
        Touch();
    } else {
        // The wrap happens at once, not with the next character: a glyph written at (80, 25) of
        // the full screen scrolls it and ends up on row 24.
        LineBreak();
    }
}

void ScreenModel::Write(std::string_view text) {
    for (char c : text) WriteChar(static_cast<uint8_t>(c));
}

void ScreenModel::WriteGlyphs(std::string_view text) {
    for (char c : text) WriteGlyph(static_cast<uint8_t>(c));
}

void ScreenModel::SetCursorShape(uint8_t start, uint8_t end) {
    cursorStart_ = start;
    cursorEnd_ = end;
    Touch();
}

// The rectangle must lie on the screen, as At does not check, and out needs room for Width times
// Height cells.
void ScreenModel::ReadCells(const Rect& r, Cell* out) const {
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x) *out++ = At(x, y);
}

void ScreenModel::WriteCells(const Rect& r, const Cell* in) {
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x) CellAt(x, y) = *in++;
    Touch();
}

}  // namespace dos
