// Directories and files: make, remove, delete, open, create, read, write,
// close, identity, free space and the drive check, with the DOS error codes
// of each.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testing/fault_drive.h"
#include "tests/platform/disk_fixture.h"

namespace {

struct PathStatus {
    const char* path;
    int status;
};

using disk_test::DiskTest;
namespace fs = std::filesystem;
using namespace dos::attr;

class DiskFilesTest : public DiskTest {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        fs::create_directories(C("DIR/SUB"));
        fs::create_directories(C("EMPTY"));
        Write(C("DIR/FILE.TXT"), "hello");
        Write(C("RO.TXT"), "keep");
        MakeReadOnly(C("RO.TXT"));
    }
};

TEST_F(DiskFilesTest, MakeDirectoryCodes) {
    const PathStatus cases[] = {
        {"C:\\NEW", 0},
        {"C:\\DIR\\SUB\\DEEP", 0},
        {"DIR\\REL", 0},
        {"C:\\DIR", 5},            // it exists
        {"C:\\DIR\\FILE.TXT", 5},  // a file of that name exists
        {"C:\\MISSING\\NEW", 3},   // the parent is missing
        {"C:\\DIR\\FILE.TXT\\X", 3},
        {"C:\\BAD*", 3},
        {"C:\\", 3},
        {"C:\\..\\UP", 3},
    };
    for (const auto& c : cases) {
        dos::MakeDirectory(c.path);
        EXPECT_EQ(dos::IoResult(), c.status) << c.path;
    }
    EXPECT_TRUE(fs::is_directory(C("NEW")));
    EXPECT_TRUE(fs::is_directory(C("DIR/SUB/DEEP")));
    EXPECT_TRUE(fs::is_directory(C("DIR/REL")));
    EXPECT_FALSE(fs::exists(Base() / "UP"));
}

TEST_F(DiskFilesTest, RemoveDirectoryCodes) {
    fs::create_directories(Base() / "d/X");
    dos::MountDrive('D', dos::MakeHostDrive((Base() / "d").string()));
    fs::create_directories(C("CWD"));
    fs::create_directories(C("OTHERCWD"));
    dos::ChangeDirectory("C:\\CWD");
    dos::ChangeDirectory("D:\\X");
    dos::ChangeDirectory("C:\\OTHERCWD");
    ASSERT_EQ(dos::IoResult(), 0);
    // D: is a second letter on C:\DIR\SUB's host directory.
    dos::MountDrive('E', dos::MakeHostDrive(C("DIR/SUB").string()));
    const PathStatus cases[] = {
        {"C:\\NOPE", 3},      {"C:\\NOPE\\X", 3}, {"C:\\DIR\\FILE.TXT", 3},  // not a directory
        {"C:\\DIR", 5},                                                      // not empty
        {"C:\\OTHERCWD", 16},                                                // current directory of the current drive
        {"D:\\X", 16},                                                       // current directory of D:
        {"C:\\DIR\\SUB", 16},                                                // the root, thus current directory, of E:
        {"C:\\", 3},          {"C:\\EMPTY", 0},   {"C:\\EMPTY", 3},
        {"C:\\CWD", 0},  // C:'s current directory once, no more
    };
    for (const auto& c : cases) {
        dos::RemoveDirectory(c.path);
        EXPECT_EQ(dos::IoResult(), c.status) << c.path;
    }
    EXPECT_FALSE(fs::exists(C("EMPTY")));
    EXPECT_FALSE(fs::exists(C("CWD")));
    EXPECT_TRUE(fs::exists(C("OTHERCWD")));
    EXPECT_TRUE(fs::exists(C("DIR/SUB")));
}

TEST_F(DiskFilesTest, DeleteFileCodes) {
    REQUIRE_XATTR();
    Write(C("HIDDEN"), "");
    dos::SetFileAttributes("C:\\HIDDEN", Hidden | System);
    ASSERT_EQ(dos::DosError(), 0);
    const PathStatus cases[] = {
        {"C:\\NOPE", 2},          {"C:\\NODIR\\NOPE", 3},   {"C:\\RO.TXT", 5},  // a read-only file, even for root
        {"C:\\DIR", 5},                                                         // a directory
        {"C:\\*.*", 2},                                                         // no wildcards
        {"C:\\HIDDEN", 0},  // hidden and system files may be deleted
        {"C:\\DIR\\FILE.TXT", 0}, {"C:\\DIR\\FILE.TXT", 2},
    };
    for (const auto& c : cases) {
        dos::DeleteFile(c.path);
        EXPECT_EQ(dos::IoResult(), c.status) << c.path;
    }
    EXPECT_EQ(Read(C("RO.TXT")), "keep");
    EXPECT_FALSE(fs::exists(C("HIDDEN")));
}

TEST_F(DiskFilesTest, ReadAndWriteBlocksWithTheCountDone) {
    dos::File f;
    dos::CreateFile(f, "C:\\DIR\\NEW.BIN");
    ASSERT_EQ(dos::IoResult(), 0);
    std::vector<char> data(100000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    EXPECT_EQ(dos::WriteBlock(f, data.data(), data.size()), data.size());
    EXPECT_EQ(dos::IoResult(), 0);
    dos::CloseFile(f);
    EXPECT_EQ(dos::IoResult(), 0);
    EXPECT_FALSE(f.IsOpen());

    dos::OpenFile(f, "C:\\DIR\\NEW.BIN");
    ASSERT_EQ(dos::IoResult(), 0);
    std::vector<char> back(62080);
    EXPECT_EQ(dos::ReadBlock(f, back.data(), back.size()), 62080u);
    EXPECT_EQ(std::memcmp(back.data(), data.data(), 62080), 0);
    EXPECT_EQ(dos::ReadBlock(f, back.data(), back.size()), 100000u - 62080u);
    EXPECT_EQ(std::memcmp(back.data(), data.data() + 62080, 100000 - 62080), 0);
    EXPECT_EQ(dos::ReadBlock(f, back.data(), back.size()), 0u);  // the end of the file
    EXPECT_EQ(dos::IoResult(), 0);
    // Open is for reading and writing.
    EXPECT_EQ(dos::WriteBlock(f, "!", 1), 1u);
    dos::CloseFile(f);
    EXPECT_EQ(fs::file_size(C("DIR/NEW.BIN")), 100001u);

    // A closed file is an invalid handle.
    EXPECT_EQ(dos::ReadBlock(f, back.data(), 1), 0u);
    EXPECT_EQ(dos::IoResult(), 6);
    EXPECT_EQ(dos::WriteBlock(f, "x", 1), 0u);
    EXPECT_EQ(dos::IoResult(), 6);
    dos::CloseFile(f);
    EXPECT_EQ(dos::IoResult(), 6);
}

// Opens (or creates) each path; the status, and the file open only on 0.
template <size_t N>
void ExpectStatuses(void (*open)(dos::File&, std::string_view), const PathStatus (&cases)[N]) {
    for (const PathStatus& c : cases) {
        dos::File f;
        open(f, c.path);
        EXPECT_EQ(dos::IoResult(), c.status) << c.path;
        EXPECT_EQ(f.IsOpen(), c.status == 0) << c.path;
    }
}

TEST_F(DiskFilesTest, OpenFileCodes) {
    REQUIRE_XATTR();
    Write(C("HIDDEN"), "h");
    dos::SetFileAttributes("C:\\HIDDEN", Hidden | System);
    const PathStatus cases[] = {
        {"C:\\NOPE", 2}, {"C:\\NODIR\\NOPE", 3},   {"C:\\RO.TXT", 5},  // read/write access to a read-only file
        {"C:\\DIR", 5},  {"C:\\DIR\\FILE.TXT", 0}, {"C:\\HIDDEN", 0},
    };
    ExpectStatuses([](dos::File& f, std::string_view name) { dos::OpenFile(f, name); }, cases);
}

// A file a search found is opened from the directory searched, whatever
// has become of that directory's name; what took the file's place since is
// opened only as OpenFile would open it.
TEST_F(DiskFilesTest, AFoundFileIsOpenedAsFoundOrByItsWholeLook) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& file)> change;
        int status;
        const char* content;
    } cases[] = {
        {"unchanged", [](const fs::path&) {}, 0, "found"},
        {"replaced by another file",
         [](const fs::path& f) {
             fs::remove(f);
             Write(f, "other");
         },
         0, "other"},
        {"replaced by a link within the drive",
         [this](const fs::path& f) {
             fs::remove(f);
             Write(C("LINKED.TXT"), "linked");
             fs::create_symlink(C("LINKED.TXT"), f);
         },
         0, "linked"},
        {"replaced by a link out of the drive",
         [this](const fs::path& f) {
             fs::remove(f);
             Write(Outside("secret.txt"), "secret");
             fs::create_symlink(Outside("secret.txt"), f);
         },
         2, nullptr},
        {"replaced by a FIFO",
         [](const fs::path& f) {
             fs::remove(f);
             ASSERT_EQ(mkfifo(f.c_str(), 0644), 0);
         },
         2, nullptr},
        {"gone", [](const fs::path& f) { fs::remove(f); }, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(C("FOUND"));
        Write(C("FOUND/F.TXT"), "found");
        dos::ChangeDirectory("C:\\FOUND");
        ASSERT_EQ(dos::IoResult(), 0);
        dos::SearchRec rec;
        dos::FindFirst("*.*", 0x2F, rec);
        ASSERT_EQ(dos::DosError(), 0);
        ASSERT_EQ(rec.name, "F.TXT");
        // The directory searched is moved: the search's directory is held.
        fs::rename(C("FOUND"), C("MOVED"));
        c.change(C("MOVED/F.TXT"));
        dos::File f;
        dos::OpenFound(f, rec, rec);
        EXPECT_EQ(dos::IoResult(), c.status);
        if (c.content != nullptr) {
            char buffer[16] = {};
            EXPECT_EQ(dos::ReadBlock(f, buffer, sizeof buffer), std::strlen(c.content));
            EXPECT_STREQ(buffer, c.content);
            // Opened for reading only.
            EXPECT_EQ(dos::WriteBlock(f, "x", 1), 0u);
            EXPECT_NE(dos::IoResult(), 0);
            dos::CloseFile(f);
        }
        dos::ChangeDirectory("C:\\");
        fs::remove_all(C("MOVED"));
        fs::remove(C("LINKED.TXT"));
    }
}

TEST_F(DiskFilesTest, CreateTruncatesAndRefusesProtectedNames) {
    REQUIRE_XATTR();
    for (const char* name : {"HIDDEN", "SYSTEM", "PLAIN"}) Write(C(name), "old contents");
    dos::SetFileAttributes("C:\\HIDDEN", Hidden);
    dos::SetFileAttributes("C:\\SYSTEM", System);
    const PathStatus cases[] = {
        {"C:\\RO.TXT", 5},  // DOS will not create over read-only,
        {"C:\\HIDDEN", 5},  // hidden
        {"C:\\SYSTEM", 5},  // or system files
        {"C:\\DIR", 5},    {"C:\\NODIR\\X", 3}, {"C:\\BAD?", 3}, {"C:\\PLAIN", 0}, {"C:\\DIR\\BRAND NEW.TXT", 0},
    };
    ExpectStatuses(dos::CreateFile, cases);
    EXPECT_EQ(Read(C("RO.TXT")), "keep");
    EXPECT_EQ(Read(C("HIDDEN")), "old contents");
    EXPECT_EQ(Read(C("SYSTEM")), "old contents");
    EXPECT_EQ(fs::file_size(C("PLAIN")), 0u);
    EXPECT_TRUE(fs::exists(C("DIR/BRAND NEW.TXT")));
}

TEST_F(DiskFilesTest, HostNamesPassThroughWhole) {
    // Long names, case and bytes above 127 are kept exactly; nothing is
    // shortened.
    const std::string names[] = {std::string(200, 'n') + ".Long Extension", "MiXeD.CaSe", "caf\xC3\xA9 \x80\xFF.txt"};
    for (const std::string& name : names) {
        dos::File f;
        dos::CreateFile(f, "C:\\DIR\\" + name);
        ASSERT_EQ(dos::IoResult(), 0) << name;
        dos::WriteBlock(f, name.data(), name.size());
        dos::CloseFile(f);
        EXPECT_EQ(Read(C("DIR") / name), name);
        dos::SearchRec rec;
        dos::FindFirst("C:\\DIR\\" + name, 0x2F, rec);
        ASSERT_EQ(dos::DosError(), 0) << name;
        EXPECT_EQ(rec.name, name);
        EXPECT_EQ(rec.size, static_cast<int64_t>(name.size()));
    }
    EXPECT_EQ(dos::GetFileAttributes("C:\\DIR\\mixed.case"), 0);
    EXPECT_EQ(dos::DosError(), 2);
    // A name the host cannot hold is refused, not cut.
    dos::File f;
    dos::CreateFile(f, "C:\\DIR\\" + std::string(300, 'x'));
    EXPECT_EQ(dos::IoResult(), 3);
}

TEST_F(DiskFilesTest, IdentityAndSameFile) {
    fs::create_hard_link(C("DIR/FILE.TXT"), C("ALIAS"));
    dos::MountDrive('D', dos::MakeHostDrive(C("DIR").string()));
    struct stat st {};
    ASSERT_EQ(stat(C("DIR/FILE.TXT").c_str(), &st), 0);
    EXPECT_EQ(dos::GetIdentity("C:\\DIR\\FILE.TXT"), (dos::FileIdentity{st.st_dev, st.st_ino, 0}))
        << "a file's identity has no birth time";
    EXPECT_EQ(dos::DosError(), 0);
    EXPECT_TRUE(dos::SameFile("C:\\DIR\\FILE.TXT", "D:\\FILE.TXT"));
    EXPECT_TRUE(dos::SameFile("C:\\ALIAS", "D:\\FILE.TXT"));
    EXPECT_TRUE(dos::SameFile("C:\\DIR", "D:\\"));
    EXPECT_TRUE(dos::SameFile("C:\\DIR\\SUB\\..", "D:\\"));
    EXPECT_FALSE(dos::SameFile("C:\\DIR", "C:\\"));
    EXPECT_EQ(dos::DosError(), 0);
    EXPECT_FALSE(dos::SameFile("C:\\NOPE", "C:\\NOPE"));
    EXPECT_EQ(dos::DosError(), 2);
    EXPECT_EQ(dos::GetIdentity("C:\\NODIR\\X"), dos::FileIdentity{});
    EXPECT_EQ(dos::DosError(), 3);
}

TEST_F(DiskFilesTest, FreeSpaceAndSizeAreTrue64BitFigures) {
    struct statvfs vfs {};
    ASSERT_EQ(statvfs(C().c_str(), &vfs), 0);
    const int64_t size = static_cast<int64_t>(vfs.f_blocks) * static_cast<int64_t>(vfs.f_frsize);
    EXPECT_EQ(dos::DiskSize(0), size);
    EXPECT_EQ(dos::DiskSize(3), size);
    const int64_t free = dos::DiskFree(3);
    EXPECT_GT(free, 0);
    EXPECT_LE(free, size);
    EXPECT_EQ(dos::DiskFree(4), -1);
    // Figures far beyond 32 bits, through the default drive: the real ones
    // move while other tests write, so a drive reports chosen ones here.
    dos::FaultPlan plan;
    plan.freeBytes = 5'000'000'000'000;
    plan.totalBytes = 8'000'000'000'000;
    dos::MountDrive('E', std::make_unique<dos::FaultDrive>(dos::MakeHostDrive(C().string()), plan));
    dos::ChangeDirectory("E:");
    ASSERT_EQ(dos::IoResult(), 0);
    EXPECT_EQ(dos::DiskFree(0), 5'000'000'000'000);
    EXPECT_EQ(dos::DiskFree(5), 5'000'000'000'000);
    EXPECT_EQ(dos::DiskSize(0), 8'000'000'000'000);
}

TEST_F(DiskFilesTest, ADriveWhoseHostDirectoryHasGoneIsNotReady) {
    fs::create_directories(Base() / "gone/DIR");
    dos::MountDrive('G', dos::MakeHostDrive((Base() / "gone").string()));
    fs::remove_all(Base() / "gone");
    dos::ChangeDirectory("G:");  // selecting the drive works
    EXPECT_EQ(dos::IoResult(), 0);
    dos::ChangeDirectory("G:\\");
    EXPECT_EQ(dos::IoResult(), 152);
    dos::MakeDirectory("G:\\X");
    EXPECT_EQ(dos::IoResult(), 152);
    dos::SearchRec rec;
    dos::FindFirst("G:\\*.*", 0x3F, rec);
    EXPECT_EQ(dos::DosError(), 152);
    dos::File f;
    dos::CreateFile(f, "G:\\X");
    EXPECT_EQ(dos::IoResult(), 152);
    EXPECT_EQ(dos::DiskFree(7), -1);
    EXPECT_EQ(dos::GetFileAttributes("G:\\DIR"), 0);
    EXPECT_EQ(dos::DosError(), 152);
    // A check finds it again once its directory is back; until then the
    // check fails too.
    dos::CheckDrive('G');
    EXPECT_EQ(dos::IoResult(), 152);
    fs::create_directories(Base() / "gone");
    dos::ChangeDirectory("G:\\");
    EXPECT_EQ(dos::IoResult(), 152);
    dos::CheckDrive('G');
    EXPECT_EQ(dos::IoResult(), 0);
    dos::ChangeDirectory("G:\\");
    EXPECT_EQ(dos::IoResult(), 0);
}

TEST_F(DiskFilesTest, ACheckRefusedWithAccessDeniedKeepsTheRootAndCurrentDirectoryHeldBefore) {
    // The user who checks renames entries of a directory everyone may
    // write; SHUT is one it may not read: root's own for user 65534, one
    // without any rights for another user.
    ::chmod(Base().c_str(), 0755);
    const fs::path open = Base() / "open";
    Write(open / "R/A.TXT", "a");
    Write(open / "R/SUB/S.TXT", "s");
    fs::create_directories(open / "SHUT");
    ::chmod(open.c_str(), 0777);
    ::chmod((open / "SHUT").c_str(), ::geteuid() == 0 ? 0700 : 0);
    using Names_ = std::vector<std::string>;
    const auto moved = [&](const char* from, const char* to) {
        return std::rename((open / from).c_str(), (open / to).c_str()) == 0;
    };
    const std::vector<std::pair<const char*, std::function<bool()>>> steps = {
        {"the first check",
         [] {
             dos::CheckDrive('R');
             return dos::IoResult() == 0;
         }},
        {"entering R:\\SUB",
         [] {
             dos::ChangeDirectory("R:\\SUB");
             return dos::IoResult() == 0;
         }},
        {"moving R aside", [&] { return moved("R", "R.OLD"); }},
        {"putting SHUT in its place", [&] { return moved("SHUT", "R"); }},
        {"the second check, refused with 5",
         [] {
             dos::CheckDrive('R');
             return dos::IoResult() == 5;
         }},
        {"R:'s current directory kept", [] { return dos::CurrentDirectory(18) == "R:\\SUB"; }},
        {"the old root listed",
         [] {
             return disk_test::Names("R:\\*.*", 0x17) == Names_{"A.TXT", "SUB"};
         }},
        {"the current directory listed", [] { return disk_test::Names("R:*.*", 0x07) == Names_{"S.TXT"}; }},
        // A drive that never had a root holds the refused one, and says so.
        {"a drive made on SHUT refusing its listing with 5",
         [&] {
             dos::MountDrive('S', dos::MakeHostDrive((open / "R").string()));
             return disk_test::Names("S:\\*.*", 0x17).empty() && dos::DosError() == 5;
         }},
    };
    // The child's exit code: the first step that failed, from 1.
    const int code = disk_test::AsOrdinaryUser([&] {
        dos::MountDrive('R', dos::MakeHostDrive((open / "R").string()));
        for (size_t i = 0; i < steps.size(); ++i)
            if (!steps[i].second()) return static_cast<int>(i) + 1;
        return 0;
    });
    const bool atStep = code >= 1 && code <= static_cast<int>(steps.size());
    EXPECT_EQ(code, 0) << (atStep ? std::string("failed: ") + steps[code - 1].first
                                  : "the child ended with " + std::to_string(code) +
                                        " (99: it could not become user 65534; 128 + n: killed by signal n)");
    // Whoever ran the steps, TearDown can take it away.
    ::chmod((open / "R").c_str(), 0700);
}

}  // namespace

namespace {

// The DOS status of CheckDeletable for name, asked by a process of user
// 65534 where the test runs as root (which may delete anything), else by
// this one.
int DeletableAsOrdinaryUser(const std::string& name) {
    return disk_test::AsOrdinaryUser([&] {
        dos::CheckDeletable(name);
        return dos::DosError();
    });
}

}  // namespace

TEST_F(DiskFilesTest, WhetherADeleteCouldSucceedIsToldWithoutTryingIt) {
    // Everyone may search the base, as the ordinary user must.
    ::chmod(Base().c_str(), 0755);
    ::chmod(C().c_str(), 0777);
    Write(C("OPEN/F.TXT"), "f");
    Write(C("SHUT/F.TXT"), "f");
    ::chmod(C("OPEN").c_str(), 0777);
    ::chmod(C("SHUT").c_str(), 0555);
    EXPECT_EQ(DeletableAsOrdinaryUser("C:\\OPEN\\F.TXT"), 0);
    EXPECT_EQ(DeletableAsOrdinaryUser("C:\\SHUT\\F.TXT"), 5) << "a directory the user may not write";
    EXPECT_TRUE(fs::exists(C("SHUT/F.TXT")));
    dos::CheckDeletable("C:\\OPEN\\MISSING.TXT");
    EXPECT_EQ(dos::DosError(), 2);
    // An immutable file resists even root.
    Write(C("IMM.TXT"), "i");
    {
        const int fd = ::open(C("IMM.TXT").c_str(), O_RDONLY);
        int flags = 0;
        const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                         (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        ::close(fd);
        if (!set) GTEST_SKIP() << "skipped: the immutable flag cannot be set here";
    }
    dos::CheckDeletable("C:\\IMM.TXT");
    EXPECT_EQ(dos::DosError(), 5);
    const int fd = ::open(C("IMM.TXT").c_str(), O_RDONLY);
    int flags = 0;
    ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    dos::CheckDeletable("C:\\IMM.TXT");
    EXPECT_EQ(dos::DosError(), 0);
}
