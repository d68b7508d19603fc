#pragma once
// What the program itself keeps: where it started, and the permission the
// mirror menu gives the tag browser. Each layer keeps its own state beside
// its code; ResetProgramState() gives all of it the state of a fresh start.
#include <cstdint>
#include <string>

#include "platform/disk/launcher.h"

namespace qv {

// The current directory of the default drive at start-up, drive letter first.
extern std::string StartDir;
// Never changed: the mirror menu lets the tag browser switch panes, the
// remove menu passes its negation.
extern uint8_t PaneSwitchAllowed;

// Both lists sized for listCapacity directories (--max-dirs).
void ResetProgramState(int listCapacity = dos::kDefaultMaxDirs, bool skipUnchanged = false);

}  // namespace qv
