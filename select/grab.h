#pragma once
// Tagging and untagging every source directory at once.
#include <cstdint>

#include "lists/dir_list.h"

namespace qv {

// Tags entries 1 to count of the source list, showing each, then the tag
// count and page 1; while anything is tagged (dirsTagged) it only beeps.
// Either way the notice follows. Returns whether it tagged.
bool GrabAll(bool dirsTagged, DirList& list, int count);
// Takes the mark off every tagged entry of 1 to count, showing each, blanks
// the tag count and shows page 1. With nothing tagged it answers only the
// U key (key: the key that led here, as read). Returns whether it untagged.
bool UntagAll(bool dirsTagged, DirList& list, int count, uint8_t key);

}  // namespace qv
