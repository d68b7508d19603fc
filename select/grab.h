#pragma once
// Tagging and untagging every source directory at once.
#include <cstdint>

#include "lists/dir_list.h"

namespace qv {

void GrabAll(bool& dirsTagged, DirList& list, uint16_t& count);
void UntagAll(bool& dirsTagged, DirList& list);

}  // namespace qv
