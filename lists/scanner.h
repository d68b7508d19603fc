#pragma once
// Emptying a directory list and filling it by a recursive scan of a drive.
#include <cstdint>
#include <string>

namespace qv {

enum class ScanEnd {
    Complete,
    ListFull,  // a directory met had no room left: the scan stopped there
};

// side: 1 = the source list (ListIsSource), 0 = the target list.
void ClearList(uint8_t side);
// Appends every directory under root ("C:") to the side's list, writing the
// scan log in the current window.
ScanEnd ScanDirectories(const std::string& root, uint8_t side);

}  // namespace qv
