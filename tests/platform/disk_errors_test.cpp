// The error-code table, and the fault-injecting drive used to reach the
// codes a healthy host directory never gives.
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "testing/fault_drive.h"
#include "tests/platform/disk_fixture.h"

namespace {

using disk_test::DiskTest;
namespace fs = std::filesystem;
using dos::DosCall;
using dos::DriveError;
using dos::DriveOp;

// Each row pairs a call with a drive error and the code expected. The same error can give
// different codes: TooManyFiles is 4 for Open but 5 for Delete, whose list has no 4 and so falls
// back to its last code. Changing a call's list or the order of its codes therefore moves these
// fallback rows too.
TEST(DiskErrorTableTest, EachCallGivesItsOwnCodesAndOtherwiseTheLastOfItsList) {
    const struct {
        DosCall call;
        DriveError error;
        int code;
    } cases[] = {
        {DosCall::Open, DriveError::Ok, 0},
        // A missing name: file not found, except for directory calls.
        {DosCall::Open, DriveError::NotFound, 2},
        {DosCall::Delete, DriveError::NotFound, 2},
        {DosCall::Attributes, DriveError::NotFound, 2},
        {DosCall::FindFirst, DriveError::NotFound, 2},
        {DosCall::ChangeDir, DriveError::NotFound, 3},
        {DosCall::RemoveDir, DriveError::NotFound, 3},
        {DosCall::Open, DriveError::PathNotFound, 3},
        {DosCall::MakeDir, DriveError::PathNotFound, 3},
        // Making a directory that exists, removing one that is not empty.
        {DosCall::MakeDir, DriveError::Exists, 5},
        {DosCall::RemoveDir, DriveError::NotEmpty, 5},
        {DosCall::Create, DriveError::IsDirectory, 5},
        {DosCall::Create, DriveError::DiskFull, 5},
        // Out of descriptors is DOS's "too many open files" where the call
        // lists it.
        {DosCall::Open, DriveError::TooManyFiles, 4},
        {DosCall::Create, DriveError::TooManyFiles, 4},
        {DosCall::Delete, DriveError::TooManyFiles, 5},
        // Codes outside a call's list become its last code, as in MS-DOS.
        {DosCall::ChangeDir, DriveError::Denied, 3},
        // A refused listing is not an empty directory.
        {DosCall::FindFirst, DriveError::Denied, 5},
        // Out of file handles is never a directory without files.
        {DosCall::FindFirst, DriveError::TooManyFiles, 4},
        {DosCall::ChangeDir, DriveError::TooManyFiles, 4},
        {DosCall::FindNext, DriveError::NotFound, 18},
        {DosCall::Close, DriveError::DiskFull, 6},
        {DosCall::ReadWrite, DriveError::NotFound, 5},
        {DosCall::FileTime, DriveError::NotFound, 5},
        {DosCall::Replace, DriveError::Exists, 5},
        {DosCall::Replace, DriveError::IsDirectory, 5},
        // An open file's attributes and state, a drive's commit, leftovers.
        {DosCall::OpenFileInfo, DriveError::DiskFull, 5},
        {DosCall::OpenFileInfo, DriveError::NotFound, 5},
        {DosCall::Commit, DriveError::DiskFull, 5},
        {DosCall::Commit, DriveError::GeneralFailure, 162},
        {DosCall::Leftovers, DriveError::NotFound, 3},
        {DosCall::Leftovers, DriveError::Denied, 5},
        {DosCall::ReadWrite, DriveError::Unsupported, 5},
        // Critical errors are 150 + their code, whatever the call.
        {DosCall::FindNext, DriveError::WriteProtected, 150},
        {DosCall::ChangeDir, DriveError::NotReady, 152},
        {DosCall::ReadWrite, DriveError::SeekError, 156},
        {DosCall::Open, DriveError::UnknownMedia, 157},
        {DosCall::Close, DriveError::SectorNotFound, 158},
        {DosCall::MakeDir, DriveError::GeneralFailure, 162},
    };
    // The enums are printed as integers so that a failing row can be found by its call and error.
    for (const auto& c : cases)
        EXPECT_EQ(dos::DosErrorCode(c.call, c.error), c.code) << int(c.call) << " " << int(c.error);
}

// Puts a FaultDrive in front of a host drive on the folder f and mounts it as F:, so a test can
// arm a fault through fault_ and then use the ordinary dos calls on F: paths. Expected contents
// are checked behind the drive's back through Base() / "f", which neither meets the faults nor
// adds to the counts.
class DiskFaultTest : public DiskTest {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        fs::create_directories(Base() / "f/DIR");
        Write(Base() / "f/DATA", "0123456789");
        auto drive = std::make_unique<dos::FaultDrive>(dos::MakeHostDrive((Base() / "f").string()));
        // The raw pointer is taken before the move, because the mount takes ownership and leaves
        // drive empty. It is valid only as long as F: stays mounted, so a test that mounts
        // something else on F: must not use fault_ afterwards.
        fault_ = drive.get();
        dos::MountDrive('F', std::move(drive));
    }

    // Copies F:\DATA to F:\COPY in blocks of four bytes; the first nonzero
    // status ends it.
    int Copy() {
        dos::File in, out;
        dos::OpenFile(in, "F:\\DATA");
        if (int s = dos::IoResult()) return s;
        dos::CreateFile(out, "F:\\COPY");
        if (int s = dos::IoResult()) return s;
        char buffer[4];
        for (;;) {
            const size_t got = dos::ReadBlock(in, buffer, sizeof buffer);
            // The status is checked before the count, since a failed read may also return no bytes
            // and would then pass for the end of the file.
            if (int s = dos::IoResult()) return s;
            if (got == 0) break;
            const size_t put = dos::WriteBlock(out, buffer, got);
            // The status comes first here too: a write that fails outright must return its own
            // code, such as 150, and not the 101 below.
            if (int s = dos::IoResult()) return s;
            // A short write leaves the status at 0, so only comparing the counts reveals it.
            if (put != got) return 101;
        }
        // The target is closed first, so a plan that fails the first Close hits the written file,
        // and the source's close is then not reached.
        dos::CloseFile(out);
        if (int s = dos::IoResult()) return s;
        dos::CloseFile(in);
        return dos::IoResult();
    }

    dos::FaultDrive* fault_ = nullptr;
};

TEST_F(DiskFaultTest, PassesEverythingOnAndCountsOperationsByKind) {
    EXPECT_EQ(Copy(), 0);
    EXPECT_EQ(Read(Base() / "f/COPY"), "0123456789");
    EXPECT_EQ(fault_->Count(DriveOp::Open), 1u);
    EXPECT_EQ(fault_->Count(DriveOp::Create), 1u);
    EXPECT_EQ(fault_->Count(DriveOp::Read), 4u);  // 4 + 4 + 2 + the end
    // Ten bytes make blocks of 4, 4 and 2; the empty fourth read ends the loop before another
    // write.
    EXPECT_EQ(fault_->Count(DriveOp::Write), 3u);
    EXPECT_EQ(fault_->Count(DriveOp::Close), 2u);
    EXPECT_FALSE(fault_->Fired());
    // The total must equal the sum over the kinds, so an operation counted in one place but not in
    // the other shows up here.
    unsigned sum = 0;
    for (size_t op = 0; op < dos::kDriveOpCount; ++op) sum += fault_->Count(static_cast<DriveOp>(op));
    EXPECT_EQ(fault_->CountAll(), sum);
}

TEST_F(DiskFaultTest, ASweepFailsEachWriteInTurnWithTheChosenCode) {
    ASSERT_EQ(Copy(), 0);
    // A run without faults tells how many writes there are to fail, here three, so the sweep
    // follows the data and block size without a fixed number.
    const unsigned writes = fault_->Count(DriveOp::Write);
    for (unsigned n = 1; n <= writes; ++n) {
        // Setting a plan also starts the counts again from zero; that is why nth refers to this
        // copy alone and the write count below is exactly n.
        fault_->SetPlan({.op = DriveOp::Write, .nth = n, .error = DriveError::WriteProtected});
        EXPECT_EQ(Copy(), 150) << n;
        EXPECT_TRUE(fault_->Fired()) << n;
        EXPECT_EQ(fault_->Count(DriveOp::Write), n) << n;
        // The writes before the failing one reached the disk.
        EXPECT_EQ(fs::file_size(Base() / "f/COPY"), 4u * (n - 1)) << n;
    }
}

TEST_F(DiskFaultTest, ChosenCodesReachTheStatusOfEachKindOfOperation) {
    const struct {
        DriveOp op;
        DriveError error;
        int code;
    } cases[] = {
        {DriveOp::Open, DriveError::Denied, 5},
        {DriveOp::Create, DriveError::NotReady, 152},
        {DriveOp::Read, DriveError::GeneralFailure, 162},  // a read error
        {DriveOp::Write, DriveError::SectorNotFound, 158},
        {DriveOp::Close, DriveError::WriteProtected, 150},
    };
    for (const auto& c : cases) {
        // Each kind in the table occurs at least once in Copy, so failing its first occurrence is
        // enough to make Copy return the code.
        fault_->SetPlan({.op = c.op, .nth = 1, .error = c.error});
        EXPECT_EQ(Copy(), c.code) << int(c.op);
    }
    fault_->SetPlan({.op = DriveOp::MakeDir, .nth = 1, .error = DriveError::WriteProtected});
    dos::MakeDirectory("F:\\NEW");
    EXPECT_EQ(dos::IoResult(), 150);
    EXPECT_FALSE(fs::exists(Base() / "f/NEW"));  // a failed operation changes nothing
    fault_->SetPlan({.op = DriveOp::OpenDir, .nth = 1, .error = DriveError::NotReady});
    // Changing directory reaches the drive as OpenDir, and the search below as List, so the plan
    // names the drive's operation and not the DOS call.
    dos::ChangeDirectory("F:\\DIR");
    EXPECT_EQ(dos::IoResult(), 152);
    fault_->SetPlan({.op = DriveOp::List, .nth = 1, .error = DriveError::SeekError});
    dos::SearchRec rec;
    dos::FindFirst("F:\\*.*", 0x3F, rec);
    // Searches and attribute calls leave their status in DosError, while the file and directory
    // calls above leave theirs in IoResult.
    EXPECT_EQ(dos::DosError(), 156);
    fault_->SetPlan({.op = DriveOp::SetAttributes, .nth = 1, .error = DriveError::Denied});
    dos::SetFileAttributes("F:\\DATA", dos::attr::Archive);
    EXPECT_EQ(dos::DosError(), 5);
}

TEST_F(DiskFaultTest, ADiskThatDiesFailsEveryOperationFromTheNthOn) {
    // With no op given, nth counts operations of all kinds together. The test relies on each
    // GetFileAttributes costing the drive exactly one operation: two succeed and the third fails.
    fault_->SetPlan({.nth = 3, .error = DriveError::NotReady, .dies = true});
    dos::GetFileAttributes("F:\\DATA");
    EXPECT_EQ(dos::DosError(), 0);
    dos::GetFileAttributes("F:\\DIR");
    EXPECT_EQ(dos::DosError(), 0);
    EXPECT_FALSE(fault_->Fired());
    dos::GetFileAttributes("F:\\DATA");  // the third operation, of any kind
    EXPECT_EQ(dos::DosError(), 152);
    EXPECT_TRUE(fault_->Fired());
    dos::ChangeDirectory("F:\\DIR");
    EXPECT_EQ(dos::IoResult(), 152);
    dos::MakeDirectory("F:\\NEW");
    EXPECT_EQ(dos::IoResult(), 152);
    // Drive 6 is F:, and -1 is how a failed space query shows in the result itself.
    EXPECT_EQ(dos::DiskFree(6), -1);

    // Without dies, only the nth fails.
    fault_->SetPlan({.nth = 1, .error = DriveError::GeneralFailure});
    // The new plan also revives the drive, which the dying one had left failing everything.
    dos::GetFileAttributes("F:\\DATA");
    EXPECT_EQ(dos::DosError(), 162);
    dos::GetFileAttributes("F:\\DATA");
    EXPECT_EQ(dos::DosError(), 0);
}

TEST_F(DiskFaultTest, AShortWriteIsACountNotAnError) {
    fault_->SetPlan({.op = DriveOp::Write, .nth = 2, .shortWrite = 1});
    dos::File out;
    dos::CreateFile(out, "F:\\OUT");
    ASSERT_EQ(dos::IoResult(), 0);
    EXPECT_EQ(dos::WriteBlock(out, "abcd", 4), 4u);
    // Only the "e" is stored, so the file ends as the four bytes of the first write plus one.
    EXPECT_EQ(dos::WriteBlock(out, "efgh", 4), 1u);  // the disk is full
    EXPECT_EQ(dos::IoResult(), 0);
    dos::CloseFile(out);
    EXPECT_EQ(Read(Base() / "f/OUT"), "abcde");
}

// A copy of from made in the root of the drive to and named COPY there; the
// first nonzero status ends it.
int CopyBetween(const char* from, const std::string& to) {
    dos::File in, out;
    dos::OpenFile(in, from, dos::OpenMode::Read);
    if (int s = dos::IoResult()) return s;
    // The copy is made in the directory without a name; it gets one only in NameCopy, after the
    // data is in. An early return before that leaves no COPY behind.
    dos::CreateCopy(out, to + "\\");
    if (int s = dos::IoResult()) return s;
    // The limit of 100 is above the ten bytes of DATA, so one call takes the whole file.
    dos::CopyBlock(in, out, 100);
    if (int s = dos::IoResult()) return s;
    dos::NameCopy(out, to + "\\COPY", dos::Naming::New);
    if (int s = dos::IoResult()) return s;
    dos::CloseFile(out);
    return dos::IoResult();
}

TEST_F(DiskFaultTest, ACopyFailsAsTheSourcesReadAndTheTargetsWriteAndLeavesNoName) {
    fs::create_directories(Base() / "g");
    auto target = std::make_unique<dos::FaultDrive>(dos::MakeHostDrive((Base() / "g").string()));
    // As with fault_, the pointer is kept before the mount takes the drive over.
    dos::FaultDrive* g = target.get();
    dos::MountDrive('G', std::move(target));
    // The source also as a plain host drive, whose files the target's copy
    // reads the kernel's way.
    dos::MountDrive('H', dos::MakeHostDrive((Base() / "f").string()));
    EXPECT_EQ(CopyBetween("F:\\DATA", "G:"), 0);
    EXPECT_EQ(Read(Base() / "g/COPY"), "0123456789");
    EXPECT_EQ(fault_->Count(DriveOp::Read), 1u);
    EXPECT_EQ(g->Count(DriveOp::CopyFrom), 1u);
    EXPECT_EQ(g->Count(DriveOp::CreateUnnamed), 1u);
    EXPECT_EQ(g->Count(DriveOp::Name), 1u);
    // The cases below expect an empty target after each failure, so the successful copy has to go
    // first.
    fs::remove(Base() / "g/COPY");
    const struct {
        const char* from;
        const char* to;
        // The drive to arm, which may be the source's or the target's. H: has no fault layer, so
        // its row can only fail on the target's side.
        dos::FaultDrive* drive;
        DriveOp op;
        DriveError error;
        int code;
    } cases[] = {
        {"F:\\DATA", "G:", fault_, DriveOp::Read, DriveError::SectorNotFound, 158},
        // Into a plain drive's file the source is read through its faults.
        {"F:\\DATA", "C:", fault_, DriveOp::Read, DriveError::SectorNotFound, 158},
        {"F:\\DATA", "G:", g, DriveOp::CopyFrom, DriveError::WriteProtected, 150},
        {"H:\\DATA", "G:", g, DriveOp::CopyFrom, DriveError::GeneralFailure, 162},
        {"F:\\DATA", "G:", g, DriveOp::CreateUnnamed, DriveError::NotReady, 152},
        {"F:\\DATA", "G:", g, DriveOp::Name, DriveError::Denied, 5},
    };
    for (const auto& c : cases) {
        // Both drives are cleared before one is armed, so no fault from an earlier row can be the
        // cause of this row's code.
        fault_->SetPlan({});
        g->SetPlan({});
        c.drive->SetPlan({.op = c.op, .nth = 1, .error = c.error});
        EXPECT_EQ(CopyBetween(c.from, c.to), c.code) << int(c.op) << " into " << c.to;
        EXPECT_TRUE(c.drive->Fired()) << int(c.op);
        // Both possible targets are checked, as the rows copy into G: or C:. This needs C: to be
        // empty when the test starts.
        EXPECT_TRUE(fs::is_empty(Base() / "g") && fs::is_empty(C())) << int(c.op) << ": nothing named, nothing left";
    }
    // A full disk in the middle of a copy is an error, with what was copied.
    g->SetPlan({.op = DriveOp::CopyFrom, .nth = 1, .shortWrite = 3});
    dos::File in, out;
    dos::OpenFile(in, "F:\\DATA", dos::OpenMode::Read);
    dos::CreateCopy(out, "G:\\");
    // Three of the ten bytes arrive and the status is 5, whereas WriteBlock reports the same
    // shortage by its count alone, with status 0.
    EXPECT_EQ(dos::CopyBlock(in, out, 100), 3u);
    EXPECT_EQ(dos::IoResult(), 5);
    // The size is asked of the open file, since the copy has no name yet to look it up by.
    EXPECT_EQ(dos::GetFileState(out).size, 3);
}

// A flush waited for runs on a thread of its own, kept for the next; a
// process forked after it has none and must start one, not wait for the
// parent's for ever.
TEST_F(DiskFaultTest, AFlushWaitedForWorksInAForkedProcessToo) {
    unsigned beats = 0;
    const auto beat = [&beats] { ++beats; };
    fault_->SetPlan({.op = DriveOp::Sync, .nth = 1, .error = DriveError::GeneralFailure});
    dos::CommitDrive('F', beat);
    EXPECT_EQ(dos::IoResult(), 162) << "the flush's own result";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20);  // a flush that never ends is this test's failure
        dos::CommitDrive('F', beat);
        ::_exit(dos::IoResult() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    dos::CommitDrive('F', beat);
    EXPECT_EQ(dos::IoResult(), 0);
}

TEST_F(DiskFaultTest, CommitsAndLeftoverRemovalsFailWithTheChosenCode) {
    fault_->SetPlan({.op = DriveOp::Sync, .nth = 1, .error = DriveError::GeneralFailure});
    dos::CommitDrive('F');
    EXPECT_EQ(dos::IoResult(), 162);
    dos::CommitDrive('F');
    EXPECT_EQ(dos::IoResult(), 0);
    fault_->SetPlan({.op = DriveOp::RemoveLeftovers, .nth = 1, .error = DriveError::Denied});
    EXPECT_EQ(dos::RemoveLeftovers("F:\\DIR"), 0u);
    EXPECT_EQ(dos::IoResult(), 5);
}

TEST_F(DiskFaultTest, ReportsTheChosenFreeSpaceAndSize) {
    const int64_t tb = int64_t{1} << 40;
    fault_->SetPlan({.freeBytes = 3 * tb, .totalBytes = 5 * tb});
    EXPECT_EQ(dos::DiskFree(6), 3 * tb);
    EXPECT_EQ(dos::DiskSize(6), 5 * tb);
    fault_->SetPlan({.freeBytes = 1234});
    EXPECT_EQ(dos::DiskFree(6), 1234);
    EXPECT_GT(dos::DiskSize(6), 0);
    fault_->SetPlan({.op = DriveOp::Space, .nth = 1, .error = DriveError::NotReady});
    EXPECT_EQ(dos::DiskSize(6), -1);
    // A total of 0, as ramfs reports it: no size, and no free figure either.
    fault_->SetPlan({.freeBytes = 0, .totalBytes = 0});
    EXPECT_EQ(dos::DiskFree(6), dos::kSpaceNotReported);
    EXPECT_EQ(dos::DiskSize(6), dos::kSpaceNotReported);
}

}  // namespace
