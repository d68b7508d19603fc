// The data of a copy: made by the kernel, cloned or read and written, holes
// kept; commits; file systems of other kinds.
#include <atomic>
#include <cctype>

#include "tests/platform/disk_copy_fixture.h"

namespace disk_copy_test {
namespace {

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

TEST_F(DiskCopyDataTest, TheStateOfAnOpenFileIsItsSizeTimesAndIdentity) {
    Write(C("F.TXT"), "12345");
    const struct timespec times[2] = {{1234567890, 987654321}, {1234567890, 987654321}};
    ASSERT_EQ(utimensat(AT_FDCWD, C("F.TXT").c_str(), times, 0), 0);
    struct stat st {};
    ASSERT_EQ(stat(C("F.TXT").c_str(), &st), 0);
    const int64_t changed = int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
    dos::File f;
    dos::OpenFile(f, "C:\\F.TXT", dos::OpenMode::Read);
    ASSERT_EQ(dos::IoResult(), 0);
    const dos::FileIdentity id = dos::GetIdentity("C:\\F.TXT");
    EXPECT_EQ(dos::GetFileState(f), (dos::FileState{5, 1234567890987654321, changed, {id.device, id.inode, 0}}));
    EXPECT_EQ(dos::DosError(), 0);
    Write(C("F.TXT"), "123456789");  // changed while open
    EXPECT_EQ(dos::GetFileState(f).size, 9);
    dos::CloseFile(f);
    EXPECT_EQ(dos::GetFileState(f), dos::FileState{});
    EXPECT_EQ(dos::DosError(), 6);
}

// A copy's step right after a look at its source takes that look, once:
// it copies what the look saw, and the next look is the file as it is then,
// so that a change between the two is found.
TEST_F(DiskCopyDataTest, ACopysStepTakesTheLookJustTakenAndTheNextLookIsFresh) {
    Write(C("SOURCE.BIN"), "12345");
    dos::File in, out;
    dos::OpenFile(in, "C:\\SOURCE.BIN", dos::OpenMode::Read);
    dos::CreateCopy(out, "C:\\");
    ASSERT_EQ(dos::IoResult(), 0);
    const dos::FileState before = dos::GetFileState(in);
    EXPECT_EQ(before.size, 5);
    std::ofstream(C("SOURCE.BIN"), std::ios::app) << "6789";
    EXPECT_EQ(dos::CopyBlock(in, out, kBlock), 5u);
    const dos::FileState after = dos::GetFileState(in);
    EXPECT_EQ(after.size, 9);
    EXPECT_NE(after, before);
    // The time given to the copy is that of the look just taken; without
    // one, the file's own now.
    const auto setTime = [](const fs::path& p, time_t seconds) {
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    };
    setTime(C("SOURCE.BIN"), 1'000'000'000);
    const int64_t looked = dos::GetFileState(in).modifiedNs;
    setTime(C("SOURCE.BIN"), 1'200'000'000);
    dos::SetCopyTime(out, in, dos::StampFromUnixTime(1'200'000'000));
    EXPECT_EQ(dos::DosError(), 0);
    EXPECT_EQ(dos::GetFileState(out).modifiedNs, looked);
    dos::SetCopyTime(out, in, dos::StampFromUnixTime(1'200'000'000));
    EXPECT_EQ(dos::GetFileState(out).modifiedNs, int64_t{1'200'000'000} * 1'000'000'000);
    dos::CloseFile(out);
    dos::CloseFile(in);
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
    if (setxattr(R("PLAIN.TXT").c_str(), "user.test", "1", 1, 0) == 0)
        GTEST_SKIP() << "ramfs keeps user.* attributes here";
    dos::File f;
    dos::CreateCopy(f, "R:\\");
    ASSERT_EQ(dos::IoResult(), 0);
    dos::SetOpenFileAttributes(f, ReadOnly | Hidden | System);
    EXPECT_EQ(dos::DosError(), 0);
    dos::NameCopy(f, "R:\\COPY.TXT", Naming::New);
    ASSERT_EQ(dos::IoResult(), 0);
    dos::CloseFile(f);
    EXPECT_EQ(dos::GetFileAttributes("R:\\COPY.TXT"), ReadOnly | Archive);

    // Leftovers are known by their names alone, here as anywhere: names
    // like theirs are the user's, and so is the form earlier versions gave
    // their temporaries.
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
    std::string shouted = dos::host::UniqueFileName();
    for (char& ch : shouted) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string fresh = dos::host::UniqueFileName();
    Names_ others = {"COPY.TXT", "PLAIN.TXT",     "~QV12345.TMP", "~QV1234.TMP",
                     shouted,    fresh.substr(1), fresh + "~",    fresh.substr(0, 20) + fresh.substr(33)};
    std::sort(others.begin(), others.end());
    for (const std::string& name : others) Write(R(name), "kept");
    EXPECT_EQ(Entries(mounted_).size(), others.size() + 1);
    EXPECT_EQ(dos::RemoveLeftovers("R:\\"), 1u);
    EXPECT_EQ(dos::IoResult(), 0);
    EXPECT_EQ(Entries(mounted_), others);
}

// ramfs keeps no count of blocks: its size is not reported, nor its free
// space.
TEST_F(DiskOtherFileSystemTest, ARamfsReportsNoSize) {
    if (const std::string why = MountAsR("mount -t ramfs ramfs " + (Base() / "mnt").string()); !why.empty())
        GTEST_SKIP() << why;
    EXPECT_EQ(dos::DiskSize(18), dos::kSpaceNotReported);
    EXPECT_EQ(dos::DiskFree(18), dos::kSpaceNotReported);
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

// A flush that takes long lets the caller show it is still working, no more
// often than every tenth of a second. The flush here waits for the caller
// to have been called twice, so no timing of this machine decides it.
TEST_F(DiskCopyDataTest, ALongCommitCallsBackWhileItWaits) {
    std::atomic<unsigned> calls = 0;
    dos::host::SetResolveHook([&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (calls < 2 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    const auto start = std::chrono::steady_clock::now();
    dos::CommitDrive('C', [&] { ++calls; });
    const auto took = std::chrono::steady_clock::now() - start;
    dos::host::SetResolveHook(nullptr);
    EXPECT_EQ(dos::IoResult(), 0);
    EXPECT_GE(calls, 2u);
    EXPECT_LE(calls.load() * std::chrono::milliseconds(100), took) << "called back more often than every 100 ms";
}

}  // namespace
}  // namespace disk_copy_test
