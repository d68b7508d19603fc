#pragma once
// Shared steps of the end-to-end tests: the fast settings, and walking the
// program's screens at a real terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/tmux.h"

namespace e2e {

// Every pause instant and every tone silent.
inline const std::vector<std::string> kFast = {"--delay-scale", "0", "--sound", "off"};

#define REQUIRE_TMUX() \
    if (!e2e::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed"

// Polls until done() holds; false after the deadline.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The terminal as the shell had it before the program: every mode back
// (`stty -a`, less its first line with the size), the alternate screen left,
// the cursor shown.
inline void ExpectTerminalGivenBack(const TmuxSession& s) {
    const auto modes = [](const std::string& stty) { return stty.substr(std::min(stty.size(), stty.find('\n') + 1)); };
    const std::string before = modes(s.TerminalModesBefore());
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(modes(s.TerminalModesAfter()), before);
    EXPECT_NE(before.find(" icanon"), std::string::npos) << before;
    EXPECT_NE(before.find(" echo "), std::string::npos) << before;
    EXPECT_FALSE(s.AlternateScreen());
    EXPECT_TRUE(s.CursorShown());
}

// From the title screen into the mirror menu, choosing C: as the source and
// D: as the target.
inline void OpenMirrorMenu(const TmuxSession& s) {
    ASSERT_TRUE(s.WaitForText("Press Any Key to Continue")) << s.Capture();
    s.SendKeys({"x", "m"});
    ASSERT_TRUE(s.WaitForText("Select Source Drive")) << s.Capture();
    s.SendKeys({"c"});
    ASSERT_TRUE(s.WaitForText("Select Target Drive")) << s.Capture();
    s.SendKeys({"d"});
    ASSERT_TRUE(s.WaitForText("Mirror Tagged Dirs")) << s.Capture();
}

// A key at the completion box, which below scale 1 waits for one.
inline void PastTheCompletionBox(const TmuxSession& s) {
    ASSERT_TRUE(WaitUntil([&] { return s.Capture().find("FILE TRANSFERS COMPLETED") != std::string::npos; }, 20s))
        << s.Capture();
    s.SendKeys({"z"});
}

// Y at the transfer question, a key at the completion box; returns when
// the mirror menu is back.
inline void AnswerYesToTheTransfer(const TmuxSession& s) {
    s.SendKeys({"y"});
    ASSERT_NO_FATAL_FAILURE(PastTheCompletionBox(s));
    ASSERT_TRUE(WaitUntil([&] {
        const std::string screen = s.Capture();
        // The question's window stays, emptied, until the transfer begins.
        return screen.find("TRANSFER FILES FROM") == std::string::npos &&
               screen.find("PREPARE FOR FILE TRANSFER") == std::string::npos &&
               screen.find("FILE TRANSFER IN PROGRESS") == std::string::npos &&
               screen.find("Mirror Tagged Dirs") != std::string::npos;
    })) << s.Capture();
}

// From the remove menu with directories tagged: R, and Y to both questions.
inline void RemoveTheTaggedDirectories(const TmuxSession& s) {
    s.SendKeys({"r"});
    ASSERT_TRUE(s.WaitForText("TAGGED DIRECTORIES WILL BE REMOVED ARE YOU SURE Y/N ?")) << s.Capture();
    s.SendKeys({"y"});
    ASSERT_TRUE(s.WaitForText("CONFIRM REMOVAL OF DIRECTORIES Y/N !")) << s.Capture();
    s.SendKeys({"y"});
}

// From the main menu, through its Esc, to Y at the exit
// question; the program must end with 0.
inline void LeaveThroughTheExitQuestion(const TmuxSession& s) {
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("EXIT (Y)/(N)")) << s.Capture();
    s.SendKeys({"y"});
    EXPECT_EQ(s.WaitForExit(), 0);
}

}  // namespace e2e
