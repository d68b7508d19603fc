// The program at a real terminal: first screen, keys, exit codes, and the
// terminal given back as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>

#include "tests/e2e/flows.h"

namespace {

using e2e::kFast;
using e2e::TmuxSession;

void ExpectModesRestored(const TmuxSession& s) { e2e::ExpectTerminalGivenBack(s); }

void ToExitQuestion(const TmuxSession& s) {
    ASSERT_TRUE(s.WaitForText("Press Any Key to Continue")) << s.Capture();
    s.SendKeys({"x"});
    ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("EXIT (Y)/(N)")) << s.Capture();
}

TEST(StartupE2E, TitleScreenThenYesAtTheExitQuestionEndsWithZeroAndAClearScreen) {
    REQUIRE_TMUX();
    TmuxSession s(kFast);
    ASSERT_TRUE(s.WaitForText("Quorvane " QUORVANE_VERSION)) << s.Capture();
    EXPECT_FALSE(s.CursorShown()) << "the program hides the cursor";
    ASSERT_NO_FATAL_FAILURE(ToExitQuestion(s));
    s.SendKeys({"y"});
    EXPECT_EQ(s.WaitForExit(), 0);
    ExpectModesRestored(s);
    // The program cleared the screen before it ended: nothing of it stays.
    EXPECT_EQ(s.Capture(true).find("MAIN MENU"), std::string::npos) << s.Capture(true);
    EXPECT_EQ(s.ErrorOutput(), "");
}

TEST(StartupE2E, TypedBoxCornerEndsAtOnceAndTheLastScreenStaysVisible) {
    REQUIRE_TMUX();
    // In a UTF-8 locale; in a C locale the frames are line drawing
    // (TerminalTypeE2E).
    TmuxSession s(kFast);
    ASSERT_NO_FATAL_FAILURE(ToExitQuestion(s));
    s.SendText("\xE2\x94\x98");  // ┘, character 217
    EXPECT_EQ(s.WaitForExit(), 0);
    ExpectModesRestored(s);
    const std::string after = s.Capture(true);
    // The exit box is gone again; the main menu stays, in its colours.
    EXPECT_NE(after.find("MAIN MENU"), std::string::npos) << after;
    EXPECT_NE(after.find("Select a menu option."), std::string::npos) << after;
    EXPECT_EQ(after.find("EXIT (Y)/(N)"), std::string::npos) << after;
    EXPECT_NE(after.find("\xE2\x95\x94\xE2\x95\x90"), std::string::npos) << "double frame ╔═:\n" << after;
    const std::string coloured = s.Capture(true, true);
    EXPECT_NE(coloured.find("\x1b[93m"), std::string::npos) << "yellow frame:\n" << coloured;
    EXPECT_NE(coloured.find("\x1b[46m"), std::string::npos) << "cyan box:\n" << coloured;
}

// Ctrl-C typed, and SIGINT sent from outside, are both Ctrl-Break.
TEST(StartupE2E, CtrlCAndSigintEndWith255AndShowTheCaret) {
    REQUIRE_TMUX();
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "Ctrl-C" : "SIGINT");
        TmuxSession s(kFast);
        ASSERT_TRUE(s.WaitForText("Press Any Key to Continue")) << s.Capture();
        s.SendKeys({"x"});
        ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
        if (typed) {
            s.SendKeys({"C-c"});
        } else {
            s.Signal(SIGINT);
        }
        EXPECT_EQ(s.WaitForExit(), 255);
        ExpectModesRestored(s);
        EXPECT_NE(s.Capture(true).find("^C"), std::string::npos) << s.Capture(true);
    }
}

TEST(StartupE2E, CursorKeysAndCtrlZReachTheProgramAsKeys) {
    REQUIRE_TMUX();
    struct Case {
        std::string key;
        std::string shows;  // what the key leads to from the title screen
    };
    // An extended key ends the title wait and its code is read next: Right
    // is 77 ("M", the mirror menu). Ctrl-Z is a key too, not a suspension.
    const Case cases[] = {{"Right", "Select Source Drive"}, {"C-z", "MAIN MENU"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        TmuxSession s(kFast);
        ASSERT_TRUE(s.WaitForText("Press Any Key to Continue")) << s.Capture();
        s.SendKeys({c.key});
        EXPECT_TRUE(s.WaitForText(c.shows)) << s.Capture();
        s.SendKeys({"C-c"});
        EXPECT_EQ(s.WaitForExit(), 255);
        ExpectModesRestored(s);
    }
}

TEST(StartupE2E, ASmallTerminalGetsANoticeUntilItIsLargeEnough) {
    REQUIRE_TMUX();
    TmuxSession s(kFast, {70, 20});
    ASSERT_TRUE(s.WaitForText("needs a terminal of at least 80 x 25")) << s.Capture();
    EXPECT_NE(s.Capture().find("this one has 70 x 20"), std::string::npos) << s.Capture();
    s.SendKeys({"x"});  // typed over the notice: not for the program
    s.Resize({80, 25});
    ASSERT_TRUE(s.WaitForText("Press Any Key to Continue")) << s.Capture();
    EXPECT_EQ(s.Capture().find("needs a terminal"), std::string::npos) << s.Capture();
    EXPECT_EQ(s.Capture().find("MAIN MENU"), std::string::npos) << "the key was kept:\n" << s.Capture();
    s.Resize({70, 24});
    ASSERT_TRUE(s.WaitForText("this one has 70 x 24")) << s.Capture();
    s.SendKeys({"C-c"});
    EXPECT_EQ(s.WaitForExit(), 255);
    ExpectModesRestored(s);
}

TEST(StartupE2E, TerminationSignalsRestoreTheTerminal) {
    REQUIRE_TMUX();
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        TmuxSession s(kFast);
        ASSERT_TRUE(s.WaitForText("Press Any Key to Continue")) << s.Capture();
        s.Signal(sig);
        EXPECT_EQ(s.WaitForExit(), 128 + sig);
        ExpectModesRestored(s);
    }
}

TEST(StartupE2E, BadCommandLinesExitWithTwoAndLeaveTheTerminalAlone) {
    REQUIRE_TMUX();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--drive", "C=/nonexistent/quorvane"}, "drive C:, /nonexistent/quorvane"},
        {{"--drive", "C=/", "--drive", "D=/tmp"}, "lies inside drive C:"},
        {{"--delay-scale", "-2"}, "--delay-scale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TmuxSession s(c.args);
        EXPECT_EQ(s.WaitForExit(), 2);
        EXPECT_NE(s.ErrorOutput().find(c.message), std::string::npos) << s.ErrorOutput();
        EXPECT_EQ(s.TerminalModesAfter(), s.TerminalModesBefore());
        EXPECT_EQ(s.Capture().find_first_not_of('\n'), std::string::npos) << "nothing drawn:\n" << s.Capture();
    }
}

TEST(StartupE2E, HelpAndVersionPrintAndExitWithZero) {
    REQUIRE_TMUX();
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        TmuxSession s({option});
        EXPECT_EQ(s.WaitForExit(), 0);
        EXPECT_TRUE(s.WaitForText(option == std::string("--help") ? "--drive L=DIR" : "quorvane " QUORVANE_VERSION))
            << s.Capture();
    }
}

}  // namespace
