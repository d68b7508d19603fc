#pragma once
// The drive backend on a host directory.
#include <memory>
#include <string>

#include "platform/disk/drive.h"

namespace dos {

// A drive whose root is the host directory hostRoot. Nothing outside that
// directory is ever read, written or removed through the drive.
std::unique_ptr<Drive> MakeHostDrive(std::string hostRoot);

namespace host {
// Test seam: the ways a drive may make its copies, as where the kernel
// cannot do the others.
enum class CopyWays : uint8_t {
    All,             // as the probe after each check finds
    NoLinkByFd,      // a file without a name is linked through /proc only
    NoUnnamedFiles,  // temporary files of fresh names only
};
void RestrictCopyWays(CopyWays ways);
// Test seam: listings read every entry's type as unknown, as on a file
// system whose directories keep none.
void HideEntryTypes(bool hide);
}  // namespace host

}  // namespace dos
