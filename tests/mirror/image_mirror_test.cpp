// The mirror, unchanged, onto a FAT16 disk image: the copies the engine
// makes without names become a chain first and an entry after, and the
// tools find the tree, its long names, attributes, bytes and times.
#include <gtest/gtest.h>
#include <utime.h>

#include "platform/disk/fat/fat_drive.h"
#include "tests/mirror/transfer_fixture.h"
#include "tests/support/fat_images.h"

namespace transfer_test {
namespace {

// Keeps the source on a host directory and puts a FAT16 image in the place of the target drive,
// still behind a FaultDrive, so that plans and counts work as they do on a host drive.
class ImageMirrorTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        fat_test::FatImageTest::UseTools(tools);
        image.path = (tools / "target.img").string();
        // mkfs.fat takes the size in units of 1024 bytes, so this is an image of 32 MiB, and -C
        // creates the file.
        const fat_test::Shell r = fat_test::Sh("mkfs.fat -F 16 -C " + fat_test::Quote(image.path) + " 32768");
        ASSERT_EQ(r.code, 0) << r.out;
        std::string why;
        auto drive = dos::MakeImageDrive(image.path, why);
        ASSERT_NE(drive, nullptr) << why;
        auto faults = std::make_unique<dos::FaultDrive>(std::move(drive));
        // Taken before the move: from the next line on the mounted drive owns the object, and
        // target merely points to it.
        target = faults.get();
        dos::MountDrive('D', std::move(faults));
    }

    TempDir tools;
    fat_test::Image image;
};

TEST_F(ImageMirrorTest, MirrorsATreeIntoAnImage) {
    Put(c, "Projects/readme.txt", "read me");
    Put(c, "Projects/A long file name.document", Content(70000, 1));
    Put(c, "Projects/Sources/main.c", Content(3000, 2));
    Put(c, "Projects/Sources/Another long name.h", Content(10, 3));
    Put(c, "Projects/Sources/LOCKED.TXT", "locked");
    SetAttributes("C:\\Projects\\Sources\\LOCKED.TXT", dos::attr::ReadOnly | dos::attr::Archive);
    List({"*\\Projects", "*\\Projects\\Sources"});
    ASSERT_NO_FATAL_FAILURE(MirrorToEnd());
    // The tools read the image file itself, so the drive has to be closed before they look; an
    // empty string reports no trouble.
    ASSERT_EQ(dos::CloseDrives(), "");
    dos::ResetDisk();

    fat_test::FatImageTest::ExpectFsckClean(image.path);
    std::vector<std::string> listed = fat_test::FatImageTest::Listing(image);
    // Sorted by bytes, capitals come before small letters, which is why readme.txt stands last in
    // the list below.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "::/Projects/",
                          "::/Projects/A long file name.document",
                          "::/Projects/Sources/",
                          "::/Projects/Sources/Another long name.h",
                          "::/Projects/Sources/LOCKED.TXT",
                          "::/Projects/Sources/main.c",
                          "::/Projects/readme.txt",
                      }));
    EXPECT_NE(fat_test::FatImageTest::Attributes(image).find("AR ::/Projects/Sources/LOCKED.TXT"), std::string::npos)
        << fat_test::FatImageTest::Attributes(image);
    const auto out = fat_test::FatImageTest::CopyOutTo(image, tools / "out");
    const auto sources = fs::path(c.Path());
    // Makes sure that the loop below has all five files to compare, as it only looks at what came
    // out.
    ASSERT_EQ(out.size(), 5u);
    for (const auto& [path, copied] : out) {
        EXPECT_EQ(copied.first, ReadHost(sources / path)) << path;
        // FAT stores modification times in steps of two seconds, so the copy may differ by that
        // much.
        EXPECT_LE(std::abs(copied.second - kOldTime), 2) << path;
    }
}

// An image keeps DOS's two-second steps: the copy of a source at an odd
// second and a fraction has the source's DOS stamp, and --update passes
// over it then.
TEST_F(ImageMirrorTest, AnImageKeepsTimesInTwoSecondSteps) {
    Put(c, "A/F.DAT", Content(3000, 4));
    // UTIME_OMIT leaves the access time alone; the modification time gets an odd second and three
    // quarters, neither of which FAT can store.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {kOldTime + 1, 750000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (c / "A/F.DAT").c_str(), times, 0), 0);
    List({"*\\A"});
    ASSERT_NO_FATAL_FAILURE(MirrorToEnd());
    EXPECT_EQ(ReadHost(c / "A/F.DAT"), Content(3000, 4));
    dos::DateTime dt{};
    ASSERT_TRUE(dos::UnpackDateTime(StampOf("D:\\A\\F.DAT"), dt));
    EXPECT_EQ(dt.second, 6) << "04:05:07.75 in a step of two seconds";
    EXPECT_EQ(StampOf("D:\\A\\F.DAT"), StampOf("C:\\A\\F.DAT"));
    // A new plan and no old moments, so that the count and the screens below speak of the second
    // run alone.
    target->SetPlan({});
    moments.clear();
    ASSERT_NO_FATAL_FAILURE(ExpectEnded(Mirror(true)));
    EXPECT_EQ(target->Count(dos::DriveOp::CreateUnnamed), 0u) << "not copied again";
    EXPECT_TRUE(EverShown("1 FILES UNCHANGED"));
}

// And back: a floppy image filled by the tools, mirrored onto a host drive.
TEST_F(ImageMirrorTest, MirrorsAnImageOntoAHostDrive) {
    const std::string floppy = (tools / "floppy.img").string();
    const std::string m = fat_test::Quote(floppy);
    fat_test::WriteAll((tools / "a.txt").string(), Content(20000, 7));
    ::utimbuf t{1000000000, 1000000000};
    ::utime((tools / "a.txt").c_str(), &t);
    // The order matters: the image comes first, then its directory, then the files, and the
    // read-only mark once the file is there.
    for (const std::string& command :
         {"mkfs.fat -F 12 -C " + m + " 1440", "mmd -i " + m + " '::Old Letters'",
          "mcopy -m -i " + m + " " + (tools / "a.txt").string() + " '::Old Letters/A letter to a friend.txt'",
          "mcopy -m -i " + m + " " + (tools / "a.txt").string() + " '::Old Letters/readme.txt'",
          "mattrib -i " + m + " +r '::Old Letters/readme.txt'"})
        ASSERT_EQ(fat_test::Sh(command).code, 0) << command;
    const std::string before = fat_test::ReadAll(floppy);
    // Drops the drives the fixture had mounted; C is then mounted again as the image and D as the
    // host directory.
    dos::ResetDisk();
    std::string why;
    auto drive = dos::MakeImageDrive(floppy, why);
    ASSERT_NE(drive, nullptr) << why;
    dos::MountDrive('C', std::move(drive));
    target = Mount('D', d);
    List({"*\\Old Letters"});
    ASSERT_NO_FATAL_FAILURE(MirrorToEnd());
    EXPECT_EQ(ReadHost(d / "Old Letters/A letter to a friend.txt"), Content(20000, 7));
    EXPECT_EQ(ReadHost(d / "Old Letters/readme.txt"), Content(20000, 7));
    EXPECT_EQ(Attributes("D:\\Old Letters\\readme.txt") & dos::attr::ReadOnly, dos::attr::ReadOnly);
    EXPECT_EQ(fs::last_write_time(d / "Old Letters/readme.txt"), fs::last_write_time(tools / "a.txt"));
    ASSERT_EQ(dos::CloseDrives(), "");
    dos::ResetDisk();
    // Compared after closing, so that anything written as late as that would show as well.
    EXPECT_EQ(fat_test::ReadAll(floppy), before) << "a source is only read";
}

// An image keeps no holes: a sparse source needs room there for every byte,
// however few of them are data.
TEST_F(ImageMirrorTest, ASparseSourceNeedsRoomForEveryByteOfIt) {
    constexpr int64_t kMiB = int64_t{1} << 20;
    c.MakeDirs("A");
    {
        std::ofstream out(c / "A/BIG.DAT", std::ios::binary);
        out << "head";
        out.seekp(4 * kMiB - 4);
        out << "tail";
    }
    dos::FaultPlan plan;
    // The source holds only 8 bytes of data but is 4 MiB long, so it is refused on the image with
    // 1 MiB free, where a host target would take it.
    plan.freeBytes = kMiB;
    plan.totalBytes = 32 * kMiB;
    target->SetPlan(plan);
    List({"*\\A"});
    ASSERT_NO_FATAL_FAILURE(MirrorToEnd());
    EXPECT_TRUE(EverShown("DISK IS FULL")) << HeadlessPc::Dump();
}

// Every operation of a mirror onto a floppy image fails in turn, once and
// from then on: what the run leaves, closed as the program closes it, is an
// image the checker accepts, with the old copy or the whole new one.
TEST_F(ImageMirrorTest, AFaultAtEveryOperationLeavesAnImageTheCheckerAccepts) {
    Put(c, "Disk/readme.txt", "the new readme");
    Put(c, "Disk/A long name.txt", Content(3000, 4));
    Put(c, "Disk/Sub/data.bin", Content(5000, 5));
    const std::string base = (tools / "base.img").string();
    ASSERT_EQ(fat_test::Sh("mkfs.fat -F 12 -C " + fat_test::Quote(base) + " 1440").code, 0);
    ASSERT_EQ(fat_test::Sh("mmd -i " + fat_test::Quote(base) + " ::Disk").code, 0);
    fat_test::WriteAll((tools / "old.txt").string(), "the old readme");
    ASSERT_EQ(fat_test::Sh("mcopy -i " + fat_test::Quote(base) + " " + (tools / "old.txt").string() +
                           " ::Disk/readme.txt")
                  .code,
              0);
    const fat_test::Image floppy{(tools / "floppy.img").string()};
    // One run on a fresh copy of the floppy behind plan; false where the
    // image could not be mounted.
    auto run = [&](const dos::FaultPlan& plan) {
        // Unmounts both drives, so the source has to be mounted again as well as the target, and
        // no run inherits anything from the one before.
        dos::ResetDisk();
        source = Mount('C', c);
        fs::copy_file(base, floppy.path, fs::copy_options::overwrite_existing);
        std::string why;
        auto drive = dos::MakeImageDrive(floppy.path, why);
        // A failed ASSERT leaves only this lambda; the ASSERT_NO_FATAL_FAILURE around the call in
        // the loop is what ends the test.
        ASSERT_NE(drive, nullptr) << why;
        // The plan goes in with the construction, so it is in force from the first operation on
        // the new drive.
        auto faults = std::make_unique<dos::FaultDrive>(std::move(drive), plan);
        target = faults.get();
        dos::MountDrive('D', std::move(faults));
        qv::TargetRoot = "D:";
        List({"*\\Disk", "*\\Disk\\Sub"});
        Mirror();
    };
    run({});
    // The run without a fault tells how many operations there are to fail. It is read before the
    // drives are closed, while target still points to a mounted drive.
    const unsigned operations = target->CountAll();
    ASSERT_EQ(dos::CloseDrives(), "");
    // Guards against a count so small that the loops below would try next to nothing.
    ASSERT_GT(operations, 20u);
    ASSERT_EQ(fat_test::FatImageTest::CopyOutTo(floppy, tools / "out").size(), 3u) << "the run without a fault copies";
    for (const bool dies : {false, true}) {
        for (unsigned nth = 1; nth <= operations; ++nth) {
            const std::string what = "operation " + std::to_string(nth) + (dies ? ", dead after" : ", once");
            // Without a named operation the count runs over all kinds: nth = 3 fails the third
            // operation, whatever it is. With dies set, the ones after it fail too.
            ASSERT_NO_FATAL_FAILURE(run({std::nullopt, nth, dos::DriveError::GeneralFailure, dies}));
            // The result is not checked, as closing a drive that has failed may well report an
            // error.
            dos::CloseDrives();
            dos::ResetDisk();
            // With -n the checker only looks and repairs nothing, so it judges the image as the
            // run left it.
            const fat_test::Shell fsck = fat_test::Sh("fsck.fat -n " + fat_test::Quote(floppy.path));
            ASSERT_EQ(fsck.code, 0) << what << "\n" << fsck.out;
            const auto out = fat_test::FatImageTest::CopyOutTo(floppy, tools / "out");
            // The old readme was there from the start, so one of the two versions must be; this
            // also keeps at() below from throwing.
            ASSERT_TRUE(out.contains("Disk/readme.txt")) << what;
            const std::string readme = out.at("Disk/readme.txt").first;
            EXPECT_TRUE(readme == "the old readme" || readme == "the new readme") << what << ": " << readme;
            for (const auto& [path, copied] : out) {
                if (path == "Disk/readme.txt") continue;
                // The other files are new, so they may be missing after a fault, but one that is
                // listed has to be whole.
                EXPECT_EQ(copied.first, ReadHost(c / path)) << what << ": " << path;
            }
        }
    }
}

}  // namespace
}  // namespace transfer_test
