#pragma once
// Emptying a directory list and filling it by a recursive scan of a drive.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lists/dir_list.h"

namespace qv {

enum class ScanEnd {
    Complete,
    ListFull,  // a directory met had no room left: the scan stopped there
};

void ClearList(Side side);
// Where a scan writes its log: a line for each directory listed, its name
// indented by its depth.
using ScanLog = std::function<void(std::string_view line)>;

// Appends every directory under root ("C:") to the side's list, writing the
// scan log to log.
ScanEnd ScanDirectories(const std::string& root, Side side, const ScanLog& log);

}  // namespace qv
