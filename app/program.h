#pragma once
// The program proper, run on an installed console and drive table. It ends
// only through dos::EndProgram (a dos::ProgramExit reaches the caller).
// Each directory list holds up to listCapacity directories; skipUnchanged
// makes a mirror pass over files whose copies are the same already.
#include "platform/disk/launcher.h"

namespace app {
void RunProgram(int listCapacity = dos::kDefaultMaxDirs, bool skipUnchanged = false);
}
