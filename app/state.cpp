#include "app/state.h"

#include "lists/state.h"
#include "mirror/state.h"
#include "remove/state.h"
#include "screen/state.h"

namespace qv {

std::string StartDir;
uint8_t PaneSwitchAllowed = 1;

void ResetProgramState(int listCapacity, bool skipUnchanged) {
    ResetScreenState();
    ResetListState(listCapacity);
    ResetMirrorState(skipUnchanged);
    ResetRemoveState();
    StartDir.clear();
    PaneSwitchAllowed = 1;
}

}  // namespace qv
