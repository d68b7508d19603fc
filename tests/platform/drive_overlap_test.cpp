// Drives that come to overlap after start, through a bind mount, are refused
// at their next check: a mirror would otherwise write into its source.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/launch/launcher.h"
#include "tests/platform/disk_fixture.h"
#include "tests/support/private_mounts.h"

namespace {

using disk_test::DiskTest;
using disk_test::Names;
namespace fs = std::filesystem;

class DriveOverlapTest : public DiskTest {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        if (const std::string why = testing_support::PrivateMounts(); !why.empty()) GTEST_SKIP() << "skipped: " << why;
        fs::create_directories(D());
        Write(C("DOCS/F.TXT"), "source");
        dos::MountDrive('D', dos::MakeHostDrive(D().string()));
        dos::GuardDriveChecks({{'C', fs::canonical(C()).string()}, {'D', fs::canonical(D()).string()}});
    }
    void TearDown() override {
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
        DiskTest::TearDown();
    }
    fs::path D() const { return Base() / "d"; }
    void Bind(const fs::path& from, const fs::path& to) {
        ASSERT_TRUE(testing_support::BindMount(from, to)) << std::strerror(errno);
        mounts_.push_back(to);
    }
    std::vector<fs::path> mounts_;
};

TEST_F(DriveOverlapTest, ADriveMadeToOverlapAnotherIsRefusedAtItsCheck) {
    struct Case {
        const char* what;
        fs::path from, to;
        int check;  // the check's status, for each of C and D
    };
    fs::create_directories(C("IN"));
    fs::create_directories(Outside("ELSE"));
    const std::vector<Case> cases = {
        {"C's DOCS bound on D", C("DOCS"), D(), 152},
        {"D's parent bound on D", Base(), D(), 152},
        // A mount point inside a drive is never entered.
        {"D bound inside C", D(), C("IN"), 0},
        {"a directory of no drive bound on D", Outside("ELSE"), D(), 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (const char letter : {'C', 'D'}) {
            dos::CheckDrive(letter);
            ASSERT_EQ(dos::IoResult(), 0) << letter << " before the mount";
        }
        Bind(k.from, k.to);
        for (const char letter : {'C', 'D'}) {
            dos::CheckDrive(letter);
            EXPECT_EQ(dos::IoResult(), k.check) << letter;
        }
        // A refused check keeps the root found before: D shows nothing of C.
        if (k.check != 0) {
            EXPECT_EQ(Names("D:\\*.*", 0x3F), std::vector<std::string>{});
            dos::DeleteFile("D:\\F.TXT");
            EXPECT_NE(dos::IoResult(), 0);
            EXPECT_EQ(Read(C("DOCS/F.TXT")), "source");
        }
        ASSERT_EQ(::umount2(k.to.c_str(), MNT_DETACH), 0);
        mounts_.pop_back();
    }
}

}  // namespace
