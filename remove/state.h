#pragma once
// What a removal leaves for the next one.
#include <cstdint>

namespace qv {

// The last removal deleted directories.
extern bool DirsRemoved;

void ResetRemoveState();

}  // namespace qv
