// What the program asks of the terminal and of the locale: a terminal that
// cannot show the screens is refused untouched; the screens, and the one
// left on exit, use only what the terminal and the locale have.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/flows.h"

namespace {

using e2e::kFast;
using e2e::TmuxSession;

// The colour parameters (30-49, 90-107) of every SGR escape in text.
std::vector<std::string> ColourEscapes(const std::string& text) {
    std::vector<std::string> found;
    for (size_t at = text.find("\x1b["); at != std::string::npos; at = text.find("\x1b[", at + 2)) {
        const size_t end = text.find_first_not_of("0123456789;", at + 2);
        if (end == std::string::npos || text[end] != 'm') continue;
        const std::string params = text.substr(at + 2, end - at - 2);
        size_t from = 0;
        while (from <= params.size()) {
            const size_t semi = std::min(params.find(';', from), params.size());
            const std::string p = params.substr(from, semi - from);
            const int n = p.empty() ? 0 : std::stoi(p);
            if ((n >= 30 && n <= 49) || (n >= 90 && n <= 107)) found.push_back(text.substr(at, end - at + 1));
            from = semi + 1;
        }
    }
    return found;
}

void ToMainMenu(const TmuxSession& s) {
    ASSERT_TRUE(s.WaitForText("Press Any Key to Continue")) << s.Capture();
    s.SendKeys({"x"});
    ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
}

TEST(TerminalTypeE2E, ATerminalThatCannotShowTheScreensIsRefusedUntouched) {
    REQUIRE_TMUX();
    struct Case {
        std::string term;
        std::string message;
    };
    const Case cases[] = {
        {"dumb", "quorvane: the terminal type 'dumb' cannot move the cursor\n"},
        {"quorvane-no-such-terminal",
         "quorvane: the terminal type 'quorvane-no-such-terminal' is unknown to terminfo\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        TmuxSession s(kFast, {}, {"TERM=" + c.term});
        EXPECT_EQ(s.WaitForExit(), 1);
        EXPECT_EQ(s.ErrorOutput(), c.message);
        EXPECT_EQ(s.TerminalOutput(), "") << "nothing is sent to the terminal";
        EXPECT_EQ(s.TerminalModesAfter(), s.TerminalModesBefore());
    }
}

// vt100 places the cursor but has no colours: the screens and the one left
// on exit come without colour escapes.
TEST(TerminalTypeE2E, NoColourEscapesForATerminalWithoutColours) {
    REQUIRE_TMUX();
    TmuxSession s(kFast, {}, {"TERM=vt100"});
    ASSERT_NO_FATAL_FAILURE(ToMainMenu(s));
    s.SendKeys({"C-c"});
    EXPECT_EQ(s.WaitForExit(), 255);
    const std::string out = s.TerminalOutput();
    EXPECT_NE(out.rfind("Select a menu option.^C"), std::string::npos) << testing::PrintToString(out);
    EXPECT_EQ(ColourEscapes(out), std::vector<std::string>{});
    e2e::ExpectTerminalGivenBack(s);
}

// In a C locale nothing but ASCII reaches the terminal: frames come from its
// line-drawing set, the rest of code page 437 as the closest it has. Keys
// typed as UTF-8 are still read.
TEST(TerminalTypeE2E, ACLocaleGetsLineDrawingAndNoUtf8) {
    REQUIRE_TMUX();
    TmuxSession s(kFast, {}, {"LANG=C", "LC_ALL=C"});
    ASSERT_NO_FATAL_FAILURE(ToMainMenu(s));
    // The main menu's box, in the line-drawing set (tmux shows it by SO).
    EXPECT_NE(s.Capture().find("lqqqqqqqqqqqqqqqqqqqqk"), std::string::npos) << s.Capture();
    EXPECT_NE(s.Capture(false, true).find("\x0elqqq"), std::string::npos) << s.Capture(false, true);
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("EXIT (Y)/(N)")) << s.Capture();
    s.SendText("\xE2\x94\x98");  // ┘, character 217: an exit
    EXPECT_EQ(s.WaitForExit(), 0);
    const std::string out = s.TerminalOutput();
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_LT(static_cast<unsigned char>(out[i]), 0x80) << "byte " << i << " of " << testing::PrintToString(out);
    }
    // The screen left on exit: frames from the same set, in colour.
    const std::string after = s.Capture(true, true);
    EXPECT_NE(after.find("MAIN MENU"), std::string::npos) << after;
    EXPECT_NE(after.find("\x0elqqq"), std::string::npos) << testing::PrintToString(after);
    EXPECT_NE(after.find("\x1b[46m"), std::string::npos) << "cyan box:\n" << after;
    e2e::ExpectTerminalGivenBack(s);
}

}  // namespace
