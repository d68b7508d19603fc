#pragma once
// What the program itself keeps: where it started. Each layer keeps its own
// state beside its code; ResetProgramState() gives all of it the state of a
// fresh start.
#include <string>

#include "lists/dir_list.h"

namespace qv {

// The current directory of the default drive at start-up, drive letter first.
extern std::string StartDir;

// Both lists sized for listCapacity directories (--max-dirs).
void ResetProgramState(int listCapacity = kDefaultMaxDirs, bool skipUnchanged = false);

}  // namespace qv
