#pragma once
// The Status Report screen of a transfer and the records behind it: the
// state of a whole run and of one directory's transfer, the destination
// disk's statistics, and the message line with its error texts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
    int64_t DiskSizeK = 0;  // 0 when the size could not be read
    int64_t FileSize = 0;
    uint8_t DriveRetries = 0;
    dos::SearchRec FileSearch;
    std::string SourceFileName;     // the name as found
    std::string TargetFilePath;     // TargetRoot, TargetBarePath, "\", the name
    SourcesAhead* Ahead = nullptr;  // the directory's sources opened before their turn
};

// SourceRoot + SourceBarePath and TargetRoot + TargetBarePath.
std::string SourceDirectory(const TransferRun& run);
std::string TargetDirectory(const TransferRun& run);

void DrawStatusReport();
// The two directories of the run, and the files-copied field emptied.
void ShowDirectories(const TransferRun& run);
void ShowCurrentFile(DirectoryTransfer& t);
void ShowFilesCopied(const DirectoryTransfer& t);
void ShowBytesTransferred(int64_t bytes);
void ShowWorking();
// The working mark for a wait that may last: it pulses between white and
// light grey, beat by beat, so that the screen never looks hung.
void ShowWorkingBeat(unsigned beat);
// A note about the current file's attributes, at column 30 of row 5.
void ShowAttributeNote(std::string_view note, int colour);
void ShowDiskStatistics(DirectoryTransfer& t);
void ReadTargetDiskSize(DirectoryTransfer& t);
void ShowDosError(int errorCode);
std::string_view DosErrorText(int errorCode);

// "<count> <unit><tail>" in the smallest of bytesWord, KB, MB, GB and TB
// (counts truncated) that keeps it within room characters.
std::string SizeFigure(int64_t bytes, std::string_view bytesWord, std::string_view tail, size_t room);

}  // namespace qv
