#pragma once
// Copying every file of every tagged directory to the target drive.
#include <string>

#include "lists/dir_list.h"

namespace qv {

void RunTransfer(const std::string& sourceRoot, const std::string& targetRoot, DirList& source, DirList& target);

}  // namespace qv
