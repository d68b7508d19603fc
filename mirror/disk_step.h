#pragma once
// The mirror's disk steps with their DOS status as the value, read (and so
// cleared) right after the step.
#include <string_view>

#include "platform/disk/dos.h"

namespace qv {

inline int ChangeDirectoryStatus(std::string_view path) {
    dos::ChangeDirectory(path);
    return dos::IoResult();
}

inline int MakeDirectoryStatus(std::string_view path) {
    dos::MakeDirectory(path);
    return dos::IoResult();
}

}  // namespace qv
