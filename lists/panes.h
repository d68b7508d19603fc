#pragma once
// The SOURCE and TARGET list panes, their header bars and entry counts, and
// the target directory line.
#include <cstdint>
#include <string>

#include "screen/box.h"

namespace qv {

// side: 1 = the TARGET pane (PaneIsTarget), 0 = the SOURCE pane.
void ShowPaneHeader(uint8_t side, BoxSpec& box);
void ShowEntryCount(uint8_t side);
// side: 1 = the source list (ListIsSource), 0 = the target list.
void ShowListPage(uint8_t side, uint8_t page);
void ShowTargetDirLine(const std::string& dir);

}  // namespace qv
