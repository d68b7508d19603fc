// The cursor and paging rules that the tag browser and the target picker
// share, run over both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "select/tag_browser.h"
#include "select/target_picker.h"
#include "tests/select/select_fixture.h"

namespace select_test {
namespace {

struct MoveCase {
    int count;
    std::string keys;  // letters as in SelectTest::Keys
    uint8_t startPage;
    uint8_t page;  // the page each leaves
    int row;       // the cursor row
};

std::string Times(char key, int n) { return std::string(static_cast<size_t>(n), key); }

const std::vector<MoveCase> kMoves = {
    // 5 entries: one page, wrap at both ends, the paging keys do nothing
    {5, "", 1, 1, 1},
    {5, "u", 1, 1, 5},
    {5, "dddd", 1, 1, 5},
    {5, "ddddd", 1, 1, 1},
    {5, "uu", 1, 1, 4},
    {5, "ddhenp", 1, 1, 3},
    // 17 entries: a single full page
    {17, "u", 1, 1, 17},
    {17, Times('d', 16), 1, 1, 17},
    {17, Times('d', 17), 1, 1, 1},
    {17, "ddden", 1, 1, 4},
    // 18 entries: page 2 holds one entry
    {18, "u", 1, 1, 17},
    {18, Times('d', 17), 1, 2, 1},
    {18, Times('d', 18), 1, 2, 1},
    {18, Times('d', 17) + "u", 1, 1, 17},
    {18, "e", 1, 2, 1},
    {18, "ed", 1, 2, 1},
    {18, "eu", 1, 1, 17},
    {18, "eh", 1, 1, 1},
    {18, "ee", 1, 2, 1},
    {18, "n", 1, 2, 1},
    {18, "nn", 1, 2, 1},
    {18, "np", 1, 1, 1},
    {18, "pp", 1, 1, 1},
    // 40 entries: page 3 holds entries 35 to 40
    {40, "e", 1, 3, 1},
    {40, "eu", 1, 2, 17},
    {40, "e" + Times('d', 5), 1, 3, 6},
    {40, "e" + Times('d', 6), 1, 3, 1},
    {40, "u", 1, 1, 17},
    {40, Times('d', 17), 1, 2, 1},
    {40, Times('d', 8) + "h", 1, 1, 9},
    {40, "ddde", 1, 3, 1},
    {40, "nn", 1, 3, 1},
    {40, "nnn", 1, 3, 1},
    {40, "ep", 1, 2, 1},
    {40, "eppp", 1, 1, 1},
    {40, "", 3, 3, 1},
    {40, "h", 3, 1, 1},
    {40, "ddp", 2, 1, 1},
    {40, "dddn", 2, 3, 1},
};

class ListMovementTest : public SelectTest {
protected:
    // Runs one case in the browser (source) or the picker (target) and
    // checks the page, the marker's row, the page on screen and, through a
    // final T, the entry under the cursor.
    void Check(const MoveCase& c, bool target) {
        SCOPED_TRACE(::testing::Message() << (target ? "picker" : "browser") << ", " << c.count << " entries, keys \""
                                          << c.keys << "\" from page " << int(c.startPage));
        qv::ResetProgramState();
        qv::SourceRoot = "C:";
        qv::TargetRoot = "D:";
        const int column = target ? kTargetColumn : kSourceColumn;
        if (target) {
            SetTarget(Numbered('D', c.count));
            qv::TargetPos = c.startPage;
            DrawTargetPage();
        } else {
            SetSource(Numbered('C', c.count));
            qv::SourcePos = c.startPage;
            DrawSourcePage();
        }
        Keys(c.keys + "T");
        const auto r = Run([&] {
            if (target)
                qv::PickTargetDir(qv::TargetList, qv::TargetPos);
            else
                qv::TagBrowser(qv::BrowseMode::Mirror, qv::SourceList, qv::SourcePos);
        });
        EXPECT_TRUE(r.waitingForKey);
        const uint16_t page = target ? qv::TargetPos : qv::SourcePos;
        EXPECT_EQ(page, c.page);
        EXPECT_EQ(MarkerRows(column), std::vector<int>{c.row}) << HeadlessPc::Dump();

        const int first = 17 * (c.page - 1) + 1;
        const int shown = std::min(17, c.count - first + 1);
        EXPECT_EQ(HeadlessPc::Span(column + 3, kListTop, 3), DirName(first)) << "first entry of the page";
        EXPECT_EQ(HeadlessPc::Span(column + 3, kListTop + shown - 1, 3), DirName(first + shown - 1))
            << "last entry of the page";
        EXPECT_EQ(Trim(HeadlessPc::Span(column + 3, kListTop + shown, 18)), "") << "nothing below it";

        const int entry = first + c.row - 1;
        if (target)
            EXPECT_EQ(qv::TargetDir, "\\" + DirName(entry));
        else
            EXPECT_EQ(TaggedIndices(), std::vector<int>{entry});
        ExpectInvariants();
    }
};

TEST_F(ListMovementTest, BrowserOverTheSourceList) {
    for (const MoveCase& c : kMoves) Check(c, false);
}

TEST_F(ListMovementTest, PickerOverTheTargetList) {
    for (const MoveCase& c : kMoves) Check(c, true);
}

}  // namespace
}  // namespace select_test
