// The settings file at start-up: read before anything is drawn, its
// options in force, a bad line refused with the file and the line named.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/e2e/flows.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::TmuxSession;
using testing_support::TempDir;

TEST(SettingsE2E, TheFilesOptionsAreInForceAndTheCommandLineComesAfterThem) {
    REQUIRE_TMUX();
    TempDir config, src, dst;
    for (const char* dir : {"A", "B", "C"}) src.MakeDirs(dir);
    config.WriteFile("quorvane/quorvane.conf", "# fast\ndelay-scale = 0\nsound = off\nmax-dirs = 9\n");
    TmuxSession s({"--max-dirs", "2", "--drive", "C=" + src.Str(), "--drive", "D=" + dst.Str()}, {},
                  {"XDG_CONFIG_HOME=" + config.Str()});
    ASSERT_TRUE(s.WaitForText("Press Any Key to Continue")) << s.Capture();
    s.SendKeys({"x", "m"});
    ASSERT_TRUE(s.WaitForText("Select Source Drive")) << s.Capture();
    s.SendKeys({"c"});
    // The list holds 2; the notice waits for a key only below scale 1, so
    // 3 s later (past its 2 s) it is there only if the file's scale counts.
    ASSERT_TRUE(s.WaitForText("LIST FULL")) << s.Capture();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_NE(s.Capture().find("LIST FULL"), std::string::npos) << s.Capture();
    EXPECT_NE(s.Capture().find("SOURCE C: = 2 Entries"), std::string::npos) << s.Capture();
    s.SendKeys({"z"});
    ASSERT_TRUE(s.WaitForText("Select Target Drive")) << s.Capture();
    s.SendKeys({"d"});
    ASSERT_TRUE(s.WaitForText("Mirror Tagged Dirs")) << s.Capture();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
    e2e::LeaveThroughTheExitQuestion(s);
}

TEST(SettingsE2E, ABadLineEndsTheProgramBeforeItDraws) {
    REQUIRE_TMUX();
    TempDir config;
    config.WriteFile("quorvane/quorvane.conf", "sound = off\nmax-dirs = 10000\n");
    TmuxSession s(e2e::kFast, {}, {"XDG_CONFIG_HOME=" + config.Str()});
    EXPECT_EQ(s.WaitForExit(), 2);
    EXPECT_EQ(s.ErrorOutput(), "quorvane: " + config.Str() +
                                   "/quorvane/quorvane.conf, line 2: --max-dirs wants a whole number from 1 to 9999: "
                                   "'10000'\nTry 'quorvane --help'.\n");
    EXPECT_EQ(s.Capture().find_first_not_of('\n'), std::string::npos) << "nothing drawn:\n" << s.Capture();
}

}  // namespace
