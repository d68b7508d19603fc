#include "remove/state.h"

namespace qv {

uint8_t DirsRemoved = 0;

void ResetRemoveState() { DirsRemoved = 0; }

}  // namespace qv
