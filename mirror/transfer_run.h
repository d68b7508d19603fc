#pragma once
// The records of a transfer: the state of a whole run and of one
// directory's transfer, and the disk steps behind the Status Report's
// fields, the destination disk's size and statistics. What they find is
// drawn by the run's TransferReport.
#include <cstdint>
#include <string>
#include <vector>

#include "mirror/transfer_report.h"
#include "platform/disk/dos.h"

namespace qv {

class CopyBatch;     // copy_batch.h
class SourcesAhead;  // file_copy.cpp

// The program's own error codes, beside the DOS ones.
namespace transfer_error {
inline constexpr int ReadFailed = 100;
inline constexpr int WriteFailed = 101;
inline constexpr int DoesNotFit = 500;
}  // namespace transfer_error

// One transfer run, over every tagged directory.
struct TransferRun {
    explicit TransferRun(TransferReport& report) : Report(report) {}

    TransferReport& Report;  // where the run shows what it does
    std::string SourceRoot;  // "C:"
    std::string TargetRoot;  // "D:"
    uint16_t DirsRemaining = 0;
    uint16_t DirsCopied = 0;
    std::string SourceBarePath;  // "\A\B"
    std::string TargetBarePath;  // TargetDir + SourceBarePath, maybe shortened
    int PathErrorCode = 0;
    bool ReportDrawn = false;  // the Status Report screen is up
    // What the run left undone, for the completion box: files of tagged
    // directories not copied, and directories skipped whole.
    uint32_t FilesNotCopied = 0;
    uint32_t DirsSkipped = 0;
    // Files passed over because their copies were the same already.
    uint32_t FilesUnchanged = 0;
    bool SkipUnchanged = false;
    bool ClonesRefused = false;  // the drives cannot share data
    // The target directories entered, so that none takes the files of a
    // second source.
    std::vector<dos::FileIdentity> TargetDirsEntered;
    CopyBatch* Batch = nullptr;  // the copies waiting for their names
};

// The transfer of one tagged directory.
struct DirectoryTransfer {
    explicit DirectoryTransfer(TransferRun& run) : Run(run) {}

    TransferRun& Run;
    int ErrorCode = 0;
    uint32_t FilesCopied = 0;
    uint32_t FilesUnchanged = 0;
    int64_t DiskSizeK = 0;  // 0 when the size could not be read or is not reported
    int64_t FileSize = 0;
    int64_t FileHoles = 0;  // of FileSize, the bytes in the source's holes
    uint8_t DriveRetries = 0;
    dos::SearchRec FileSearch;
    std::string SourceFileName;     // the name as found
    std::string TargetFilePath;     // TargetRoot, TargetBarePath, "\", the name
    dos::SearchRec TargetSearch;    // the target directory's entries
    int TargetListError = 0;        // why they could not be read
    SourcesAhead* Ahead = nullptr;  // the directory's sources opened before their turn
};

// SourceRoot + SourceBarePath and TargetRoot + TargetBarePath.
std::string SourceDirectory(const TransferRun& run);
std::string TargetDirectory(const TransferRun& run);

// Whether dir (as "D:\A") is its drive's current directory, held as entered.
bool IsCurrentDirectory(const std::string& dir);
// Shows the two directories of the run, the files-copied field emptied.
void ShowDirectories(const TransferRun& run);
// Takes the file in FileSearch as the current file and shows it.
void ShowCurrentFile(DirectoryTransfer& t);
// Shows the directory counters and the target's free space, and sets
// ErrorCode (15 for a target drive gone, 500 for a file that does not fit);
// no current drive or directory changes.
void ShowDiskStatistics(DirectoryTransfer& t);
void ReadTargetDiskSize(DirectoryTransfer& t);

}  // namespace qv
