#pragma once
// The SOURCE and TARGET list panes, their header bars and entry counts, and
// the target directory line.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lists/dir_list.h"
#include "screen/frames.h"

namespace qv {

void ShowPaneHeader(Side side, BoxSpec& box);
void ShowEntryCount(Side side);
void ShowListPage(Side side, uint16_t page);
void ShowTargetDirLine(const std::string& dir);
// A line of a scan's log in the current window: the pane a scan fills.
void WriteScanLine(std::string_view line);

// The sequence of every scan: the side's list cleared, status on the
// status line, the pane's header, the scan with its log in the pane, then
// afterScan (a mark put back), page 1 and the entry count. A scan stopped
// at a full list then says so, so that no directory goes missing unseen.
void ScanIntoPane(Side side, const std::string& root, std::string_view status,
                  const std::function<void()>& afterScan = {});

}  // namespace qv
