#pragma once
// The drive backend on a host directory.
#include <memory>
#include <string>

#include "platform/drive.h"

namespace dos {

// A drive whose root is the host directory hostRoot. Nothing outside that
// directory is ever read, written or removed through the drive.
std::unique_ptr<Drive> MakeHostDrive(std::string hostRoot);

namespace host {
// Test seam: copies are made as temporary files of fresh names, as where
// the file system has no files without a name.
void ForceNamedTemporaries(bool named);
}  // namespace host

}  // namespace dos
