#pragma once
// The tag browser over the source list.
#include <cstdint>

#include "lists/dir_list.h"

namespace qv {

// mirrorMode: 1 in the mirror menu (PaneSwitchAllowed), 0 in the remove menu.
void TagBrowser(uint8_t mirrorMode, DirList& list, uint16_t& page);
void TagSubtree(uint16_t index, DirList& list);
void UntagAncestors(uint16_t index, DirList& list);

}  // namespace qv
