#pragma once
// What a mirror keeps between its steps and runs.
#include <cstdint>

namespace qv {

// The last comparison created directories on the target.
extern bool DirsCreated;
// --update: a mirror passes over files whose copies are the same already.
extern bool SkipUnchanged;

void ResetMirrorState(bool skipUnchanged = false);

}  // namespace qv
