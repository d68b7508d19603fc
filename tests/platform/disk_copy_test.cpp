// Copies in the making: read-only opens of their sources, files without a
// name (or marked temporaries) named when done, attributes and time given
// before the name, kernel copies that keep holes, clones, commits and the
// leftovers a run cut short leaves.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/fault_drive.h"
#include "platform/disk/host_resolver.h"
#include "tests/platform/disk_fixture.h"
#include "tests/support/private_mounts.h"

namespace {

using disk_test::AsOrdinaryUser;
using disk_test::DiskTest;
namespace fs = std::filesystem;
using dos::Naming;
using namespace dos::attr;
using Names_ = std::vector<std::string>;

constexpr size_t kBlock = 62080;
constexpr const char* kMark = "user.quorvane.temporary";

Names_ Entries(const fs::path& dir) {
    Names_ names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool IsTemporaryName(const std::string& name) { return name.starts_with("~QV") && name.ends_with(".TMP"); }

bool Marked(const fs::path& p) { return getxattr(p.c_str(), kMark, nullptr, 0) >= 0; }

struct stat StatOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
    return st;
}

std::string Pattern(size_t size, unsigned seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 4096) & 0xFF);
    return s;
}

// Copies all of from into to in blocks; false where a block came back short
// before the end or a status was set.
bool CopyAll(dos::File& from, dos::File& to, size_t size) {
    size_t total = 0;
    for (;;) {
        const size_t done = dos::CopyBlock(from, to, kBlock);
        if (dos::IoResult() != 0) return false;
        total += done;
        if (done < kBlock) break;
    }
    return total == size;
}

// --- opened for reading only

class DiskReadOnlyOpenTest : public DiskTest {};

TEST_F(DiskReadOnlyOpenTest, ReadingAProtectedFileChangesNothingAndRefusesEveryWrite) {
    REQUIRE_XATTR();
    Write(C("SOURCE.TXT"), "source");
    const uint8_t cases[] = {ReadOnly, Hidden, System, ReadOnly | Hidden | System};
    for (const uint8_t attributes : cases) {
        Write(C("F.TXT"), "protected");
        ASSERT_EQ(chmod(C("F.TXT").c_str(), 0644), 0);
        dos::SetFileAttributes("C:\\F.TXT", attributes);
        ASSERT_EQ(dos::DosError(), 0);
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, C("F.TXT").c_str(), old, 0), 0);
        const struct stat before = StatOf(C("F.TXT"));
        const std::string raw = GetRaw(C("F.TXT"));

        dos::File f, other;
        dos::OpenFile(f, "C:\\F.TXT", dos::OpenMode::Read);
        ASSERT_EQ(dos::IoResult(), 0) << int(attributes);
        char buffer[16];
        EXPECT_EQ(dos::ReadBlock(f, buffer, sizeof buffer), 9u);
        EXPECT_EQ(dos::WriteBlock(f, "x", 1), 0u);
        EXPECT_EQ(dos::IoResult(), 5);
        dos::SetFileTime(f, dos::PackDateTime({2001, 1, 1, 0, 0, 0}));
        EXPECT_EQ(dos::DosError(), 5);
        dos::SetOpenFileAttributes(f, 0);
        EXPECT_EQ(dos::DosError(), 5);
        dos::OpenFile(other, "C:\\SOURCE.TXT", dos::OpenMode::Read);
        ASSERT_EQ(dos::IoResult(), 0);
        EXPECT_EQ(dos::CopyBlock(other, f, kBlock), 0u);
        EXPECT_EQ(dos::IoResult(), 5);
        EXPECT_FALSE(dos::CloneFile(other, f));
        EXPECT_EQ(dos::IoResult(), 5);
        dos::CloseFile(f);
        EXPECT_EQ(dos::IoResult(), 0);

        const struct stat after = StatOf(C("F.TXT"));
        EXPECT_EQ(Read(C("F.TXT")), "protected");
        EXPECT_EQ(after.st_mode, before.st_mode) << int(attributes);
        EXPECT_EQ(GetRaw(C("F.TXT")), raw) << int(attributes);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << int(attributes);
        EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec) << int(attributes);
        EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec) << int(attributes);
        chmod(C("F.TXT").c_str(), 0644);
    }
}

// --- copies named when done, made both ways

using dos::host::CopyWays;

class DiskCopyTest : public DiskTest, public ::testing::WithParamInterface<CopyWays> {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        dos::host::RestrictCopyWays(GetParam());
        fs::create_directories(C("DIR/SUB"));
        Write(C("DIR/FILE.TXT"), "hello");
    }
    void TearDown() override {
        dos::host::RestrictCopyWays(CopyWays::All);
        DiskTest::TearDown();
    }
    bool Temporaries() const { return GetParam() == CopyWays::NoUnnamedFiles; }

    // A copy in dir holding content.
    static void MakeCopy(dos::File& f, const std::string& dir, const std::string& content) {
        dos::CreateCopy(f, dir);
        ASSERT_EQ(dos::IoResult(), 0) << dir;
        ASSERT_EQ(dos::WriteBlock(f, content.data(), content.size()), content.size());
        ASSERT_EQ(dos::IoResult(), 0);
    }
    // What the directory shows besides a temporary copy's name.
    Names_ Visible(const fs::path& dir) const {
        Names_ names = Entries(dir);
        std::erase_if(names, IsTemporaryName);
        return names;
    }
};

TEST_P(DiskCopyTest, ACopyShowsNoNameOfItsOwnUntilItIsNamed) {
    const Names_ before = Entries(C("DIR"));
    dos::File f;
    MakeCopy(f, "C:\\DIR", "part ");
    const Names_ during = Entries(C("DIR"));
    if (Temporaries()) {
        // A temporary name, marked as the program's.
        ASSERT_EQ(during.size(), before.size() + 1);
        const auto temp = std::find_if(during.begin(), during.end(), IsTemporaryName);
        ASSERT_NE(temp, during.end());
        EXPECT_TRUE(Marked(C("DIR") / *temp));
    } else {
        EXPECT_EQ(during, before);
    }
    dos::NameCopy(f, "C:\\DIR\\NEW.TXT", Naming::New);
    ASSERT_EQ(dos::IoResult(), 0);
    Names_ expected = before;
    expected.push_back("NEW.TXT");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(C("DIR")), expected);
    EXPECT_FALSE(Marked(C("DIR/NEW.TXT")));
    // Still open, and named once only.
    EXPECT_EQ(dos::WriteBlock(f, "whole", 5), 5u);
    dos::NameCopy(f, "C:\\DIR\\OTHER.TXT", Naming::New);
    EXPECT_EQ(dos::IoResult(), 5);
    dos::CloseFile(f);
    EXPECT_EQ(dos::IoResult(), 0);
    EXPECT_EQ(Read(C("DIR/NEW.TXT")), "part whole");
    EXPECT_EQ(Entries(C("DIR")), expected);
}

// A bare name is given where the copy was made, whichever directory is
// current by then, from the current one or from the root.
TEST_P(DiskCopyTest, ABareNameIsGivenInTheDirectoryTheCopyWasMadeIn) {
    for (const char* made : {"C:\\DIR\\SUB", "C:SUB"}) {
        SCOPED_TRACE(made);
        dos::ChangeDirectory("C:\\DIR");
        ASSERT_EQ(dos::IoResult(), 0);
        dos::File f;
        MakeCopy(f, made, "here");
        dos::ChangeDirectory("C:\\");
        ASSERT_EQ(dos::IoResult(), 0);
        for (const char* bad : {".", "..", "A*B"}) {
            dos::NameCopy(f, bad, Naming::New);
            EXPECT_EQ(dos::IoResult(), 3) << bad;
        }
        dos::NameCopy(f, "BARE.TXT", Naming::New);
        ASSERT_EQ(dos::IoResult(), 0);
        dos::CloseFile(f);
        EXPECT_EQ(dos::IoResult(), 0);
        EXPECT_EQ(Read(C("DIR/SUB/BARE.TXT")), "here");
        EXPECT_FALSE(fs::exists(C("BARE.TXT")));
        fs::remove(C("DIR/SUB/BARE.TXT"));
    }
}

TEST_P(DiskCopyTest, NewTakesNoExistingNameAndACopyClosedUnnamedLeavesNothing) {
    fs::create_symlink("nowhere", C("DIR/DANGLING"));
    const Names_ before = Entries(C("DIR"));
    const ino_t old = StatOf(C("DIR/FILE.TXT")).st_ino;
    {
        dos::File f;
        MakeCopy(f, "C:\\DIR", "copy");
        for (const char* name : {"C:\\DIR\\FILE.TXT", "C:\\DIR\\SUB", "C:\\DIR\\DANGLING"}) {
            dos::NameCopy(f, name, Naming::New);
            EXPECT_EQ(dos::IoResult(), 5) << name;
        }
        dos::CloseFile(f);
        EXPECT_EQ(dos::IoResult(), 0);
    }
    EXPECT_EQ(Read(C("DIR/FILE.TXT")), "hello");
    EXPECT_EQ(StatOf(C("DIR/FILE.TXT")).st_ino, old);
    EXPECT_EQ(Entries(C("DIR")), before);
    {
        // Nor does one that is never closed.
        dos::File f;
        MakeCopy(f, "C:\\DIR", "dropped");
    }
    EXPECT_EQ(Entries(C("DIR")), before);
}

TEST_P(DiskCopyTest, ReplaceTakesThePlaceOfAProtectedFileInOneStepAndNeverOfADirectory) {
    REQUIRE_XATTR();
    Write(C("DIR/RO.TXT"), "old read-only");
    MakeReadOnly(C("DIR/RO.TXT"));
    Write(C("DIR/HID.TXT"), "old hidden");
    dos::SetFileAttributes("C:\\DIR\\HID.TXT", Hidden | System);
    ASSERT_EQ(dos::DosError(), 0);
    for (const char* name : {"RO.TXT", "HID.TXT"}) {
        // A second name keeps the old file to look at: it must not have
        // been changed on the way out.
        fs::create_hard_link(C("DIR") / name, C("KEPT"));
        const struct stat old = StatOf(C("KEPT"));
        const std::string oldRaw = GetRaw(C("KEPT"));
        dos::File f;
        MakeCopy(f, "C:\\DIR", std::string("new ") + name);
        dos::NameCopy(f, std::string("C:\\DIR\\") + name, Naming::Replace);
        ASSERT_EQ(dos::IoResult(), 0) << name;
        dos::CloseFile(f);
        const struct stat now = StatOf(C("DIR") / name);
        EXPECT_NE(now.st_ino, old.st_ino) << name;
        EXPECT_EQ(Read(C("DIR") / name), std::string("new ") + name);
        EXPECT_EQ(dos::GetFileAttributes(std::string("C:\\DIR\\") + name), Archive) << name;
        const struct stat kept = StatOf(C("KEPT"));
        EXPECT_EQ(kept.st_nlink, 1u) << name;
        EXPECT_EQ(kept.st_mode, old.st_mode) << name;
        EXPECT_EQ(Read(C("KEPT")), std::string("old ") + (name[0] == 'R' ? "read-only" : "hidden")) << name;
        EXPECT_EQ(GetRaw(C("KEPT")), oldRaw) << name;
        fs::remove(C("KEPT"));
    }
    fs::create_directories(C("DIR/EMPTY"));
    const Names_ before = Entries(C("DIR"));
    dos::File f;
    MakeCopy(f, "C:\\DIR", "not over a directory");
    for (const char* name : {"C:\\DIR\\SUB", "C:\\DIR\\EMPTY"}) {
        dos::NameCopy(f, name, Naming::Replace);
        EXPECT_EQ(dos::IoResult(), 5) << name;
    }
    dos::CloseFile(f);
    EXPECT_TRUE(fs::is_directory(C("DIR/SUB")));
    EXPECT_TRUE(fs::is_directory(C("DIR/EMPTY")));
    EXPECT_EQ(Entries(C("DIR")), before);
}

TEST_P(DiskCopyTest, AttributesAndTimeGivenBeforeTheNameStayWithTheNamedFile) {
    REQUIRE_XATTR();
    Write(C("DIR/OLD.TXT"), "old");
    const uint32_t stamp = dos::PackDateTime({2001, 2, 3, 4, 5, 6});
    int64_t seconds = 0;
    ASSERT_TRUE(dos::UnixTimeFromStamp(stamp, seconds));
    const struct {
        uint8_t attributes;
        Naming naming;
        const char* name;
    } cases[] = {
        {ReadOnly, Naming::New, "RO.TXT"},
        {Hidden | System, Naming::New, "HS.TXT"},
        {ReadOnly | Hidden | Archive, Naming::Replace, "OLD.TXT"},
        {0, Naming::New, "PLAIN.TXT"},
    };
    for (const auto& c : cases) {
        const std::string dosName = std::string("C:\\DIR\\") + c.name;
        dos::File f;
        MakeCopy(f, "C:\\DIR", "first ");
        dos::SetFileTime(f, stamp);
        ASSERT_EQ(dos::DosError(), 0);
        dos::SetOpenFileAttributes(f, c.attributes);
        ASSERT_EQ(dos::DosError(), 0) << c.name;
        // A write after both moves neither.
        ASSERT_EQ(dos::WriteBlock(f, "second", 6), 6u);
        dos::NameCopy(f, dosName, c.naming);
        ASSERT_EQ(dos::IoResult(), 0) << c.name;
        EXPECT_EQ(dos::GetFileAttributes(dosName), c.attributes) << c.name;
        dos::CloseFile(f);
        ASSERT_EQ(dos::IoResult(), 0);
        EXPECT_EQ(dos::GetFileAttributes(dosName), c.attributes) << c.name;
        const struct stat st = StatOf(C("DIR") / c.name);
        EXPECT_EQ((st.st_mode & S_IWUSR) == 0, (c.attributes & ReadOnly) != 0) << c.name;
        EXPECT_EQ(st.st_mtim.tv_sec, seconds) << c.name;
        EXPECT_EQ(Read(C("DIR") / c.name), "first second");
    }
    EXPECT_EQ(Visible(C("DIR")), Entries(C("DIR"))) << "no temporary name left";
}

TEST_P(DiskCopyTest, RemoveLeftoversTakesOnlyTheProgramsTemporariesOfARunCutShort) {
    REQUIRE_XATTR();
    // A run that ends without closing its copy.
    const pid_t child = fork();
    if (child == 0) {
        dos::File f;
        dos::CreateCopy(f, "C:\\DIR");
        if (dos::IoResult() != 0 || dos::WriteBlock(f, "cut short", 9) != 9) _exit(1);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const Names_ left = Entries(C("DIR"));
    const unsigned expected = Temporaries() ? 1 : 0;  // a file without a name went with its run
    ASSERT_EQ(std::count_if(left.begin(), left.end(), IsTemporaryName), expected);
    // A user's file of the same form, a marked one of another name, and a
    // copy of this run still open stay.
    Write(C("DIR/~QV12345.TMP"), "the user's");
    Write(C("DIR/MINE.TXT"), "marked, not of a temporary name");
    ASSERT_EQ(setxattr(C("DIR/MINE.TXT").c_str(), kMark, "1", 1, 0), 0);
    dos::File open;
    MakeCopy(open, "C:\\DIR", "still being written");
    const Names_ before = Entries(C("DIR"));

    EXPECT_EQ(dos::RemoveLeftovers("C:\\DIR"), expected);
    EXPECT_EQ(dos::IoResult(), 0);
    Names_ now = Entries(C("DIR"));
    EXPECT_EQ(before.size() - now.size(), expected);
    EXPECT_EQ(Read(C("DIR/~QV12345.TMP")), "the user's");
    EXPECT_TRUE(fs::exists(C("DIR/MINE.TXT")));
    dos::NameCopy(open, "C:\\DIR\\DONE.TXT", Naming::New);
    EXPECT_EQ(dos::IoResult(), 0);
    dos::CloseFile(open);
    EXPECT_EQ(Read(C("DIR/DONE.TXT")), "still being written");

    EXPECT_EQ(dos::RemoveLeftovers("C:\\DIR"), 0u);
    EXPECT_EQ(dos::IoResult(), 0);
    EXPECT_EQ(dos::RemoveLeftovers("C:\\NOPE"), 0u);
    EXPECT_EQ(dos::IoResult(), 3);
}

TEST_P(DiskCopyTest, AnOrdinaryUserMakesAndNamesCopiesInItsOwnDirectory) {
    chmod(Base().c_str(), 0755);
    chmod(C().c_str(), 0755);
    fs::create_directories(C("USER"));
    ASSERT_EQ(chown(C("USER").c_str(), 65534, 65534), 0);
    // Each step's failure has its own exit code.
    const int code = AsOrdinaryUser([] {
        int step = 10;
        for (const auto naming : {Naming::New, Naming::Replace}) {
            dos::File f;
            dos::CreateCopy(f, "C:\\USER");
            if (dos::IoResult() != 0) return step + 1;
            const char* content = naming == Naming::New ? "first." : "second";
            if (dos::WriteBlock(f, content, 6) != 6) return step + 2;
            dos::SetOpenFileAttributes(f, ReadOnly);
            if (dos::DosError() != 0) return step + 3;
            dos::NameCopy(f, "C:\\USER\\NEW.TXT", naming);
            if (dos::IoResult() != 0) return step + 4;
            dos::CloseFile(f);
            if (dos::IoResult() != 0) return step + 5;
            step += 10;
        }
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Read(C("USER/NEW.TXT")), "second");
    EXPECT_EQ(Entries(C("USER")), Names_{"NEW.TXT"});
    EXPECT_EQ(StatOf(C("USER/NEW.TXT")).st_uid, 65534u);
}

TEST_P(DiskCopyTest, NamingAndCreationCodes) {
    fs::create_directories(Base() / "d");
    dos::MountDrive('D', dos::MakeHostDrive((Base() / "d").string()));
    const struct {
        const char* dir;
        int status;
    } creations[] = {{"C:\\NOPE", 3}, {"C:\\DIR\\FILE.TXT", 3}, {"Q:\\", 3}, {"C:\\DIR\\SUB", 0}, {"C:\\", 0}};
    for (const auto& c : creations) {
        dos::File f;
        dos::CreateCopy(f, c.dir);
        EXPECT_EQ(dos::IoResult(), c.status) << c.dir;
        EXPECT_EQ(f.IsOpen(), c.status == 0) << c.dir;
    }
    dos::File f;
    MakeCopy(f, "C:\\DIR", "x");
    const struct {
        const char* name;
        int status;
    } namings[] = {{"D:\\X.TXT", 17}, {"C:\\NODIR\\X.TXT", 3}, {"C:\\DIR\\BAD*", 3}, {"C:\\DIR\\FILE.TXT\\X", 3}};
    for (const auto& c : namings) {
        for (const Naming naming : {Naming::New, Naming::Replace}) {
            dos::NameCopy(f, c.name, naming);
            EXPECT_EQ(dos::IoResult(), c.status) << c.name << (naming == Naming::New ? ", new" : ", replacing");
        }
    }
    // A file that is not a copy in the making, and one that is closed.
    dos::File plain;
    dos::OpenFile(plain, "C:\\DIR\\FILE.TXT");
    ASSERT_EQ(dos::IoResult(), 0);
    dos::NameCopy(plain, "C:\\DIR\\ALIAS.TXT", Naming::New);
    EXPECT_EQ(dos::IoResult(), 5);
    dos::CloseFile(plain);
    dos::NameCopy(plain, "C:\\DIR\\ALIAS.TXT", Naming::New);
    EXPECT_EQ(dos::IoResult(), 6);
    EXPECT_FALSE(fs::exists(C("DIR/ALIAS.TXT")));
    EXPECT_TRUE(Entries(Base() / "d").empty());
}

std::string WaysName(const ::testing::TestParamInfo<CopyWays>& info) {
    switch (info.param) {
    case CopyWays::All: return "AsProbed";
    case CopyWays::NoLinkByFd: return "LinkedThroughProc";
    case CopyWays::NoUnnamedFiles: return "NamedTemporaries";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Ways, DiskCopyTest,
                         ::testing::Values(CopyWays::All, CopyWays::NoLinkByFd, CopyWays::NoUnnamedFiles), WaysName);

// --- the data of a copy

class DiskCopyDataTest : public DiskTest {
protected:
    // SOURCE.BIN of the drive's root (the host directory host) copied to
    // COPY.BIN there, by a clone where the file system clones, else block by
    // block; whether it was cloned. A clone refused sets no status and
    // leaves the copy empty.
    static bool CloneOrCopy(const std::string& root, const fs::path& host) {
        const std::string content = Pattern(300000, 5);
        Write(host / "SOURCE.BIN", content);
        dos::File in, out;
        dos::OpenFile(in, root + "\\SOURCE.BIN", dos::OpenMode::Read);
        dos::CreateCopy(out, root + "\\");
        EXPECT_EQ(dos::IoResult(), 0);
        const bool cloned = dos::CloneFile(in, out);
        EXPECT_EQ(dos::IoResult(), 0);
        if (!cloned) {
            EXPECT_EQ(dos::GetFileState(out).size, 0);
            EXPECT_TRUE(CopyAll(in, out, content.size()));
        }
        dos::NameCopy(out, root + "\\COPY.BIN", Naming::New);
        EXPECT_EQ(dos::IoResult(), 0);
        dos::CloseFile(out);
        dos::CloseFile(in);
        EXPECT_TRUE(Read(host / "COPY.BIN") == content);
        return cloned;
    }
};

TEST_F(DiskCopyDataTest, CopiesAreByteIdenticalByTheKernelAndByReading) {
    // F: reaches the same directory through a fault drive without faults:
    // its files are no host files, so their data is read and written.
    dos::MountDrive('F', std::make_unique<dos::FaultDrive>(dos::MakeHostDrive(C().string())));
    const size_t sizes[] = {0, 1, kBlock, kBlock + 1, 3 * 1024 * 1024 + 17};
    for (const char* from : {"C:", "F:"}) {
        for (const size_t size : sizes) {
            const std::string what = std::string(from) + " " + std::to_string(size);
            const std::string content = Pattern(size, static_cast<unsigned>(size));
            Write(C("SOURCE.BIN"), content);
            dos::File in, out;
            dos::OpenFile(in, std::string(from) + "\\SOURCE.BIN", dos::OpenMode::Read);
            ASSERT_EQ(dos::IoResult(), 0) << what;
            dos::CreateCopy(out, "C:\\");
            ASSERT_EQ(dos::IoResult(), 0) << what;
            EXPECT_TRUE(CopyAll(in, out, size)) << what;
            dos::NameCopy(out, "C:\\COPY.BIN", Naming::Replace);
            ASSERT_EQ(dos::IoResult(), 0) << what;
            dos::CloseFile(out);
            dos::CloseFile(in);
            EXPECT_TRUE(Read(C("COPY.BIN")) == content) << what;
            EXPECT_EQ(fs::file_size(C("COPY.BIN")), size) << what;
        }
    }
}

TEST_F(DiskCopyDataTest, ASparseSourceKeepsItsHolesAndItsSize) {
    constexpr off_t kMiB = 1024 * 1024;
    const int fd = open(C("SPARSE.BIN").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string a(4096, 'a'), b(5000, 'b');
    // A hole, data, a hole, data across a block's edge, a hole to the end.
    ASSERT_EQ(pwrite(fd, a.data(), a.size(), kMiB), static_cast<ssize_t>(a.size()));
    ASSERT_EQ(pwrite(fd, b.data(), b.size(), 3 * kMiB - 2500), static_cast<ssize_t>(b.size()));
    ASSERT_EQ(ftruncate(fd, 8 * kMiB), 0);
    close(fd);
    const struct stat source = StatOf(C("SPARSE.BIN"));
    if (source.st_blocks * 512 >= kMiB) GTEST_SKIP() << "skipped: this file system keeps no holes";

    dos::File in, out;
    dos::OpenFile(in, "C:\\SPARSE.BIN", dos::OpenMode::Read);
    ASSERT_EQ(dos::IoResult(), 0);
    dos::CreateCopy(out, "C:\\");
    ASSERT_EQ(dos::IoResult(), 0);
    EXPECT_TRUE(CopyAll(in, out, 8 * kMiB));
    dos::NameCopy(out, "C:\\COPY.BIN", Naming::New);
    ASSERT_EQ(dos::IoResult(), 0);
    dos::CloseFile(out);
    dos::CloseFile(in);
    const struct stat copy = StatOf(C("COPY.BIN"));
    EXPECT_EQ(copy.st_size, 8 * kMiB);
    EXPECT_LE(copy.st_blocks, source.st_blocks + 16);
    EXPECT_TRUE(Read(C("COPY.BIN")) == Read(C("SPARSE.BIN")));
}

TEST_F(DiskCopyDataTest, TheStateOfAnOpenFileIsItsSizeModificationTimeAndIdentity) {
    Write(C("F.TXT"), "12345");
    const struct timespec times[2] = {{1234567890, 987654321}, {1234567890, 987654321}};
    ASSERT_EQ(utimensat(AT_FDCWD, C("F.TXT").c_str(), times, 0), 0);
    dos::File f;
    dos::OpenFile(f, "C:\\F.TXT", dos::OpenMode::Read);
    ASSERT_EQ(dos::IoResult(), 0);
    const dos::FileIdentity id = dos::GetIdentity("C:\\F.TXT");
    EXPECT_EQ(dos::GetFileState(f), (dos::FileState{5, 1234567890987654321, {id.device, id.inode, 0}}));
    EXPECT_EQ(dos::DosError(), 0);
    Write(C("F.TXT"), "123456789");  // changed while open
    EXPECT_EQ(dos::GetFileState(f).size, 9);
    dos::CloseFile(f);
    EXPECT_EQ(dos::GetFileState(f), dos::FileState{});
    EXPECT_EQ(dos::DosError(), 6);
}

TEST_F(DiskCopyDataTest, ACloneIsMadeOrRefusedWithoutAStatus) { CloneOrCopy("C:", C()); }

// --- file systems of other kinds, mounted for one test

class DiskOtherFileSystemTest : public DiskCopyDataTest {
protected:
    void TearDown() override {
        dos::host::RestrictCopyWays(CopyWays::All);
        dos::ResetDisk();
        if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
        DiskCopyDataTest::TearDown();
    }
    // Mounts a file system at base/mnt by the shell command (%s: the
    // mount point) and maps it as R:; why not, where it cannot be done.
    std::string MountAsR(const std::string& command) {
        if (geteuid() != 0) return "mounts need root";
        if (std::string why = testing_support::PrivateMounts(); !why.empty()) return why;
        fs::create_directories(Base() / "mnt");
        if (std::system(command.c_str()) != 0) return "cannot run: " + command;
        mounted_ = Base() / "mnt";
        dos::MountDrive('R', dos::MakeHostDrive(mounted_.string()));
        return "";
    }
    fs::path R(const std::string& rel) const { return mounted_ / rel; }

    fs::path mounted_;
};

TEST_F(DiskOtherFileSystemTest, WithoutExtendedAttributesReadOnlyIsKeptAloneAndLeftoversGoByName) {
    const std::string mnt = (Base() / "mnt").string();
    if (const std::string why = MountAsR("mount -t ramfs ramfs " + mnt); !why.empty()) GTEST_SKIP() << why;
    Write(R("PLAIN.TXT"), "p");
    if (setxattr(R("PLAIN.TXT").c_str(), kMark, "1", 1, 0) == 0) GTEST_SKIP() << "ramfs keeps user.* attributes here";
    dos::File f;
    dos::CreateCopy(f, "R:\\");
    ASSERT_EQ(dos::IoResult(), 0);
    dos::SetOpenFileAttributes(f, ReadOnly | Hidden | System);
    EXPECT_EQ(dos::DosError(), 0);
    dos::NameCopy(f, "R:\\COPY.TXT", Naming::New);
    ASSERT_EQ(dos::IoResult(), 0);
    dos::CloseFile(f);
    EXPECT_EQ(dos::GetFileAttributes("R:\\COPY.TXT"), ReadOnly | Archive);

    // Leftovers are known by their names alone here.
    dos::host::RestrictCopyWays(CopyWays::NoUnnamedFiles);
    const pid_t child = fork();
    if (child == 0) {
        dos::File cut;
        dos::CreateCopy(cut, "R:\\");
        _exit(dos::IoResult() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const Names_ others = {"COPY.TXT", "PLAIN.TXT", "~QV1234.TMP", "~QV12345.TMP.BAK", "~qv12345.tmp"};
    for (const std::string& name : others) Write(R(name), "kept");
    EXPECT_EQ(Entries(mounted_).size(), others.size() + 1);
    EXPECT_EQ(dos::RemoveLeftovers("R:\\"), 1u);
    EXPECT_EQ(dos::IoResult(), 0);
    EXPECT_EQ(Entries(mounted_), others);
}

TEST_F(DiskOtherFileSystemTest, AFileSystemThatClonesGivesACopyTheSourcesData) {
    const fs::path image = Base() / "clone.img";
    {
        std::ofstream(image).close();
        fs::resize_file(image, 128 << 20);
    }
    const std::string command = "mkfs.btrfs -q " + image.string() + " >/dev/null 2>&1 && mount -o loop " +
                                image.string() + " " + (Base() / "mnt").string();
    if (const std::string why = MountAsR(command); !why.empty()) GTEST_SKIP() << why;
    EXPECT_TRUE(CloneOrCopy("R:", mounted_));
}

TEST_F(DiskCopyDataTest, ADriveIsCommitted) {
    dos::CommitDrive('C');
    EXPECT_EQ(dos::IoResult(), 0);
    dos::CommitDrive('Q');
    EXPECT_EQ(dos::IoResult(), 15);
}

}  // namespace

namespace {

// A flush that takes long lets the caller show it is still working.
TEST_F(DiskCopyDataTest, ALongCommitCallsBackWhileItWaits) {
    unsigned calls = 0;
    dos::host::SetResolveHook([] { std::this_thread::sleep_for(std::chrono::milliseconds(350)); });
    dos::CommitDrive('C', [&] { ++calls; });
    dos::host::SetResolveHook(nullptr);
    EXPECT_EQ(dos::IoResult(), 0);
    EXPECT_GE(calls, 2u);
    calls = 0;
    dos::CommitDrive('C', [&] { ++calls; });
    EXPECT_EQ(dos::IoResult(), 0);
    EXPECT_LE(calls, 1u) << "a quick flush is not held up";
}

}  // namespace
