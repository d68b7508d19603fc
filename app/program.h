#pragma once
// The program proper, run on an installed console and drive table. It ends
// only through dos::EndProgram (a dos::ProgramExit reaches the caller).
namespace app {
void RunProgram();
}
