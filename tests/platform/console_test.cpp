/*
 * Drives the text console on a simulated PC and checks what appears on its screen. Text, colours,
 * windows and keys go in through free functions in dos, which share one console state, so
 * StartConsole and StopConsole must bracket every test. Results are read back through HeadlessPc
 * in absolute screen coordinates, while the cursor is counted from the top-left of the active
 * window. Code that ends the program or runs out of keys goes through RunProgramPart, which
 * reports an exit code or a wait for a key.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/console.h"
#include "testing/headless.h"
#include "tests/support/run.h"

namespace {

using dos::HeadlessPc;
using testing_support::RunProgramPart;

// GoogleTest builds a new fixture for each test, so pc exists before StartConsole receives it and
// is destroyed only after StopConsole.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { dos::StartConsole(pc); }
    void TearDown() override { dos::StopConsole(); }
    HeadlessPc pc;
};

TEST_F(ConsoleTest, WritingInTheLastColumnMovesToTheNextRowAtOnce) {
    // Columns 11 to 15 make a window five wide, so "abcde" fills its first row exactly. The wrap
    // does not wait for a sixth character.
    dos::SetWindow(11, 5, 15, 7);
    dos::Write("abcde");
    EXPECT_EQ(dos::CursorColumn(), 1);
    EXPECT_EQ(dos::CursorRow(), 2);
    dos::Write("fg");
    EXPECT_EQ(HeadlessPc::Span(11, 5, 5), "abcde");
    EXPECT_EQ(HeadlessPc::Span(11, 6, 5), "fg   ");
    EXPECT_EQ(HeadlessPc::CharAt(16, 5), ' ') << "nothing is written outside the window";
}

TEST_F(ConsoleTest, GoingBelowTheWindowScrollsOnlyTheWindow) {
    dos::Write("outside");
    dos::SetWindow(11, 5, 15, 6);
    dos::SetBackground(1);
    // The window has two rows, so the second line break scrolls "one" away and "thr" lands on the
    // bottom row. Background 1 over the default foreground 7 gives the attribute 0x17 checked
    // below.
    dos::Write("one\ntwo\nthr");
    EXPECT_EQ(HeadlessPc::Span(11, 5, 5), "two  ");
    EXPECT_EQ(HeadlessPc::Span(11, 6, 5), "thr  ");
    EXPECT_EQ(HeadlessPc::AttrAt(15, 6), 0x17) << "the new row is cleared in the current colours";
    EXPECT_EQ(HeadlessPc::Span(1, 1, 7), "outside");
    dos::Write("ee");  // fills the last column of the last row: scrolls at once
    EXPECT_EQ(HeadlessPc::Span(11, 5, 5), "three");
    EXPECT_EQ(HeadlessPc::Span(11, 6, 5), "     ");
    EXPECT_EQ(dos::CursorColumn(), 1);
    EXPECT_EQ(dos::CursorRow(), 2);
    EXPECT_EQ(HeadlessPc::Span(10, 5, 1) + HeadlessPc::Span(16, 5, 1), "  ") << "columns beside the window stay";
}

TEST_F(ConsoleTest, LineBreakIsTheOnlyControl) {
    // The length 7 keeps ESC, "[2J", CR, TAB and BEL. The NUL is appended separately because a C
    // string would stop at it. These eight bytes leave the cursor in column 9.
    const std::string raw = std::string("\x1b[2J\r\t\a\x07\x08", 7) + std::string(1, '\0');
    dos::Write(raw);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(HeadlessPc::CharAt(1 + i, 1), static_cast<uint8_t>(raw[i])) << "byte " << i;
    EXPECT_EQ(dos::CursorColumn(), 9);
}

// For names: every byte a glyph, the line feed too, wrapping as any text.
TEST_F(ConsoleTest, GlyphsTakeEveryByteAsACharacter) {
    dos::SetWindow(11, 5, 15, 7);
    // The line feed takes a cell, so "ab", the line feed and "cd" fill the first five columns. "e"
    // and the last line feed go to the next row, leaving the cursor in column 3.
    dos::WriteGlyphs("ab\ncde\n");
    EXPECT_EQ(HeadlessPc::Span(11, 5, 5), "ab\ncd");
    EXPECT_EQ(HeadlessPc::Span(11, 6, 5), "e\n   ");
    EXPECT_EQ(dos::CursorColumn(), 3);
    EXPECT_EQ(dos::CursorRow(), 2);
}

TEST_F(ConsoleTest, InvalidWindowsAndCursorMovesAreIgnored) {
    dos::SetWindow(10, 10, 20, 12);
    dos::MoveCursor(3, 2);
    struct Case {
        int x1, y1, x2, y2;
    };
    // In order: left edge 0, left beyond right, right edge past column 80, top 0, top below
    // bottom, bottom past row 25. A refused window must leave the cursor alone too.
    for (Case c :
         std::vector<Case>{{0, 1, 5, 5}, {5, 1, 4, 5}, {1, 1, 81, 5}, {1, 0, 5, 5}, {1, 6, 5, 5}, {1, 1, 5, 26}}) {
        dos::SetWindow(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(dos::ActiveWindow(), (dos::Rect{10, 10, 20, 12}));
        EXPECT_EQ(dos::CursorColumn(), 3);
    }
    // The window is 11 columns by 3 rows, so column 12 and row 4 are the first positions outside
    // it.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 1}, {12, 1}, {1, 0}, {1, 4}}) {
        dos::MoveCursor(x, y);
        EXPECT_EQ(dos::CursorColumn(), 3);
        EXPECT_EQ(dos::CursorRow(), 2);
    }
    dos::SetWindow(1, 1, 80, 25);
    EXPECT_EQ(dos::CursorColumn(), 1) << "a valid window puts the cursor at its top-left";
}

TEST_F(ConsoleTest, ColourRules) {
    struct Case {
        int fg, bg;
        uint8_t attr;
    };
    // The low four bits of the text colour and the low three of the background are kept, and a
    // text colour above 15 also sets bit 7. For 142 on 3 that is 0x80 + 0x30 + 0x0E = 0xBE. The
    // cases share one attribute, so {4, 12} also shows that an ordinary text colour clears bit 7
    // again.
    for (Case c : std::vector<Case>{
             {14, 1, 0x1E}, {15, 15, 0x7F}, {142, 3, 0xBE}, {16, 0, 0x80}, {4, 12, 0x44}, {7, 8, 0x07}}) {
        dos::SetTextColor(c.fg);
        dos::SetBackground(c.bg);
        EXPECT_EQ(dos::TextAttribute(), c.attr) << c.fg << " on " << c.bg;
    }
}

TEST_F(ConsoleTest, ClearingUsesTheCurrentColours) {
    dos::SetWindow(5, 5, 10, 6);
    dos::SetBackground(4);
    dos::SetTextColor(14);
    dos::ClearWindow();
    EXPECT_EQ(HeadlessPc::AttrAt(5, 5), 0x4E);
    EXPECT_EQ(HeadlessPc::AttrAt(10, 6), 0x4E);
    EXPECT_EQ(HeadlessPc::AttrAt(11, 6), 0x07);
    // Position (3, 2) in this window is screen column 7, row 6. Clearing therefore recolours
    // columns 7 to 10 and spares column 6 and, beyond the window, column 11.
    dos::MoveCursor(3, 2);
    dos::SetBackground(1);
    dos::ClearToEndOfLine();
    EXPECT_EQ(HeadlessPc::AttrAt(6, 6), 0x4E);
    EXPECT_EQ(HeadlessPc::AttrAt(7, 6), 0x1E);
    EXPECT_EQ(HeadlessPc::AttrAt(10, 6), 0x1E);
    EXPECT_EQ(HeadlessPc::AttrAt(11, 6), 0x07);
    EXPECT_EQ(dos::CursorColumn(), 3) << "clear to end of line leaves the cursor";
}

TEST_F(ConsoleTest, NumbersWithWidthAndDecimals) {
    dos::WriteNumber(42);
    dos::Write("|");
    // The width is a minimum: shorter numbers are padded on the left, and 12345678901 is written
    // whole despite its width of 3.
    dos::WriteNumber(-7, 4);
    dos::Write("|");
    dos::WriteFixed(33.333, 6, 1);
    dos::Write("|");
    dos::WriteFixed(100.0, 6, 1);
    dos::Write("|");
    dos::WriteNumber(12345678901LL, 3);
    EXPECT_EQ(HeadlessPc::Span(1, 1, 33), "42|  -7|  33.3| 100.0|12345678901");
}

TEST_F(ConsoleTest, CellRectanglesRoundTrip) {
    dos::SetBackground(2);
    dos::Write("hello");
    std::vector<dos::Cell> saved(3 * 2);
    // Both corners are included, giving 3 columns by 2 rows stored row by row. Index 0 is the "e"
    // at column 2, and index 3 starts the second row, which "hello" never touched.
    const dos::Rect r{2, 1, 4, 2};
    dos::ReadCells(r, saved.data());
    EXPECT_EQ(saved[0], (dos::Cell{'e', 0x27}));
    EXPECT_EQ(saved[3], (dos::Cell{' ', 0x07}));
    dos::SetWindow(1, 1, 80, 25);
    dos::SetBackground(5);
    dos::ClearWindow();
    // Characters and attributes both come back, but only inside the rectangle: column 4 regains
    // 0x27 while column 5 keeps the 0x57 of the clear.
    dos::WriteCells(r, saved.data());
    EXPECT_EQ(HeadlessPc::Span(1, 1, 5), " ell ");
    EXPECT_EQ(HeadlessPc::AttrAt(4, 1), 0x27);
    EXPECT_EQ(HeadlessPc::AttrAt(5, 1), 0x57);
}

TEST_F(ConsoleTest, CursorShapeThroughTheVideoInterrupt) {
    EXPECT_TRUE(dos::Screen().CursorVisible());
    dos::Registers regs;
    regs.ah = 0x01;
    regs.ch = 0x4F;
    regs.cl = 0x00;
    dos::VideoInterrupt(regs);
    EXPECT_FALSE(dos::Screen().CursorVisible());
    // Window and colour are changed first so that the checks below can tell that the mode switch
    // resets them as well as the cursor.
    dos::SetWindow(3, 3, 9, 9);
    dos::SetTextColor(12);
    dos::SetTextMode(3);
    EXPECT_TRUE(dos::Screen().CursorVisible()) << "a mode switch shows the cursor again";
    EXPECT_EQ(dos::ActiveWindow(), dos::Rect{});
    EXPECT_EQ(dos::TextAttribute(), 0x07);
}

TEST_F(ConsoleTest, ExtendedKeysGiveZeroThenTheirCodeInTypeAheadOrder) {
    pc.Type("a").Extended(dos::scan::Up).Type("b").Extended(dos::scan::F1 + 9);
    std::vector<int> got;
    const auto r = RunProgramPart([&] {
        // The loop has no exit of its own; it ends when ReadKey finds no key left, which
        // RunProgramPart reports as waitingForKey.
        for (;;) {
            got.push_back(dos::ReadKey());
            // By now 'a' and the 0 of the Up key have been read, and its code 72 is still owed.
            if (got.size() == 2) {
                EXPECT_TRUE(dos::KeyWaiting()) << "the pending code counts as waiting";
            }
        }
    });
    EXPECT_TRUE(r.waitingForKey);
    EXPECT_EQ(got, (std::vector<int>{'a', 0, 72, 'b', 0, 68}));
    EXPECT_FALSE(dos::KeyWaiting());
}

TEST(ConsoleStartTest, StartUpModeAndAttribute) {
    struct Case {
        int mode, rows;
        uint8_t attr;
        int wantMode;
        uint8_t wantAttr;
    };
    // Mode 19 falls back to 3, and 50 rows add 256 to the mode, giving 259. Bit 7 of the start-up
    // attribute is dropped, so 0x9E becomes 0x1E.
    for (Case c : std::vector<Case>{{3, 25, 0x07, 3, 0x07},
                                    {1, 25, 0x9E, 1, 0x1E},
                                    {7, 25, 0x70, 7, 0x70},
                                    {19, 25, 0x07, 3, 0x07},
                                    {3, 50, 0x17, 259, 0x17}}) {
        // Each case needs its own machine, so this test does without the fixture and must stop the
        // console before pc goes out of scope.
        HeadlessPc pc({c.mode, c.rows, c.attr});
        dos::StartConsole(pc);
        EXPECT_EQ(dos::CurrentTextMode(), c.wantMode) << c.mode;
        EXPECT_EQ(dos::TextAttribute(), c.wantAttr) << c.mode;
        dos::SetTextMode(3);
        EXPECT_EQ(dos::CurrentTextMode(), 3);
        EXPECT_EQ(dos::TextAttribute(), c.wantAttr) << "the mode switch restores the start-up colours";
        dos::StopConsole();
    }
}

TEST_F(ConsoleTest, CtrlBreakWithTheCheckOnEndsWith255AfterWritingCaretC) {
    pc.Type("x").CtrlBreak().Type("y");
    std::vector<int> got;
    const auto r = RunProgramPart([&] {
        got.push_back(dos::ReadKey());
        // The break takes effect here, before any of "more" is shown: the screen holds only the
        // caret and C, and the cursor has moved to the next row.
        dos::Write("more");
        got.push_back(dos::ReadKey());
    });
    ASSERT_TRUE(r.exitCode.has_value());
    EXPECT_EQ(*r.exitCode, 255);
    EXPECT_EQ(got, std::vector<int>{'x'});
    EXPECT_EQ(HeadlessPc::Span(1, 1, 3), "^C ");
    EXPECT_EQ(dos::CursorRow(), 2);
}

TEST_F(ConsoleTest, CtrlBreakWithTheCheckOffIsDiscarded) {
    pc.CtrlBreak().Type("y").CtrlBreak();
    dos::SetBreakCheck(false);
    std::vector<int> got;
    const auto r = RunProgramPart([&] {
        dos::Write("busy");
        got.push_back(dos::ReadKey());
        pc.RaiseBreak();
        dos::Write("x");
        EXPECT_FALSE(dos::KeyWaiting());
        // Turning the check back on must not revive the breaks discarded earlier, so the ReadKey
        // after it waits instead of ending the program.
        dos::SetBreakCheck(true);
        dos::ReadKey();
    });
    EXPECT_TRUE(r.waitingForKey) << "no break was left over to end the program";
    EXPECT_EQ(got, std::vector<int>{'y'});
    EXPECT_EQ(HeadlessPc::Span(1, 1, 5), "busyx");
}

// A step that must not be cut in two (a commit) is not cut by a Ctrl-Break
// either: it breaks in at the first console operation after the step.
TEST_F(ConsoleTest, CtrlBreakWaitsForATerminationHold) {
    const auto r = RunProgramPart([&] {
        {
            // The inner braces end the hold before the last Write. The break then comes ahead of
            // "x", which never reaches the screen.
            const dos::TerminationHold hold;
            pc.RaiseBreak();
            dos::Write("held");
            dos::ClearToEndOfLine();
        }
        dos::Write("x");
    });
    ASSERT_TRUE(r.exitCode.has_value());
    EXPECT_EQ(*r.exitCode, 255);
    EXPECT_EQ(HeadlessPc::Span(1, 1, 7), "held^C ");
}

// Taking type-ahead takes the keys waiting and the code of an extended
// key half read, in order; the keys pressed afterwards stay, and so does a
// Ctrl-Break.
TEST_F(ConsoleTest, TakingTypeAheadLeavesOnlyLaterKeysAndABreak) {
    pc.TypeAhead(dos::KeyEvent::Extended(dos::scan::Up)).TypeAhead("ab").Type("c");
    // This reads only the first half of the Up key, so its code is still pending and must come out
    // as the first key taken.
    EXPECT_EQ(dos::ReadKey(), 0);
    const std::vector<dos::KeyEvent> taken = dos::TakeTypeAhead();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].scan, dos::scan::Up);
    EXPECT_EQ(taken[1].ch, 'a');
    EXPECT_EQ(taken[2].ch, 'b');
    EXPECT_EQ(dos::ReadKey(), 'c') << "neither the Up code nor a and b";

    // TypeAhead keys are already waiting, while Type queues a key for later. Taking removes x and
    // y but not the break between them, which ends the program at ReadKey.
    pc.TypeAhead("x").TypeAhead(dos::KeyEvent::Break()).TypeAhead("y").Type("z");
    const auto r = RunProgramPart([] {
        dos::TakeTypeAhead();
        dos::ReadKey();
    });
    EXPECT_EQ(r.exitCode, std::optional<int>(255));
    EXPECT_EQ(pc.KeysLeft(), 1u) << "z is still to be pressed";
}

TEST_F(ConsoleTest, DelaysAdvanceTheClockAndTonesAreLogged) {
    dos::ToneOn(1500);
    dos::Delay(40);
    dos::ToneOff();
    dos::Delay(2000);
    dos::ToneOn(1000);
    dos::Delay(100);
    // Starting a tone ends the one sounding. The 1000 tone began at 40 + 2000 = 2040 and lasts 100
    // ms, so this one starts at 2140.
    dos::ToneOn(1200);
    dos::Delay(30);
    dos::ToneOff();
    EXPECT_EQ(pc.NowMs(), 2170u);
    EXPECT_EQ(pc.Tones(), (std::vector<dos::Tone>{{1500, 0, 40}, {1000, 2040, 100}, {1200, 2140, 30}}));
}

}  // namespace
