#pragma once
// What the tag browser and the target picker share: the list areas of the
// two panes, the cursor marker, the movement keys over a paged list, their
// key set, and the tag-count line on row 24.
#include <cstdint>
#include <string>
#include <string_view>

#include "lists/dir_list.h"

namespace qv::selection {

inline constexpr int kPageRows = 17;
// The tag mark as a row shows it, in column 3.
inline constexpr uint8_t kTagArrow = 26;

struct ListArea {
    int x1, y1, x2, y2;
};
inline constexpr ListArea kSourceArea{4, 5, 24, 22};
inline constexpr ListArea kTargetArea{32, 5, 52, 22};

// The area becomes the viewport with background 15 (shown light grey).
void EnterListArea(const ListArea& area);
// Wipes the menu column while a browser runs; the menu redraws its box.
void ClearMenuColumn();

// The marker is character 16 in white at column 1 of the cursor row.
void WriteMarker(int row);
void EraseMarker(int row);
// Blanks columns 1 and 2 of the row when a browser is left.
void LeaveRow(int row);

// The keys both browsers accept: "TtUu", NUL (every extended key), "GHPO",
// Esc, then `own` and "I".
std::string BrowserKeys(uint8_t own);

// The entry under the cursor.
int EntryAt(uint16_t page, int row);
// Acts on Up, Down, Home, End, PgUp or PgDn over a list of `count` entries
// that ShowListPage(side, page) draws; answers false for any other scan code.
bool MoveListCursor(uint8_t scan, Side side, int count, uint16_t& page, int& row);
// A page outside the list (left from a longer list) becomes its nearest
// page, drawn.
void KeepPageInList(Side side, int count, uint16_t& page);

// "* ", the count and " Dirs Marked *" followed by `trail`, from column 6 of
// row 24 on blue, in `colour`; the viewport is the whole screen afterwards.
void WriteTagCount(int count, int colour, std::string_view trail);
// 26 blanks from column 1 of row 24 on blue.
void BlankTagCount();

}  // namespace qv::selection
