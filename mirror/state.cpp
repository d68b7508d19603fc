/*
 * Storage for the mirror's shared flags, with one reset that covers all three.
 */
#include "mirror/state.h"

namespace qv {

bool DirsCreated = false;
bool SkipUnchanged = false;
uint32_t CopiesLostAtEnd = 0;

void ResetMirrorState(bool skipUnchanged) {
    DirsCreated = false;
    SkipUnchanged = skipUnchanged;
    CopiesLostAtEnd = 0;
}

}  // namespace qv
