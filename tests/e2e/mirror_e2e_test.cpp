// A whole mirror at a real terminal: two drives chosen by letter, two
// directories tagged, Y to the transfer; afterwards every copy is compared
// with its source: contents, DOS date and time, attributes. A terminal made
// too small stops the copy until it is large enough again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/disk/dos.h"
#include "platform/disk/host/host_drive.h"
#include "platform/disk/host/host_file.h"
#include "tests/e2e/flows.h"
#include "tests/e2e/mirror_steps.h"
#include "tests/e2e/watch.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::Contents;
using e2e::DosName;
using e2e::Lookup;
using e2e::TmuxSession;
using testing_support::TempDir;
using namespace std::chrono_literals;

TEST(MirrorE2E, TaggedDirectoriesAreCopiedWithDatesTimesAndAttributes) {
    REQUIRE_TMUX();
    TempDir src, dst;
    using File = e2e::TreeFile;
    std::string big(200000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
    const std::vector<File> files = {{"DOCS/a.txt", "hello\n", dos::attr::Archive},
                                     {"DOCS/big.bin", big, dos::attr::Archive},
                                     {"DOCS/ro.txt", "read only and hidden", dos::attr::ReadOnly | dos::attr::Hidden},
                                     {"DOCS/LETTERS/sys.txt", "system", dos::attr::System},
                                     {"DOCS/LETTERS/empty.txt", "", dos::attr::Archive}};
    src.MakeDirs("PHOTOS/2024");
    for (const File& f : files) src.WriteFile(f.path, f.content);
    // An odd second: DOS keeps two-second steps.
    struct utimbuf t {
        1700000001, 1700000001
    };
    utime((src / "DOCS/a.txt").c_str(), &t);
    dst.WriteFile("DOCS/a.txt", "an older copy that the mirror replaces");

    ASSERT_NO_FATAL_FAILURE(e2e::GiveAttributes(src.Str(), files));

    std::vector<std::string> args = e2e::kFast;
    args.insert(args.end(), {"--drive", "C=" + src.Str(), "--drive", "D=" + dst.Str()});
    TmuxSession s(args);
    ASSERT_NO_FATAL_FAILURE(e2e::OpenMirrorMenu(s));
    EXPECT_TRUE(s.WaitForText("SOURCE C: = 4 Entries")) << s.Capture();
    ASSERT_NO_FATAL_FAILURE(e2e::TagTwoAndAskForTheTransfer(s));
    EXPECT_NE(s.Capture().find("TARGET D: = 2 Entries"), std::string::npos) << "the new directories were scanned";
    ASSERT_NO_FATAL_FAILURE(e2e::AnswerYesToTheTransfer(s));
    EXPECT_NE(s.Capture().find("* 2 Dirs Marked *"), std::string::npos) << "tags survive a mirror to another drive";
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
    e2e::LeaveThroughTheExitQuestion(s);

    dos::MountDrive('D', dos::MakeHostDrive(dst.Str()));
    for (const File& f : files) {
        SCOPED_TRACE(f.path);
        EXPECT_EQ(Contents(dst / f.path), f.content);
        const dos::SearchRec from = Lookup(DosName('C', f.path)), to = Lookup(DosName('D', f.path));
        EXPECT_EQ(to.time, from.time);
        EXPECT_EQ(to.size, from.size);
        EXPECT_EQ(from.attr, f.attr) << "the source keeps its attributes";
        EXPECT_EQ(to.attr & 0x07, f.attr & 0x07) << "the copy carries read-only, hidden and system";
    }
    EXPECT_FALSE(std::filesystem::exists(dst / "PHOTOS")) << "untagged directories are not mirrored";
    for (const auto& e : std::filesystem::recursive_directory_iterator(dst.Path()))
        EXPECT_FALSE(dos::host::IsTemporaryName(e.path().filename().string())) << "temporary file left: " << e.path();
    dos::ResetDisk();
}

// The "Copied" figure of the Status Report, or -1 where the screen shows
// none.
int FilesCopiedShown(const std::string& screen) {
    const size_t header = screen.find("    Copied    ");
    if (header == std::string::npos) return -1;
    const size_t row = screen.find('\n', header) + 1;
    const std::string line = screen.substr(row, screen.find('\n', row) - row);
    // The row of the three figure boxes; the middle one is the count.
    std::vector<std::string> boxes;
    for (size_t at = 0, bar; (bar = line.find("║", at)) != std::string::npos; at = bar + 3) {
        boxes.push_back(line.substr(at, bar - at));
    }
    if (boxes.size() < 4) return -1;
    try {
        return std::stoi(boxes[3]);
    } catch (const std::exception&) {
        return -1;
    }
}

TEST(MirrorE2E, ATerminalTooSmallStopsTheCopyAndTheKeysTypedBlind) {
    REQUIRE_TMUX();
    TempDir src, dst;
    // Read-only files: each copy pauses for its attribute notes (300 ms
    // here), so the mirror takes seconds.
    constexpr int kFiles = 20;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "DOCS/F" + std::to_string(100 + i) + ".TXT";
        src.WriteFile(name, name);
        std::filesystem::permissions(src / name, std::filesystem::perms::owner_read);
    }
    // An Esc is a key as soon as it is read: where it lands does not hang
    // on how soon the next thing comes.
    TmuxSession s({"--delay-scale", "0.5", "--sound", "off", "--drive", "C=" + src.Str(), "--drive", "D=" + dst.Str()},
                  {}, {"ESCDELAY=0"});
    ASSERT_NO_FATAL_FAILURE(e2e::OpenMirrorMenu(s));
    ASSERT_NO_FATAL_FAILURE(e2e::TagOneAndAskForTheTransfer(s));

    // A source is closed when its copy is written. The program is stopped
    // after the third, with seventeen to go, and goes on only once its
    // terminal is too small: the size reaches it in the middle of the copy.
    const e2e::Watch copied(src / "DOCS", IN_CLOSE_NOWRITE);
    s.SendKeys({"y"});
    ASSERT_TRUE(copied.WaitFor("F102", 20s)) << s.Capture();
    s.Signal(SIGSTOP);
    s.Resize({70, 20});
    s.Signal(SIGCONT);
    ASSERT_TRUE(s.WaitForText("this one has 70 x 20")) << s.Capture();
    EXPECT_NE(s.Capture().find("The copy waits until then."), std::string::npos) << s.Capture();
    while (copied.WaitFor("F", 0ms)) {
    }
    // Typed over the notice: Esc would offer to halt, Ctrl-C is off while
    // files are copied. Neither may act, now or later.
    s.SendKeys({"Escape"});
    s.Resize({69, 20});
    ASSERT_TRUE(s.WaitForText("this one has 69 x 20")) << s.Capture();
    s.SendKeys({"C-c"});
    // Time for six or seven files, had the copy gone on.
    EXPECT_FALSE(copied.WaitFor("F", 2s)) << "the copy went on behind the notice";
    EXPECT_NE(s.Capture().find("The copy waits until then."), std::string::npos) << s.Capture();
    s.Resize({80, 25});
    ASSERT_TRUE(e2e::WaitUntil([&] { return FilesCopiedShown(s.Capture()) >= 0; })) << s.Capture();
    EXPECT_NE(s.Capture().find("Destination Disk Statistics"), std::string::npos) << "drawn whole:\n" << s.Capture();

    ASSERT_TRUE(s.WaitForText("FILE TRANSFERS COMPLETED", 20s)) << s.Capture();
    EXPECT_EQ(s.Capture(true).find("HALT file Transfers"), std::string::npos) << s.Capture(true);
    ASSERT_NO_FATAL_FAILURE(e2e::PastTheCompletionBox(s));
    ASSERT_TRUE(s.WaitForText("Select a menu option.")) << s.Capture();

    // Again, in the menu: the keys typed blind are dropped there too. The
    // second notice shows once the Esc has been read.
    s.Resize({79, 25});
    ASSERT_TRUE(s.WaitForText("this one has 79 x 25")) << s.Capture();
    EXPECT_NE(s.Capture().find("Ctrl-C ends the program."), std::string::npos) << s.Capture();
    s.SendKeys({"Escape"});
    s.Resize({78, 25});
    ASSERT_TRUE(s.WaitForText("this one has 78 x 25")) << s.Capture();
    s.Resize({80, 25});
    ASSERT_TRUE(s.WaitForText("Mirror Tagged Dirs")) << s.Capture();
    // U untags in the mirror menu; had the Esc been kept, it would have
    // come first and left for the main menu.
    s.SendKeys({"u"});
    ASSERT_TRUE(e2e::WaitUntil([&] {
        const std::string screen = s.Capture();
        return screen.find("Dirs Marked") == std::string::npos && screen.find("MAIN MENU") == std::string::npos &&
               screen.find("Mirror Tagged Dirs") != std::string::npos;
    })) << "the Esc was kept:\n"
        << s.Capture();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
    e2e::LeaveThroughTheExitQuestion(s);
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "DOCS/F" + std::to_string(100 + i) + ".TXT";
        EXPECT_TRUE(std::filesystem::exists(dst / name)) << name;
    }
}

}  // namespace
