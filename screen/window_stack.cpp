/*
 * Opens and closes titled message windows as a last-in, first-out stack, working on the console's
 * active window. A push gives the window below a single-line frame, saves the window state and the
 * cells about to be covered, and leaves the interior of the new frame active. A pop puts those
 * cells and that state back and gives the window below its double frame again. Framing shrinks the
 * active window by one cell on each side and IncludeFrame widens it again, so the two must stay
 * paired.
 */
#include "screen/window_stack.h"

#include <algorithm>

#include "platform/console/console.h"
#include "platform/console/tones.h"
#include "screen/colours.h"
#include "screen/frames.h"
#include "screen/state.h"

namespace qv {

namespace {

constexpr size_t kMaxTitle = 63;

void SetMessageGeometry(uint8_t left, uint8_t top, uint8_t height, uint8_t width) {
    MsgLeft = left;
    MsgTop = top;
    MsgHeight = height;
    MsgWidth = width;
}

}  // namespace

WindowState CaptureWindowState() {
    const dos::Rect w = dos::ActiveWindow();
    return WindowState{static_cast<uint8_t>(w.x1),
                       static_cast<uint8_t>(w.y1),
                       static_cast<uint8_t>(w.x2),
                       static_cast<uint8_t>(w.y2),
                       static_cast<uint8_t>(dos::CursorColumn()),
                       static_cast<uint8_t>(dos::CursorRow()),
                       dos::TextAttribute()};
}

void ApplyWindowState(const WindowState& state) {
    dos::SetWindow(state.Left, state.Top, state.Right, state.Bottom);
    dos::MoveCursor(state.CursorX, state.CursorY);
    dos::SetTextAttribute(state.Attribute);
}

// Two bytes a cell, character and attribute: a 40 by 3 window gives 240.
size_t WindowCellBytes() {
    const dos::Rect w = dos::ActiveWindow();
    return static_cast<size_t>(w.Width() * w.Height()) * 2;
}

std::vector<dos::Cell> SaveWindowCells() {
    std::vector<dos::Cell> cells(WindowCellBytes() / 2);
    dos::ReadCells(dos::ActiveWindow(), cells.data());
    return cells;
}

// WriteCells gets a bare pointer without a length, so cells saved from a window of another size
// are dropped. Only the number of cells is compared; the caller must have the right window active.
void RestoreWindowCells(const std::vector<dos::Cell>& cells) {
    if (cells.size() * 2 == WindowCellBytes()) dos::WriteCells(dos::ActiveWindow(), cells.data());
}

void PutText(int column, int row, std::string_view text, uint8_t attr) {
    const dos::Rect w = dos::ActiveWindow();
    if (column < 1 || column > w.Width() || row < 1 || row > w.Height() || text.empty()) return;
    // Text past the right edge is cut: from column 5 of a window 10 wide, 6 characters fit.
    const size_t n = std::min(text.size(), static_cast<size_t>(w.Width() - column + 1));
    std::vector<dos::Cell> cells(n);
    for (size_t i = 0; i < n; ++i) cells[i] = dos::Cell{static_cast<uint8_t>(text[i]), attr};
    // Columns and rows count from 1 within the window, so column 1 of a window starting at x1 = 20
    // is screen column 20.
    const int x = w.x1 + column - 1, y = w.y1 + row - 1;
    dos::WriteCells(dos::Rect{x, y, x + static_cast<int>(n) - 1, y}, cells.data());
}

// A count of zero or less draws nothing, which covers the edges of a frame with no room between
// its corners.
void PutCharRun(int column, int row, int count, uint8_t ch, uint8_t attr) {
    if (count > 0) PutText(column, row, std::string(static_cast<size_t>(count), static_cast<char>(ch)), attr);
}

void FrameActiveWindow(std::string_view title, const FrameSet& frame, uint8_t titleAttr, uint8_t frameAttr) {
    const dos::Rect w = dos::ActiveWindow();
    const int width = w.Width(), height = w.Height();
    // The eight characters run top left, top, top right, left side, right side, bottom left,
    // bottom, bottom right.
    const uint8_t* f = frame.chars;
    PutCharRun(1, 1, 1, f[0], frameAttr);
    PutCharRun(2, 1, width - 2, f[1], frameAttr);
    PutCharRun(width, 1, 1, f[2], frameAttr);
    const std::string_view shown = title.substr(0, static_cast<size_t>(std::max(width - 2, 0)));
    // Written over the finished top edge. A title of 19 characters in a window 77 wide starts at
    // column (77 - 19) / 2 + 1 = 30; an empty one leaves the edge whole.
    PutText((width - static_cast<int>(shown.size())) / 2 + 1, 1, shown, titleAttr);
    for (int r = 2; r <= height - 1; ++r) {
        PutCharRun(1, r, 1, f[3], frameAttr);
        PutCharRun(width, r, 1, f[4], frameAttr);
    }
    PutCharRun(1, height, 1, f[5], frameAttr);
    PutCharRun(2, height, width - 2, f[6], frameAttr);
    PutCharRun(width, height, 1, f[7], frameAttr);
    dos::ResizeWindow(w.x1 + 1, w.y1 + 1, w.x2 - 1, w.y2 - 1);
}

void IncludeFrame() {
    const dos::Rect w = dos::ActiveWindow();
    dos::ResizeWindow(w.x1 - 1, w.y1 - 1, w.x2 + 1, w.y2 + 1);
}

void SetTopWindowActive(bool active) {
    if (!WindowStackTop) return;
    const WindowRecord& top = *WindowStackTop;
    // The active window must be the top window's interior on entry. It is widened to take in the
    // old frame, and drawing the new one shrinks it to the interior again.
    IncludeFrame();
    if (active) {
        FrameActiveWindow(top.Title, DoubleLineFrame, top.TitleAttr, top.FrameAttr);
    } else {
        FrameActiveWindow(top.Title, SingleLineFrame, top.FrameAttr, top.FrameAttr);
    }
}

void PushWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, std::string_view title, uint8_t titleAttr,
                uint8_t frameAttr) {
    // Everything the window needs is allocated before the screen changes, so
    // running out of memory leaves the screen and the stack as they were.
    auto record = std::make_unique<WindowRecord>();
    record->Title = std::string(title.substr(0, std::min(title.size(), kMaxTitle)));
    // Room for the full rectangle, both corners included, so that the resize below needs no new
    // memory once the screen has begun to change.
    record->SavedCells.reserve(static_cast<size_t>((x2 - x1 + 1) * (y2 - y1 + 1)));
    record->TitleAttr = titleAttr;
    record->FrameAttr = frameAttr;

    SetTopWindowActive(false);
    record->SavedState = CaptureWindowState();
    dos::SetWindow(x1, y1, x2, y2);
    record->SavedCells.resize(WindowCellBytes() / 2);
    // Read before the frame is drawn; otherwise closing the window would paint its own frame back.
    dos::ReadCells(dos::ActiveWindow(), record->SavedCells.data());
    FrameActiveWindow(record->Title, DoubleLineFrame, titleAttr, frameAttr);
    record->Next = std::move(WindowStackTop);
    WindowStackTop = std::move(record);
    ++StackedWindows;
}

void PopWindow() {
    if (!WindowStackTop) return;
    // The saved cells cover the frame too, so without this step the sizes would differ and
    // RestoreWindowCells would write nothing.
    IncludeFrame();
    std::unique_ptr<WindowRecord> top = std::move(WindowStackTop);
    RestoreWindowCells(top->SavedCells);
    ApplyWindowState(top->SavedState);
    WindowStackTop = std::move(top->Next);
    top.reset();
    // Comes after the state is restored and the record below is on top again, since it redraws the
    // frame around whatever window is active. With an empty stack it does nothing.
    SetTopWindowActive(true);
    --StackedWindows;
}

void EmptyWindowStack() {
    // Each record owns the next, so dropping the top one frees the whole chain.
    WindowStackTop.reset();
    StackedWindows = 0;
}

void OpenMessageWindow(std::string_view title) {
    // Both corners are inclusive: left 2 with width 77 ends at column 78, and top 7 with height 3
    // ends at row 9, leaving one text row inside the frame.
    PushWindow(MsgLeft, MsgTop, static_cast<uint8_t>(MsgLeft + MsgWidth - 1),
               static_cast<uint8_t>(MsgTop + MsgHeight - 1), title, colour::Attribute(colour::White, colour::Black),
               colour::Attribute(colour::LightRed, colour::Black));
    dos::SetTextAttribute(colour::Attribute(colour::Yellow, colour::Black));
    dos::ClearWindow();
}

void OpenWideMessage(std::string_view title) {
    SetMessageGeometry(2, 7, 3, 77);
    OpenMessageWindow(title);
}

void OpenTallMessage(std::string_view title) {
    SetMessageGeometry(3, 10, 4, 75);
    OpenMessageWindow(title);
}

void OpenSmallMessage(std::string_view title) {
    SetMessageGeometry(20, 10, 3, 40);
    OpenMessageWindow(title);
}

void OpenMediumMessage(std::string_view title) {
    SetMessageGeometry(13, 9, 3, 55);
    OpenMessageWindow(title);
}

void ShowNotice(void (*open)(std::string_view), std::string_view title, std::string_view text, unsigned hz,
                unsigned toneMs, unsigned pauseMs, NoticePause pause) {
    open(title);
    WriteCentered(text);
    if (pause == NoticePause::ForReading) dos::BeginReading();
    if (hz != 0) dos::Beep(hz, toneMs);
    if (pause == NoticePause::ForReading)
        dos::PauseForReading(pauseMs);
    else
        dos::Delay(pauseMs);
    // Closes the window that open pushed, so open must push exactly one.
    PopWindow();
}

}  // namespace qv
