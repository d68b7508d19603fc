#pragma once
// The host side of the command line: the host directories the drive letters
// stand for, each resolved to its real path and checked against the others.
#include <optional>
#include <string>
#include <vector>

namespace dos {

struct DriveMapping {
    char letter = 'C';    // upper case
    std::string hostDir;  // the directory's real path, or the disk image's
    bool image = false;   // a FAT disk image file rather than a directory
    bool operator==(const DriveMapping&) const = default;
};

// Either the drives or a message saying what is wrong with them.
struct DriveCheck {
    std::optional<std::vector<DriveMapping>> drives;
    std::string error;
};

// The drives given (letters upper case, each once, directories as written)
// on the real paths of their directories, in order. Each directory must
// exist; no two drives may lie on the same directory or one inside the
// other, whatever mounts they are reached through. A regular file is a FAT
// disk image, which must be recognised, given once and lie in no drive's
// directory. None given: C: is the current directory.
DriveCheck CheckDrives(const std::vector<DriveMapping>& given);

// Why the file at path may not be written beside the checked drives: it
// lies in one of them, whatever mount it is reached through (a log there
// would change a mirror's source), is one's disk image, or is there and no
// regular file; empty when it may. Its directory must exist.
// Why drive letter, one of drives, now overlaps another of them (the same
// directory or image, or one inside the other, whatever mounts reach them);
// empty when it does not, or when a directory cannot be found now, which
// the drive's own check tells.
std::string OverlapNow(char letter, const std::vector<DriveMapping>& drives);
// Makes every later drive check refuse a drive that overlaps another now:
// a bind mount made after start would let a mirror write into its source.
void GuardDriveChecks(std::vector<DriveMapping> drives);

std::string WriteRefused(const std::string& path, const std::vector<DriveMapping>& drives);

}  // namespace dos
