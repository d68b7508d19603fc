/*
 * Resets the state of all layers in one call; a log must be set afterwards, since its pointer is
 * dropped here, not deleted.
 */
#include "app/state.h"

#include "lists/state.h"
#include "mirror/state.h"
#include "remove/state.h"
#include "screen/state.h"

namespace qv {

std::string StartDir;
MirrorLog* RunLog = nullptr;

void ResetProgramState(int listCapacity, bool skipUnchanged) {
    ResetScreenState();
    ResetListState(listCapacity);
    ResetMirrorState(skipUnchanged);
    ResetRemoveState();
    StartDir.clear();
    RunLog = nullptr;
}

}  // namespace qv
