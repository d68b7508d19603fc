#pragma once
// Emptying a directory list and filling it by a recursive scan of a drive.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv {

enum class ScanEnd {
    Complete,
    ListFull,  // a directory met had no room left: the scan stopped there
};

// side: 1 = the source list (ListIsSource), 0 = the target list.
void ClearList(uint8_t side);
// Where a scan writes its log: a line for each directory listed, its name
// indented by its depth.
using ScanLog = std::function<void(std::string_view line)>;

// Appends every directory under root ("C:") to the side's list, writing the
// scan log to log.
ScanEnd ScanDirectories(const std::string& root, uint8_t side, const ScanLog& log);

}  // namespace qv
