#pragma once
// DOS calls with their status as the value, read (and so cleared) right
// after the call: a loop or a test of a step's outcome reads its own call's
// status, never one that a later call in between has set.
#include <string_view>

#include "platform/disk/dos.h"

namespace dos {

[[nodiscard]] inline int ChangeDirectoryStatus(std::string_view path) {
    ChangeDirectory(path);
    return IoResult();
}

[[nodiscard]] inline int MakeDirectoryStatus(std::string_view path) {
    MakeDirectory(path);
    return IoResult();
}

[[nodiscard]] inline int FindFirstStatus(std::string_view pattern, uint8_t mask, SearchRec& rec) {
    FindFirst(pattern, mask, rec);
    return DosError();
}

[[nodiscard]] inline int FindNextStatus(SearchRec& rec) {
    FindNext(rec);
    return DosError();
}

}  // namespace dos
