/*
 * Checks the text that ScreenAsText makes of a screen model for terminals with sixteen, eight or
 * no colours, with or without Unicode, and also the colour numbering and the check of terminal
 * types. The screen tests fill a model through Put, describe the terminal through Style and
 * compare the whole output byte for byte. The order of the escape codes, the resets and the place
 * where a row ends are therefore all fixed here.
 */
#include "platform/terminal/terminal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/terminal/terminal_type.h"

namespace dos {
namespace {

TEST(TerminalColours, PcColoursSwapRedAndBlueAgainstAnsi) {
    // PC: black blue green cyan red magenta brown grey, then the bright ones.
    const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    // Bits 0 and 2 change places while green and the bright bit stay: PC 3 (011) becomes ANSI 6
    // (110), and PC 9 becomes 12.
    for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(AnsiColour(pc), ansi[pc]) << "PC colour " << pc;
}

ScreenModel Blank() { return ScreenModel(0x07); }

FinalScreenStyle Style(TerminalColours colours, bool unicode = true) {
    FinalScreenStyle style;
    style.colours = colours;
    style.unicode = unicode;
    return style;
}

// The final screen on a colour terminal in a UTF-8 locale.
std::string Sgr(const ScreenModel& s, bool sixteenColours) {
    return ScreenAsText(s, Style(sixteenColours ? TerminalColours::Sixteen : TerminalColours::Eight));
}

// Columns and rows count from 1. In attr the low four bits are the text colour, the next three the
// background and the top bit blinking.
void Put(ScreenModel& s, int column, int row, uint8_t attr, std::string_view text) {
    s.MoveCursor(column, row);
    s.SetAttribute(attr);
    s.Write(text);
}

TEST(TerminalFinalScreen, BlankScreensPrintNothing) {
    ScreenModel cleared = Blank();
    EXPECT_EQ(Sgr(cleared, true), "");
    // Blanks on black are blank whatever their text colour; so are 0 and 255.
    Put(cleared, 1, 1, 0x0E, "    ");
    Put(cleared, 5, 20, 0x8F, std::string_view("\0\xFF", 2));
    EXPECT_EQ(Sgr(cleared, true), "");
}

TEST(TerminalFinalScreen, RowsUpToTheLastWithContentWithoutTrailingBlanks) {
    struct Case {
        int column, row;
        uint8_t attr;
        std::string text;
        std::string printed;
    };
    const Case cases[] = {
        {1, 1, 0x07, "Hi", "\x1b[0mHi\n"},
        {3, 3, 0x07, "abc   ", "\n\n\x1b[0m  abc\n"},
        {1, 2, 0x1F, "X", "\n\x1b[0;97;44mX\x1b[0m\n"},
        {1, 1, 0x1E, "Y", "\x1b[0;93;44mY\x1b[0m\n"},
        {1, 1, 0x74, "r", "\x1b[0;31;47mr\x1b[0m\n"},
        {1, 1, 0x8E, "!", "\x1b[0;93;40;5m!\x1b[0m\n"},
        {1, 1, 0x30, " ", "\x1b[0;30;46m \x1b[0m\n"},
        {1, 1, 0x07, "\xC9\xCD\xBB", "\x1b[0m\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n"},
        {1, 1, 0x07, "\x01\x7F", "\x1b[0m\xE2\x98\xBA\xE2\x8C\x82\n"},
    };
    // In 0x1E, text 14 is ANSI 11, printed as 93, and background 1 is ANSI 4, printed as 44.
    // Attribute 0x07 needs only the reset code, so its rows have no second reset at the end. The
    // space in 0x30 is content because its background is not black.
    for (const Case& c : cases) {
        ScreenModel s = Blank();
        Put(s, c.column, c.row, c.attr, c.text);
        EXPECT_EQ(Sgr(s, true), c.printed) << testing::PrintToString(c.text);
    }
}

TEST(TerminalFinalScreen, ColourChangesWithinARowAndBoldForBrightOnEightColours) {
    ScreenModel s = Blank();
    // The two writes in 0x1E come out as one run, since codes are sent only when the look changes.
    // On eight colours yellow becomes bold plus 33 instead of 93.
    Put(s, 1, 1, 0x1E, "ab");
    Put(s, 3, 1, 0x1E, "c");
    Put(s, 4, 1, 0x07, "d");
    Put(s, 5, 1, 0x31, "e");
    EXPECT_EQ(Sgr(s, true), "\x1b[0;93;44mabc\x1b[0md\x1b[0;34;46me\x1b[0m\n");
    EXPECT_EQ(Sgr(s, false), "\x1b[0;1;33;44mabc\x1b[0md\x1b[0;34;46me\x1b[0m\n");
}

TEST(TerminalFinalScreen, AColouredScreenPrintsEveryRowInFull) {
    ScreenModel s = Blank();
    // ClearWindow fills with the current attribute, so this must come first. Blanks on blue are
    // content, and no row is shortened.
    s.SetAttribute(0x17);
    s.ClearWindow();
    const std::string row = "\x1b[0;37;44m" + std::string(kColumns, ' ') + "\x1b[0m\n";
    std::string all;
    for (int i = 0; i < kRows; ++i) all += row;
    EXPECT_EQ(Sgr(s, true), all);
}

// A terminal without colours gets the monochrome look (the blank in yellow
// not underlined); one without Unicode gets frames from its line-drawing set,
// switched on and off within each row, or the stand-ins it has instead.
TEST(TerminalFinalScreen, OnlyWhatTheTerminalHas) {
    ScreenModel s = Blank();
    Put(s, 1, 1, 0x1E, "\xC9\xCD\xBB ok \x82");  // ╔═╗ ok é
    Put(s, 1, 2, 0x74, "\xBA\x1A");              // ║→

    EXPECT_EQ(
        ScreenAsText(s, Style(TerminalColours::None)),
        "\x1b[0;1;4m\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\x1b[0;1m \x1b[0;1;4mok\x1b[0;1m \x1b[0;1;4m\xC3\xA9\x1b[0m\n"
        "\x1b[0;7m\xE2\x95\x91\xE2\x86\x92\x1b[0m\n");

    FinalScreenStyle narrow = Style(TerminalColours::None, false);
    narrow.lineDrawingOn = "<on>";
    narrow.lineDrawingOff = "<off>";
    // The index is the letter that draws the shape, and true means that the line-drawing set must
    // be on for it. A new attribute is sent before the switch, and the set is off again before the
    // reset that ends a row.
    for (const char letter : std::string("lqkx+")) narrow.lineDrawing[static_cast<size_t>(letter)] = {letter, true};
    EXPECT_EQ(
        ScreenAsText(s, narrow),
        "\x1b[0;1;4m<on>lqk\x1b[0;1m<off> \x1b[0;1;4mok\x1b[0;1m \x1b[0;1;4m?\x1b[0m\n\x1b[0;7m<on>x+<off>\x1b[0m\n");

    narrow.colours = TerminalColours::Eight;
    EXPECT_EQ(ScreenAsText(s, narrow), "\x1b[0;1;33;44m<on>lqk<off> ok ?\x1b[0m\n\x1b[0;31;47m<on>x+<off>\x1b[0m\n");

    FinalScreenStyle standIns = Style(TerminalColours::None, false);
    for (const auto& [letter, standIn] : {std::pair{'l', '+'}, {'q', '-'}, {'k', '+'}, {'x', '|'}, {'+', '>'}})
        standIns.lineDrawing[static_cast<size_t>(letter)] = {standIn, false};
    EXPECT_EQ(ScreenAsText(s, standIns),
              "\x1b[0;1;4m+-+\x1b[0;1m \x1b[0;1;4mok\x1b[0;1m \x1b[0;1;4m?\x1b[0m\n\x1b[0;7m|>\x1b[0m\n");
}

// Without colours a row ends where its last reverse video does, blue is no
// content, and text in its own background colour is a blank.
TEST(TerminalFinalScreen, MonochromeRowsEndWithWhatShows) {
    ScreenModel s = Blank();
    Put(s, 1, 1, 0x1F, "menu");
    Put(s, 5, 1, 0x17, "      ");
    Put(s, 1, 2, 0x70, "   ");
    // Grey on grey hides the letters, so a and b come out as two reversed blanks in front of the
    // c.
    Put(s, 1, 3, 0x77, "ab");
    Put(s, 3, 3, 0x7F, "c");
    EXPECT_EQ(ScreenAsText(s, Style(TerminalColours::None)),
              "\x1b[0;1mmenu\x1b[0m\n\x1b[0;7m   \x1b[0m\n\x1b[0;7m  \x1b[0;1;7mc\x1b[0m\n");
}

TEST(TerminalType, OnlyKnownTypesThatMoveTheCursor) {
    struct Case {
        const char* term;
        std::optional<std::string> problem;
    };
    // The types are looked up in the terminfo database of the host, so xterm-256color, vt100 and
    // dumb must have entries there. Null and empty share one answer.
    const Case cases[] = {
        {"xterm-256color", std::nullopt},
        {"vt100", std::nullopt},
        {"dumb", "the terminal type 'dumb' cannot move the cursor"},
        {"quorvane-no-such-terminal", "the terminal type 'quorvane-no-such-terminal' is unknown to terminfo"},
        {"", "the terminal type is not set (TERM is empty)"},
        {nullptr, "the terminal type is not set (TERM is empty)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TerminalTypeProblem(c.term), c.problem) << (c.term ? c.term : "(unset)");
    }
}

}  // namespace
}  // namespace dos
