// The search for directories alone: what a full search gives of its
// directories, on a host tree of every kind of entry and on a FAT image.
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <vector>

#include "platform/disk/host/host_drive.h"
#include "platform/disk/host/host_file.h"
#include "tests/platform/disk_fixture.h"
#include "tests/support/fat_images.h"
#include "tests/support/private_mounts.h"

namespace {

using disk_test::DiskTest;
namespace fs = std::filesystem;

using Names_ = std::vector<std::string>;

struct Found {
    uint8_t attr = 0;
    uint32_t time = 0;
    dos::HostTime modified;
    int64_t size = 0, holes = 0;
    std::string name;
    dos::FileIdentity id;
    bool operator==(const Found&) const = default;
};

// A search run to its end: its records, its first status and its reports.
struct Search {
    std::vector<Found> found;
    int status = -1;
    Names_ unnamableFiles, unnamableDirs, unreachable;
    bool operator==(const Search&) const = default;
    Names_ Names() const {
        Names_ names;
        for (const Found& f : found) names.push_back(f.name);
        return names;
    }
};

void PrintTo(const Search& s, std::ostream* os) {
    *os << "status " << s.status << ", found";
    for (const Found& f : s.found) *os << " " << f.name << "/" << int(f.attr);
    *os << ", unnamable dirs " << s.unnamableDirs.size() << ", unnamable files " << s.unnamableFiles.size()
        << ", unreachable " << s.unreachable.size();
}

Search Run(const std::function<void(dos::SearchRec&)>& first) {
    Search s;
    dos::SearchRec rec;
    first(rec);
    s.status = dos::DosError();
    s.unnamableFiles = rec.unnamableFiles;
    s.unnamableDirs = rec.unnamableDirs;
    s.unreachable = rec.unreachable;
    for (; dos::DosError() == 0; dos::FindNext(rec))
        s.found.push_back({rec.attr, rec.time, rec.modified, rec.size, rec.holes, rec.name, rec.id});
    return s;
}

Search Directories(const std::string& pattern) {
    return Run([&](dos::SearchRec& rec) { dos::FindDirectories(pattern, rec); });
}

// What FindDirectories must give: the full search's directories, without
// its reports of files and unreachable names left out.
Search DirectoriesOfFullSearch(const std::string& pattern) {
    Search s = Run([&](dos::SearchRec& rec) { dos::FindFirst(pattern, dos::attr::Every, rec); });
    std::erase_if(s.found, [](const Found& f) { return (f.attr & dos::attr::Directory) == 0; });
    if (s.status == 0 && s.found.empty()) s.status = dos::status::NoMoreFiles;
    s.unnamableFiles.clear();
    s.unreachable.clear();
    return s;
}

// Run with the entry types the file system gives, and as where it gives
// none, so that every entry gets the whole look.
class DiskFindDirsTest : public DiskTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        dos::host::HideEntryTypes(GetParam());
    }
    void TearDown() override {
        dos::host::HideEntryTypes(false);
        DiskTest::TearDown();
    }
    // Each pattern's search for directories against the full search, and
    // its status as asked.
    static void ExpectAsFullSearch(const std::vector<std::pair<std::string, int>>& patterns) {
        for (const auto& [pattern, status] : patterns) {
            const Search dirs = Directories(pattern);
            EXPECT_EQ(dirs, DirectoriesOfFullSearch(pattern)) << pattern;
            EXPECT_EQ(dirs.status, status) << pattern;
        }
    }
};

TEST_P(DiskFindDirsTest, GivesTheFullSearchsDirectoriesOfAHostileTree) {
    REQUIRE_XATTR();
    for (const char* dir : {"PLAIN/SUB", "HID", "SYS", "RO", "ARC", "ALL3", ".dotdir", "EMPTY", "wild*", "co:lon"})
        fs::create_directories(C("T") / dir);
    Write(C("T/file.txt"), "f");
    Write(C("T/bad*file"), "b");
    Write(C("T") / dos::host::UniqueFileName(), "a leftover");
    fs::create_directory(C("T") / dos::host::UniqueFileName());
    fs::create_directory_symlink("PLAIN", C("T/LINKDIR"));
    fs::create_symlink("file.txt", C("T/LINKFILE"));
    ASSERT_EQ(::mkfifo(C("T/FIFO").c_str(), 0600), 0);
    const std::pair<const char*, uint8_t> attributes[] = {
        {"HID", dos::attr::Hidden},
        {"SYS", dos::attr::System},
        {"RO", dos::attr::ReadOnly},
        {"ARC", dos::attr::Archive},
        {"ALL3", dos::attr::ReadOnly | dos::attr::Hidden | dos::attr::System},
    };
    for (const auto& [name, bits] : attributes) {
        dos::SetFileAttributes(std::string("C:\\T\\") + name, bits);
        ASSERT_EQ(dos::DosError(), 0) << name;
    }

    const Search all = Directories("C:\\T\\*.*");
    EXPECT_EQ(all.Names(), (Names_{".", "..", ".dotdir", "ALL3", "ARC", "EMPTY", "HID", "PLAIN", "RO", "SYS"}));
    EXPECT_EQ(all.unnamableDirs, (Names_{"co:lon", "wild*"}));
    EXPECT_EQ(all.found[3].attr, 0x17);
    ExpectAsFullSearch({
        {"C:\\T\\*.*", 0},
        {"C:\\T\\?I*", 0},
        {"C:\\*.*", 0},
        {"C:\\T\\PLAIN\\*.*", 0},
        {"C:\\T\\HID", 0},  // no wildcard: looked up
        {"C:\\T\\LINKDIR", 18},
        {"C:\\T\\file.txt", 18},
        {"C:\\T\\F*", 18},
        {"C:\\T\\EMPTY\\*.*", 0},  // "." and ".." alone
        {"C:\\T\\NOPE\\*.*", 3},
        {"C:\\T\\file.txt\\*.*", 3},
        {"C:\\T\\LINKDIR\\*.*", 3},
        {"C:\\T\\FIFO\\*.*", 3},
    });
}

// A directory this user may enter but not read is refused as by the full
// search; root reads anything, so another user asks.
TEST_P(DiskFindDirsTest, AnUnreadableDirectoryIsRefusedAsByTheFullSearch) {
    fs::create_directories(C("SHUT/SUB"));
    ::chmod(C("SHUT").c_str(), 0711);
    ::chmod(Base().c_str(), 0755);
    const int code = disk_test::AsOrdinaryUser([] {
        const Search dirs = Directories("C:\\SHUT\\*.*");
        return dirs == DirectoriesOfFullSearch("C:\\SHUT\\*.*") && dirs.status == dos::status::AccessDenied ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << "1: another answer, or not 5; 99: the child could not become user 65534";
}

class DiskFindDirsMountTest : public DiskFindDirsTest {
protected:
    void SetUp() override {
        DiskFindDirsTest::SetUp();
        if (const std::string why = testing_support::PrivateMounts(); !why.empty()) GTEST_SKIP() << "skipped: " << why;
        dos::CheckDrive('C');  // its root as this namespace sees it
        ASSERT_EQ(dos::IoResult(), 0);
    }
    void TearDown() override {
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
        DiskFindDirsTest::TearDown();
    }
    void Bind(const fs::path& from, const fs::path& to) {
        ASSERT_TRUE(testing_support::BindMount(from, to)) << std::strerror(errno);
        mounts_.push_back(to);
    }
    std::vector<fs::path> mounts_;
};

TEST_P(DiskFindDirsMountTest, AMountPointIsNoDirectoryOfTheDrive) {
    fs::create_directories(Outside("DEEP"));
    fs::create_directories(C("A/MNT"));
    fs::create_directories(C("A/OWN"));
    Bind(Outside(), C("A/MNT"));
    EXPECT_EQ(Directories("C:\\A\\*.*").Names(), (Names_{".", "..", "OWN"}));
    ExpectAsFullSearch({{"C:\\A\\*.*", 0}, {"C:\\A\\MNT", 18}, {"C:\\A\\MNT\\*.*", 3}});
}

const auto kTypes = ::testing::Values(false, true);
std::string TypesName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "TypesUnknown" : "Typed"; }
INSTANTIATE_TEST_SUITE_P(EntryTypes, DiskFindDirsTest, kTypes, TypesName);
INSTANTIATE_TEST_SUITE_P(EntryTypes, DiskFindDirsMountTest, kTypes, TypesName);

}  // namespace

namespace fat_test {
namespace {

// Drives without a search of their own for directories filter their full
// listing: the disk's order kept, files left out.
TEST_F(FatImageTest, ADriveWithoutItsOwnSearchForDirectoriesFiltersItsListing) {
    const Image image = Make(12, 1440);
    Tool("mmd -i " + image.M() + " ::DIR ::DIR/zeta ::DIR/Alpha ::DIR/Alpha/EMPTY ::DIR/mid");
    Put(image, "DIR/b.txt", "b", 1000000000);
    Tool("mmd -i " + image.M() + " ::DIR/HIDDEN");
    Tool("mattrib -i " + image.M() + " +h ::DIR/HIDDEN");
    ASSERT_TRUE(Mount('E', image));

    std::vector<dos::DriveEntry> entries;
    ASSERT_EQ(dos::DriveFor('E')->ListDirectories(dos::DrivePath{"DIR"}, entries), dos::DriveError::Ok);
    Names_ names;
    for (const dos::DriveEntry& e : entries) names.push_back(e.name);
    EXPECT_EQ(names, (Names_{"zeta", "Alpha", "mid", "HIDDEN"}));
    for (const std::string pattern : {"E:\\*.*", "E:\\DIR\\*.*", "E:\\DIR\\Alpha\\EMPTY\\*.*", "E:\\NOPE\\*.*"})
        EXPECT_EQ(Directories(pattern), DirectoriesOfFullSearch(pattern)) << pattern;
    Unmount();
}

}  // namespace
}  // namespace fat_test
