/*
 * Drives the stack of message windows on a headless 80 by 25 screen. Opening a window draws its
 * frame, makes its interior the active window and redraws the window below it with single lines;
 * qv::PopWindow takes this back one level at a time, down to the screen, window, cursor and
 * colours from before the first open. HeadlessPc is read in absolute screen columns and rows,
 * while the cursor counts from the corner of the active window.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "screen/state.h"
#include "screen/window_stack.h"
#include "tests/support/pc_fixture.h"

namespace {

using dos::HeadlessPc;

class WindowStackTest : public testing_support::HeadlessTest {
protected:
    // A screen full of distinct cells, so that a wrong restore shows.
    void FillScreen() {
        std::vector<dos::Cell> cells(80 * 25);
        // Character and attribute cycle with periods 26 and 128, so the same pair comes back only
        // after 1664 cells, over 20 rows further on. Cell 27, for instance, is 'B' with attribute
        // 27.
        for (size_t i = 0; i < cells.size(); ++i)
            cells[i] = dos::Cell{static_cast<uint8_t>('A' + i % 26), static_cast<uint8_t>(i % 128)};
        dos::WriteCells(dos::Rect{}, cells.data());
    }
    static std::vector<dos::Cell> AllCells() {
        std::vector<dos::Cell> cells(80 * 25);
        dos::ReadCells(dos::Rect{}, cells.data());
        return cells;
    }
};

TEST_F(WindowStackTest, NestedWindowsSwapFramesAndTitleColours) {
    qv::OpenWideMessage(" LOWER ");  // columns 2-78, rows 7-9
    EXPECT_EQ(HeadlessPc::CharAt(2, 7), 0xC9);
    // (77 - 7) / 2 leaves 35 cells before the title; added to the frame's first column 2, that is
    // screen column 37.
    const int titleCol = (77 - 7) / 2 + 2;  // title column in the window, made absolute
    EXPECT_EQ(HeadlessPc::Span(titleCol, 7, 7), " LOWER ");
    // One column past the start, because the title opens with a blank: column 38 holds the L.
    EXPECT_EQ(HeadlessPc::AttrAt(titleCol + 1, 7), 0x0F);
    EXPECT_EQ(HeadlessPc::AttrAt(3, 7), 0x0C);

    qv::OpenSmallMessage(" UPPER ");  // columns 20-59, rows 10-12
    EXPECT_EQ(qv::StackedWindows, 2);
    struct Probe {
        int x, y;
        uint8_t single, dbl;
    };
    // The corners and some side cells of the lower frame; the title cells are checked apart, as
    // their characters must not change.
    for (Probe p : std::vector<Probe>{{2, 7, 0xDA, 0xC9},
                                      {3, 7, 0xC4, 0xCD},
                                      {78, 7, 0xBF, 0xBB},
                                      {2, 8, 0xB3, 0xBA},
                                      {78, 8, 0xB3, 0xBA},
                                      {2, 9, 0xC0, 0xC8},
                                      {40, 9, 0xC4, 0xCD},
                                      {78, 9, 0xD9, 0xBC}}) {
        EXPECT_EQ(HeadlessPc::CharAt(p.x, p.y), p.single) << p.x << "," << p.y;
    }
    EXPECT_EQ(HeadlessPc::Span(titleCol, 7, 7), " LOWER ");
    EXPECT_EQ(HeadlessPc::AttrAt(titleCol + 1, 7), 0x0C) << "an inactive title takes the frame colour";
    EXPECT_EQ(HeadlessPc::CharAt(20, 10), 0xC9);
    EXPECT_EQ(dos::ActiveWindow(), (dos::Rect{21, 11, 58, 11}));

    qv::PopWindow();
    EXPECT_EQ(qv::StackedWindows, 1);
    // The same cells again, now against dbl: the lower window is on top once more.
    for (Probe p : std::vector<Probe>{{2, 7, 0xDA, 0xC9}, {78, 7, 0xBF, 0xBB}, {2, 9, 0xC0, 0xC8}})
        EXPECT_EQ(HeadlessPc::CharAt(p.x, p.y), p.dbl) << p.x << "," << p.y;
    EXPECT_EQ(HeadlessPc::AttrAt(titleCol + 1, 7), 0x0F);
    EXPECT_EQ(dos::ActiveWindow(), (dos::Rect{3, 8, 77, 8}));
}

TEST_F(WindowStackTest, PopGivesBackCellsWindowCursorAndColours) {
    FillScreen();
    dos::SetWindow(5, 3, 60, 20);
    dos::MoveCursor(7, 4);
    dos::SetTextColor(142);
    dos::SetBackground(2);
    // Taken once window, cursor and colours are set and before the first open, since the last pop
    // must return to exactly this moment.
    const auto before = AllCells();
    const qv::WindowState state = qv::CaptureWindowState();

    qv::OpenTallMessage(" ONE ");
    dos::Write("inside the first");
    qv::OpenMediumMessage("");
    dos::Write("inside the second");
    qv::OpenSmallMessage(" THREE ");
    EXPECT_EQ(qv::StackedWindows, 3);
    qv::PopWindow();
    qv::PopWindow();
    // The text fills columns 4 to 19 of row 11, and the medium window's bottom side covered it
    // from column 13 on, so a full match needs the saved cells back.
    EXPECT_EQ(HeadlessPc::Span(4, 11, 16), "inside the first") << HeadlessPc::Dump();
    qv::PopWindow();

    EXPECT_EQ(AllCells(), before);
    EXPECT_EQ(qv::CaptureWindowState(), state);
    EXPECT_EQ(qv::StackedWindows, 0);
    EXPECT_EQ(qv::WindowStackTop, nullptr);
    qv::PopWindow();
    EXPECT_EQ(AllCells(), before) << "popping an empty stack does nothing";
    EXPECT_EQ(qv::StackedWindows, 0);
}

TEST_F(WindowStackTest, MessageWindowGeometryAndInterior) {
    struct Case {
        void (*open)(std::string_view);
        dos::Rect frame;
    };
    for (Case c : std::vector<Case>{{qv::OpenWideMessage, {2, 7, 78, 9}},
                                    {qv::OpenTallMessage, {3, 10, 77, 13}},
                                    {qv::OpenSmallMessage, {20, 10, 59, 12}},
                                    {qv::OpenMediumMessage, {13, 9, 67, 11}}}) {
        c.open("");
        // The interior lies one cell inside the frame on each side: the wide frame {2, 7, 78, 9}
        // gives {3, 8, 77, 8}.
        const dos::Rect inner{c.frame.x1 + 1, c.frame.y1 + 1, c.frame.x2 - 1, c.frame.y2 - 1};
        EXPECT_EQ(dos::ActiveWindow(), inner);
        EXPECT_EQ(HeadlessPc::CharAt(c.frame.x1, c.frame.y1), 0xC9);
        EXPECT_EQ(HeadlessPc::CharAt(c.frame.x2, c.frame.y2), 0xBC);
        EXPECT_EQ(HeadlessPc::AttrAt(inner.x1, inner.y1), 0x0E) << "yellow on black inside";
        EXPECT_EQ(dos::CursorColumn(), 1);
        EXPECT_EQ(dos::CursorRow(), 1);
        for (int x = c.frame.x1 + 1; x < c.frame.x2; ++x)
            ASSERT_EQ(HeadlessPc::CharAt(x, c.frame.y1), 0xCD) << "an untitled top side is unbroken at " << x;
        qv::PopWindow();
    }
}

TEST_F(WindowStackTest, TitlesAreCutToTheWidthLessTwo) {
    // The small window is 40 wide: a title of 39 or more shows its first 38
    // characters from column 2.
    for (size_t len : {39u, 40u, 70u}) {
        std::string title;
        for (size_t i = 0; i < len; ++i) title.push_back(static_cast<char>('a' + i % 26));
        qv::OpenSmallMessage(title);
        EXPECT_EQ(HeadlessPc::Span(21, 10, 38), title.substr(0, 38));
        EXPECT_EQ(HeadlessPc::CharAt(20, 10), 0xC9);
        EXPECT_EQ(HeadlessPc::CharAt(59, 10), 0xBB);
        // Only the 70 character title can break this limit: the stored title is bounded separately
        // from the 38 characters drawn.
        EXPECT_LE(qv::WindowStackTop->Title.size(), 63u);
        qv::PopWindow();
    }
}

}  // namespace
