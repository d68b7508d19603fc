// --max-dirs at a real terminal: the capacity reaches the lists, and a drive
// with more directories says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/flows.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::TmuxSession;
using testing_support::TempDir;

TEST(CapacityE2E, MaxDirsSetsHowManyDirectoriesAListHolds) {
    REQUIRE_TMUX();
    TempDir src, dst;
    for (const char* dir : {"A", "B", "C", "D"}) src.MakeDirs(dir);
    // Real pauses, so that the notice stays up long enough to be seen.
    TmuxSession s({"--sound", "off", "--max-dirs", "3", "--drive", "C=" + src.Str(), "--drive", "D=" + dst.Str()});
    ASSERT_TRUE(s.WaitForText("Press Any Key to Continue")) << s.Capture();
    s.SendKeys({"x", "m"});
    ASSERT_TRUE(s.WaitForText("Select Source Drive")) << s.Capture();
    s.SendKeys({"c"});
    ASSERT_TRUE(s.WaitForText("LIST FULL: 3 OF 4 DIRECTORIES")) << s.Capture();
    EXPECT_NE(s.Capture().find("SOURCE C: = 3 Entries"), std::string::npos) << s.Capture();
    ASSERT_TRUE(s.WaitForText("Select Target Drive")) << s.Capture();
    s.SendKeys({"d"});
    ASSERT_TRUE(s.WaitForText("Mirror Tagged Dirs")) << s.Capture();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
    e2e::LeaveThroughTheExitQuestion(s);
}

}  // namespace
