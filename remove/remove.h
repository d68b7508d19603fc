#pragma once
// Removing the tagged directories of the source drive with their files.
#include <cstdint>

#include "lists/dir_list.h"
#include "remove/remove_report.h"

namespace qv {

// report: the questions, windows and notices of the removal.
void RemoveTaggedDirs(DirList& list, uint16_t& next, RemoveReport& report);

}  // namespace qv
