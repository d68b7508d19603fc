/*
 * Draws boxes, status text and centred lines on a simulated PC screen and reads the cells back,
 * characters and attributes separately. Positions given to CharAt, AttrAt and Span are absolute
 * and start at 1, while the cursor is counted inside the active window. Drawing also leaves a
 * window and colours behind, which the tests check because later writes depend on them. The key
 * test feeds a queue whose unread keys carry over from one step to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/frames.h"
#include "screen/menu_boxes.h"
#include "screen/prompts.h"
#include "screen/state.h"
#include "tests/support/pc_fixture.h"
#include "tests/support/run.h"

namespace {

using dos::HeadlessPc;
using testing_support::RunProgramPart;

class BoxTest : public testing_support::HeadlessTest {};

TEST_F(BoxTest, ExitBoxHasOneInteriorRowAndTheRightSideInX2Plus1) {
    // After the four coordinates come background 3, frame colour 15 and text colour 14: the frame
    // reads back as 0x3F and text written later gets 0x3E.
    const qv::BoxSpec exitBox{58, 18, 76, 20, 3, 15, 14};
    qv::BoxSpec callers = exitBox;
    qv::DrawBox(callers);
    EXPECT_EQ(callers, exitBox);
    EXPECT_EQ(qv::CurrentBox, exitBox);
    EXPECT_EQ(HeadlessPc::CharAt(58, 18), 201);
    // X2 is the last interior column, not the frame's: the top side runs from 59 to 76 and the
    // corner stands at 77.
    for (int x = 59; x <= 76; ++x) EXPECT_EQ(HeadlessPc::CharAt(x, 18), 205) << x;
    EXPECT_EQ(HeadlessPc::CharAt(77, 18), 187);
    EXPECT_EQ(HeadlessPc::CharAt(58, 19), 186);
    EXPECT_EQ(HeadlessPc::CharAt(77, 19), 186);
    EXPECT_EQ(HeadlessPc::CharAt(58, 20), 200);
    EXPECT_EQ(HeadlessPc::CharAt(77, 20), 188);
    EXPECT_EQ(HeadlessPc::AttrAt(77, 19), 0x3F) << "the right side shows the box's background";
    EXPECT_EQ(HeadlessPc::AttrAt(60, 19), 0x30 | 0x07) << "interior filled in cyan";
    EXPECT_EQ(HeadlessPc::CharAt(78, 19), ' ');
    EXPECT_EQ(HeadlessPc::AttrAt(78, 19), 0x07) << "nothing beyond the frame";
    EXPECT_EQ(HeadlessPc::AttrAt(58, 21), 0x07);
    // The window spans X1+1 to X2 and Y1+1 to Y2-1, so rows 18 to 20 leave the single row 19.
    EXPECT_EQ(dos::ActiveWindow(), (dos::Rect{59, 19, 76, 19}));
    EXPECT_EQ(dos::TextAttribute(), 0x3E);
}

TEST_F(BoxTest, MenuBoxesClearTheMenuColumnAndDrawTheirFrames) {
    struct Case {
        void (*draw)(qv::BoxSpec&);
        int clearBottom;
        qv::BoxSpec box;
    };
    for (Case c : std::vector<Case>{{qv::MainMenuBox, 24, {57, 6, 77, 14, 3, 14, 15}},
                                    {qv::MirrorMenuBox, 23, {57, 3, 77, 19, 3, 14, 15}},
                                    {qv::RemoveMenuBox, 23, {57, 3, 77, 15, 3, 14, 15}},
                                    {qv::DriveMenuBox, 24, {57, 3, 77, 23, 3, 14, 15}}}) {
        // The whole screen is first painted with background 2, so that cells the menu box clears
        // (1) can be told from those it must not touch.
        dos::SetWindow(1, 1, 80, 25);
        dos::SetBackground(2);
        dos::ClearWindow();
        // The box goes in with its default values; the draw function has to fill it in.
        qv::BoxSpec box;
        c.draw(box);
        EXPECT_EQ(box, c.box);
        EXPECT_EQ(HeadlessPc::CharAt(57, c.box.Y1), 201);
        EXPECT_EQ(HeadlessPc::CharAt(78, c.box.Y2), 188);
        EXPECT_EQ(HeadlessPc::AttrAt(56, 2) >> 4, 1) << "menu column cleared in blue";
        EXPECT_EQ(HeadlessPc::AttrAt(56, c.clearBottom) >> 4, 1);
        EXPECT_EQ(HeadlessPc::AttrAt(56, c.clearBottom + 1) >> 4, 2) << "below the cleared area untouched";
        EXPECT_EQ(HeadlessPc::AttrAt(55, 10) >> 4, 2);
        EXPECT_EQ(dos::ActiveWindow(), (dos::Rect{58, c.box.Y1 + 1, 77, c.box.Y2 - 1}));
    }
}

TEST_F(BoxTest, StatusLineLeavesTheLabelAlone) {
    dos::MoveCursor(1, 25);
    dos::SetBackground(3);
    dos::SetTextColor(14);
    // The label takes columns 1 to 8, so status text starts at column 9.
    dos::Write(" STATUS ");
    qv::ShowStatus("Select a Drive.");
    EXPECT_EQ(HeadlessPc::Span(1, 25, 24), " STATUS Select a Drive. ");
    EXPECT_EQ(HeadlessPc::AttrAt(2, 25), 0x3E);
    EXPECT_EQ(HeadlessPc::AttrAt(9, 25), 0x3F);
    // An empty text must still wipe the old one: 80 - 8 = 72 blanks, including column 80, with the
    // label still on row 25 afterwards.
    qv::ShowStatus("");
    EXPECT_EQ(HeadlessPc::Span(1, 25, 80), " STATUS " + std::string(72, ' '));
    EXPECT_EQ(HeadlessPc::AttrAt(80, 25), 0x3F);
    EXPECT_EQ(dos::ActiveWindow(), dos::Rect{});
}

TEST_F(BoxTest, WriteCenteredColumnRule) {
    struct Case {
        int x1, x2;
        size_t len;
        int startColumn;
    };
    // The free space is halved, and an odd blank goes to the left: 75 columns less 58 leave 17, so
    // 9 blanks come first and the text starts at column 10. With 80 and 66, 7 blanks come first
    // and it starts at column 8.
    for (Case c : std::vector<Case>{{3, 77, 58, 10}, {1, 80, 66, 8}, {21, 58, 21, 10}, {21, 58, 36, 2}}) {
        dos::SetWindow(c.x1, 5, c.x2, 6);
        dos::ClearWindow();
        const std::string text(c.len, 'x');
        qv::WriteCentered(text);
        // Window column s is screen column x1 + s - 1, so this is the cell just before the text.
        EXPECT_EQ(HeadlessPc::CharAt(c.x1 + c.startColumn - 2, 5), ' ');
        EXPECT_EQ(HeadlessPc::CharAt(c.x1 + c.startColumn - 1, 5), 'x') << c.len;
        EXPECT_EQ(dos::CursorRow(), 1);
    }
}

TEST_F(BoxTest, WriteCenteredKeepsATooLongTextOnItsRow) {
    dos::SetWindow(21, 11, 58, 11);  // a one-row window 38 wide
    const std::string text = "C:\\A-VERY-LONG-DIRECTORY-NAME\\THAT-DOES-NOT-FIT\\TAIL";
    qv::WriteCentered(text);
    EXPECT_EQ(HeadlessPc::Span(21, 11, 37), text.substr(text.size() - 37)) << "its end is shown";
    EXPECT_EQ(HeadlessPc::CharAt(58, 11), ' ') << "the last column stays free, so the row does not scroll";
}

// A name may hold any byte; a line feed in it is a glyph, not a line end.
TEST_F(BoxTest, WriteCenteredShowsEveryByteOfANameAsAGlyph) {
    dos::SetWindow(21, 11, 58, 12);
    // The name counts 12 glyphs with the line feed among them: (38 - 12) / 2 = 13 blanks, hence
    // screen column 34.
    qv::WriteCentered("C:\\TWO\nLINES");
    EXPECT_EQ(HeadlessPc::Span(33, 11, 14), " C:\\TWO\nLINES ");
    EXPECT_EQ(HeadlessPc::Span(21, 12, 38), std::string(38, ' '));
    EXPECT_EQ(dos::CursorRow(), 1);
}

TEST_F(BoxTest, ReadKeyFromAcceptsOnlyItsKeys) {
    // Both start at 1, so the zero expected in scan below has to be written by the call.
    uint8_t key = 1, scan = 1;
    // Up, m and X are read and dropped before M ends the wait; the lower-case m shows that the set
    // is case-sensitive.
    pc.Extended(dos::scan::Up).Type("mXM");
    auto r = RunProgramPart([&] { qv::ReadKeyFrom("M\x1b", key, scan); });
    EXPECT_FALSE(r.waitingForKey);
    EXPECT_EQ(key, 'M');
    EXPECT_EQ(scan, 0) << "the extended key was consumed whole and Scan reset";
    EXPECT_EQ(pc.KeysLeft(), 0u);

    pc.Extended(dos::scan::F1).Type("t");
    // A zero byte in the set admits extended keys, which arrive as key 0 plus a scan code. The
    // explicit length 3 is needed, since a string built from the bare literal would end before
    // that byte.
    r = RunProgramPart([&] { qv::ReadKeyFrom(std::string("Tt\0", 3), key, scan); });
    EXPECT_EQ(key, 0);
    EXPECT_EQ(scan, dos::scan::F1);
    EXPECT_EQ(pc.KeysLeft(), 1u);

    // This reads the t that the previous step left in the queue.
    r = RunProgramPart([&] { qv::ReadKeyFrom("", key, scan); });
    EXPECT_EQ(key, 't');
    EXPECT_EQ(scan, 0);
    pc.Extended(dos::scan::Del).Type("q");
    r = RunProgramPart([&] { qv::ReadKeyFrom("", key, scan); });
    EXPECT_EQ(key, 0) << "an empty set takes the first key of any kind";
    EXPECT_EQ(scan, dos::scan::Del);
    EXPECT_EQ(pc.KeysLeft(), 1u);
}

TEST_F(BoxTest, SkipLinesAndCursorShape) {
    dos::SetWindow(10, 10, 30, 20);
    dos::Write("ab");
    // Skipping no lines must leave the column alone as well: the cursor stays at 3, just after
    // "ab".
    qv::SkipLines(0);
    EXPECT_EQ(dos::CursorColumn(), 3);
    qv::SkipLines(3);
    EXPECT_EQ(dos::CursorColumn(), 1);
    EXPECT_EQ(dos::CursorRow(), 4);
    EXPECT_EQ(HeadlessPc::Span(10, 10, 2), "ab");
    qv::SetCursorShape(79, 0);
    EXPECT_FALSE(dos::Screen().CursorVisible());
    qv::SetCursorShape(6, 7);
    EXPECT_TRUE(dos::Screen().CursorVisible());
}

}  // namespace
