// The saved drive table at a real terminal: started without --drive, the
// program takes its drives from the table; a bad line stops it before it
// draws anything, naming the file and the line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/flows.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::TmuxSession;
using testing_support::TempDir;

TEST(SavedDrivesE2E, TheTableGivesTheDrivesAndABadLineExitsWithTwo) {
    REQUIRE_TMUX();
    TempDir config, src, dst;
    src.MakeDirs("DOCS/OLD");
    src.MakeDirs("PHOTOS");
    dst.MakeDirs("BACKUP");
    const std::string file = (config / "quorvane/drives").string();
    config.WriteFile("quorvane/drives", "# C: data, D: backup\n\nC=" + src.Str() + "\nD=" + dst.Str() + "\n");
    {
        TmuxSession s(e2e::kFast, {}, {"XDG_CONFIG_HOME=" + config.Str()});
        ASSERT_NO_FATAL_FAILURE(e2e::OpenMirrorMenu(s));
        EXPECT_TRUE(s.WaitForText("SOURCE C: = 3 Entries")) << s.Capture();
        EXPECT_NE(s.Capture().find("TARGET D: = 1 Entries"), std::string::npos) << s.Capture();
        s.SendKeys({"Escape"});
        ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
        e2e::LeaveThroughTheExitQuestion(s);
    }

    config.WriteFile("quorvane/drives", "C=" + src.Str() + "\nD=" + src.Str() + "/DOCS\n");
    TmuxSession s(e2e::kFast, {}, {"XDG_CONFIG_HOME=" + config.Str()});
    EXPECT_EQ(s.WaitForExit(), 2);
    EXPECT_NE(s.ErrorOutput().find(file + ", line 2: drive D: (" + src.Str() + "/DOCS) lies inside drive C:"),
              std::string::npos)
        << s.ErrorOutput();
    EXPECT_EQ(s.Capture().find_first_not_of('\n'), std::string::npos) << "nothing drawn:\n" << s.Capture();
}

}  // namespace
