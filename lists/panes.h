#pragma once
// The SOURCE and TARGET list panes, their header bars and entry counts, and
// the target directory line.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "screen/box.h"

namespace qv {

// side: 1 = the TARGET pane (PaneIsTarget), 0 = the SOURCE pane.
void ShowPaneHeader(uint8_t side, BoxSpec& box);
void ShowEntryCount(uint8_t side);
// side: 1 = the source list (ListIsSource), 0 = the target list.
void ShowListPage(uint8_t side, uint16_t page);
void ShowTargetDirLine(const std::string& dir);
// A line of a scan's log in the current window: the pane a scan fills.
void WriteScanLine(std::string_view line);

// The sequence of every scan: the list of listSide cleared, status on the
// status line, the pane's header, the scan with its log in the pane, then
// afterScan (a mark put back), page 1 and the entry count. A scan stopped
// at a full list then says so, so that no directory goes missing unseen.
void ScanIntoPane(uint8_t listSide, const std::string& root, std::string_view status,
                  const std::function<void()>& afterScan = {});

}  // namespace qv
