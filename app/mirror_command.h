#pragma once
// The mirror without the screens (--mirror, --mirror-all, --to): the drives
// scanned, the directories tagged and the target directory picked as the
// command line says, then the menus' mirror, its records on standard output.
#include <cstdio>
#include <functional>

#include "app/command_line.h"

namespace qv {
class MirrorLog;  // mirror_log.h
}

namespace app {

// The exit codes of the mirror command.
namespace mirror_exit {
inline constexpr int Ok = 0;              // every file copied or passed over unchanged
inline constexpr int BadCommandLine = 2;  // said first, nothing copied
inline constexpr int SourceDrive = 3;     // the source drive cannot be read
inline constexpr int TargetDrive = 4;     // the target drive cannot be entered
inline constexpr int TargetInUse = 5;     // another mirror holds the target drive
inline constexpr int Partial = 23;        // some files or directories were not copied
inline constexpr int SignalBase = 128;    // + the signal that ended the run
}  // namespace mirror_exit

// Where the command writes, and what it asks of the host.
struct CommandHost {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool progress = false;              // a progress line on err
    std::function<int()> endingSignal;  // the signal asking the program to end, or 0
};

// Runs the mirror options asks for on the mounted drives; log: the --log
// file, if any. Answers the exit code.
int RunMirrorCommand(const LaunchOptions& options, qv::MirrorLog* log, const CommandHost& host);

}  // namespace app
