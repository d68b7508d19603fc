// A removal at a real terminal: a subtree tagged in the remove menu and
// confirmed twice is gone from the disk and from the pane; its sibling stays.
// Mouse reports and other bytes the terminal sends on its own answer neither
// question.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/flows.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::TmuxSession;
using testing_support::TempDir;
using namespace std::chrono_literals;

std::vector<std::string> OnDriveC(const TempDir& drive) {
    std::vector<std::string> args = e2e::kFast;
    args.insert(args.end(), {"--drive", "C=" + drive.Str()});
    return args;
}

// From the title screen into the remove menu on C:, where the keys tag
// directories; returns when the menu waits for a key again.
void TagInTheRemoveMenu(const TmuxSession& s, const std::string& entries, const std::vector<std::string>& keys,
                        const std::string& marked) {
    ASSERT_TRUE(s.WaitForText("Press Any Key to Continue")) << s.Capture();
    s.SendKeys({"x", "r"});
    ASSERT_TRUE(s.WaitForText("Select Source Drive")) << s.Capture();
    s.SendKeys({"c"});
    ASSERT_TRUE(s.WaitForText("Remove Dirs")) << s.Capture();
    ASSERT_TRUE(s.WaitForText(entries)) << s.Capture();
    s.SendKeys(keys);
    ASSERT_TRUE(s.WaitForText(marked)) << s.Capture();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("Select a menu option.")) << s.Capture();
}

TEST(RemoveE2E, ATaggedSubtreeIsRemovedFromDiskAndPane) {
    REQUIRE_TMUX();
    TempDir drive;
    drive.WriteFile("OLD/a.txt", "a");
    drive.WriteFile("OLD/SUB/b.txt", "b");
    drive.WriteFile("OLD/SUB/DEEP/c.txt", "c");
    drive.WriteFile("KEEP/k.txt", "keep");
    std::filesystem::permissions(drive / "OLD/a.txt", std::filesystem::perms::owner_read);

    TmuxSession s(OnDriveC(drive));
    // KEEP sorts first: the second entry is OLD, whose subtree comes along.
    ASSERT_NO_FATAL_FAILURE(TagInTheRemoveMenu(s, "SOURCE C: = 4 Entries", {"t", "Down", "t"}, "* 3 Dirs Marked *"));
    ASSERT_NO_FATAL_FAILURE(e2e::RemoveTheTaggedDirectories(s));
    ASSERT_TRUE(s.WaitForText("SOURCE C: = 1 Entries")) << s.Capture();
    const std::string screen = s.Capture();
    EXPECT_NE(screen.find("KEEP"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("OLD"), std::string::npos) << screen;
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
    e2e::LeaveThroughTheExitQuestion(s);

    EXPECT_FALSE(std::filesystem::exists(drive / "OLD"));
    EXPECT_TRUE(std::filesystem::exists(drive / "KEEP/k.txt"));
}

// A click at column 57 with mouse reporting left on: press and release each
// carry "Y" as their column byte.
const std::string kClick = "\x1b[M Y(\x1b[M#Y(";
// The same and other reports in every form a terminal sends: the UTF-8
// extended click (row 89 is "y"), SGR and urxvt clicks, focus, cursor
// position, device attributes, a mode report ending in "y", a title report,
// and a paste of "yy".
const std::string kReports =
    std::string("\x1b[M \xC2\x99y\x1b[M#\xC2\x99y") + "\x1b[<0;57;10M\x1b[<0;57;10m\x1b[32;57;10M\x1b[35;57;10M" +
    "\x1b[I\x1b[O\x1b[10;57R\x1b[?62;22c\x1b[>41;380;0c\x1b[?2004;2$y" + "\x1b]lyes\x1b\\\x1b[200~yy\x1b[201~";

TEST(RemoveE2E, MouseReportsAndPastesAnswerNeitherQuestion) {
    REQUIRE_TMUX();
    TempDir drive;
    drive.WriteFile("OLD/a.txt", "a");
    drive.WriteFile("OLD/SUB/b.txt", "b");
    drive.WriteFile("KEEP/k.txt", "keep");

    TmuxSession s(OnDriveC(drive));
    ASSERT_NO_FATAL_FAILURE(
        TagInTheRemoveMenu(s, "SOURCE C: = 3 Entries", {"t", "t", "Down", "t"}, "* 3 Dirs Marked *"));

    const auto stillAsked = [&](const char* question) {
        std::this_thread::sleep_for(500ms);
        const std::string screen = s.Capture();
        EXPECT_NE(screen.find(question), std::string::npos) << screen;
        EXPECT_TRUE(std::filesystem::exists(drive / "OLD/SUB/b.txt")) << screen;
    };
    // The click comes with the R that opens the questions.
    s.SendBytes("r" + kClick);
    ASSERT_TRUE(s.WaitForText("TAGGED DIRECTORIES WILL BE REMOVED ARE YOU SURE Y/N ?")) << s.Capture();
    stillAsked("ARE YOU SURE Y/N ?");
    s.SendBytes(kReports);
    stillAsked("ARE YOU SURE Y/N ?");
    s.SendKeys({"y"});
    ASSERT_TRUE(s.WaitForText("CONFIRM REMOVAL OF DIRECTORIES Y/N !")) << s.Capture();
    s.SendBytes(kClick + kReports);
    stillAsked("CONFIRM REMOVAL OF DIRECTORIES Y/N !");
    s.SendKeys({"n"});
    ASSERT_TRUE(e2e::WaitUntil([&] { return s.Capture().find("Y/N") == std::string::npos; })) << s.Capture();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
    e2e::LeaveThroughTheExitQuestion(s);

    for (const char* path : {"OLD/a.txt", "OLD/SUB/b.txt", "KEEP/k.txt"}) {
        EXPECT_TRUE(std::filesystem::exists(drive / path)) << path;
    }
}

}  // namespace
