#include "mirror/transfer_run.h"

#include <cctype>

namespace qv {
namespace {

int64_t Kilobytes(int64_t bytes) { return bytes > 0 ? bytes / 1024 : 0; }

// The DOS drive number (1 = A:) of a path's or root's letter.
uint8_t DriveNumber(const std::string& path) {
    return static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(path[0])) - 'A' + 1);
}

}  // namespace

std::string SourceDirectory(const TransferRun& run) { return run.SourceRoot + run.SourceBarePath; }
std::string TargetDirectory(const TransferRun& run) { return run.TargetRoot + run.TargetBarePath; }

bool IsCurrentDirectory(const std::string& dir) { return dos::CurrentDirectory(DriveNumber(dir)) == dir; }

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
    const uint8_t target = DriveNumber(t.Run.TargetRoot);
    const int driveError = dos::DriveFor(t.Run.TargetRoot[0]) != nullptr ? 0 : dos::status::InvalidDrive;
    report.ShowDirectoryCounters(t.Run.DirsRemaining, t.Run.DirsCopied);
    const int64_t freeBytes = dos::DiskFree(target);
    int64_t freeK = Kilobytes(freeBytes);
    t.ErrorCode = driveError;
    if (t.ErrorCode != 0) report.ShowDosError(t.ErrorCode);
    report.ShowFreeSpace(freeK, t.DiskSizeK);
    // Less than a KB free counts as one, as for the percentages.
    if (t.DiskSizeK != 0 && freeK == 0) freeK = 1;
    // A copy that keeps the source's holes needs room for its data alone; a
    // file system that reports no size has no free figure to check against.
    const int64_t needed = dos::KeepsHoles(target) ? t.FileSize - t.FileHoles : t.FileSize;
    if (freeBytes != dos::kSpaceNotReported && freeK * 1024 < needed) t.ErrorCode = transfer_error::DoesNotFit;
}

void ReadTargetDiskSize(DirectoryTransfer& t) {
    for (;;) {
        const int64_t size = dos::DiskSize(DriveNumber(t.Run.TargetRoot));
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
