// The mirror, unchanged, onto a FAT16 disk image: the copies the engine
// makes without names become a chain first and an entry after, and the
// tools find the tree, its long names, attributes, bytes and times.
#include <gtest/gtest.h>

#include "platform/disk/fat_drive.h"
#include "tests/mirror/transfer_fixture.h"
#include "tests/support/fat_images.h"

namespace transfer_test {
namespace {

class ImageMirrorTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        fat_test::FatImageTest::UseTools(tools);
        image.path = (tools / "target.img").string();
        const fat_test::Shell r = fat_test::Sh("mkfs.fat -F 16 -C " + fat_test::Quote(image.path) + " 32768");
        ASSERT_EQ(r.code, 0) << r.out;
        std::string why;
        auto drive = dos::MakeImageDrive(image.path, why);
        ASSERT_NE(drive, nullptr) << why;
        auto faults = std::make_unique<dos::FaultDrive>(std::move(drive));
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
    ASSERT_EQ(dos::CloseDrives(), "");
    dos::ResetDisk();

    fat_test::FatImageTest::ExpectFsckClean(image.path);
    std::vector<std::string> listed = fat_test::FatImageTest::Listing(image);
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
    ASSERT_EQ(out.size(), 5u);
    for (const auto& [path, copied] : out) {
        EXPECT_EQ(copied.first, ReadHost(sources / path)) << path;
        EXPECT_LE(std::abs(copied.second - kOldTime), 2) << path;
    }
}

}  // namespace
}  // namespace transfer_test
