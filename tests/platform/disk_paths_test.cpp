// The drive table, current drive and directories, DOS paths and the two
// status values.
#include "tests/platform/disk_fixture.h"

namespace {

using disk_test::DiskTest;
namespace fs = std::filesystem;

class DiskPathsTest : public DiskTest {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        fs::create_directories(C("DIR/SUB"));
        fs::create_directories(C("Mixed Case Name"));
        Write(C("FILE.TXT"), "x");
        fs::create_directories(Base() / "d/DATA");
        dos::MountDrive('D', dos::MakeHostDrive((Base() / "d").string()));
    }
};

TEST_F(DiskPathsTest, FirstMountedDriveIsCurrentAndEveryDriveStartsAtItsRoot) {
    EXPECT_EQ(dos::CurrentDirectory(0), "C:\\");
    EXPECT_EQ(dos::CurrentDirectory(3), "C:\\");
    EXPECT_EQ(dos::CurrentDirectory(4), "D:\\");
    EXPECT_NE(dos::DriveFor('c'), nullptr);
    EXPECT_EQ(dos::DriveFor('E'), nullptr);

    dos::ResetDisk();
    dos::MountDrive('D', dos::MakeHostDrive((Base() / "d").string()));
    dos::MountDrive('C', dos::MakeHostDrive(C().string()));
    EXPECT_EQ(dos::CurrentDirectory(0), "D:\\");
}

TEST_F(DiskPathsTest, ChangeDirectoryCases) {
    const struct {
        const char* path;
        int status;
        const char* currentAfter;  // CurrentDirectory(0) afterwards
    } cases[] = {
        {"DIR", 0, "C:\\DIR"},
        {"DIR\\SUB", 0, "C:\\DIR\\SUB"},
        {"C:\\DIR\\SUB", 0, "C:\\DIR\\SUB"},
        {"c:\\dir", 3, "C:\\"},  // names match exactly, case included
        {"C:/DIR/SUB", 0, "C:\\DIR\\SUB"},
        {"\\DIR\\.\\SUB\\..", 0, "C:\\DIR"},
        {"Mixed Case Name", 0, "C:\\Mixed Case Name"},
        {"NOPE", 3, "C:\\"},
        {"FILE.TXT", 3, "C:\\"},  // a file is no directory
        {"..", 3, "C:\\"},        // nothing above the root
        {"\\DIR\\..\\..", 3, "C:\\"},
        {"DIR\\", 3, "C:\\"},       // a trailing separator
        {"DIR\\\\SUB", 3, "C:\\"},  // an empty component
        {"DI?", 3, "C:\\"},         // wildcards name nothing
        // A drive letter selects the drive first; a bare drive stops there.
        {"D:", 0, "D:\\"},
        {"D:DATA", 0, "D:\\DATA"},
        {"D:\\NOPE", 3, "D:\\"},
        // An unmapped letter: 15, and the current drive stays.
        {"E:", 15, "C:\\"},
        {"E:\\DIR", 15, "C:\\"},
        {"1:", 15, "C:\\"},
    };
    for (const auto& c : cases) {
        dos::ChangeDirectory("C:\\");
        dos::ChangeDirectory("D:\\");
        dos::ChangeDirectory("C:");
        ASSERT_EQ(dos::IoResult(), 0);
        dos::ChangeDirectory(c.path);
        EXPECT_EQ(dos::IoResult(), c.status) << c.path;
        EXPECT_EQ(dos::CurrentDirectory(0), c.currentAfter) << c.path;
    }
}

TEST_F(DiskPathsTest, EachDriveKeepsItsOwnCurrentDirectory) {
    dos::ChangeDirectory("C:\\DIR\\SUB");
    dos::ChangeDirectory("D:\\DATA");
    ASSERT_EQ(dos::IoResult(), 0);
    EXPECT_EQ(dos::CurrentDirectory(0), "D:\\DATA");
    EXPECT_EQ(dos::CurrentDirectory(3), "C:\\DIR\\SUB");
    // Relative paths on another drive start from that drive's directory.
    dos::ChangeDirectory("C:..");
    ASSERT_EQ(dos::IoResult(), 0);
    EXPECT_EQ(dos::CurrentDirectory(0), "C:\\DIR");
    EXPECT_EQ(dos::CurrentDirectory(4), "D:\\DATA");
    EXPECT_EQ(dos::GetFileAttributes("D:..\\DATA"), dos::attr::Directory);
    EXPECT_EQ(dos::GetFileAttributes("SUB"), dos::attr::Directory);
}

TEST_F(DiskPathsTest, CurrentDirectoryOfAnUnmappedOrInvalidDriveIsItsRootAlone) {
    EXPECT_EQ(dos::CurrentDirectory(5), "E:\\");
    EXPECT_EQ(dos::CurrentDirectory(26), "Z:\\");
    EXPECT_EQ(dos::CurrentDirectory(27), "C:\\");
    dos::ResetDisk();
    EXPECT_EQ(dos::CurrentDirectory(0), "C:\\");
}

TEST_F(DiskPathsTest, UnmappedLettersGivePathNotFoundEverywhereButChangeDirectory) {
    dos::File f;
    dos::MakeDirectory("E:\\X");
    EXPECT_EQ(dos::IoResult(), 3);
    dos::RemoveDirectory("E:\\X");
    EXPECT_EQ(dos::IoResult(), 3);
    dos::DeleteFile("E:\\X");
    EXPECT_EQ(dos::IoResult(), 3);
    dos::OpenFile(f, "E:\\X");
    EXPECT_EQ(dos::IoResult(), 3);
    dos::CreateFile(f, "E:\\X");
    EXPECT_EQ(dos::IoResult(), 3);
    dos::CreateCopy(f, "E:\\");
    EXPECT_EQ(dos::IoResult(), 3);
    // A copy made on C: gets no name on a letter without a drive.
    dos::CreateCopy(f, "C:\\");
    ASSERT_EQ(dos::IoResult(), 0);
    for (const dos::Naming naming : {dos::Naming::New, dos::Naming::Replace}) {
        dos::NameCopy(f, "E:\\Y", naming);
        EXPECT_EQ(dos::IoResult(), 3);
    }
    dos::CloseFile(f);
    dos::SearchRec rec;
    dos::FindFirst("E:\\*.*", 0x3F, rec);
    EXPECT_EQ(dos::DosError(), 3);
    EXPECT_EQ(dos::GetFileAttributes("E:\\X"), 0);
    EXPECT_EQ(dos::DosError(), 3);
    dos::SetFileAttributes("E:\\X", 0);
    EXPECT_EQ(dos::DosError(), 3);
    dos::GetIdentity("E:\\");
    EXPECT_EQ(dos::DosError(), 3);
    EXPECT_EQ(dos::DiskFree(5), -1);
    EXPECT_EQ(dos::DiskSize(5), -1);
    EXPECT_EQ(dos::DiskFree(27), -1);
    dos::ChangeDirectory("E:\\");
    EXPECT_EQ(dos::IoResult(), 15);
}

TEST_F(DiskPathsTest, IoStatusIsClearedByReadingAndDosStatusHolds) {
    dos::ChangeDirectory("NOPE");
    EXPECT_EQ(dos::IoResult(), 3);
    EXPECT_EQ(dos::IoResult(), 0);

    dos::GetFileAttributes("NOPE");
    EXPECT_EQ(dos::DosError(), 2);
    EXPECT_EQ(dos::DosError(), 2);
    // I/O operations leave the DOS status alone, and the other way round.
    dos::ChangeDirectory("DIR");
    EXPECT_EQ(dos::DosError(), 2);
    dos::ChangeDirectory("NOPE");
    dos::GetFileAttributes("SUB");
    EXPECT_EQ(dos::IoResult(), 3);
    EXPECT_EQ(dos::DosError(), 0);
}

TEST_F(DiskPathsTest, EveryOperationOverwritesAnUnreadStatus) {
    // No operation is skipped while an error is unread: the later one runs
    // and its own status replaces the earlier.
    dos::ChangeDirectory("NOPE");
    dos::MakeDirectory("NEW");
    EXPECT_EQ(dos::IoResult(), 0);
    EXPECT_TRUE(fs::is_directory(C("NEW")));

    dos::MakeDirectory("NEW");
    dos::ChangeDirectory("NOPE");
    EXPECT_EQ(dos::IoResult(), 3);

    dos::GetFileAttributes("NOPE");
    dos::GetFileAttributes("FILE.TXT");
    EXPECT_EQ(dos::DosError(), 0);
}

}  // namespace
