#include "app/state.h"

namespace qv {

ProgramState g;

void ResetProgramState() { g = ProgramState{}; }

}  // namespace qv
