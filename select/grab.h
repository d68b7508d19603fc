#pragma once
// Tagging and untagging every source directory at once.
#include <cstdint>

#include "lists/dir_list.h"

namespace qv {

void GrabAll(uint8_t& dirsTagged, DirList& list, uint16_t& count);
void UntagAll(uint8_t& dirsTagged, DirList& list);

}  // namespace qv
