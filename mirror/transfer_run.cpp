#include "mirror/transfer_run.h"

#include <cctype>

namespace qv {
namespace {

int64_t Kilobytes(int64_t bytes) { return bytes > 0 ? bytes / 1024 : 0; }

}  // namespace

std::string SourceDirectory(const TransferRun& run) { return run.SourceRoot + run.SourceBarePath; }
std::string TargetDirectory(const TransferRun& run) { return run.TargetRoot + run.TargetBarePath; }

bool IsCurrentDirectory(const std::string& dir) {
    const auto drive = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(dir[0])) - 'A' + 1);
    return dos::CurrentDirectory(drive) == dir;
}

void ShowDirectories(const TransferRun& run) {
    run.Report.ShowDirectories(SourceDirectory(run), TargetDirectory(run));
}

void ShowCurrentFile(DirectoryTransfer& t) {
    t.SourceFileName = t.FileSearch.name;
    t.TargetFilePath = TargetDirectory(t.Run) + "\\" + t.SourceFileName;
    t.FileSize = t.FileSearch.size;
    t.FileHoles = t.FileSearch.holes;
    t.Run.Report.ShowCurrentFile(t.SourceFileName, t.FileSize);
}

void ShowDiskStatistics(DirectoryTransfer& t) {
    TransferReport& report = t.Run.Report;
    dos::ChangeDirectory(t.Run.TargetRoot);
    const int driveError = dos::IoResult();
    report.ShowDirectoryCounters(t.Run.DirsRemaining, t.Run.DirsCopied);
    const int64_t freeBytes = dos::DiskFree(0);
    int64_t freeK = Kilobytes(freeBytes);
    t.ErrorCode = driveError;
    if (t.ErrorCode != 0) report.ShowDosError(t.ErrorCode);
    report.ShowFreeSpace(freeK, t.DiskSizeK);
    // Less than a KB free counts as one, as for the percentages.
    if (t.DiskSizeK != 0 && freeK == 0) freeK = 1;
    // A copy that keeps the source's holes needs room for its data alone; a
    // file system that reports no size has no free figure to check against.
    const int64_t needed = dos::KeepsHoles(0) ? t.FileSize - t.FileHoles : t.FileSize;
    if (freeBytes != dos::kSpaceNotReported && freeK * 1024 < needed) t.ErrorCode = transfer_error::DoesNotFit;
    // Asking the target's figures changed only the current drive: where the
    // source drive still has the source directory current, choosing that
    // drive again is enough, and keeps the directory held as it was found.
    const std::string source = SourceDirectory(t.Run);
    dos::ChangeDirectory(IsCurrentDirectory(source) ? std::string_view(t.Run.SourceRoot) : source);
    dos::ClearIoResult();
}

void ReadTargetDiskSize(DirectoryTransfer& t) {
    dos::ChangeDirectory(t.Run.TargetRoot);
    dos::ClearIoResult();
    for (;;) {
        const int64_t size = dos::DiskSize(0);
        t.DiskSizeK = Kilobytes(size);
        // A file system that reports no size answers all the same: its size
        // stays unknown, 0, and the files are copied.
        if (t.DiskSizeK != 0 || size == dos::kSpaceNotReported) {
            t.ErrorCode = 0;
            return;
        }
        t.ErrorCode = dos::status::NotReady;
        t.Run.Report.ShowDosError(t.ErrorCode);
        ++t.DriveRetries;
        if (t.DriveRetries >= 3) {
            t.ErrorCode = dos::status::AccessDenied;
            t.Run.Report.ShowDosError(t.ErrorCode);
            return;
        }
    }
}

}  // namespace qv
