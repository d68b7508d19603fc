// The removal, unchanged, on a FAT32 disk image filled by the tools: the
// tagged subtree goes with its hidden, system and read-only files and
// their long names, the rest stays, and the checker finds the image clean.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/disk/fat/fat_drive.h"
#include "tests/remove/remove_fixture.h"
#include "tests/support/fat_images.h"

namespace remove_test {
namespace {

// Adds nothing to the shared fixture; the subclass gives these tests a suite name of their own.
class ImageRemoveTest : public RemoveTest {};

TEST_F(ImageRemoveTest, RemovesATaggedSubtreeFromAnImage) {
    testing_support::TempDir tools;
    fat_test::FatImageTest::UseTools(tools);
    const fat_test::Image image{(tools / "disk.img").string()};
    const std::string m = image.M();
    const std::string big = (tools / "big.bin").string();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // mcopy reads it. Even with 32 KiB clusters, 200000 bytes need seven, so deleting the file has
    // to free a chain and not a single cluster.
    std::ofstream(big, std::ios::binary) << std::string(200000, 'b');
    // The order matters: the image must exist before directories are made in it, the directories
    // before files are copied in, and the files before mattrib marks them.
    for (const std::string& command :
         {"mkfs.fat -F 32 -C " + fat_test::Quote(image.path) + " 614400",
          "mmd -i " + m + " '::Old Stuff' '::Old Stuff/Deeper Down' ::KEEP",
          "mcopy -i " + m + " " + fat_test::Quote(big) + " '::Old Stuff/A file of many clusters.bin'",
          "mcopy -i " + m + " /etc/hostname '::Old Stuff/Deeper Down/Hidden file.txt'",
          "mcopy -i " + m + " /etc/hostname '::Old Stuff/Deeper Down/RO.TXT'",
          "mcopy -i " + m + " /etc/hostname ::KEEP/KEEP.TXT",
          "mattrib -i " + m + " +h +s '::Old Stuff/Deeper Down/Hidden file.txt'",
          "mattrib -i " + m + " +r '::Old Stuff/Deeper Down/RO.TXT'"}) {
        const fat_test::Shell r = fat_test::Sh(command);
        ASSERT_EQ(r.code, 0) << command << "\n" << r.out;
    }
    std::string why;
    auto drive = dos::MakeImageDrive(image.path, why);
    ASSERT_NE(drive, nullptr) << why;
    dos::MountDrive('C', std::move(drive));
    ScanSource();
    // The parent and its subdirectory are separate entries, so each needs its own tag; KEEP stays
    // untagged as the control.
    Tag({"C:\\Old Stuff", "C:\\Old Stuff\\Deeper Down"});
    Record();
    Remove("YY");
    EXPECT_TRUE(ErrorNotices().empty());
    EXPECT_EQ(SourceEntries(), std::vector<std::string>{"C:\\KEEP"});
    // The drive is closed before the checker and the listing read the image file from outside.
    ASSERT_EQ(dos::CloseDrives(), "");
    dos::ResetDisk();

    fat_test::FatImageTest::ExpectFsckClean(image.path);
    EXPECT_EQ(fat_test::FatImageTest::Listing(image), (std::vector<std::string>{"::/KEEP/", "::/KEEP/KEEP.TXT"}));
}

}  // namespace
}  // namespace remove_test
