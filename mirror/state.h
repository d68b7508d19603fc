#pragma once
// What a mirror keeps between its steps and runs.
#include <cstdint>

namespace qv {

// The last comparison created directories on the target.
extern bool DirsCreated;
// --update: a mirror passes over files whose copies are the same already.
extern bool SkipUnchanged;
// Copies written before a signal ended the run that their last commit
// could not keep: the screen was being given back, so the caller says so.
extern uint32_t CopiesLostAtEnd;

void ResetMirrorState(bool skipUnchanged = false);

}  // namespace qv
