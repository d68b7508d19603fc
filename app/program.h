#pragma once
// The program proper, run on an installed console and drive table. It ends
// only through dos::EndProgram (a dos::ProgramExit reaches the caller).
// Each directory list holds up to listCapacity directories; skipUnchanged
// makes a mirror pass over files whose copies are the same already.
#include "lists/dir_list.h"

namespace qv {
class MirrorLog;  // mirror_log.h
}

namespace app {
// log: where every mirror is recorded, if anywhere.
void RunProgram(int listCapacity = qv::kDefaultMaxDirs, bool skipUnchanged = false, qv::MirrorLog* log = nullptr);
}  // namespace app
