/*
 * Draws the two directory panes and refills them from a scan, reading the lists, roots and counts
 * from shared state. ShowPaneHeader leaves the pane's inner window active, and ShowListPage clears
 * and fills whatever window is active, so the header must come first. ShowEntryCount goes back to
 * the whole screen and so comes after the page. ScanIntoPane runs the full sequence in that order.
 */
#include "lists/panes.h"

#include <algorithm>

#include "lists/scanner.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "screen/colours.h"
#include "screen/prompts.h"
#include "screen/state.h"
#include "screen/window_stack.h"

namespace qv {
namespace {

// The inner window has 18 rows (5 to 22), so the line end after a seventeenth entry does not
// scroll the page.
constexpr int kPageRows = 17;
constexpr uint8_t kArrow = 26;
// Columns 1 to 3 hold the cursor mark and the tag arrow.
constexpr size_t kNameColumn = 3;
// The inner window is 21 columns wide, which leaves 18 for the row text; at this indent a cut name
// still shows "\" and 7 characters.
constexpr size_t kMaxCutIndent = 10;

struct PaneLayout {
    const char* title;
    const std::string& root;
    int headerColumn;
    int countColumn;
    BoxSpec box;
};

PaneLayout PaneOf(Side side) {
    if (side == Side::Target)
        return {" TARGET ", TargetRoot, 30, 41, {30, 4, 53, 23, colour::White, colour::Red, colour::Black}};
    return {" SOURCE ", SourceRoot, 2, 13, {2, 4, 25, 23, colour::White, colour::Black, colour::Red}};
}

// The text of one row from column 4: depth - 1 blanks and the last path
// component. A row that would pass the window's edge (and wrap) has its
// indent capped and shows "\" and the end of the name that fits.
std::string RowText(const DirEntry& entry, size_t room) {
    const std::string_view name = entry.Name();
    // Without the lower bound, a path with no backslash would give -1, a huge value once unsigned.
    auto indent = static_cast<size_t>(std::max(entry.Depth() - 1, 0));
    if (indent + name.size() <= room) return std::string(indent, ' ') + std::string(name);
    indent = std::min(indent, kMaxCutIndent);
    // Unsigned, so room must exceed the indent. With room 18, depth 12 and an 8-character name, 11
    // + 8 is too wide; the indent drops to 10 and the last 7 characters follow the "\".
    const size_t fits = room - indent - 1;
    return std::string(indent, ' ') + "\\" + std::string(name.substr(name.size() - std::min(fits, name.size())));
}

// One row of a page: two blanks, the tag column, then the row text.
void ShowEntryRow(std::string_view entry, int colour, size_t width) {
    const DirEntry parts = ReadEntry(entry);
    const std::string text = RowText(parts, width - kNameColumn);
    dos::Write("  ");
    if (parts.tagged) {
        dos::SetTextColor(colour::Yellow);
        dos::WriteChar(kArrow);
        dos::SetTextColor(colour);
    } else {
        dos::Write(" ");
    }
    dos::WriteGlyphs(text);
    const size_t row = kNameColumn + text.size();
    // A row that fills the last column has already moved the cursor on.
    if (row < width) dos::WriteLine();
}

}  // namespace

void ShowPaneHeader(Side side, BoxSpec& box) {
    const PaneLayout pane = PaneOf(side);
    WholeScreen();
    dos::SetBackground(colour::Red);
    dos::SetTextColor(colour::Yellow);
    dos::MoveCursor(pane.headerColumn, 3);
    // The blanks wipe an earlier count. Title, two-character root and blanks take 25 columns, from
    // 2 to 26 on the source side, and "= 9999 Entries" written at column 13 ends at 26 too.
    dos::WriteGlyphs(pane.title + pane.root + std::string(15, ' '));
    box = pane.box;
    DrawBox(box);
    dos::SetWindow(box.X1 + 2, box.Y1 + 1, box.X2 - 1, box.Y2 - 1);
    dos::ClearWindow();
}

void ShowEntryCount(Side side) {
    WholeScreen();
    dos::SetBackground(colour::Red);
    dos::SetTextColor(colour::White);
    dos::MoveCursor(PaneOf(side).countColumn, 3);
    dos::Write("= ");
    // The next index is one past the last filled entry, and entries start at 1.
    dos::WriteNumber((side == Side::Target ? TargetNext : SourceNext) - 1);
    dos::Write(" Entries");
}

void ShowListPage(Side side, uint16_t page) {
    dos::SetBackground(colour::White);
    dos::ClearWindow();
    const int colour = side == Side::Source ? colour::Red : colour::Black;
    dos::SetTextColor(colour);
    const DirList& list = side == Side::Source ? SourceList : TargetList;
    const int count = (side == Side::Source ? SourceNext : TargetNext) - 1;
    // Pages count from 1: with 20 entries, page 2 shows 18 to 20. Page 0 gives a last row of 0 and
    // so draws nothing.
    const int first = kPageRows * (page - 1) + 1;
    const int last = std::min(first + kPageRows - 1, count);
    const auto width = static_cast<size_t>(dos::ActiveWindow().Width());
    for (int i = std::max(first, 1); i <= last; ++i) ShowEntryRow(list[i], colour, width);
}

// An empty dir stands for the root and is shown as "\ROOT". For a long path the end is kept, as
// that is where the directory's own name stands.
void ShowTargetDirLine(const std::string& dir) {
    WholeScreen();
    dos::SetBackground(colour::Blue);
    dos::SetTextColor(colour::White);
    dos::MoveCursor(30, 24);
    if (dir.empty())
        dos::WriteGlyphs("Target Directory = " + TargetRoot + "\\ROOT");
    else if (dir.size() <= 32)
        dos::WriteGlyphs("Target = " + TargetRoot + dir);
    else
        dos::WriteGlyphs("Target = " + TargetRoot + "\\..." + dir.substr(dir.size() - 33));
    dos::ClearToEndOfLine();
}

// ScanDirectories calls this for its progress lines, which land in the window ShowPaneHeader has
// just cleared.
void WriteScanLine(std::string_view line) {
    dos::WriteGlyphs(line);
    dos::WriteLine();
}

void ScanIntoPane(Side side, const std::string& root, std::string_view status,
                  const std::function<void()>& afterScan) {
    ClearList(side);
    ShowStatus(status);
    ShowPaneHeader(side, WorkBox);
    const ScanEnd end = ScanDirectories(root, side, WriteScanLine);
    // Runs before the page is drawn, so it must leave the pane's window active. An empty function
    // is skipped.
    if (afterScan) afterScan();
    uint16_t& page = side == Side::Source ? SourcePos : TargetPos;
    // The old page number belonged to the list just replaced and could lie past the end of the new
    // one.
    page = 1;
    ShowListPage(side, page);
    ShowEntryCount(side);
    if (end == ScanEnd::ListFull) {
        const DirList& list = side == Side::Source ? SourceList : TargetList;
        // A full list holds exactly its capacity, so adding the directories left out gives the
        // drive's total: 253 stored and 40 left out read "253 OF 293". The cast makes the sum
        // 64-bit.
        const uint64_t drive = static_cast<uint64_t>(list.Capacity()) + LeftOutFigures(list.leftOut).dirs;
        ShowNotice(OpenMediumMessage, "",
                   "LIST FULL: " + std::to_string(list.Capacity()) + " OF " + std::to_string(drive) + " DIRECTORIES",
                   1000, 100, 2000, NoticePause::ForReading);
    }
}

}  // namespace qv
