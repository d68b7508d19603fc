#pragma once
// What a mirror is asked to do, taken from the lists before it starts: the
// engine reads nothing else.
#include <set>
#include <string>
#include <vector>

#include "lists/dir_list.h"

namespace qv {

struct MirrorPlan {
    std::string sourceRoot;  // "C:"
    std::string targetRoot;  // "D:"
    // The picked target directory ("\T"); empty for the target's root.
    std::string targetDir;
    // The bare paths of the tagged source directories, in list order.
    std::vector<std::string> tagged;
    // The bare paths of every directory the target list holds.
    std::set<std::string> onTarget;
    // What the source drive's full list left out, and the list's capacity.
    std::vector<DirList::LeftOut> notInList;
    int maxDirs = kDefaultMaxDirs;
    // A file whose copy has its size, date, time and attributes is passed
    // over.
    bool update = false;
};

// The plan of a mirror of source's tagged entries (1 to sourceNext - 1)
// onto the drive whose list is target (1 to targetNext - 1).
MirrorPlan PlanMirror(const std::string& sourceRoot, const std::string& targetRoot, const std::string& targetDir,
                      const DirList& source, int sourceNext, const DirList& target, int targetNext, bool update);

}  // namespace qv
