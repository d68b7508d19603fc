#pragma once
// Emptying a directory list and filling it by a recursive scan of a drive.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lists/dir_list.h"
#include "platform/disk/dos.h"

namespace qv {

enum class ScanEnd {
    Complete,
    ListFull,  // a directory met had no room left: the scan stopped there
};

void ClearList(Side side);
// A directory the scan lists and enters: nothing but read-only, hidden or
// system beside its directory bit, and not a dot-name.
bool IsListedDirectory(const dos::SearchRec& rec);
// Where a scan writes its log: a line for each directory listed, its name
// indented by its depth.
using ScanLog = std::function<void(std::string_view line)>;

// Appends every directory under root ("C:") to the side's list, writing the
// scan log to log. A list found full is walked on to the end, only
// counting what it leaves out (the list's leftOut).
ScanEnd ScanDirectories(const std::string& root, Side side, const ScanLog& log);

}  // namespace qv
