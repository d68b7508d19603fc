#pragma once
// Copying every file of every tagged directory to the target drive.
#include <string>

#include "lists/dir_list.h"
#include "mirror/create_dirs.h"
#include "mirror/transfer_report.h"

namespace qv {

// created: what directory creation did in this mirror; report: where the
// run shows its progress and asks about a halt. skipUnchanged: a file whose
// copy has its size, date, time and attributes is passed over.
void RunTransfer(const std::string& sourceRoot, const std::string& targetRoot, DirList& source,
                 const CreatedDirs& created, TransferReport& report, bool skipUnchanged = false);

}  // namespace qv
