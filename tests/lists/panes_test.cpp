/*
 * Checks how the two directory panes are drawn: header, entry count, pages of entries, and the
 * line that names the target directory. Lists and roots are filled by hand, so no drive or scan is
 * involved and each test sets exactly the entries it needs. The drawing calls depend on their
 * order, since the header leaves the list window current for the page, while the count leaves the
 * whole screen current. Expected text is read back from the screen by column and row, both counted
 * from 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lists/panes.h"
#include "lists/scanner.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "screen/state.h"
#include "testing/headless.h"
#include "tests/support/pc_fixture.h"

namespace {

using dos::HeadlessPc;

constexpr qv::Side kSourceList = qv::Side::Source, kTargetList = qv::Side::Target;
constexpr qv::Side kSourcePane = qv::Side::Source, kTargetPane = qv::Side::Target;

class PanesTest : public testing_support::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        qv::ClearList(kSourceList);
        qv::ClearList(kTargetList);
        qv::SourceRoot = "C:";
        qv::TargetRoot = "D:";
    }
    // Writes slots 1 to n and sets next to n + 1. Slots beyond n keep what an earlier call left
    // there, and only next marks them as unused. The list must have room for the entries, 253 at
    // most here.
    static void Fill(qv::Side listSide, const std::vector<std::string>& entries) {
        qv::DirList& list = listSide == kSourceList ? qv::SourceList : qv::TargetList;
        uint16_t& next = listSide == kSourceList ? qv::SourceNext : qv::TargetNext;
        for (size_t i = 0; i < entries.size(); ++i) list[static_cast<int>(i + 1)] = entries[i];
        next = static_cast<uint16_t>(entries.size() + 1);
    }
    static std::vector<std::string> Numbered(int count) {
        std::vector<std::string> out;
        for (int i = 1; i <= count; ++i) out.push_back("C:\\E" + std::to_string(i));
        return out;
    }
    // Row r of the SOURCE list window (columns 4 to 24), as text.
    static std::string SourceRow(int r) { return HeadlessPc::Span(4, 4 + r, 21); }
    // The row expected for an untagged entry in the root: three blank columns, then the name,
    // padded to the window's 21. Deeper or tagged entries need their own expected text.
    static std::string Shown(const std::string& name) {
        std::string row = "   " + name;
        row.resize(21, ' ');
        return row;
    }
};

TEST_F(PanesTest, HeaderAndEmptyPaneOfEachSide) {
    struct Case {
        qv::Side pane, list;
        int headerColumn;
        std::string header;
        qv::BoxSpec box;
        uint8_t frameAttr, textAttr;
        // The window inside the frame, where the entries are written. It is narrower than the box:
        // columns 4 to 24 for a source frame that spans 2 to 26.
        dos::Rect listWindow;
    };
    const std::vector<Case> cases{
        {kSourcePane, kSourceList, 2, " SOURCE C: = 0 Entries   ", {2, 4, 25, 23, 15, 0, 4}, 0x70, 0x74, {4, 5, 24, 22}},
        {kTargetPane,
         kTargetList,
         30,
         " TARGET D: = 0 Entries   ",
         {30, 4, 53, 23, 15, 4, 0},
         0x74,
         0x70,
         {32, 5, 52, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // Emptied first, so a box left by the case before cannot pass for the one this call has to
        // store.
        qv::WorkBox = {};
        qv::ShowPaneHeader(c.pane, qv::WorkBox);
        EXPECT_EQ(qv::WorkBox, c.box);
        EXPECT_EQ(dos::ActiveWindow(), c.listWindow);
        EXPECT_EQ(dos::TextAttribute(), c.textAttr) << "the list window is left in the entry colours";
        EXPECT_EQ(dos::CursorColumn(), 1);
        EXPECT_EQ(dos::CursorRow(), 1);
        // The page is drawn before the count because it is written in the current window, and
        // ShowEntryCount makes that the whole screen.
        qv::ShowListPage(c.list, 1);
        qv::ShowEntryCount(c.pane);
        EXPECT_EQ(HeadlessPc::Span(c.headerColumn, 3, 25), c.header) << HeadlessPc::Dump();
        EXPECT_EQ(HeadlessPc::AttrAt(c.headerColumn, 3), 0x4E) << "header text yellow on red";
        // The title takes 11 columns, so the "=" of the count stands at the header's column + 11:
        // 13 for the source, 41 for the target.
        EXPECT_EQ(HeadlessPc::AttrAt(c.headerColumn + 11, 3), 0x4F) << "count white on red";
        EXPECT_EQ(HeadlessPc::AttrAt(c.headerColumn + 24, 3), 0x4E) << "trailing blanks of the header";
        EXPECT_EQ(HeadlessPc::CharAt(c.box.X1, 4), 201);
        // The right frame is drawn at X2 + 1, column 26 for the source box whose X2 is 25.
        EXPECT_EQ(HeadlessPc::CharAt(c.box.X2 + 1, 23), 188);
        EXPECT_EQ(HeadlessPc::AttrAt(c.box.X1, 10), c.frameAttr);
        for (int y = c.listWindow.y1; y <= c.listWindow.y2; ++y)
            EXPECT_EQ(HeadlessPc::Span(c.listWindow.x1, y, 21), std::string(21, ' ')) << "row " << y;
        EXPECT_EQ(HeadlessPc::AttrAt(c.listWindow.x2, c.listWindow.y2), c.textAttr);
        EXPECT_EQ(dos::ActiveWindow(), (dos::Rect{})) << "the count leaves the whole screen current";
    }
}

TEST_F(PanesTest, ShorterCountOverALongerOneLeavesNoDigitsBehind) {
    // The second header is three characters shorter than the first in its count and digits, so
    // anything not cleared would show behind "Entries".
    Fill(kSourceList, Numbered(253));
    qv::ShowPaneHeader(kSourcePane, qv::WorkBox);
    qv::ShowEntryCount(kSourcePane);
    EXPECT_EQ(HeadlessPc::Span(13, 3, 14), "= 253 Entries ");
    Fill(kSourceList, Numbered(1));
    qv::ShowPaneHeader(kSourcePane, qv::WorkBox);
    qv::ShowEntryCount(kSourcePane);
    EXPECT_EQ(HeadlessPc::Span(13, 3, 14), "= 1 Entries   ") << "one entry is still \"Entries\"";
}

TEST_F(PanesTest, PagesShowSeventeenEntriesEach) {
    struct Case {
        int entries;
        uint8_t page;
        int firstShown, rowsShown;
    };
    // Page p starts at entry (p - 1) * 17 + 1. For 253 entries page 15 starts at 239 and shows 15
    // rows; page 16 would start at 256, past the end, and stays empty.
    for (const Case c : std::vector<Case>{{18, 1, 1, 17},
                                          {18, 2, 18, 1},
                                          {253, 15, 239, 15},
                                          {253, 14, 222, 17},
                                          {18, 3, 0, 0},
                                          {253, 16, 0, 0},
                                          {0, 1, 0, 0}}) {
        // The page is a uint8_t, which a stream would print as a character, so it is made an int
        // first.
        SCOPED_TRACE(testing::Message() << c.entries << " entries, page " << int{c.page});
        Fill(kSourceList, Numbered(c.entries));
        qv::ShowPaneHeader(kSourcePane, qv::WorkBox);
        qv::ShowListPage(kSourceList, c.page);
        // The window has 18 rows and a page fills at most 17. Row 18 is checked as well, to show
        // that it stays blank.
        for (int r = 1; r <= 18; ++r) {
            const std::string expected =
                r <= c.rowsShown ? Shown("E" + std::to_string(c.firstShown + r - 1)) : std::string(21, ' ');
            EXPECT_EQ(SourceRow(r), expected) << "row " << r;
        }
        EXPECT_EQ(dos::ActiveWindow(), (dos::Rect{4, 5, 24, 22}));
        // After a full page the cursor stands on row 18. That spare row is what lets the last
        // entry end its line without scrolling the first one away.
        EXPECT_EQ(dos::CursorRow(), c.rowsShown + 1) << "cursor on the row after the last entry";
        EXPECT_EQ(dos::CursorColumn(), 1);
    }
}

TEST_F(PanesTest, PageBeyondTheEndLeavesEverythingButThePaneAlone) {
    Fill(kSourceList, Numbered(18));
    qv::ShowPaneHeader(kSourcePane, qv::WorkBox);
    qv::ShowListPage(kSourceList, 1);
    qv::ShowEntryCount(kSourcePane);
    const std::string header = HeadlessPc::Row(3);
    // ShowEntryCount has left the whole screen current, so the list window is set again before
    // more pages are drawn.
    dos::SetWindow(4, 5, 24, 22);
    qv::ShowListPage(kSourceList, 2);
    // 18 entries make two pages, so page 3 is past the end. It has to blank the pane and leave the
    // header, the colours and the list as they were.
    qv::ShowListPage(kSourceList, 3);
    EXPECT_EQ(SourceRow(1), std::string(21, ' '));
    EXPECT_EQ(HeadlessPc::Row(3), header);
    EXPECT_EQ(HeadlessPc::AttrAt(4, 5), 0x74);
    EXPECT_EQ(qv::SourceNext, 19);
}

TEST_F(PanesTest, IndentationTagArrowAndColours) {
    struct Case {
        qv::Side pane, list;
        std::string entry;
        int nameColumn;  // in the list window
        std::string name;
        bool arrow;
    };
    // The name starts at column 4 and moves right by one for each level below the root: C:\A\B\CC
    // is two levels down and starts at 6. Only a star at the very front is a tag; one inside or at
    // the end of a name is shown as part of it.
    const std::vector<Case> cases{
        {kSourcePane, kSourceList, "C:\\A", 4, "A", false},
        {kSourcePane, kSourceList, "*C:\\A\\B", 5, "B", true},
        {kSourcePane, kSourceList, "C:\\A\\B\\CC", 6, "CC", false},
        {kSourcePane, kSourceList, "C:\\A*B", 4, "A*B", false},
        {kSourcePane, kSourceList, "*C:\\X*", 4, "X*", true},
        {kTargetPane, kTargetList, "*D:\\BACKUP", 4, "BACKUP", true},
        {kTargetPane, kTargetList, "D:\\BACKUP\\OLD", 5, "OLD", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Fill(c.list, {c.entry});
        qv::ShowPaneHeader(c.pane, qv::WorkBox);
        qv::ShowListPage(c.list, 1);
        // One less than the window's first column, so that adding a window column gives the screen
        // column.
        const int x0 = c.pane == kSourcePane ? 3 : 31;  // list window column 1 is x0 + 1
        const uint8_t listAttr = c.pane == kSourcePane ? 0x74 : 0x70;
        EXPECT_EQ(HeadlessPc::Span(x0 + 1, 5, 2), "  ");
        // The arrow takes the third column of the window, just before the indent, so a tag does
        // not move the name.
        EXPECT_EQ(HeadlessPc::CharAt(x0 + 3, 5), c.arrow ? 26 : ' ');
        EXPECT_EQ(HeadlessPc::AttrAt(x0 + 3, 5), c.arrow ? 0x7E : listAttr);
        // For an entry in the root the indent is empty, and both sides are empty strings.
        EXPECT_EQ(HeadlessPc::Span(x0 + 4, 5, c.nameColumn - 4),
                  std::string(static_cast<size_t>(c.nameColumn - 4), ' '));
        EXPECT_EQ(HeadlessPc::Span(x0 + c.nameColumn, 5, static_cast<int>(c.name.size()) + 1), c.name + " ");
        EXPECT_EQ(HeadlessPc::AttrAt(x0 + c.nameColumn, 5), listAttr);
    }
}

// A row that would pass the window's edge has its indent capped at 10 and
// shows "\" and the end of the name that fits; the entry stays whole.
TEST_F(PanesTest, RowsAreCutAtTheWindowEdgeAndNeverWrapOrScroll) {
    const std::string longName(29, 'L');
    const std::string exact(18, 'X');  // ends in the window's last column
    // Depth comes from the number of backslashes, so a run of them gives a deep entry with a short
    // name. Twelve stand for an indent of 11, and 25 for 24.
    std::vector<std::string> entries{"C:\\" + longName + "E",
                                     "C:\\" + exact,
                                     "C:\\NEXT",
                                     "C:" + std::string(25, '\\') + "DEEP",
                                     "C:\\A\\" + longName + "E",
                                     "C:\\TWO\nLINES",
                                     "*C:" + std::string(12, '\\') + "ABCDEFGHIJ",
                                     "C:" + std::string(15, '\\') + "X"};
    while (entries.size() < 17) entries.push_back("C:\\" + longName + std::to_string(entries.size()));
    // The page is filled up to 17 entries, so a single row that wrapped would push the others down
    // and scroll the window.
    Fill(kSourceList, entries);
    qv::ShowPaneHeader(kSourcePane, qv::WorkBox);
    qv::ShowListPage(kSourceList, 1);
    // Three columns are taken, leaving 18: one for the "\" and 17 for the end of the name, which
    // is 16 times L and the E.
    EXPECT_EQ(SourceRow(1), "   \\" + std::string(16, 'L') + "E") << HeadlessPc::Dump();
    EXPECT_EQ(SourceRow(2), "   " + exact);
    EXPECT_EQ(SourceRow(3), Shown("NEXT"));
    EXPECT_EQ(SourceRow(4), "   " + std::string(10, ' ') + "\\DEEP   ") << "deep rows are not blank";
    EXPECT_EQ(SourceRow(5), "    \\" + std::string(15, 'L') + "E");
    EXPECT_EQ(SourceRow(6), Shown("TWO\nLINES")) << "a line feed in a name is its glyph";
    // Indent 11 and ten letters after the three leading columns would need 24 of 21 columns.
    // Capped at 10, the indent leaves 8: the "\" and the last seven letters.
    EXPECT_EQ(SourceRow(7), "  \x1A" + std::string(10, ' ') + "\\DEFGHIJ") << "indent 11 capped, the name cut";
    // The indent of 14 is above the cap, but 3 + 14 + 1 = 18 columns fit, so the cap does not
    // apply.
    EXPECT_EQ(SourceRow(8), Shown(std::string(14, ' ') + "X")) << "a row that fits keeps its whole indent";
    // The filler names end in the list's size when they were added, which is one less than their
    // row: 8 on row 9 and 16 on row 17.
    EXPECT_EQ(SourceRow(9), "   \\" + std::string(16, 'L') + "8");
    EXPECT_EQ(SourceRow(17), "   \\" + std::string(15, 'L') + "16");
    EXPECT_EQ(SourceRow(18), std::string(21, ' ')) << "the page did not scroll";
    EXPECT_EQ(HeadlessPc::Span(25, 5, 2), " \xBA") << "nothing written beside the window";
    EXPECT_EQ(dos::CursorRow(), 18);
    EXPECT_EQ(dos::CursorColumn(), 1);
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(qv::SourceList[static_cast<int>(i + 1)], entries[i]) << "only the row is cut";
}

TEST_F(PanesTest, TargetDirectoryLine) {
    // The three lengths lie around the limit. 32 characters are shown whole; from 33 on, the line
    // shows "\..." and the last 33, so dir40 loses its first 7 characters.
    const std::string dir32 = "\\" + std::string(31, 'a');
    const std::string dir33 = "\\" + std::string(31, 'b') + "Z";
    const std::string dir40 = "\\FIRST\\" + std::string(32, 'c') + "E";
    struct Case {
        std::string dir, shown;
    };
    for (const Case& c : std::vector<Case>{{"", "Target Directory = D:\\ROOT"},
                                           {"\\BACKUP", "Target = D:\\BACKUP"},
                                           {dir32, "Target = D:" + dir32},
                                           {dir33, "Target = D:\\..." + dir33},
                                           {dir40, "Target = D:\\..." + dir40.substr(7)},
                                           {"\\TWO\nLINES", "Target = D:\\TWO\nLINES"}}) {
        SCOPED_TRACE(c.dir);
        // The row is filled with '#' on another background first, so both leftover text and
        // leftover colour would show.
        dos::SetWindow(1, 1, 80, 25);
        dos::SetBackground(2);
        dos::MoveCursor(1, 24);
        dos::Write(std::string(79, '#'));
        // A small window is made current to show that the line is placed by screen position,
        // whatever window was in use before.
        dos::SetWindow(4, 5, 24, 22);
        qv::ShowTargetDirLine(c.dir);
        EXPECT_EQ(HeadlessPc::Span(1, 24, 29), std::string(29, '#'));
        // 51 columns from column 30 reach the end of the row, so the text and the blanks after it
        // are compared in one go.
        EXPECT_EQ(HeadlessPc::Span(30, 24, 51), c.shown + std::string(51 - c.shown.size(), ' '));
        EXPECT_EQ(HeadlessPc::AttrAt(30, 24), 0x1F);
        EXPECT_EQ(HeadlessPc::AttrAt(79, 24), 0x1F) << "rest of the row cleared in blue";
        EXPECT_EQ(dos::ActiveWindow(), (dos::Rect{}));
    }
}

}  // namespace
