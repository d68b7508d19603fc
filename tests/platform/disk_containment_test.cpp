// Nothing outside a drive's root is ever listed as a directory, entered,
// changed, truncated or removed through the disk services, whatever links
// and special files the tree holds.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "tests/platform/disk_fixture.h"

namespace {

using disk_test::DiskTest;
using disk_test::Names;
namespace fs = std::filesystem;

class DiskContainmentTest : public DiskTest {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        Write(Outside("secret.txt"), "secret");
        Write(Outside("dir/inner.txt"), "inner");
        Write(C("DIR/real.txt"), "real");
        fs::create_directory_symlink("../outside", C("updir"));
        fs::create_directory_symlink(Outside(), C("absdir"));
        fs::create_symlink("../outside/secret.txt", C("outfile"));
        fs::create_symlink(Outside("secret.txt"), C("absout"));
        fs::create_hard_link(Outside("secret.txt"), C("hard"));
        fs::create_symlink("DIR/real.txt", C("inlink"));
        fs::create_symlink(C("DIR/real.txt"), C("absin"));
        Write(C("top.txt"), "top");
        fs::create_symlink("../top.txt", C("DIR/up"));
        fs::create_symlink("../../outside/secret.txt", C("DIR/esc"));
        fs::create_symlink("real.txt", C("DIR/near"));
        fs::create_directory_symlink("DIR", C("dirlink"));
        fs::create_symlink("inlink", C("chain"));
        fs::create_symlink("DIR/../DIR/real.txt", C("climb"));
        fs::create_symlink("nothere", C("dangling"));
        fs::create_symlink("loop", C("loop"));
        ASSERT_EQ(mkfifo(C("fifo").c_str(), 0644), 0);
        MakeSocket(C("socket"));
        ASSERT_EQ(stat(Outside("secret.txt").c_str(), &secretBefore_), 0);
    }

    static void MakeSocket(const fs::path& p) {
        const int s = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(s, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ASSERT_LT(p.string().size(), sizeof addr.sun_path);
        p.string().copy(addr.sun_path, sizeof addr.sun_path - 1);
        ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(s);
    }

    void ExpectOutsideUntouched() {
        EXPECT_EQ(Read(Outside("secret.txt")), "secret");
        EXPECT_EQ(Read(Outside("dir/inner.txt")), "inner");
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(Outside()))
            names.push_back(fs::relative(e.path(), Outside()).string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"dir", "dir/inner.txt", "secret.txt"}));
        struct stat st {};
        ASSERT_EQ(stat(Outside("secret.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, secretBefore_.st_ino);
        EXPECT_EQ(st.st_mode, secretBefore_.st_mode);
        EXPECT_EQ(st.st_mtim.tv_sec, secretBefore_.st_mtim.tv_sec);
        EXPECT_EQ(st.st_mtim.tv_nsec, secretBefore_.st_mtim.tv_nsec);
        EXPECT_FALSE(HasXattr(Outside("secret.txt")));
    }

    struct stat secretBefore_ {};
};

TEST_F(DiskContainmentTest, OnlyFilesAndDirectoriesOfTheDriveAreListed) {
    // Links to regular files of the drive are listed as files; links to
    // directories, out of the drive, dangling, looping or chained, FIFOs and
    // sockets are not. A hard link is a file of the drive by its name.
    EXPECT_EQ(Names("C:\\*.*", 0x3F), (std::vector<std::string>{"DIR", "absin", "hard", "inlink", "top.txt"}));
    // A link may climb within the drive before it descends.
    EXPECT_EQ(Names("C:\\DIR\\*.*", 0x3F), (std::vector<std::string>{".", "..", "near", "real.txt", "up"}));
    dos::SearchRec rec;
    dos::FindFirst("C:\\inlink", 0x3F, rec);
    ASSERT_EQ(dos::DosError(), 0);
    EXPECT_EQ(rec.attr, dos::attr::Archive);
    EXPECT_EQ(rec.size, 4);
    EXPECT_TRUE(dos::SameFile("C:\\inlink", "C:\\DIR\\real.txt"));
}

TEST_F(DiskContainmentTest, LinksToDirectoriesAreNeverEntered) {
    for (const char* link : {"C:\\updir", "C:\\absdir", "C:\\dirlink"}) {
        const std::string l = link;
        dos::ChangeDirectory(l);
        EXPECT_EQ(dos::IoResult(), 3) << l;
        EXPECT_EQ(dos::CurrentDirectory(0), "C:\\");
        dos::SearchRec rec;
        dos::FindFirst(l + "\\*.*", 0x3F, rec);
        EXPECT_EQ(dos::DosError(), 3) << l;
        dos::MakeDirectory(l + "\\NEW");
        EXPECT_EQ(dos::IoResult(), 3) << l;
        dos::File f;
        dos::CreateFile(f, l + "\\secret.txt");
        EXPECT_EQ(dos::IoResult(), 3) << l;
        dos::OpenFile(f, l + "\\secret.txt");
        EXPECT_EQ(dos::IoResult(), 3) << l;
        dos::DeleteFile(l + "\\secret.txt");
        EXPECT_EQ(dos::IoResult(), 3) << l;
        dos::SetFileAttributes(l + "\\secret.txt", dos::attr::ReadOnly);
        EXPECT_EQ(dos::DosError(), 3) << l;
        dos::RemoveDirectory(l);
        EXPECT_EQ(dos::IoResult(), 3) << l;
        dos::DeleteFile(l);
        EXPECT_EQ(dos::IoResult(), 2) << l;
        EXPECT_TRUE(fs::is_symlink(C(l.substr(3)))) << l;
    }
    ExpectOutsideUntouched();
}

TEST_F(DiskContainmentTest, NoPathClimbsAboveTheRoot) {
    dos::File f;
    dos::OpenFile(f, "C:\\..\\outside\\secret.txt");
    EXPECT_EQ(dos::IoResult(), 3);
    dos::OpenFile(f, "..\\outside\\secret.txt");
    EXPECT_EQ(dos::IoResult(), 3);
    dos::CreateFile(f, "C:\\DIR\\..\\..\\outside\\secret.txt");
    EXPECT_EQ(dos::IoResult(), 3);
    dos::DeleteFile("C:\\..\\outside\\secret.txt");
    EXPECT_EQ(dos::IoResult(), 3);
    dos::MakeDirectory("C:\\..\\outside\\NEW");
    EXPECT_EQ(dos::IoResult(), 3);
    dos::RemoveDirectory("C:\\..\\outside\\dir");
    EXPECT_EQ(dos::IoResult(), 3);
    dos::SearchRec rec;
    dos::FindFirst("C:\\..\\*.*", 0x3F, rec);
    EXPECT_EQ(dos::DosError(), 3);
    dos::SetFileAttributes("C:\\..\\outside\\secret.txt", dos::attr::Hidden);
    EXPECT_EQ(dos::DosError(), 3);
    ExpectOutsideUntouched();
}

TEST_F(DiskContainmentTest, LinksToFilesOutsideAreNotFilesOfTheDrive) {
    for (const char* link : {"C:\\outfile", "C:\\absout"}) {
        const std::string l = link;
        dos::File f;
        dos::OpenFile(f, l);
        EXPECT_EQ(dos::IoResult(), 2) << l;
        EXPECT_EQ(dos::GetFileAttributes(l), 0) << l;
        EXPECT_EQ(dos::DosError(), 2) << l;
        dos::SetFileAttributes(l, dos::attr::ReadOnly);
        EXPECT_EQ(dos::DosError(), 2) << l;
        dos::DeleteFile(l);
        EXPECT_EQ(dos::IoResult(), 2) << l;
        // Creating over the link replaces the link with a file of the drive.
        dos::CreateFile(f, l);
        ASSERT_EQ(dos::IoResult(), 0) << l;
        dos::WriteBlock(f, "mine", 4);
        dos::CloseFile(f);
        EXPECT_FALSE(fs::is_symlink(C(l.substr(3)))) << l;
        EXPECT_EQ(Read(C(l.substr(3))), "mine") << l;
    }
    ExpectOutsideUntouched();
}

TEST_F(DiskContainmentTest, AHardLinkIsOnlyReadThroughAndCreateMakesANewFile) {
    dos::File f;
    dos::OpenFile(f, "C:\\hard");
    ASSERT_EQ(dos::IoResult(), 0);
    char buffer[16];
    EXPECT_EQ(dos::ReadBlock(f, buffer, sizeof buffer), 6u);
    // The file has another name, maybe outside: it is only read through.
    EXPECT_EQ(dos::WriteBlock(f, "x", 1), 0u);
    EXPECT_EQ(dos::IoResult(), 5);
    dos::SetFileTime(f, dos::PackDateTime({1990, 1, 1, 0, 0, 0}));
    EXPECT_EQ(dos::DosError(), 5);
    dos::CloseFile(f);
    // Nor are its attributes, shared with the other name, changed.
    dos::SetFileAttributes("C:\\hard", dos::attr::ReadOnly | dos::attr::Hidden);
    EXPECT_EQ(dos::DosError(), 5);
    EXPECT_EQ(dos::GetFileAttributes("C:\\hard"), dos::attr::Archive);

    dos::CreateFile(f, "C:\\hard");
    ASSERT_EQ(dos::IoResult(), 0);
    dos::WriteBlock(f, "copy", 4);
    dos::CloseFile(f);
    ASSERT_EQ(dos::IoResult(), 0);
    EXPECT_EQ(Read(C("hard")), "copy");
    EXPECT_EQ(fs::hard_link_count(C("hard")), 1u);
    EXPECT_EQ(fs::hard_link_count(Outside("secret.txt")), 1u);
    ExpectOutsideUntouched();
}

TEST_F(DiskContainmentTest, ALinkToAFileOfTheDriveIsReadThroughButNeverChangedThrough) {
    for (const char* link : {"C:\\inlink", "C:\\absin", "C:\\DIR\\near"}) {
        const std::string l = link;
        dos::File f;
        dos::OpenFile(f, l);
        ASSERT_EQ(dos::IoResult(), 0) << l;
        char buffer[16];
        EXPECT_EQ(dos::ReadBlock(f, buffer, sizeof buffer), 4u) << l;
        EXPECT_EQ(std::string(buffer, 4), "real");
        EXPECT_EQ(dos::WriteBlock(f, "x", 1), 0u) << l;
        EXPECT_EQ(dos::IoResult(), 5) << l;
        dos::SetFileTime(f, dos::PackDateTime({1990, 1, 1, 0, 0, 0}));
        EXPECT_EQ(dos::DosError(), 5) << l;
        dos::CloseFile(f);
        dos::SetFileAttributes(l, dos::attr::Hidden);
        EXPECT_EQ(dos::DosError(), 5) << l;
    }
    EXPECT_EQ(dos::GetFileAttributes("C:\\DIR\\real.txt"), dos::attr::Archive);
    // Delete removes the link, not its file.
    dos::DeleteFile("C:\\inlink");
    EXPECT_EQ(dos::IoResult(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(C("inlink"))));
    EXPECT_EQ(Read(C("DIR/real.txt")), "real");
}

TEST_F(DiskContainmentTest, OtherLinksAndSpecialFilesAreNeitherOpenedNorReplacedUnseen) {
    for (const char* name :
         {"C:\\fifo", "C:\\socket", "C:\\dangling", "C:\\loop", "C:\\chain", "C:\\climb", "C:\\DIR\\esc"}) {
        dos::File f;
        dos::OpenFile(f, name);  // a FIFO must not hang the open
        EXPECT_EQ(dos::IoResult(), 2) << name;
        dos::DeleteFile(name);
        EXPECT_EQ(dos::IoResult(), 2) << name;
        dos::ChangeDirectory(name);
        EXPECT_EQ(dos::IoResult(), 3) << name;
    }
    // Create never opens a FIFO or socket; it replaces a dangling link by a
    // file rather than create what the link names.
    dos::File f;
    dos::CreateFile(f, "C:\\fifo");
    EXPECT_EQ(dos::IoResult(), 5);
    dos::CreateFile(f, "C:\\socket");
    EXPECT_EQ(dos::IoResult(), 5);
    dos::CreateFile(f, "C:\\dangling");
    EXPECT_EQ(dos::IoResult(), 0);
    dos::CloseFile(f);
    EXPECT_FALSE(fs::exists(C("nothere")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(C("dangling"))));
    EXPECT_TRUE(fs::is_fifo(C("fifo")));
    // A directory holding only unlisted entries is not empty, and stays.
    fs::create_directory(C("KEEP"));
    ASSERT_EQ(mkfifo(C("KEEP/pipe").c_str(), 0644), 0);
    dos::RemoveDirectory("C:\\KEEP");
    EXPECT_EQ(dos::IoResult(), 5);
    EXPECT_TRUE(fs::is_fifo(C("KEEP/pipe")));
}

TEST_F(DiskContainmentTest, TheCurrentDirectoryIsTheOneEnteredWhateverItsNameBecomes) {
    fs::create_directory(C("WORK"));
    dos::ChangeDirectory("C:\\WORK");
    ASSERT_EQ(dos::IoResult(), 0);
    // The current directory is moved away and its name made a link to
    // outside behind our back: names still resolve in the directory entered.
    fs::rename(C("WORK"), C("MOVED"));
    fs::create_directory_symlink(Outside(), C("WORK"));
    dos::DeleteFile("secret.txt");
    EXPECT_EQ(dos::IoResult(), 2);
    dos::File f;
    dos::CreateFile(f, "NEW.TXT");
    EXPECT_EQ(dos::IoResult(), 0);
    dos::CloseFile(f);
    EXPECT_TRUE(fs::exists(C("MOVED/NEW.TXT")));
    EXPECT_EQ(Names("*.*", 0x2F), (std::vector<std::string>{"NEW.TXT"}));
    dos::MakeDirectory("SUB");
    EXPECT_EQ(dos::IoResult(), 0);
    EXPECT_TRUE(fs::is_directory(C("MOVED/SUB")));
    // A directory removed while current takes nothing new.
    dos::ChangeDirectory("C:\\MOVED\\SUB");
    ASSERT_EQ(dos::IoResult(), 0);
    fs::remove(C("MOVED/SUB"));
    dos::CreateFile(f, "secret.txt");
    EXPECT_NE(dos::IoResult(), 0);
    ExpectOutsideUntouched();
}

// A link in the current directory is followed by the names that lead to
// it: once it is moved and another directory takes its old name, the link
// gives nothing of that other directory.
TEST_F(DiskContainmentTest, ALinkInAMovedCurrentDirectoryReadsNothingOfTheNewOneUnderItsName) {
    fs::create_directory(C("WORK"));
    Write(C("WORK/real.txt"), "mine");
    fs::create_symlink("real.txt", C("WORK/near"));
    dos::ChangeDirectory("C:\\WORK");
    ASSERT_EQ(dos::IoResult(), 0);
    fs::rename(C("WORK"), C("MOVED"));
    fs::create_directory(C("WORK"));
    Write(C("WORK/real.txt"), "else");
    dos::File f;
    dos::OpenFile(f, "near", dos::OpenMode::Read);
    const int opened = dos::IoResult();
    char buffer[8] = {};
    if (opened == 0) {
        EXPECT_EQ(dos::ReadBlock(f, buffer, sizeof buffer), 4u);
        dos::CloseFile(f);
    }
    EXPECT_TRUE(opened == 2 || std::string(buffer) == "mine") << opened << " " << buffer;
    EXPECT_EQ(dos::GetFileAttributes("C:\\WORK\\real.txt"), dos::attr::Archive) << "the new directory still reads";
}

}  // namespace
