#pragma once
// A drive that passes every call on to another drive and appends each one,
// with what it did and what came of it, to a log the drives of a test share:
// the order of the target's writes, names and syncs for the crash-state
// checker, and the proof that a source was only read.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk/drive.h"
#include "testing/fault_drive.h"

namespace testing_support {

// The operations are those a fault drive counts.
using LogOp = dos::DriveOp;
const char* OpName(LogOp op);

struct LogEntry {
    char drive = 0;
    LogOp op = LogOp::Check;
    bool dropped = false;  // Close: the file was destroyed open, closed without a status
    dos::DriveError result = dos::DriveError::Ok;
    unsigned file = 0;      // the file it touched or opened, from 1; 0 for none
    unsigned fromFile = 0;  // CopyFrom, CloneFrom: the file read; 0 when not recorded
    std::string path;       // from the drive's root, "A/B/F.TXT"; a file's: the name it was opened by
    dos::OpenMode mode = dos::OpenMode::Read;
    dos::Naming naming = dos::Naming::New;
    int64_t offset = 0;                // Read, Write, CopyFrom: the file's position before
    int64_t length = 0;                // Read, Write, CopyFrom, CloneFrom: the bytes done
    std::string bytes;                 // Write, CopyFrom, CloneFrom: what reached the file
    bool bytesKnown = true;            // false when a copy's bytes could not be read back from its source
    uint32_t stamp = 0;                // SetTime
    uint8_t attributes = 0;            // SetAttributes, SetFileAttributes
    std::vector<std::string> removed;  // RemoveLeftovers: the paths that went
};

// One line for a failure message: "#12 D: CopyFrom file 3 @0 +62080 Ok".
std::string Describe(size_t index, const LogEntry& e);

class RecordingFile;

struct DriveLog {
    std::vector<LogEntry> entries;
    // The live wrappers, by the backend file under them: whatever wraps a
    // file on its way back to a drive, its Underlying() finds the record.
    std::map<const dos::DriveFile*, RecordingFile*> live;
    unsigned lastFile = 0;
    RecordingFile* Find(dos::DriveFile& file);
};

class RecordingDrive final : public dos::Drive {
public:
    RecordingDrive(std::unique_ptr<dos::Drive> inner, char letter, std::shared_ptr<DriveLog> log);

    dos::DriveError Check() override;
    dos::DriveError OpenDir(const dos::DriveAt& at, std::shared_ptr<const dos::DriveDir>& dir) override;
    dos::DriveError Stat(const dos::DriveAt& at, dos::DriveEntry& entry) override;
    dos::DriveError List(const dos::DriveAt& at, std::vector<dos::DriveEntry>& entries,
                         std::vector<std::string>& unreachable) override;
    dos::DriveError MakeDir(const dos::DriveAt& at) override;
    dos::DriveError RemoveDir(const dos::DriveAt& at) override;
    dos::DriveError Delete(const dos::DriveAt& at) override;
    dos::DriveError CheckDelete(const dos::DriveAt& at) override;
    dos::DriveError SetAttributes(const dos::DriveAt& at, uint8_t attributes) override;
    dos::DriveError Open(const dos::DriveAt& at, dos::OpenMode mode, std::unique_ptr<dos::DriveFile>& file) override;
    dos::DriveError Create(const dos::DriveAt& at, std::unique_ptr<dos::DriveFile>& file) override;
    dos::DriveError CreateUnnamed(const dos::DriveAt& dir, std::unique_ptr<dos::DriveFile>& file) override;
    dos::DriveError Name(dos::DriveFile& file, const dos::DriveAt& at, dos::Naming naming) override;
    dos::DriveError Sync() override;
    dos::DriveError RemoveLeftovers(const dos::DriveAt& dir, unsigned& removed) override;
    dos::DriveError Space(int64_t& freeBytes, int64_t& totalBytes) override;
    // What the drive is, passed on as it is.
    bool KeepsHoles() const override { return inner_->KeepsHoles(); }
    bool ListOrdered() const override { return inner_->ListOrdered(); }
    bool FoldsCase() const override { return inner_->FoldsCase(); }
    dos::DriveError Label(dos::DriveEntry& label) override { return inner_->Label(label); }
    dos::DriveError Close() override { return inner_->Close(); }

private:
    std::string PathOf(const dos::DriveAt& at) const;
    LogEntry& Add(LogOp op, dos::DriveError result, const dos::DriveAt* at = nullptr);
    dos::DriveError Logged(LogOp op, const dos::DriveAt& at, dos::DriveError result) {
        Add(op, result, &at);
        return result;
    }
    // Wraps a file the inner drive handed out, and logs its opening.
    dos::DriveError Opened(LogOp op, dos::DriveError result, const dos::DriveAt& at,
                           std::unique_ptr<dos::DriveFile>& file);

    std::unique_ptr<dos::Drive> inner_;
    char letter_;
    std::shared_ptr<DriveLog> log_;
    // Each directory handed out, by the path it was opened by: names from
    // it are logged from the root. An address used again is written over.
    std::map<const dos::DriveDir*, std::string> dirs_;
};

}  // namespace testing_support
