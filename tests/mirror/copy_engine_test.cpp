// What a mirror does on the disk underneath the Status Report: the source
// is only read, a source that changes is not copied, and --update passes
// over copies that are the same already.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mirror/file_copy.h"
#include "mirror/state.h"
#include "platform/disk/host/host_file.h"
#include "platform/disk/host/host_resolver.h"
#include "tests/mirror/transfer_fixture.h"
#include "tests/support/access_times.h"
#include "tests/support/mounted_drives.h"
#include "tests/support/private_mounts.h"
#include "tests/support/program_xattrs.h"

namespace transfer_test {
namespace {

using dos::attr::Archive;
using dos::attr::Hidden;
using dos::attr::ReadOnly;
using dos::attr::System;
using testing_support::ProgramXattrs;

// What a host file is, to tell whether anything changed it: a change of
// mode or extended attribute moves the change time too.
std::string HostState(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return "gone";
    char value[64] = {};
    const ssize_t n = ::lgetxattr(p.c_str(), "user.DOSATTRIB", value, sizeof value);
    return std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec) + " " + std::string(value, n > 0 ? static_cast<size_t>(n) : 0) + " " +
           ReadHost(p);
}

// Whether this process holds the host file open.
bool OpenHere(const fs::path& p) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        if (fs::read_symlink(e.path(), linkError) == p) return true;
    }
    return false;
}

// Whether a file in from can be cloned into the directory to.
bool CanClone(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    const bool cloned = in >= 0 && out >= 0 && ::ioctl(out, FICLONE, in) == 0;
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    return cloned;
}

class CopyEngineTest : public TransferTest {
protected:
    void TearDown() override {
        dos::host::SetResolveHook(nullptr);
        dos::host::RestrictCopyWays(dos::host::CopyWays::All);
        TransferTest::TearDown();
    }
};

TEST_F(CopyEngineTest, ASourceIsOnlyReadWhateverItsAttributes) {
    struct Source {
        const char* name;
        uint8_t attributes;
        bool secondName;  // another hard link, outside the drive
    };
    const std::vector<Source> sources{{"RO.TXT", ReadOnly | Archive, false},    {"HID.TXT", Hidden, false},
                                      {"SYS.TXT", System | Archive, false},     {"RH.TXT", ReadOnly | Hidden, false},
                                      {"LINKED.TXT", ReadOnly | Archive, true}, {"PLAIN.TXT", Archive, false}};
    TempDir elsewhere;
    for (const Source& s : sources) {
        Put(c, std::string("A/") + s.name, std::string(70000, s.name[0]));
        SetAttributes(std::string("C:\\A\\") + s.name, s.attributes);
    }
    d.MakeDirs("A");
    // Set after the attributes: the drive changes no file with other names.
    for (const Source& s : sources)
        if (s.secondName) fs::create_hard_link(c / "A" / s.name, elsewhere / s.name);
    std::vector<std::string> before;
    for (const Source& s : sources) before.push_back(HostState(c / "A" / s.name));
    List({"*\\A"});

    TransferToEnd();

    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i].name);
        EXPECT_EQ(HostState(c / "A" / sources[i].name), before[i]) << "the source changed";
        EXPECT_EQ(ReadHost(d / "A" / sources[i].name), ReadHost(c / "A" / sources[i].name));
        EXPECT_EQ(Attributes(std::string("D:\\A\\") + sources[i].name), sources[i].attributes);
        EXPECT_EQ(StampOf(std::string("D:\\A\\") + sources[i].name),
                  StampOf(std::string("C:\\A\\") + sources[i].name));
    }
    EXPECT_FALSE(EverShown("ACCESS DENIED"));
    EXPECT_FALSE(EverShown("NOT COPIED"));
}

TEST_F(CopyEngineTest, ASourceThatChangesWhileItIsCopiedIsNotCopied) {
    const std::string original = Content(3 * qv::kCopyStep + 5, 7);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
    };
    const std::vector<Case> cases{
        {"truncated", [](const fs::path& p) { fs::resize_file(p, 1000); }},
        {"grown", [](const fs::path& p) { std::ofstream(p, std::ios::app | std::ios::binary) << "more"; }},
        {"rewritten in place, same size",
         [&](const fs::path& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f << "X";
             f.close();
             const struct timespec times[2] = {{0, UTIME_OMIT}, {kOldTime + 60, 0}};
             ::utimensat(AT_FDCWD, p.c_str(), times, 0);
         }},
        // Only the change time tells; the write is made again until the
        // clock has moved it.
        {"rewritten in place, its modification time put back",
         [](const fs::path& p) {
             struct stat was {};
             struct stat now {};
             ASSERT_EQ(::stat(p.c_str(), &was), 0);
             const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             do {
                 ASSERT_EQ(::pwrite(fd, "X", 1, 100), 1);
                 const struct timespec times[2] = {{0, UTIME_OMIT}, was.st_mtim};
                 ASSERT_EQ(::futimens(fd, times), 0);
                 ASSERT_EQ(::fstat(fd, &now), 0);
             } while (now.st_ctim.tv_sec == was.st_ctim.tv_sec && now.st_ctim.tv_nsec == was.st_ctim.tv_nsec);
             ::close(fd);
             ASSERT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(c / "A");
        fs::remove_all(d / "A");
        Put(c, "A/F.DAT", original);
        Put(c, "A/G.DAT", "after it");
        Put(d, "A/F.DAT", "the old copy");
        const fs::path changed = c / "A" / "F.DAT";
        bool done = false;
        // Once the copy has the file open, another program changes it.
        dos::host::SetResolveHook([&] {
            if (done || !OpenHere(changed)) return;
            done = true;
            k.change(changed);
        });
        List({"*\\A"});
        moments.clear();
        TransferToEnd();
        dos::host::SetResolveHook(nullptr);
        EXPECT_TRUE(done) << "the change never came";
        EXPECT_TRUE(EverShown("DISK READ ERROR"));
        EXPECT_EQ(ReadHost(d / "A" / "F.DAT"), "the old copy");
        EXPECT_TRUE(TempFiles(d).empty());
        EXPECT_TRUE(EverShown("2 NOT COPIED, 0 DIRS SKIPPED")) << "the file and the rest of its directory";
    }
}

// Listing a source directory and copying from it leave its access time as
// it was, and its files' too, where the file system records access times.
TEST_F(CopyEngineTest, ASourceKeepsItsAccessTimes) {
    if (!testing_support::RecordsAccessTimes(c.Path()))
        GTEST_SKIP() << "skipped: this file system records no access times (noatime)";
    const std::time_t past = kOldTime - 86400;
    struct Case {
        const char* name;
        std::function<void()> use;
    };
    const std::vector<Case> cases{
        {"listed",
         [] {
             dos::SearchRec rec;
             for (dos::FindFirst("C:\\A\\*.*", 0x3F, rec); dos::DosError() == 0; dos::FindNext(rec)) {
             }
         }},
        {"copied from",
         [&] {
             List({"*\\A"});
             TransferToEnd();
             EXPECT_EQ(ReadHost(d / "A" / "F.DAT"), Content(70000, 1));
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(c / "A");
        fs::remove_all(d / "A");
        Put(c, "A/F.DAT", Content(70000, 1));
        d.MakeDirs("A");
        testing_support::SetAccessed(c / "A", past);
        testing_support::SetAccessed(c / "A" / "F.DAT", past);
        k.use();
        EXPECT_EQ(testing_support::Accessed(c / "A"), past) << "the directory's";
        EXPECT_EQ(testing_support::Accessed(c / "A" / "F.DAT"), past) << "the file's";
    }
}

TEST_F(CopyEngineTest, UpdatePassesOverCopiesThatAreTheSame) {
    struct File {
        const char* name;
        bool unchanged;
        std::function<void(const TempDir&)> differ;  // makes the copy differ, if not unchanged
    };
    const std::vector<File> files{
        {"SAME.TXT", true, {}},
        {"SIZE.TXT", false, [](const TempDir& t) { Put(t, "A/SIZE.TXT", "shorter"); }},
        {"TIME.TXT", false, [](const TempDir& t) { Put(t, "A/TIME.TXT", "the source", kOldTime + 3600); }},
        {"ATTR.TXT", false, [](const TempDir&) { SetAttributes("D:\\A\\ATTR.TXT", ReadOnly | Archive); }},
    };
    for (const File& f : files) Put(c, std::string("A/") + f.name, "the source");
    fs::copy(c / "A", d / "A", fs::copy_options::recursive);
    for (const File& f : files) {
        const struct timespec times[2] = {{kOldTime, 0}, {kOldTime, 0}};
        ::utimensat(AT_FDCWD, (d / "A" / f.name).c_str(), times, 0);
        if (f.differ) f.differ(d);
    }
    Put(c, "B/NEW.TXT", "new");
    d.MakeDirs("B");
    Put(c, "SAMEDIR/ONE.TXT", "one");
    Put(d, "SAMEDIR/ONE.TXT", "one");
    List({"*\\A", "*\\B", "*\\SAMEDIR"});
    // The note, as the directory's last file leaves it at the directory's end.
    std::string note;
    int noteAttr = 0;
    hook = [&](const Moment& m) {
        if (m.pauseMs == 500 && m.Span(17, 5, 7) == "ONE.TXT") {
            note = m.Span(30, 5, 48);
            noteAttr = HeadlessPc::AttrAt(30, 5);
        }
    };

    TransferToEnd({}, true);

    EXPECT_EQ(note, "-Unchanged, Not Copied                          ");
    EXPECT_EQ(noteAttr, 0x0F) << "white on black";
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(ReadHost(d / "A" / f.name), "the source");
        EXPECT_EQ(StampOf(std::string("D:\\A\\") + f.name), StampOf(std::string("C:\\A\\") + f.name));
        EXPECT_EQ(Attributes(std::string("D:\\A\\") + f.name), Attributes(std::string("C:\\A\\") + f.name));
    }
    EXPECT_EQ(ReadHost(d / "B" / "NEW.TXT"), "new");
    EXPECT_FALSE(EverShown("NO FILES IN DIRECTORY")) << "a directory of unchanged files is not empty";
    EXPECT_TRUE(EverShown("2 FILES UNCHANGED")) << "SAME.TXT and ONE.TXT";
    EXPECT_FALSE(EverShown("NOT COPIED"));
}

// On a host drive a copy keeps its source's permission bits, a read-only
// one without its write bits, and its modification time to the nanosecond;
// a search reads the same DOS stamp for both.
TEST_F(CopyEngineTest, ACopyKeepsItsSourcesModeAndExactTime) {
    struct Case {
        const char* name;
        mode_t mode;
        uint8_t attributes;  // set after the mode; 0: none set
        mode_t copied;
    };
    const std::vector<Case> cases{
        {"executable", 0755, 0, 0755},
        {"private", 0600, 0, 0600},
        {"read-only, executable", 0755, ReadOnly | Archive, 0555},
        {"set-user-ID: the copy is this user's", 04755, 0, 0755},
    };
    const struct timespec modified = {kOldTime + 1, 123456789};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(c / "A");
        fs::remove_all(d / "A");
        Put(c, "A/F.DAT", Content(70000, 2));
        ASSERT_EQ(::chmod((c / "A" / "F.DAT").c_str(), k.mode), 0);
        if (k.attributes != 0) SetAttributes("C:\\A\\F.DAT", k.attributes);
        const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
        ASSERT_EQ(::utimensat(AT_FDCWD, (c / "A" / "F.DAT").c_str(), times, 0), 0);
        d.MakeDirs("A");
        List({"*\\A"});
        TransferToEnd();
        struct stat st {};
        ASSERT_EQ(::stat((d / "A" / "F.DAT").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, k.copied);
        EXPECT_EQ(st.st_mtim.tv_sec, modified.tv_sec);
        EXPECT_EQ(st.st_mtim.tv_nsec, modified.tv_nsec);
        EXPECT_EQ(StampOf("D:\\A\\F.DAT"), StampOf("C:\\A\\F.DAT"));
        EXPECT_EQ(Attributes("D:\\A\\F.DAT"), Attributes("C:\\A\\F.DAT"));
    }
}

// --update passes over a copy only where its time is the source's: to the
// nanosecond between host drives (a copy's whole second where its file
// system keeps no fractions), not merely the same packed DOS stamp.
TEST_F(CopyEngineTest, UpdateComparesExactTimesOnHostDrives) {
    struct Case {
        const char* name;
        struct timespec source, copy;
        bool unchanged;
    };
    constexpr int64_t kEven = kOldTime;  // 04:05:06: one two-second step with the next second
    // 02:30 of the night summer time ends in 2021, in CEST and then in CET.
    constexpr int64_t kSummer = 1635640200;
    const std::vector<Case> cases{
        {"the same time", {kEven, 500000000}, {kEven, 500000000}, true},
        {"a copy that keeps whole seconds", {kEven, 500000000}, {kEven, 0}, true},
        {"a second apart in one two-second step", {kEven + 1, 0}, {kEven, 0}, false},
        {"a fraction apart", {kEven, 0}, {kEven, 250000000}, false},
        {"both before 1980", {100000000, 0}, {200000000, 0}, false},
        {"both after 2107", {4400000000, 0}, {4500000000, 0}, false},
        {"the repeated hour as summer time ends", {kSummer, 0}, {kSummer + 3600, 0}, false},
    };
    const char* zone = std::getenv("TZ");
    const std::string was = zone != nullptr ? zone : "";
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(c / "A");
        fs::remove_all(d / "A");
        Put(c, "A/F.DAT", "source data");
        Put(d, "A/F.DAT", "copied data");
        for (const auto& [file, time] : {std::pair{c / "A" / "F.DAT", k.source}, {d / "A" / "F.DAT", k.copy}}) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, time};
            ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        }
        List({"*\\A"});
        moments.clear();
        TransferToEnd({}, true);
        EXPECT_EQ(ReadHost(d / "A" / "F.DAT"), k.unchanged ? "copied data" : "source data");
        EXPECT_EQ(EverShown("1 FILES UNCHANGED"), k.unchanged);
    }
    if (zone != nullptr)
        ::setenv("TZ", was.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// A source whose attributes are all clear gets a copy with those of a new
// file (archive), which --update takes for unchanged: the copy carries what
// any copy of that source would.
TEST_F(CopyEngineTest, UpdatePassesOverACopyOfASourceWithoutAttributes) {
    Put(c, "A/ZERO.TXT", "no attributes");
    SetAttributes("C:\\A\\ZERO.TXT", 0);
    d.MakeDirs("A");
    List({"*\\A"});
    TransferToEnd({}, true);
    ASSERT_EQ(ReadHost(d / "A" / "ZERO.TXT"), "no attributes");
    EXPECT_EQ(Attributes("D:\\A\\ZERO.TXT"), Archive);
    target->SetPlan({});
    moments.clear();
    TransferToEnd({}, true);
    EXPECT_EQ(target->Count(dos::DriveOp::CreateUnnamed), 0u) << "not copied again";
    EXPECT_TRUE(EverShown("1 FILES UNCHANGED"));
    EXPECT_EQ(Attributes("C:\\A\\ZERO.TXT"), 0);
}

// A signal that ends the program after a read-only file's copy is written
// leaves that copy named, complete and read-only: it had its attributes
// before it had a name. Where that last commit fails, the copy is counted
// as lost for the program to say so once the screen is given back, and the
// old copy stays.
TEST_F(CopyEngineTest, AnEndingSignalLeavesTheCopiesWrittenWithTheirAttributes) {
    for (const bool flushFails : {false, true}) {
        SCOPED_TRACE(flushFails ? "the last flush fails" : "the last flush works");
        fs::remove_all(c / "A");
        fs::remove_all(d / "A");
        qv::ResetMirrorState();
        Put(c, "A/RO.TXT", Content(5000, 3));
        SetAttributes("C:\\A\\RO.TXT", ReadOnly | Hidden | Archive);
        Put(c, "A/ZZ.TXT", "never begun");
        Put(d, "A/RO.TXT", "the old copy");
        List({"*\\A"});
        target->SetPlan(flushFails ? testing_support::FailNth(dos::DriveOp::Sync, 1, dos::DriveError::GeneralFailure)
                                   : dos::FaultPlan{});
        hook = [&](const Moment& m) {
            if (m.pauseMs == 500 && m.Span(30, 5, 9) == "-Restorin") pc.RequestEnd(15);
        };
        const RunResult r = Transfer();
        hook = nullptr;
        ASSERT_EQ(r.exitCode, 128 + 15);
        EXPECT_EQ(qv::CopiesLostAtEnd, flushFails ? 1u : 0u);
        if (flushFails) {
            EXPECT_EQ(ReadHost(d / "A" / "RO.TXT"), "the old copy");
        } else {
            EXPECT_EQ(ReadHost(d / "A" / "RO.TXT"), Content(5000, 3));
            EXPECT_EQ(Attributes("D:\\A\\RO.TXT"), ReadOnly | Hidden | Archive);
            EXPECT_EQ(StampOf("D:\\A\\RO.TXT"), StampOf("C:\\A\\RO.TXT"));
        }
        EXPECT_FALSE(fs::exists(d / "A" / "ZZ.TXT"));
        EXPECT_EQ(Attributes("C:\\A\\RO.TXT"), ReadOnly | Hidden | Archive);
    }
}

// A batch that cannot be made durable, or a copy that cannot be named,
// keeps every old copy as it was, read-only ones included.
TEST_F(CopyEngineTest, AFailedCommitKeepsEveryOldCopy) {
    struct Case {
        const char* name;
        dos::FaultPlan plan;
        const char* shown;
        bool othersNamed;  // the copies of the other files got their names
    };
    const std::vector<Case> cases{
        {"the data cannot be flushed",
         testing_support::FailNth(dos::DriveOp::Sync, 1, dos::DriveError::GeneralFailure), "DISK WRITE ERROR", false},
        {"the old copy cannot be replaced", testing_support::FailNth(dos::DriveOp::Name, 1, dos::DriveError::Denied),
         "ACCESS DENIED", true},
        {"the drive is gone while naming", testing_support::FailNth(dos::DriveOp::Name, 1, dos::DriveError::NotReady),
         "DRIVE NOT READY", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(c / "A");
        fs::remove_all(d / "A");
        Put(c, "A/F1.DAT", Content(70000, 1));
        Put(c, "A/F2.DAT", Content(10, 2));
        Put(d, "A/F1.DAT", "the read-only copy the user had");
        SetAttributes("D:\\A\\F1.DAT", ReadOnly | Archive);
        List({"*\\A"});
        target->SetPlan(k.plan);
        moments.clear();
        TransferToEnd();
        EXPECT_EQ(ReadHost(d / "A" / "F1.DAT"), "the read-only copy the user had");
        EXPECT_EQ(Attributes("D:\\A\\F1.DAT"), ReadOnly | Archive);
        EXPECT_EQ(fs::exists(d / "A" / "F2.DAT"), k.othersNamed);
        if (k.othersNamed) {
            EXPECT_EQ(ReadHost(d / "A" / "F2.DAT"), Content(10, 2));
        }
        EXPECT_TRUE(TempFiles(d).empty());
        const std::vector<std::string> shown = MessagesAtPauses(2000);
        EXPECT_NE(std::find(shown.begin(), shown.end(), k.shown), shown.end()) << HeadlessPc::Dump();
        EXPECT_TRUE(EverShown(k.othersNamed ? "1 NOT COPIED, 0 DIRS SKIPPED" : "2 NOT COPIED, 0 DIRS SKIPPED"));
    }
}

// Copies wait in batches of a bounded number of open files; a process
// short of handles closes the sources opened ahead, else commits what
// waits, and goes on.
TEST_F(CopyEngineTest, CopiesAreCommittedInBoundedBatches) {
    struct Case {
        const char* name;
        size_t files;
        dos::FaultPlan plan;
        unsigned commits;  // each flushes the drive before the names and after
    };
    // Sources are read ahead where copies are not clones.
    const auto outOfHandlesAt = [](unsigned copy) {
        dos::FaultPlan plan =
            testing_support::FailNth(dos::DriveOp::CreateUnnamed, copy, dos::DriveError::TooManyFiles);
        plan.noClones = true;
        return plan;
    };
    const std::vector<Case> cases{
        {"one batch", 3, {}, 1},
        {"one file more than a batch holds", 513, {}, 2},
        {"out of handles while the third source is open ahead", 3, outOfHandlesAt(2), 1},
        {"out of handles at the last copy", 3, outOfHandlesAt(3), 2},
    };
    // A limit of open files that makes batches of 512 (a quarter of what is
    // left after 64), whatever limit the test runs under.
    constexpr rlim_t kLimit = 4 * 512 + 64;
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
    if (was.rlim_max < kLimit) GTEST_SKIP() << "skipped: the hard limit of open files is " << was.rlim_max;
    struct rlimit room = was;
    room.rlim_cur = kLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &room), 0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(c / "A");
        fs::remove_all(d / "A");
        for (size_t i = 0; i < k.files; ++i) Put(c, "A/F" + std::to_string(i), std::to_string(i));
        d.MakeDirs("A");
        List({"*\\A"});
        source->SetPlan({});
        target->SetPlan(k.plan);
        moments.clear();
        TransferToEnd();
        EXPECT_EQ(target->Count(dos::DriveOp::Sync), 2 * k.commits);
        if (!CanClone(c / "A" / "F0", d / "A")) {
            EXPECT_EQ(target->Count(dos::DriveOp::CloneFrom), 1u) << "a clone refused once is not tried again";
        }
        EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(d / "A"), fs::directory_iterator())),
                  k.files);
        for (size_t i = 0; i < k.files; ++i)
            ASSERT_EQ(ReadHost(d / "A" / ("F" + std::to_string(i))), std::to_string(i));
        EXPECT_FALSE(EverShown("NOT COPIED"));
        EXPECT_FALSE(EverShown("TOO MANY OPEN FILES"));
    }
    ::setrlimit(RLIMIT_NOFILE, &was);
}

// Sources are opened ahead of their turn, so that the disk reads several at
// once, yet each only once and for reading; the failure of an open made
// ahead shows at its file's turn, and ends the directory there.
TEST_F(CopyEngineTest, SourcesOpenedAheadAreOpenedOnceAndFailAtTheirTurn) {
    struct Case {
        const char* name;
        unsigned failingOpen;  // 0: none
        size_t copied;
    };
    constexpr size_t kFiles = 40;
    auto name = [](size_t i) { return "F" + std::string(i < 10 ? "0" : "") + std::to_string(i); };
    for (const Case& k : std::vector<Case>{{"every open works", 0, kFiles}, {"the 20th open fails", 20, 19}}) {
        SCOPED_TRACE(k.name);
        fs::remove_all(c / "A");
        fs::remove_all(d / "A");
        for (size_t i = 0; i < kFiles; ++i) Put(c, "A/" + name(i), std::string(100 + i, 'a'));
        // Read-only, so that its notes pause while it is the current file.
        SetAttributes("C:\\A\\" + name(4), ReadOnly | Archive);
        d.MakeDirs("A");
        List({"*\\A"});
        source->SetPlan(k.failingOpen == 0
                            ? dos::FaultPlan{}
                            : testing_support::FailNth(dos::DriveOp::Open, k.failingOpen, dos::DriveError::Denied));
        target->SetPlan({});
        moments.clear();
        // While the fifth file is shown, some file after it is open already.
        bool openAhead = false;
        hook = [&](const Moment& m) {
            if (m.Span(17, 5, 3) != name(4)) return;
            for (size_t i = 5; i < kFiles; ++i) openAhead = openAhead || OpenHere(c / "A" / name(i));
        };
        TransferToEnd();
        hook = nullptr;
        for (size_t i = 0; i < kFiles; ++i) EXPECT_EQ(fs::exists(d / "A" / name(i)), i < k.copied) << name(i);
        EXPECT_EQ(EverShown("ACCESS DENIED"), k.failingOpen != 0);
        EXPECT_LE(source->Count(dos::DriveOp::Open), kFiles) << "no source opened twice";
        if (k.failingOpen == 0) {
            EXPECT_EQ(source->Count(dos::DriveOp::Open), kFiles);
        }
        if (!CanClone(c / "A" / name(0), d / "A")) {
            EXPECT_TRUE(openAhead) << "read ahead where the data is read";
        }
        for (size_t i = 0; i < kFiles; ++i) EXPECT_FALSE(OpenHere(c / "A" / name(i))) << "closed at the end";
    }
}

// A process allowed few open files (a limit of 256) still copies every
// file: the batches stay well inside the limit.
TEST_F(CopyEngineTest, AFewHandlesAreEnoughForAnyNumberOfFiles) {
    for (size_t i = 0; i < 600; ++i) Put(c, "A/F" + std::to_string(i), std::to_string(i));
    d.MakeDirs("A");
    List({"*\\A"});
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
    struct rlimit few = was;
    few.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    TransferToEnd();
    ::setrlimit(RLIMIT_NOFILE, &was);
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(d / "A"), fs::directory_iterator())), 600u);
    EXPECT_FALSE(EverShown("NOT COPIED"));
    EXPECT_FALSE(EverShown("TOO MANY OPEN FILES"));
    EXPECT_GE(target->Count(dos::DriveOp::Sync), 600u / ((256 - 64) / 4)) << "batches of at most 48";
}

// Copies written before a halt get their lasting names before the program
// ends; the rest are not begun.
TEST_F(CopyEngineTest, AHaltNamesTheCopiesWrittenSoFar) {
    for (const char* f : {"A/F1", "A/F2", "A/F3"}) Put(c, f, f);
    d.MakeDirs("A");
    List({"*\\A"});
    // Typed ahead: the halt check after the first file finds Esc, then Y.
    pc.Key(27).Type("Y");
    const RunResult r = Transfer();
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(HeadlessPc::Span(1, 1, 23), "Quorvane Halted by User");
    EXPECT_EQ(target->Count(dos::DriveOp::Sync), 2u);
    EXPECT_EQ(ReadHost(d / "A" / "F1"), "A/F1");
    EXPECT_EQ(std::distance(fs::directory_iterator(d / "A"), fs::directory_iterator()), 1);
}

// A copy that fails when its batch names it is that file's failure alone,
// whichever directory is being copied then: the directory before loses that
// file, the current one goes on; a failure of the current one's own copy
// still ends it, as any failure of its files does.
TEST_F(CopyEngineTest, ACopyFailingInABatchFailsOnlyItsOwnDirectory) {
    struct Case {
        const char* name;
        unsigned failingName;  // the batch's copies: A's 3, then B's first 13
        size_t copiedInA, copiedInB;
        const char* shown;
    };
    const std::vector<Case> cases{
        {"the first copy of the directory before", 1, 2, 30, "1 NOT COPIED, 0 DIRS SKIPPED"},
        {"the last copy of the directory before", 3, 2, 30, "1 NOT COPIED, 0 DIRS SKIPPED"},
        {"a copy of the current directory", 4, 3, 12, "18 NOT COPIED, 0 DIRS SKIPPED"},
    };
    // Batches of 16 copies: the first is named while B is being copied.
    constexpr rlim_t kLimit = 4 * 16 + 64;
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
    struct rlimit few = was;
    few.rlim_cur = kLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (const char* dir : {"A", "B"}) {
            fs::remove_all(c / dir);
            fs::remove_all(d / dir);
            d.MakeDirs(dir);
        }
        for (int i = 0; i < 3; ++i) Put(c, "A/F" + std::to_string(i), "a");
        for (int i = 0; i < 30; ++i) Put(c, "B/F" + std::to_string(i), "b");
        List({"*\\A", "*\\B"});
        target->SetPlan(testing_support::FailNth(dos::DriveOp::Name, k.failingName, dos::DriveError::GeneralFailure));
        moments.clear();
        TransferToEnd();
        EXPECT_TRUE(target->Fired());
        EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(d / "A"), fs::directory_iterator())),
                  k.copiedInA);
        EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(d / "B"), fs::directory_iterator())),
                  k.copiedInB);
        EXPECT_TRUE(EverShown(k.shown)) << HeadlessPc::Dump();
    }
    ::setrlimit(RLIMIT_NOFILE, &was);
}

// The target directory moved out of the drive while its copies are made or
// named, a link perhaps left in its place: the held directory follows the
// move, yet nothing is made or named out there; its files are not copied,
// and the next directory is copied as ever.
TEST_F(CopyEngineTest, ATargetDirectoryMovedOutOfTheDriveGetsNoCopies) {
    struct Case {
        const char* name;
        dos::DriveOp movedIn;  // the operation whose lookup the move follows
        bool link;             // a link to the moved directory takes its place
        dos::host::CopyWays ways;
    };
    using dos::DriveOp;
    using dos::host::CopyWays;
    const std::vector<Case> cases{
        {"while a copy is made", DriveOp::CreateUnnamed, false, CopyWays::All},
        {"while a copy is made, a link left", DriveOp::CreateUnnamed, true, CopyWays::All},
        {"while the copies are named", DriveOp::Name, false, CopyWays::All},
        {"while the copies are named, a link left", DriveOp::Name, true, CopyWays::All},
        {"as a temporary is made", DriveOp::CreateUnnamed, false, CopyWays::NoUnnamedFiles},
        {"as temporaries are named, a link left", DriveOp::Name, true, CopyWays::NoUnnamedFiles},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir out;
        fs::remove_all(c / "A");
        fs::remove_all(c / "B");
        fs::remove_all(d / "A");
        fs::remove_all(d / "B");
        for (const char* f : {"A/F1", "A/F2", "A/F3", "B/ONE"}) Put(c, f, f);
        d.MakeDirs("A");
        d.MakeDirs("B");
        dos::host::RestrictCopyWays(k.ways);
        target->SetPlan({});
        bool moved = false;
        dos::host::SetResolveHook([&] {
            if (moved || target->Count(k.movedIn) == 0) return;
            moved = true;
            fs::rename(d / "A", out / "A");
            if (k.link) fs::create_directory_symlink(out / "A", d / "A");
        });
        List({"*\\A", "*\\B"});
        moments.clear();
        TransferToEnd();
        dos::host::SetResolveHook(nullptr);
        dos::host::RestrictCopyWays(CopyWays::All);
        ASSERT_TRUE(moved);
        EXPECT_TRUE(fs::is_empty(out / "A")) << "nothing is left outside the drive";
        EXPECT_EQ(ReadHost(d / "B" / "ONE"), "B/ONE");
        EXPECT_TRUE(EverShown("PATH NOT FOUND"));
        EXPECT_TRUE(EverShown("3 NOT COPIED, 0 DIRS SKIPPED"));
    }
}

// Where a file system has no files without names, copies are written under
// temporary names that only the program gives. A mirror entering a
// directory removes what a run cut short left there, and nothing of the
// user's: a file named as earlier versions named their temporaries is the
// user's, whatever attribute it carries and whether or not the file system
// keeps any. A leftover in a source directory is neither listed, copied nor
// counted.
TEST_F(CopyEngineTest, OnlyTheProgramsOwnLeftoversGoWhereCopiesNeedTemporaryNames) {
    struct Case {
        const char* where;
        bool ramfs;  // a file system that keeps no extended attributes
    };
    for (const Case& k : {Case{"where extended attributes are kept", false}, Case{"on ramfs", true}}) {
        SCOPED_TRACE(k.where);
        TempDir ram;
        if (k.ramfs) {
            if (geteuid() != 0) GTEST_SKIP() << "mounts need root";
            if (const std::string why = testing_support::PrivateMounts(); !why.empty()) GTEST_SKIP() << why;
            if (::mount("ramfs", ram.Str().c_str(), "ramfs", 0, nullptr) != 0) GTEST_SKIP() << "no ramfs here";
            target = Mount('D', ram);
            // ramfs counts no blocks: a size of its own, so that the drive
            // is ready.
            target->SetPlan({.freeBytes = int64_t{1} << 30, .totalBytes = int64_t{1} << 31});
        }
        const TempDir& to = k.ramfs ? ram : d;
        const std::string leftover = dos::host::UniqueFileName(), stray = dos::host::UniqueFileName();
        Put(c, "A/F.DAT", Content(70000, 4));
        Put(c, "A/" + stray, "a leftover in the source");
        Put(to, "A/F.DAT", "the old copy");
        Put(to, "A/" + leftover, "a leftover");
        Put(to, "A/~QV12345.TMP", "the user's own");
        const bool keepsXattrs =
            ::setxattr((to / "A/~QV12345.TMP").c_str(), "user.quorvane.temporary", "1", 1, 0) == 0;
        EXPECT_EQ(keepsXattrs, !k.ramfs) << "as an earlier version marked its temporaries";
        const std::pair<const char*, std::vector<std::string>> searches[] = {
            {"C:\\A\\*.*", {".", "..", "F.DAT"}}, {"D:\\A\\*.*", {".", "..", "F.DAT", "~QV12345.TMP"}}};
        for (const auto& [pattern, shown] : searches) {
            dos::SearchRec rec;
            std::vector<std::string> listed;
            for (dos::FindFirst(pattern, 0x3F, rec); dos::DosError() == 0; dos::FindNext(rec))
                listed.push_back(rec.name);
            EXPECT_EQ(listed, shown) << pattern;
            EXPECT_TRUE(rec.unreachable.empty() && rec.unnamableFiles.empty() && rec.unnamableDirs.empty());
        }
        dos::host::RestrictCopyWays(dos::host::CopyWays::NoUnnamedFiles);
        List({"*\\A"});
        moments.clear();
        TransferToEnd();
        dos::host::RestrictCopyWays(dos::host::CopyWays::All);
        EXPECT_TRUE(ReadHost(to / "A" / "F.DAT") == Content(70000, 4)) << "the copy";
        EXPECT_FALSE(fs::exists(to / "A" / leftover));
        EXPECT_EQ(ReadHost(to / "A" / "~QV12345.TMP"), "the user's own");
        EXPECT_FALSE(fs::exists(to / "A" / stray)) << "a source's leftover copied";
        EXPECT_EQ(ReadHost(c / "A" / stray), "a leftover in the source") << "the source is only read";
        EXPECT_TRUE(TempFiles(to).empty()) << "no temporary of this run stays";
        EXPECT_TRUE(ProgramXattrs(to / "A" / "F.DAT").empty());
        const Moment* report = nullptr;
        for (const Moment& m : moments)
            if (m.Shows("Current File:")) report = &m;
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(Trim(report->Span(40, 11, 3)), "1") << "files copied";
        EXPECT_FALSE(EverShown("NOT COPIED"));
        fs::remove_all(c / "A");
        fs::remove_all(d / "A");
        if (k.ramfs) {
            ::umount2(ram.Str().c_str(), MNT_DETACH);
            target = Mount('D', d);
        }
    }
}

}  // namespace
}  // namespace transfer_test
