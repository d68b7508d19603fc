#pragma once
// What the program itself keeps: where it started. Each layer keeps its own
// state beside its code; ResetProgramState() gives all of it the state of a
// fresh start.
#include <string>

#include "lists/dir_list.h"

namespace qv {

class MirrorLog;  // mirror_log.h

// The current directory of the default drive at start-up, drive letter first.
extern std::string StartDir;
// Where every mirror is recorded (--log); none when null.
extern MirrorLog* RunLog;

// Both lists sized for listCapacity directories (--max-dirs).
void ResetProgramState(int listCapacity = kDefaultMaxDirs, bool skipUnchanged = false);

}  // namespace qv
