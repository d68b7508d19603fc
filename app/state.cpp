#include "app/state.h"

namespace qv {

ProgramState g;

void ResetProgramState(int listCapacity, bool skipUnchanged) {
    g = ProgramState{listCapacity};
    g.SkipUnchanged = skipUnchanged;
}

bool SameDrive() { return !g.SourceRoot.empty() && !g.TargetRoot.empty() && g.SourceRoot[0] == g.TargetRoot[0]; }

}  // namespace qv
