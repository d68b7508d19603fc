#pragma once
// Removing the tagged directories of the source drive with their files.
#include <string>

#include "lists/dir_list.h"
#include "remove/remove_report.h"

namespace qv {

// What a removal is asked to do: the source drive ("C:") and its list, the
// tagged entries among 1 to next - 1; tagged: the menus say directories
// are tagged, and the removal asks its questions. The list is read, not
// kept: it is the menus' own, which the rescan at the end fills anew.
struct RemovePlan {
    std::string sourceRoot;
    const DirList& list;
    int next = 1;
    bool tagged = false;
};

// report: the questions, windows and notices of the removal, and the
// source drive's rescan. True when the drive was scanned again: something
// was removed, or nothing failed.
bool RemoveTaggedDirs(const RemovePlan& plan, RemoveReport& report);

}  // namespace qv
