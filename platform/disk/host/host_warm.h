#pragma once
// A host drive's directories for the threads that warm the host's caches
// ahead of the program (drive.h WarmDir).
#include <cstdint>
#include <memory>

#include "platform/disk/drive.h"
#include "platform/disk/host_fd.h"

namespace dos::host {

// The directory path below root, a descriptor of the drive's root of its
// own, which lies on the mount mount. Everything is reached from root as
// the resolver reaches it, and nothing outside that mount.
std::unique_ptr<const WarmDir> MakeWarmDir(Fd root, uint64_t mount, DrivePath path);

}  // namespace dos::host
