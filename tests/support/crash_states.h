#pragma once
// What a crash may leave on the drives of a run, worked out from the log of
// its recording drives. Everything logged on the target before its last
// successful flush is on the disk; each later call may be lost or kept, a
// write also kept in part (its first half, the file at its full size), and
// each independently; a later name may point at its new file or not. The
// states are enumerated per name (the files it may point to) and per file
// (the contents, attributes and times it may have), not per subset of calls.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/disk/dos.h"
#include "testing/recording_drive.h"

namespace testing_support {

struct FileImage {
    std::string content;
    uint8_t attributes = 0;  // read-only, hidden, system, archive
    uint32_t time = 0;       // packed DOS date and time
    bool operator==(const FileImage&) const = default;
};
// Files by path from the drive's root, "A/B/F.TXT".
using Tree = std::map<std::string, FileImage>;

struct CrashCase {
    char target = 'D';
    Tree before;  // the target's files before the run
    Tree wanted;  // what each name copied to must hold once its copy is whole
    char source = 'C';
    Tree sourceBefore, sourceAfter;
    // What a file the target drive creates has before anything is set.
    uint8_t newFileAttributes = dos::attr::Archive;
};

struct Violation {
    size_t after = 0;  // the crash point: just after log entry #after
    char drive = 0;
    std::string name;
    std::string holds;  // one state it may be left in there
};

// Every crash point at which a name of before or wanted may hold neither
// its old file nor the whole new one, and every change to the source.
std::vector<Violation> CrashViolations(const std::vector<LogEntry>& log, const CrashCase& c);
// The target's files with every logged call done, to hold against the disk.
Tree FinalTree(const std::vector<LogEntry>& log, const CrashCase& c);
// The target's names given before a flush that followed the last data,
// attribute or time call on their files.
std::vector<size_t> NamedBeforeSync(const std::vector<LogEntry>& log, char target);
// The target's names given that no later flush of the drive or of their
// directory made durable.
std::vector<size_t> NamesNotFlushed(const std::vector<LogEntry>& log, char target);
// The entries that change something on drive, or open a file of it for
// writing.
std::vector<size_t> Changes(const std::vector<LogEntry>& log, char drive);

}  // namespace testing_support
