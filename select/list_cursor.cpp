/*
 * Supplies the cursor movement and drawing that the two list browsers share. The browser owns the
 * page and row and passes them by reference; MoveListCursor changes them, redraws through
 * ShowListPage when the page turns, and puts the marker back. Rows and pages count from 1. The
 * drawing works in the current viewport, so a browser enters its list area first, and again after
 * the tag-count line has been written.
 */
#include "select/list_cursor.h"

#include "lists/panes.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "screen/colours.h"
#include "screen/frames.h"

namespace qv::selection {
namespace {

constexpr uint8_t kMarkerChar = 16;
constexpr int kRowLimit = kPageRows + 1;

// Rounds up, so a part-filled page counts: 34 entries give 50 / 17 = 2 pages and 35 give 51 / 17 =
// 3. An empty list gives 0.
int LastPage(int count) { return (count + kPageRows - 1) / kPageRows; }

// Shows another page with the cursor on its first row.
void TurnTo(Side side, uint16_t newPage, uint16_t& page, int& row) {
    page = newPage;
    ShowListPage(side, page);
    row = 1;
}

}  // namespace

void EnterListArea(const ListArea& area) {
    dos::SetBackground(colour::White);
    dos::SetWindow(area.x1, area.y1, area.x2, area.y2);
}

void ClearMenuColumn() {
    dos::SetBackground(colour::Blue);
    dos::SetWindow(56, 2, 78, 20);
    dos::ClearWindow();
}

void WriteMarker(int row) {
    dos::MoveCursor(1, row);
    dos::SetTextColor(colour::White);
    dos::WriteChar(kMarkerChar);
}

void EraseMarker(int row) {
    dos::MoveCursor(1, row);
    dos::Write(" ");
}

void LeaveRow(int row) {
    dos::MoveCursor(1, row);
    dos::Write("  ");
}

std::string BrowserKeys(uint8_t own) {
    std::string keys = "TtUu";
    // The NUL is appended by itself because a string literal assigned to a std::string would end
    // at it.
    keys += '\0';
    keys += "GHPO";
    keys += static_cast<char>(dos::kEsc);
    keys += static_cast<char>(own);
    keys += 'I';
    return keys;
}

// Both arguments count from 1, as the list does: page 2, row 3 is 17 * 1 + 3 = entry 20.
int EntryAt(uint16_t page, int row) { return kPageRows * (page - 1) + row; }

bool MoveListCursor(uint8_t scan, Side side, int count, uint16_t& page, int& row) {
    // The first row past the page's last entry: with 20 entries, page 2 gives 20 - 17 + 1 = 4, so
    // rows 1 to 3 are in use. On a page with more pages after it this exceeds 18, and kRowLimit
    // ends the page instead.
    const int pageEnd = count - kPageRows * (page - 1) + 1;
    const bool morePages = kPageRows * page < count;
    const auto last = static_cast<uint16_t>(LastPage(count));
    switch (scan) {
        case dos::scan::Down:
            EraseMarker(row);
            ++row;
            if (row >= pageEnd || row >= kRowLimit) {
                if (morePages)
                    TurnTo(side, static_cast<uint16_t>(page + 1), page, row);
                else
                    row = 1;
            }
            break;
        case dos::scan::Up:
            EraseMarker(row);
            --row;
            if (row == 0) {
                if (page > 1) {
                    TurnTo(side, static_cast<uint16_t>(page - 1), page, row);
                    // TurnTo leaves the row at 1, so the last row is set after it. A page that has
                    // another after it is full, so row 17 holds an entry.
                    row = kPageRows;
                } else {
                    // On page 1 the cursor wraps within the page: to the last entry of a short
                    // list, otherwise to row 17.
                    row = count < kPageRows ? count : kPageRows;
                }
            }
            break;
        case dos::scan::Home:
            // The key counts as handled though nothing moves; the marker has not been erased, so
            // it need not be redrawn.
            if (page <= 1) return true;
            TurnTo(side, 1, page, row);
            break;
        case dos::scan::End:
            if (page == last) return true;
            TurnTo(side, last, page, row);
            break;
        case dos::scan::PgUp:
            if (page <= 1) return true;
            TurnTo(side, static_cast<uint16_t>(page - 1), page, row);
            break;
        case dos::scan::PgDn:
            if (!morePages) return true;
            TurnTo(side, static_cast<uint16_t>(page + 1), page, row);
            break;
        default: return false;
    }
    WriteMarker(row);
    return true;
}

void KeepPageInList(Side side, int count, uint16_t& page) {
    // The list must not be empty: last would be 0, which is no valid page. Both browsers return
    // before this call in that case.
    const auto last = static_cast<uint16_t>(LastPage(count));
    if (page >= 1 && page <= last) return;
    page = page < 1 ? 1 : last;
    ShowListPage(side, page);
}

void WriteTagCount(int count, int colour, std::string_view trail) {
    // Row 24 lies below the list areas, which end at row 22, so the viewport must be widened
    // before the cursor can go there.
    WholeScreen();
    dos::SetTextColor(colour);
    dos::SetBackground(colour::Blue);
    dos::MoveCursor(6, 24);
    dos::Write("* ");
    dos::WriteNumber(count);
    dos::Write(" Dirs Marked *");
    dos::Write(trail);
}

void BlankTagCount() {
    WholeScreen();
    dos::SetBackground(colour::Blue);
    dos::MoveCursor(1, 24);
    // The text starts at column 6 and takes 16 cells beside its digits, so blanks up to column 26
    // cover a count of five digits.
    dos::Write(std::string(26, ' '));
}

}  // namespace qv::selection
