#pragma once
// Temporary host directories mounted as drive letters for one test; the
// drive table is emptied before and after.
#include <map>
#include <memory>

#include "platform/disk/dos.h"
#include "platform/disk/drive.h"
#include "platform/disk/host/host_drive.h"
#include "testing/fault_drive.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

// A plan in which the nth operation of one kind fails with error (and,
// when dies, every operation after it too).
inline dos::FaultPlan FailNth(dos::DriveOp op, unsigned nth, dos::DriveError error, bool dies = false) {
    dos::FaultPlan plan;
    plan.op = op;
    plan.nth = nth;
    plan.error = error;
    plan.dies = dies;
    return plan;
}

// A drive whose file system reports no size, as ramfs and some FUSE mounts
// do: a total of 0, and nothing free.
inline dos::FaultPlan NoSizeReported() {
    dos::FaultPlan plan;
    plan.freeBytes = 0;
    plan.totalBytes = 0;
    return plan;
}

class MountedDrives {
public:
    MountedDrives() { dos::ResetDisk(); }
    ~MountedDrives() { dos::ResetDisk(); }
    MountedDrives(const MountedDrives&) = delete;
    MountedDrives& operator=(const MountedDrives&) = delete;

    // A fresh host directory as the drive letter.
    const TempDir& Mount(char letter) {
        auto& dir = dirs_[letter];
        dir = std::make_unique<TempDir>();
        dos::MountDrive(letter, dos::MakeHostDrive(dir->Str()));
        return *dir;
    }
    // A fresh host directory as the drive letter, behind a fault plan.
    dos::FaultDrive& MountWithFaults(char letter, const dos::FaultPlan& plan) {
        auto& dir = dirs_[letter];
        dir = std::make_unique<TempDir>();
        auto drive = std::make_unique<dos::FaultDrive>(dos::MakeHostDrive(dir->Str()), plan);
        dos::FaultDrive& faults = *drive;
        dos::MountDrive(letter, std::move(drive));
        return faults;
    }
    const TempDir& operator[](char letter) const { return *dirs_.at(letter); }

private:
    std::map<char, std::unique_ptr<TempDir>> dirs_;
};

}  // namespace testing_support
