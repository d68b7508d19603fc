#pragma once
// The tag browser over the source list.
#include <cstdint>

#include "lists/dir_list.h"

namespace qv {

// How the browser serves its menu: the mirror menu's lets the Right arrow
// switch to the target picker; the remove menu's tags a directory with its
// whole subtree and untags its ancestors with it.
enum class BrowseMode { Mirror, Remove };

void TagBrowser(BrowseMode mode, DirList& list, uint16_t& page);
void TagSubtree(uint16_t index, DirList& list);
void UntagAncestors(uint16_t index, DirList& list);

}  // namespace qv
