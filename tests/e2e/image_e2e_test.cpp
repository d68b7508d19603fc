// Disk images at a real terminal: a mirror from a host drive into a FAT16
// image and a removal on a FAT32 image, through the menus; the program's
// clean end leaves images the tools accept and read back.
#include <gtest/gtest.h>
#include <utime.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/flows.h"
#include "tests/support/fat_images.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::TmuxSession;
using fat_test::FatImageTest;
using fat_test::Image;
using testing_support::TempDir;

// A fatal assertion returns only from this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE
// to end the test as well. On a nonzero exit code the failure shows the command and its output.
void Tool(const std::string& command) {
    const fat_test::Shell r = fat_test::Sh(command);
    ASSERT_EQ(r.code, 0) << command << "\n" << r.out;
}

TEST(ImageE2E, MirrorFromAHostDriveIntoAFat16Image) {
    REQUIRE_TMUX();
    TempDir src, tools;
    FatImageTest::UseTools(tools);
    src.WriteFile("DOCS/a.txt", "hello\n");
    // At 50000 and 100000 bytes, this file and img.bin are larger than a 32 KiB cluster, so each
    // copy needs a chain of clusters. The name here does not fit 8.3 and needs long-name entries.
    src.WriteFile("DOCS/A longer name for a letter.txt", std::string(50000, 'l'));
    src.WriteFile("DOCS/PHOTOS/img.bin", std::string(100000, 'p'));
    // The times are set after the writes, which would otherwise replace them. The value is even,
    // so FAT's two-second steps can hold it exactly.
    for (const char* f : {"DOCS/a.txt", "DOCS/A longer name for a letter.txt", "DOCS/PHOTOS/img.bin"}) {
        struct utimbuf t {
            1700000000, 1700000000
        };
        ::utime((src / f).c_str(), &t);
    }
    const Image image{(tools / "hdd.img").string()};
    // mkfs.fat counts the size in blocks of 1 KiB: 32768 of them make a 32 MiB image.
    ASSERT_NO_FATAL_FAILURE(Tool("mkfs.fat -F 16 -n HDD -C " + fat_test::Quote(image.path) + " 32768"));

    std::vector<std::string> args = e2e::kFast;
    args.insert(args.end(), {"--drive", "C=" + src.Str(), "--drive", "D=" + image.path});
    // FAT stores local time with no zone, so a fixed TZ keeps the stored times independent of the
    // machine's setting.
    TmuxSession s(args, {}, {"TZ=UTC"});
    ASSERT_NO_FATAL_FAILURE(e2e::OpenMirrorMenu(s));
    // DOCS and DOCS/PHOTOS are the two entries; the new image has none.
    ASSERT_TRUE(s.WaitForText("SOURCE C: = 2 Entries")) << s.Capture();
    ASSERT_TRUE(s.WaitForText("TARGET D: = 0 Entries")) << s.Capture();
    s.SendKeys({"g"});
    ASSERT_TRUE(s.WaitForText("* 2 Dirs Marked *")) << s.Capture();
    s.SendKeys({"m"});
    ASSERT_TRUE(s.WaitForText("TRANSFER FILES FROM TAGGED DIRECTORIES TO TARGET DISK? Y/N")) << s.Capture();
    ASSERT_NO_FATAL_FAILURE(e2e::AnswerYesToTheTransfer(s));
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
    e2e::LeaveThroughTheExitQuestion(s);

    FatImageTest::ExpectFsckClean(image.path);
    EXPECT_EQ(FatImageTest::Listing(image),
              (std::vector<std::string>{"::/DOCS/", "::/DOCS/PHOTOS/", "::/DOCS/A longer name for a letter.txt",
                                        "::/DOCS/a.txt", "::/DOCS/PHOTOS/img.bin"}))
        << "the copies in the order the host drive's search gives them";
    const auto out = FatImageTest::CopyOutTo(image, tools / "out");
    // The count comes first, as the loop below would pass without checking anything if no file had
    // come out.
    ASSERT_EQ(out.size(), 3u);
    for (const auto& [path, copied] : out) {
        EXPECT_EQ(copied.first, fat_test::ReadAll((src / path).string())) << path;
        EXPECT_LE(std::abs(copied.second - 1700000000), 2) << path;
    }
}

TEST(ImageE2E, RemovalOnAFat32Image) {
    REQUIRE_TMUX();
    TempDir tools;
    FatImageTest::UseTools(tools);
    const Image image{(tools / "disk.img").string()};
    const std::string m = image.M();
    const std::string file = (tools / "f.txt").string();
    fat_test::WriteAll(file, "some text");
    // The order matters: the image must exist before its directories, these before the files, and
    // a.txt before it is made read-only. The inner single quotes keep the name with spaces one
    // shell argument.
    for (const std::string& command :
         {"mkfs.fat -F 32 -C " + fat_test::Quote(image.path) + " 614400", "mmd -i " + m + " ::OLD ::OLD/SUB ::KEEP",
          "mcopy -i " + m + " " + file + " ::OLD/a.txt", "mcopy -i " + m + " " + file + " '::OLD/SUB/Long name.txt'",
          "mcopy -i " + m + " " + file + " ::KEEP/k.txt", "mattrib -i " + m + " +r ::OLD/a.txt"})
        ASSERT_NO_FATAL_FAILURE(Tool(command));

    std::vector<std::string> args = e2e::kFast;
    args.insert(args.end(), {"--drive", "C=" + image.path});
    TmuxSession s(args, {}, {"TZ=UTC"});
    ASSERT_TRUE(s.WaitForText("Press Any Key to Continue")) << s.Capture();
    s.SendKeys({"x", "r"});
    ASSERT_TRUE(s.WaitForText("Select Source Drive")) << s.Capture();
    s.SendKeys({"c"});
    // The disk's own order: OLD, its SUB, then KEEP.
    ASSERT_TRUE(s.WaitForText("SOURCE C: = 3 Entries")) << s.Capture();
    // The first key opens the tagging, the second tags OLD. That gives two marks, because SUB is
    // tagged along with it.
    s.SendKeys({"t", "t"});
    ASSERT_TRUE(s.WaitForText("* 2 Dirs Marked *")) << s.Capture();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("Select a menu option.")) << s.Capture();
    ASSERT_NO_FATAL_FAILURE(e2e::RemoveTheTaggedDirectories(s));
    // Of three entries only KEEP is left. Waiting for the new count keeps Escape from being sent
    // before the removal is done.
    ASSERT_TRUE(s.WaitForText("SOURCE C: = 1 Entries")) << s.Capture();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
    e2e::LeaveThroughTheExitQuestion(s);

    FatImageTest::ExpectFsckClean(image.path);
    // The exact list shows both that OLD went with its read-only and long-named files and that
    // KEEP still has its own.
    EXPECT_EQ(FatImageTest::Listing(image), (std::vector<std::string>{"::/KEEP/", "::/KEEP/k.txt"}));
}

}  // namespace
