// The monochrome look at a real terminal: a terminal without colours,
// NO_COLOR and --mono give the screens, and the screen left on exit, bold,
// underline and reverse video in place of colours; --colour brings them back
// over NO_COLOR.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/flows.h"

namespace {

using e2e::kFast;
using e2e::TmuxSession;

struct Shown {
    bool bold = false, underline = false, blink = false, reverse = false;
    bool coloured = false;  // a foreground or background colour is set
};

struct ShownCell {
    std::string glyph;  // UTF-8
    Shown shown;
};

// The rows of `tmux capture-pane -e`: each cell's glyph with the attributes
// the SGR escapes before it left in force.
std::vector<std::vector<ShownCell>> ParseCapture(const std::string& text) {
    std::vector<std::vector<ShownCell>> rows(1);
    Shown now;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
            const size_t end = text.find_first_not_of("0123456789;:", i + 2);
            if (end == std::string::npos) break;
            if (text[end] == 'm') {
                std::vector<int> params;
                std::string p;
                for (size_t k = i + 2; k <= end; ++k) {
                    if (k == end || text[k] == ';' || text[k] == ':') {
                        params.push_back(p.empty() ? 0 : std::stoi(p));
                        p.clear();
                    } else {
                        p += text[k];
                    }
                }
                for (size_t k = 0; k < params.size(); ++k) {
                    const int n = params[k];
                    if (n == 0) now = {};
                    if (n == 1) now.bold = true;
                    if (n == 4) now.underline = true;
                    if (n == 5) now.blink = true;
                    if (n == 7) now.reverse = true;
                    if (n == 22) now.bold = false;
                    if (n == 24) now.underline = false;
                    if (n == 25) now.blink = false;
                    if (n == 27) now.reverse = false;
                    if ((n >= 30 && n <= 37) || (n >= 40 && n <= 47) || (n >= 90 && n <= 97) || (n >= 100 && n <= 107))
                        now.coloured = true;
                    if (n == 38 || n == 48) {
                        now.coloured = true;
                        k += (k + 1 < params.size() && params[k + 1] == 5) ? 2 : 4;
                    }
                    if (n == 39 || n == 49) now.coloured = false;
                }
            }
            i = end + 1;
            continue;
        }
        if (c == '\n') {
            rows.emplace_back();
            ++i;
            continue;
        }
        if (c < 0x20) {  // a shift into or out of the line-drawing set
            ++i;
            continue;
        }
        size_t len = 1;
        while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80) ++len;
        rows.back().push_back({text.substr(i, len), now});
        i += len;
    }
    return rows;
}

// The main menu as the screen shows it, columns and rows from 1: every
// cell that the look has to tell apart.
struct Expected {
    int column, row;
    const char* glyph;
    bool bold, underline, reverse;
    const char* what;
};

constexpr Expected kMainMenu[] = {
    {59, 8, "M", true, true, true, "a key letter: yellow on grey"},
    {60, 8, "i", false, false, true, "the rest of its option: red on grey"},
    {61, 7, "*", true, false, true, "the menu's title: white on cyan"},
    {16, 1, "Q", true, false, true, "the title bar: white on cyan"},
    {2, 25, "S", true, true, true, "STATUS: yellow on cyan"},
    {9, 25, "S", true, false, true, "the status text: white on cyan"},
    {20, 12, " ", false, false, false, "the blue screen"},
};

// firstRow: where the screen's row 1 is among the rows; rows above fromRow
// are not looked at.
void ExpectMainMenu(const std::vector<std::vector<ShownCell>>& rows, int firstRow, const std::string& capture,
                    int fromRow = 1) {
    for (const Expected& e : kMainMenu) {
        if (e.row < fromRow) continue;
        SCOPED_TRACE(e.what);
        const int at = firstRow + e.row - 2;
        ASSERT_GE(at, 0) << testing::PrintToString(capture);
        const auto row = static_cast<size_t>(at);
        ASSERT_LT(row, rows.size()) << capture;
        const std::vector<ShownCell>& cells = rows[row];
        const auto column = static_cast<size_t>(e.column - 1);
        if (column >= cells.size()) {
            EXPECT_STREQ(e.glyph, " ") << "a row ends before column " << e.column << ":\n" << capture;
            continue;
        }
        const ShownCell& cell = cells[column];
        EXPECT_EQ(cell.glyph, e.glyph) << testing::PrintToString(capture);
        EXPECT_EQ(cell.shown.reverse, e.reverse);
        if (cell.glyph == " ") continue;  // bold or blinking, a blank shows nothing
        EXPECT_EQ(cell.shown.bold, e.bold);
        EXPECT_EQ(cell.shown.underline, e.underline);
        EXPECT_FALSE(cell.shown.blink);
        EXPECT_FALSE(cell.shown.coloured);
    }
}

bool AnyColour(const std::vector<std::vector<ShownCell>>& rows) {
    for (const auto& row : rows)
        for (const ShownCell& cell : row)
            if (cell.shown.coloured) return true;
    return false;
}

struct LookCase {
    const char* name;
    std::vector<std::string> env;
    std::vector<std::string> args;
    bool mono;
};

TEST(MonochromeE2E, TheScreensAndTheScreenLeftOnExit) {
    REQUIRE_TMUX();
    const LookCase cases[] = {
        {"a terminal without colours", {"TERM=vt100"}, {}, true},
        {"NO_COLOR", {"NO_COLOR=1"}, {}, true},
        {"--mono", {}, {"--mono"}, true},
        {"--colour over NO_COLOR", {"NO_COLOR=1"}, {"--colour"}, false},
        {"NO_COLOR empty", {"NO_COLOR="}, {}, false},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = kFast;
        args.insert(args.end(), c.args.begin(), c.args.end());
        TmuxSession s(args, {}, c.env);
        ASSERT_TRUE(s.WaitForText("Press Any Key to Continue")) << s.Capture();
        s.SendKeys({"x"});
        ASSERT_TRUE(s.WaitForText("Select a menu option.")) << s.Capture();
        const std::string screen = s.Capture(false, true);
        const auto rows = ParseCapture(screen);
        if (!c.mono) {
            EXPECT_TRUE(AnyColour(rows)) << screen;
            s.SendKeys({"C-c"});
            EXPECT_EQ(s.WaitForExit(), 255);
            continue;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(rows, 1, screen));
        // A Ctrl-Break leaves the main menu on the terminal: the line break
        // after its "^C" on the last row scrolls the screen up by one, the
        // title bar out of it.
        s.SendKeys({"C-c"});
        EXPECT_EQ(s.WaitForExit(), 255);
        const std::string after = s.Capture(true, true);
        const auto left = ParseCapture(after);
        int menuTitle = -1;  // row 7 of the screen
        for (size_t r = 0; r < left.size(); ++r) {
            std::string text;
            for (const ShownCell& cell : left[r]) text += cell.glyph;
            if (text.find("* MAIN MENU *") != std::string::npos) menuTitle = static_cast<int>(r);
        }
        ASSERT_GE(menuTitle, 0) << testing::PrintToString(after);
        ASSERT_NO_FATAL_FAILURE(ExpectMainMenu(left, menuTitle - 5, after, 2));
        e2e::ExpectTerminalGivenBack(s);
    }
}

}  // namespace
