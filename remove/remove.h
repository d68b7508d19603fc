#pragma once
// Removing the tagged directories of the source drive with their files.
#include <cstdint>

#include "lists/dir_list.h"

namespace qv {

void RemoveTaggedDirs(DirList& list, uint16_t& next);

}  // namespace qv
