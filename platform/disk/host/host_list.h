#pragma once
// The names a host directory holds, read straight from the kernel: a
// directory stream would look the descriptor over again for every listing.
#include <string>
#include <vector>

#include "platform/disk/drive.h"

namespace dos::host {

// Which names of a directory a listing reads.
enum class Names : uint8_t { All, MaybeDirectories };

// Whether the type the directory itself gives an entry may be a
// directory's: where the file system tells none (DT_UNKNOWN), it may.
bool MaybeDirectory(unsigned char type);

// The names in dirFd, a directory opened for reading, "." and ".." left
// out; those read before a failure are kept.
DriveError ReadNames(int dirFd, std::vector<std::string>& names, Names which);

}  // namespace dos::host
