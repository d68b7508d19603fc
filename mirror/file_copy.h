#pragma once
// Copying the files of one tagged directory. A source file is only ever
// read; each copy is written without a name into the run's batch, with the
// source's time and, for a read-only, hidden or system source, its
// attributes, and is named when the batch commits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mirror/transfer_run.h"

namespace qv {

// The most one step of a file's copy moves, the size shown growing after
// each: page-aligned, so that the kernel moves whole pages, and large, so
// that a large file goes at the disk's speed.
inline constexpr size_t kCopyStep = size_t{1} << 20;

// Copies every file of SourceRoot + SourceBarePath into TargetRoot +
// TargetBarePath; stops at the first file that fails.
void CopyDirectoryFiles(DirectoryTransfer& t);
// The tagged directory the run is at is skipped whole for the failure
// code: counted and recorded, and so are its files, each one not copied.
void SkipDirectory(TransferRun& run, int code);
// Commits the run's batch; a failure shows on the message line and its
// copies are counted as not copied. A failure of a copy of current, the
// directory being transferred, ends its loop, and only such a failure's
// code is returned then; without current, the first failure's. Else 0.
int CommitCopies(TransferRun& run, DirectoryTransfer* current);

}  // namespace qv
