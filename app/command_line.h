#pragma once
// The command line: which host directories the drive letters stand for, how
// fast pauses pass, how tones sound, whether the screens have colours, how
// many directories a list holds and whether a mirror passes over unchanged
// files.
#include <optional>
#include <string>
#include <vector>

#include "lists/dir_list.h"
#include "platform/launch/launcher.h"

namespace app {

// Tones: the terminal bell, nothing, square waves on the sound device, or a
// WAV file.
enum class SoundMode { Bell, Off, Tone, Wav };

// --mono and --colour; without either, NO_COLOR decides.
enum class ColourOption { FromEnvironment, Mono, Colour };

// Beyond this a pause of 2 s lasts longer than anyone waits for it.
inline constexpr int kLargestDelayScale = 100;

struct LaunchOptions {
    std::vector<dos::DriveMapping> drives;  // in the order given
    double delayScale = 1.0;                // pauses last this many times as long; 0 = no pause
    SoundMode sound = SoundMode::Bell;
    std::string soundFile;  // the WAV file of --sound wav:FILE
    ColourOption colour = ColourOption::FromEnvironment;
    int maxDirs = qv::kDefaultMaxDirs;
    bool update = false;  // a mirror passes over files whose copies are the same
    std::string logFile;  // --log: where every mirror is recorded
    // The mirror without the screens: the source directories of --mirror
    // ("C:\\DOCS"), or the source drive of --mirror-all ("C:"), and the
    // target drive with its picked directory of --to ("D:", "D:\\BACKUP").
    std::vector<std::string> mirror;
    std::string mirrorAll;
    std::string to;
    bool quiet = false;  // --quiet: the summary only
    // The first option of the command line that only the menus take.
    std::string menusOnly;
    bool showHelp = false;
    bool showVersion = false;

    // A mirror without the screens is asked for.
    bool MirrorCommand() const { return !mirror.empty() || !mirrorAll.empty(); }
};

// Either options or a message saying what is wrong with the command line.
struct CommandLine {
    std::optional<LaunchOptions> options;
    std::string error;
};

// Parses the arguments after the program name:
//   [--drive L=DIR]... [--delay-scale X] [--sound bell|off|tone|wav:FILE]
//   [--mono] [--colour] [--max-dirs N] [--update] [--log FILE] [--help]
//   [--version], or the mirror without the screens:
//   --mirror L:\\DIR [--mirror L:\\DIR]... | --mirror-all[=L:], with
//   --to L:[\\DIR] [--quiet] [--drive L=DIR]... [--max-dirs N] [--update]
//   [--log FILE]
// Values may also follow an '='. No letter may be given twice; the drives'
// directories and disk images are then checked on the host
// (dos::CheckDrives). Without
// --drive, the saved drive table (platform/launch/drive_table.h) gives the
// map, and without one either, C: is the current directory. Of --mono and
// --colour the last counts. --help and --version end the parsing.
//
// The settings file (SettingsFile) comes before the arguments: each of its
// lines is a comment (first non-blank '#'), empty, or an option's long name
// without the dashes, "NAME" or "NAME = VALUE" (blanks around the name and
// the value are dropped, nothing else), taken as --NAME or --NAME=VALUE with
// the checks and messages of the command line, which then names the file
// and the line. An argument given too replaces the file's. drive, help,
// version and the mirror command's options are refused there. --help and --version answer even when the file
// is wrong.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The settings file: $XDG_CONFIG_HOME/quorvane/quorvane.conf, found as the
// saved drive table is. The program never writes it.
std::string SettingsFile();

std::string HelpText();
std::string VersionText();

}  // namespace app
