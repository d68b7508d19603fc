#pragma once
// Emptying a directory list and filling it by a recursive scan of a drive.
#include <cstdint>
#include <string>

#include "lists/dir_list.h"

namespace qv {

enum class ScanEnd {
    Complete,
    ListFull,  // a directory met had no room left: the scan stopped there
};

void ClearList(Side side);
// Appends every directory under root ("C:") to the side's list, writing the
// scan log in the current window.
ScanEnd ScanDirectories(const std::string& root, Side side);

}  // namespace qv
