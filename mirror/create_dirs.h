#pragma once
// Creating the tagged directories that are missing on the target drive.
#include <string>

#include "lists/dir_list.h"

namespace qv {

void CompareAndCreateDirs(const std::string& targetRoot, DirList& source, DirList& target);
// Gives the number of missing directories found (NewDirCount).
int CreateTargetDirs(DirList& source, DirList& target);

}  // namespace qv
