#pragma once
// The PC text screen as both console backends see it: 80 x 25 cells of
// (code page 437 character, attribute), the active window, the cursor and the
// current attribute, with the BIOS rules for writing, wrapping and scrolling.
#include <array>
#include <cstdint>
#include <string_view>

namespace dos {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

// A rectangle in screen coordinates, corners included.
struct Rect {
    int x1 = 1, y1 = 1, x2 = kColumns, y2 = kRows;
    int Width() const { return x2 - x1 + 1; }
    int Height() const { return y2 - y1 + 1; }
    bool operator==(const Rect&) const = default;
};

class ScreenModel {
public:
    explicit ScreenModel(uint8_t startAttribute = 0x07, int mode = 3);

    // Text mode: 0-3 and 7 are the modes the program knows; SetMode resets
    // window and colours to the start-up attribute and shows the cursor.
    void SetMode(int mode);
    int Mode() const { return mode_; }

    uint8_t StartAttribute() const { return startAttr_; }
    void SetStartAttribute(uint8_t attr) { startAttr_ = attr; }

    // Window and cursor; positions are relative to the window, from 1.
    void SetWindow(int x1, int y1, int x2, int y2);  // ignored when invalid
    // Changes the window as SetWindow does but leaves the cursor where it
    // stands on the screen, even outside the new window (frames need this).
    void ResizeWindow(int x1, int y1, int x2, int y2);
    const Rect& Window() const { return window_; }
    void MoveCursor(int column, int row);  // ignored when outside the window
    int CursorColumn() const { return curX_ - window_.x1 + 1; }
    int CursorRow() const { return curY_ - window_.y1 + 1; }

    void SetTextColor(int colour);
    void SetBackground(int colour);
    uint8_t Attribute() const { return attr_; }
    void SetAttribute(uint8_t attr) { attr_ = attr; }

    void ClearWindow();
    void ClearToEndOfLine();
    // Every byte but the line break (10) is drawn as its glyph.
    void Write(std::string_view text);
    void WriteChar(uint8_t ch);
    // Every byte, the line break too, is drawn as its glyph (names).
    void WriteGlyphs(std::string_view text);
    void WriteGlyph(uint8_t ch);
    void LineBreak();

    // Cursor shape as the BIOS keeps it (start and end scan lines).
    void SetCursorShape(uint8_t start, uint8_t end);
    bool CursorVisible() const { return cursorStart_ <= cursorEnd_; }
    // The cursor in screen coordinates.
    int ScreenCursorX() const { return curX_; }
    int ScreenCursorY() const { return curY_; }

    const Cell& At(int column, int row) const { return cells_[(row - 1) * kColumns + (column - 1)]; }
    // Rectangles in screen coordinates, read and written row by row.
    void ReadCells(const Rect& r, Cell* out) const;
    void WriteCells(const Rect& r, const Cell* in);

    // Bumped on every change, so a backend can tell whether to redraw.
    uint64_t Version() const { return version_; }

private:
    Cell& CellAt(int column, int row) { return cells_[(row - 1) * kColumns + (column - 1)]; }
    void ScrollWindowUp();
    void Touch() { ++version_; }

    std::array<Cell, kColumns * kRows> cells_{};
    Rect window_{};
    int curX_ = 1, curY_ = 1;  // screen coordinates
    uint8_t attr_ = 0x07;
    uint8_t startAttr_ = 0x07;
    int mode_ = 3;
    uint8_t cursorStart_ = 6, cursorEnd_ = 7;
    uint64_t version_ = 0;
};

}  // namespace dos
