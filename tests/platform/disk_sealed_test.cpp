// A drive is a sealed box: what its check found is what every later call
// reaches, whatever is swapped on the host meanwhile, and no mount point
// inside it is listed, entered or emptied.
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/disk/host/host_drive.h"
#include "platform/disk/host/host_resolver.h"
#include "tests/platform/disk_fixture.h"
#include "tests/support/private_mounts.h"

namespace {

using disk_test::DiskTest;
using disk_test::Names;
namespace fs = std::filesystem;
using Names_ = std::vector<std::string>;
namespace host = dos::host;

// One disk call, with where its effect must show inside the drive.
struct Call {
    const char* what;
    std::function<int()> run;   // the call's status
    const char* madeInDrive;    // a path under the drive that must exist after, or ""
    const char* goneFromDrive;  // a path under the drive that must be gone after, or ""
};

int Io() { return dos::IoResult(); }

const std::vector<Call>& Calls() {
    static const std::vector<Call> calls = {
        {"make directory",
         [] {
             dos::MakeDirectory("D:\\A\\NEW");
             return Io();
         },
         "A/NEW", ""},
        {"create file",
         [] {
             dos::File f;
             dos::CreateFile(f, "D:\\A\\NEW.TXT");
             const int code = Io();
             if (code == 0) dos::CloseFile(f);
             return code;
         },
         "A/NEW.TXT", ""},
        {"delete file",
         [] {
             dos::DeleteFile("D:\\A\\F.TXT");
             return Io();
         },
         "", "A/F.TXT"},
        {"remove directory",
         [] {
             dos::RemoveDirectory("D:\\A\\EMPTY");
             return Io();
         },
         "", "A/EMPTY"},
        {"set attributes",
         [] {
             dos::SetFileAttributes("D:\\A\\F.TXT", dos::attr::Hidden);
             return dos::DosError();
         },
         "A/F.TXT", ""},
        {"find", [] { return Names("D:\\A\\*.*", 0x2F) == Names_{"F.TXT"} ? 0 : 1; }, "A/F.TXT", ""},
        {"name a copy",
         [] {
             dos::File f;
             dos::CreateCopy(f, "D:\\A");
             if (const int code = Io()) return code;
             dos::WriteBlock(f, "copy", 4);
             dos::NameCopy(f, "D:\\A\\NEW.TXT", dos::Naming::New);
             return Io();
         },
         "A/NEW.TXT", ""},
    };
    return calls;
}

// Drive D: is base/parent/d; base/decoy/d is a tree of the same shape that
// the drive must never reach.
class DiskSealedTest : public DiskTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        host::ForceComponentWalk(GetParam());
        for (const char* side : {"parent/d", "decoy/d"}) MakeTree(Base() / side);
        dos::MountDrive('D', dos::MakeHostDrive((Base() / "parent/d").string()));
    }
    void TearDown() override {
        host::SetResolveHook(nullptr);
        host::RestrictCopyWays(host::CopyWays::All);
        host::ForceComponentWalk(false);
        DiskTest::TearDown();
    }
    static void MakeTree(const fs::path& root) {
        Write(root / "A/F.TXT", "data");
        fs::create_directories(root / "A/EMPTY");
    }
    // The decoy as it was made: nothing added, nothing gone.
    void ExpectDecoyUntouched(const char* what) const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(Base() / "decoy"))
            names.push_back(fs::relative(e.path(), Base() / "decoy").string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (Names_{"d", "d/A", "d/A/EMPTY", "d/A/F.TXT"})) << what;
        EXPECT_EQ(GetRaw(Base() / "decoy/d/A/F.TXT"), "<none>") << what;
    }
    void ExpectEffect(const Call& c, const fs::path& drive) const {
        if (*c.madeInDrive) {
            EXPECT_TRUE(fs::exists(drive / c.madeInDrive)) << c.what;
        }
        if (*c.goneFromDrive) {
            EXPECT_FALSE(fs::exists(drive / c.goneFromDrive)) << c.what;
        }
    }
    void Reset() {
        for (const char* side : {"moved", "parent", "decoy"}) fs::remove_all(Base() / side);
        for (const char* side : {"parent/d", "decoy/d"}) MakeTree(Base() / side);
        dos::CheckDrive('D');
        ASSERT_EQ(dos::IoResult(), 0);
    }
};

TEST_P(DiskSealedTest, AParentOfTheRootSwappedForALinkAfterTheCheckChangesNothing) {
    for (const Call& c : Calls()) {
        Reset();
        // The drive's parent moves away and its name becomes a link to the decoy.
        fs::rename(Base() / "parent", Base() / "moved");
        fs::create_directory_symlink(Base() / "decoy", Base() / "parent");
        EXPECT_EQ(c.run(), 0) << c.what;
        ExpectEffect(c, Base() / "moved/d");
        ExpectDecoyUntouched(c.what);
        // The next check goes by the path, and a link on the way fails it;
        // the root found before stays the drive.
        dos::CheckDrive('D');
        EXPECT_EQ(dos::IoResult(), 152) << c.what;
        c.run();
        ExpectDecoyUntouched(c.what);
    }
}

TEST_P(DiskSealedTest, ADirectorySwappedForALinkBetweenLookupAndActIsNotFollowed) {
    for (const Call& c : Calls()) {
        Reset();
        // Right after the lookup has reached D:\A, A is moved away and its
        // name made a link to the decoy's A.
        bool swapped = false;
        host::SetResolveHook([&] {
            if (swapped || !fs::exists(Base() / "parent/d/A/F.TXT")) return;
            swapped = true;
            fs::rename(Base() / "parent/d/A", Base() / "parent/d/OLD");
            fs::create_directory_symlink(Base() / "decoy/d/A", Base() / "parent/d/A");
        });
        c.run();
        host::SetResolveHook(nullptr);
        EXPECT_TRUE(swapped) << c.what;
        ExpectDecoyUntouched(c.what);
    }
}

TEST_P(DiskSealedTest, ACopysDirectorySwappedForALinkBeforeItIsNamedGetsNothingOutside) {
    using dos::host::CopyWays;
    for (const CopyWays ways : {CopyWays::All, CopyWays::NoUnnamedFiles}) {
        dos::host::RestrictCopyWays(ways);
        for (const auto& [naming, name] :
             {std::pair{dos::Naming::New, "NEW.TXT"}, std::pair{dos::Naming::Replace, "F.TXT"}}) {
            const std::string what = std::string(name) + (ways == CopyWays::All ? "" : ", temporary");
            Reset();
            dos::File f;
            dos::CreateCopy(f, "D:\\A");
            ASSERT_EQ(dos::IoResult(), 0) << what;
            dos::WriteBlock(f, "copy", 4);
            // Once the naming's lookup has reached D:\A, A is moved away and
            // its name made a link to the decoy's A.
            bool swapped = false;
            host::SetResolveHook([&] {
                if (swapped) return;
                swapped = true;
                fs::rename(Base() / "parent/d/A", Base() / "parent/d/OLD");
                fs::create_directory_symlink(Base() / "decoy/d/A", Base() / "parent/d/A");
            });
            dos::NameCopy(f, std::string("D:\\A\\") + name, naming);
            host::SetResolveHook(nullptr);
            // D:\A no longer leads where the lookup had reached: no name is
            // given there, nor through the link.
            EXPECT_EQ(dos::IoResult(), dos::status::PathNotFound) << what;
            dos::CloseFile(f);
            EXPECT_TRUE(swapped) << what;
            ExpectDecoyUntouched(what.c_str());
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(Base() / "parent/d/OLD")) names.push_back(e.path().filename());
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (Names_{"EMPTY", "F.TXT"})) << what;
            EXPECT_NE(Read(Base() / "parent/d/OLD/F.TXT"), "copy") << what;
        }
    }
}

TEST_P(DiskSealedTest, ADriveFoundAgainAtEachCheck) {
    // A directory put at the drive's path after start-up is found by the
    // next check, not before.
    fs::rename(Base() / "parent/d", Base() / "parent/old");
    MakeTree(Base() / "parent/d");
    Write(Base() / "parent/d/A/LATER.TXT", "x");
    EXPECT_EQ(Names("D:\\A\\*.*", 0x2F), (Names_{"F.TXT"}));
    dos::CheckDrive('D');
    ASSERT_EQ(dos::IoResult(), 0);
    EXPECT_EQ(Names("D:\\A\\*.*", 0x2F), (Names_{"F.TXT", "LATER.TXT"}));
    dos::CheckDrive('Q');
    EXPECT_EQ(dos::IoResult(), 15);
}

INSTANTIATE_TEST_SUITE_P(Resolvers, DiskSealedTest, ::testing::Values(false, true),
                         [](const auto& walk) { return walk.param ? "ComponentWalk" : "Openat2"; });

// --- mount points

class DiskMountTest : public DiskTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        if (const std::string why = testing_support::PrivateMounts(); !why.empty()) GTEST_SKIP() << "skipped: " << why;
        host::ForceComponentWalk(GetParam());
        dos::CheckDrive('C');  // its root as this namespace sees it
        ASSERT_EQ(dos::IoResult(), 0);
    }
    void TearDown() override {
        host::ForceComponentWalk(false);
        // Before the test's directories go: a mount left would stop their
        // removal, after it had gone through the mount into what it shows.
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
        DiskTest::TearDown();
    }
    void Bind(const fs::path& from, const fs::path& to) {
        ASSERT_TRUE(testing_support::BindMount(from, to)) << std::strerror(errno);
        mounts_.push_back(to);
    }
    std::vector<fs::path> mounts_;
};

TEST_P(DiskMountTest, AMountPointInsideADriveIsNeitherListedNorEnteredNorEmptied) {
    Write(Outside("DEEP/KEEP.TXT"), "outside");
    Write(Outside("FILE.TXT"), "outside file");
    fs::create_directories(C("A/MNT"));
    Write(C("A/FILE.TXT"), "covered");
    Write(C("A/OWN.TXT"), "own");
    // Same file system, so the same device number: only the mount tells.
    Bind(Outside(), C("A/MNT"));
    Bind(Outside("FILE.TXT"), C("A/FILE.TXT"));
    EXPECT_EQ(Names("C:\\A\\*.*", 0x3F), (Names_{".", "..", "OWN.TXT"}));
    dos::ChangeDirectory("C:\\A\\MNT");
    EXPECT_EQ(dos::IoResult(), 3);
    dos::DeleteFile("C:\\A\\MNT\\DEEP\\KEEP.TXT");
    EXPECT_EQ(dos::IoResult(), 3);
    dos::DeleteFile("C:\\A\\FILE.TXT");
    EXPECT_EQ(dos::IoResult(), 2);
    dos::File f;
    dos::CreateFile(f, "C:\\A\\FILE.TXT");
    EXPECT_NE(dos::IoResult(), 0);
    dos::RemoveDirectory("C:\\A\\MNT");
    EXPECT_NE(dos::IoResult(), 0);
    dos::RemoveDirectory("C:\\A");
    EXPECT_NE(dos::IoResult(), 0);
    EXPECT_EQ(Read(Outside("DEEP/KEEP.TXT")), "outside");
    EXPECT_EQ(Read(Outside("FILE.TXT")), "outside file");
}

INSTANTIATE_TEST_SUITE_P(Resolvers, DiskMountTest, ::testing::Values(false, true),
                         [](const auto& walk) { return walk.param ? "ComponentWalk" : "Openat2"; });

}  // namespace
