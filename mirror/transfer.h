#pragma once
// Copying every file of every tagged directory to the target drive.
#include "mirror/create_dirs.h"
#include "mirror/plan.h"
#include "mirror/transfer_report.h"

namespace qv {

// created: what directory creation did in this mirror; report: where the
// run shows its progress and asks about a halt. Answers the completion
// box's figures.
TransferCounts RunTransfer(const MirrorPlan& plan, const CreatedDirs& created, TransferReport& report);

}  // namespace qv
