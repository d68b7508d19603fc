// A removal at a real terminal: a subtree tagged in the remove menu and
// confirmed twice is gone from the disk and from the pane; its sibling stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/flows.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::TmuxSession;
using testing_support::TempDir;

TEST(RemoveE2E, ATaggedSubtreeIsRemovedFromDiskAndPane) {
    REQUIRE_TMUX();
    TempDir drive;
    drive.WriteFile("OLD/a.txt", "a");
    drive.WriteFile("OLD/SUB/b.txt", "b");
    drive.WriteFile("OLD/SUB/DEEP/c.txt", "c");
    drive.WriteFile("KEEP/k.txt", "keep");
    std::filesystem::permissions(drive / "OLD/a.txt", std::filesystem::perms::owner_read);

    std::vector<std::string> args = e2e::kFast;
    args.insert(args.end(), {"--drive", "C=" + drive.Str()});
    TmuxSession s(args);
    ASSERT_TRUE(s.WaitForText("Press Any Key to Continue")) << s.Capture();
    s.SendKeys({"x", "r"});
    ASSERT_TRUE(s.WaitForText("Select Source Drive")) << s.Capture();
    s.SendKeys({"c"});
    ASSERT_TRUE(s.WaitForText("Remove Dirs")) << s.Capture();
    ASSERT_TRUE(s.WaitForText("SOURCE C: = 4 Entries")) << s.Capture();
    // KEEP sorts first: the second entry is OLD, whose subtree comes along.
    s.SendKeys({"t", "Down", "t"});
    ASSERT_TRUE(s.WaitForText("* 3 Dirs Marked *")) << s.Capture();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("Select a menu option.")) << s.Capture();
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

}  // namespace
