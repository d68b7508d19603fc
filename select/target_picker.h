#pragma once
// The target directory picker over the target list.
#include <cstdint>

#include "lists/dir_list.h"

namespace qv {

void PickTargetDir(DirList& list, uint16_t& page);
void SelectionError();

}  // namespace qv
