#include "mirror/state.h"

namespace qv {

uint8_t DirsCreated = 0;
bool SkipUnchanged = false;

void ResetMirrorState(bool skipUnchanged) {
    DirsCreated = 0;
    SkipUnchanged = skipUnchanged;
}

}  // namespace qv
