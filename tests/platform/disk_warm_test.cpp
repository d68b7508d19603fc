// The threads that warm the host's caches ahead of the program only read,
// only inside the drive, keep every access time, let go of all they held
// once stopped, and stay a bounded distance ahead of the program.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/disk/host/host_resolver.h"
#include "tests/platform/disk_fixture.h"
#include "tests/support/access_times.h"
#include "tests/support/private_mounts.h"

namespace {

using disk_test::DiskTest;
namespace fs = std::filesystem;

bool EveryDirectory(std::string_view, uint8_t) { return true; }

// Every warm-up a drive gets, each until it has done all it may, with the
// files it read ahead.
size_t WarmEverything(const std::vector<std::string>& bare) {
    dos::WarmUp warm;
    warm.Tree("C:\\", EveryDirectory);
    dos::WaitForWarming();
    warm.Transfer("C:\\", "D:\\", bare, true);
    dos::WaitForWarming();
    const size_t files = dos::FilesWarmed();
    warm.Stop();
    return files;
}

class DiskWarmTest : public DiskTest {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        fs::create_directory(Base() / "d");
        dos::MountDrive('D', dos::MakeHostDrive((Base() / "d").string()));
    }
};

// The opens and reads of the objects watched, as the kernel counts them.
class Watched {
public:
    Watched() : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {}
    ~Watched() { ::close(fd_); }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;
    void Add(const fs::path& p) { EXPECT_GE(::inotify_add_watch(fd_, p.c_str(), IN_OPEN | IN_ACCESS), 0) << p; }
    // The events come since the last call; each is queued before the call
    // that caused it returns.
    int Events() const {
        int events = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n; ++events)
                at += static_cast<ssize_t>(sizeof(inotify_event) + reinterpret_cast<inotify_event*>(buffer + at)->len);
        return events;
    }

private:
    int fd_;
};

class DiskWarmSealedTest : public DiskWarmTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DiskWarmTest::SetUp();
        if (const std::string why = testing_support::PrivateMounts(); !why.empty()) GTEST_SKIP() << "skipped: " << why;
        dos::host::ForceComponentWalk(GetParam());
        dos::CheckDrive('C');  // its root as this namespace sees it
        ASSERT_EQ(dos::IoResult(), 0);
    }
    void TearDown() override {
        dos::host::ForceComponentWalk(false);
        if (!mount_.empty()) ::umount2(mount_.c_str(), MNT_DETACH);
        DiskWarmTest::TearDown();
    }
    fs::path mount_;
};

TEST_P(DiskWarmSealedTest, NothingOutsideTheDriveIsOpenedOrListed) {
    Write(Outside("LINKED/IN.DAT"), std::string(5000, 'l'));
    Write(Outside("LINKED.DAT"), std::string(5000, 'f'));
    Write(Outside("MOUNTED/SUB/IN.DAT"), std::string(5000, 'm'));
    Write(C("A/OWN.DAT"), std::string(5000, 'o'));
    Write(C("A/SUB/OWN.DAT"), std::string(5000, 'o'));
    fs::create_directory_symlink(Outside("LINKED"), C("A/LDIR"));
    fs::create_symlink(Outside("LINKED.DAT"), C("A/LFILE.DAT"));
    fs::create_directory(C("A/MNT"));
    ASSERT_TRUE(testing_support::BindMount(Outside("MOUNTED"), C("A/MNT"))) << std::strerror(errno);
    mount_ = C("A/MNT");
    Watched outside, inside;
    for (const char* p : {"", "LINKED", "MOUNTED", "MOUNTED/SUB"}) outside.Add(Outside(p));
    inside.Add(C("A/SUB"));

    const size_t files = WarmEverything({"\\A", "\\A\\SUB", "\\A\\LDIR", "\\A\\MNT", "\\A\\MNT\\SUB"});

    EXPECT_EQ(outside.Events(), 0);
    EXPECT_GT(inside.Events(), 0) << "the drive's own tree was warmed";
    EXPECT_EQ(files, 2u) << "the drive's own files alone";
}

INSTANTIATE_TEST_SUITE_P(Resolvers, DiskWarmSealedTest, ::testing::Values(false, true),
                         [](const auto& walk) { return walk.param ? "ComponentWalk" : "Openat2"; });

// Where the access times are recorded, a warm-up changes none, not even
// where the user may not keep one (O_NOATIME is for the owner): what it
// cannot read so, it leaves alone.
TEST_F(DiskWarmTest, NoAccessTimeChanges) {
    if (!testing_support::RecordsAccessTimes(C()))
        GTEST_SKIP() << "skipped: this file system records no access times (noatime)";
    const std::time_t past = std::time(nullptr) - 86400;
    const std::vector<fs::path> objects{C(), C("A"), C("A/F.DAT"), C("A/SUB"), C("A/SUB/G.DAT")};
    struct Case {
        const char* who;
        std::function<int(const std::function<int()>&)> run;
    };
    const std::vector<Case> cases{
        {"the owner", [](const std::function<int()>& body) { return body(); }},
        {"another user", disk_test::AsOrdinaryUser},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.who);
        fs::remove_all(C("A"));
        Write(C("A/F.DAT"), std::string(70000, 'f'));
        Write(C("A/SUB/G.DAT"), std::string(70000, 'g'));
        // The user owns the directories, not the files: the directories are
        // listed, the files are the ones to leave alone.
        fs::permissions(Base(), fs::perms(0755));
        for (const char* dir : {"A", "A/SUB"}) ASSERT_EQ(::chown(C(dir).c_str(), 65534, 65534), 0);
        for (const fs::path& p : objects) testing_support::SetAccessed(p, past);

        const int warmed = k.run([] { return static_cast<int>(WarmEverything({"\\A", "\\A\\SUB"})); });

        EXPECT_EQ(warmed, 2) << "both files were come to";
        for (const fs::path& p : objects) EXPECT_EQ(testing_support::Accessed(p), past) << p;
    }
}

// The process's open descriptors.
size_t OpenDescriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST_F(DiskWarmTest, NoDescriptorStaysOpenOnceStopped) {
    // More files than it may read ahead: it waits with directories open.
    for (const char* dir : {"A", "B", "C"})
        for (size_t i = 0; i < dos::WarmUp::kAheadEntries + 10; ++i)
            Write(C(std::string(dir) + "/F" + std::to_string(i)), "data");
    const std::vector<std::string> bare{"\\A", "\\B", "\\C"};
    const size_t before = OpenDescriptors();
    dos::WarmUp warm;
    warm.Transfer("C:\\", "D:\\", bare, true);
    dos::WaitForWarming();
    EXPECT_GT(OpenDescriptors(), before) << "it held some while it went on";
    warm.Stop();
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(DiskWarmTest, StaysABoundedDistanceAheadOfTheProgram) {
    struct Case {
        const char* what;
        size_t files;  // in each directory
        uintmax_t size;
        size_t ahead;  // files it may read ahead
    };
    constexpr size_t kMiB = size_t{1} << 20;
    constexpr size_t kAheadMiB = static_cast<size_t>(dos::WarmUp::kAheadBytes) / kMiB;
    const std::vector<Case> cases{
        {"small files: so many entries", dos::WarmUp::kAheadEntries + 40, 1, dos::WarmUp::kAheadEntries},
        {"files of a MiB: so many bytes", kAheadMiB + 30, kMiB, kAheadMiB},
    };
    const std::vector<std::string> bare{"\\D0", "\\D1", "\\D2"};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (size_t d = 0; d < bare.size(); ++d) fs::remove_all(C("D" + std::to_string(d)));
        for (size_t d = 0; d < bare.size(); ++d)
            for (size_t i = 0; i < k.files; ++i) {
                const fs::path file = C("D" + std::to_string(d) + "/F" + std::to_string(i));
                Write(file, "");
                fs::resize_file(file, k.size);  // a hole: no room on the disk
            }
        dos::WarmUp warm;
        warm.Transfer("C:\\", "D:\\", bare, true);
        for (size_t at = 0; at < bare.size(); ++at) {
            SCOPED_TRACE("the program in directory " + std::to_string(at));
            warm.At(at);
            dos::WaitForWarming();
            const size_t upTo = (at + 1) * k.files;  // the directory the program is in is read ahead whole
            EXPECT_GE(dos::FilesWarmed(), upTo);
            EXPECT_LE(dos::FilesWarmed(), upTo + k.ahead);
        }
        EXPECT_EQ(dos::FilesWarmed(), bare.size() * k.files);
    }
}

}  // namespace
