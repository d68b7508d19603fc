#pragma once
// A drive that passes every operation on to another drive and makes chosen
// ones fail or misreport, for tests of what callers do when a disk
// misbehaves.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include "platform/disk/drive.h"

namespace dos {

// The kinds of operation a FaultDrive counts; from Read on, those of an
// open file.
enum class DriveOp : uint8_t {
    Stat,
    List,
    MakeDir,
    RemoveDir,
    Delete,
    SetAttributes,
    Open,
    Create,
    Space,
    Check,
    OpenDir,
    CheckDelete,
    CreateUnnamed,
    Name,
    Sync,
    RemoveLeftovers,
    Read,
    Write,
    GetTime,
    SetTime,
    Close,
    Describe,
    SetFileAttributes,  // of an open file
    // Counted on the target's drive; the source's drive counts it as a Read
    // of its file (and fails it as one), where the source is a FaultDrive's.
    CopyFrom,
    CloneFrom,
};
inline constexpr size_t kDriveOpCount = 25;
static_assert(static_cast<size_t>(DriveOp::CloneFrom) + 1 == kDriveOpCount);

struct FaultPlan {
    std::optional<DriveOp> op = std::nullopt;  // the kind counted for nth; none: every kind
    unsigned nth = 0;                          // the operation (from 1) that fails; 0: none
    // What it reports: Denied gives 5, WriteProtected 150, NotReady 152,
    // GeneralFailure 162 (DosErrorCode has the rest). A failed operation
    // leaves the disk as it was.
    DriveError error = DriveError::GeneralFailure;
    bool dies = false;  // every operation after it fails too
    // A failing write stores this many bytes, no error; a failing CopyFrom
    // copies this many and reports DiskFull.
    std::optional<size_t> shortWrite = std::nullopt;
    std::optional<int64_t> freeBytes = std::nullopt;  // reported by Space instead of the real figures
    std::optional<int64_t> totalBytes = std::nullopt;
    // Every clone is Unsupported, as on a file system that cannot share
    // data: a copy takes the same steps whatever the host's file system.
    bool noClones = false;
    // A flush (of the drive or of names) succeeds at once without flushing
    // the host: what the screen shows while one runs (the beats of its
    // wait) stays the same however busy the host's disk is.
    bool syncAtOnce = false;
    // The inode number first of an entry (by Stat or List) is reported as
    // second, as by a file system that gives a freed number to the next
    // directory made.
    std::optional<std::pair<uint64_t, uint64_t>> reusedInode = std::nullopt;
};

class FaultDrive final : public Drive {
public:
    explicit FaultDrive(std::unique_ptr<Drive> inner, const FaultPlan& plan = {});
    // A new plan; the counts start again from 0.
    void SetPlan(const FaultPlan& plan);
    unsigned Count(DriveOp op) const;
    unsigned CountAll() const;
    bool Fired() const;  // whether the planned fault has happened

    DriveError Check() override;
    DriveError OpenDir(const DriveAt& at, std::shared_ptr<const DriveDir>& dir) override;
    DriveError Stat(const DriveAt& at, DriveEntry& entry) override;
    DriveError List(const DriveAt& at, std::vector<DriveEntry>& entries,
                    std::vector<std::string>& unreachable) override;
    DriveError MakeDir(const DriveAt& at) override;
    DriveError RemoveDir(const DriveAt& at) override;
    DriveError Delete(const DriveAt& at) override;
    DriveError CheckDelete(const DriveAt& at) override;
    DriveError SetAttributes(const DriveAt& at, uint8_t attributes) override;
    DriveError Open(const DriveAt& at, OpenMode mode, std::unique_ptr<DriveFile>& file) override;
    DriveError Create(const DriveAt& at, std::unique_ptr<DriveFile>& file) override;
    DriveError CreateUnnamed(const DriveAt& dir, std::unique_ptr<DriveFile>& file) override;
    DriveError Name(DriveFile& file, const DriveAt& at, Naming naming) override;
    DriveError Sync() override;
    DriveError RemoveLeftovers(const DriveAt& dir, unsigned& removed) override;
    DriveError Space(int64_t& freeBytes, int64_t& totalBytes) override;
    // What the drive is, passed on as it is.
    bool KeepsHoles() const override { return inner_->KeepsHoles(); }
    bool ListOrdered() const override { return inner_->ListOrdered(); }
    bool FoldsCase() const override { return inner_->FoldsCase(); }
    DriveError Label(DriveEntry& label) override { return inner_->Label(label); }
    DriveError Close() override { return inner_->Close(); }

    // The plan and counts, shared with the files the drive opens.
    struct Ledger {
        FaultPlan plan;
        std::array<unsigned, kDriveOpCount> counts{};
        unsigned total = 0;
        bool fired = false;
        bool dead = false;
        bool Trip(DriveOp op);  // counts op; true when it is to fail
    };

private:
    DriveError Wrap(DriveError inner, std::unique_ptr<DriveFile>& file);
    void Misreport(DriveEntry& entry) const;

    std::unique_ptr<Drive> inner_;
    std::shared_ptr<Ledger> ledger_;
};

}  // namespace dos
