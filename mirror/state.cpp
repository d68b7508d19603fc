#include "mirror/state.h"

namespace qv {

bool DirsCreated = false;
bool SkipUnchanged = false;

void ResetMirrorState(bool skipUnchanged) {
    DirsCreated = false;
    SkipUnchanged = skipUnchanged;
}

}  // namespace qv
