/*
 * Keeps the flag that RebuildLists raises and RemoveTaggedDirs lowers at its start.
 */
#include "remove/state.h"

namespace qv {

bool DirsRemoved = false;

void ResetRemoveState() { DirsRemoved = false; }

}  // namespace qv
