/*
 * Runs qv::PickTargetDir on a small target list with scripted keys and checks the pick, the
 * messages and the screen. A pick is kept in three places that have to change together: the mark
 * in the list, TargetDir and TargetDirPicked. Each run starts on row 1 of the page last shown and
 * keeps the earlier pick, so a test can build on it over several runs. Messages are checked
 * through recorded pauses, tones and the headless clock.
 */
#include "select/target_picker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/select/select_fixture.h"

namespace select_test {
namespace {

constexpr const char* kAlready = "TARGET DIRECTORY IS ALREADY SELECTED.";
constexpr const char* kTooDeep = "DIRECTORY CANNOT BE MORE THAN ONE LEVEL FROM ROOT";
// Fills 40 columns from column 30; TargetLine reads on to column 80, so any X left behind a
// rewritten line would be seen.
const std::string kJunk(40, 'X');
// Entry 1 is directly below the root and can be picked; entry 2 is one level deeper and is
// refused.
const std::vector<std::string> kTargets = {"D:\\BACKUP", "D:\\BACKUP\\OLD", "D:\\DATA"};

class TargetPickerTest : public SelectTest {
protected:
    void SetUp() override {
        SelectTest::SetUp();
        SetTarget(kTargets);
        DrawTargetPage();
    }
    testing_support::RunResult Pick() {
        return Run([] { qv::PickTargetDir(qv::TargetList, qv::TargetPos); });
    }
    static std::vector<std::string> TargetEntries() {
        std::vector<std::string> out;
        for (int i = 1; i < qv::TargetNext; ++i) out.push_back(qv::TargetList[i]);
        return out;
    }
    static std::string TargetLine() { return Trim(HeadlessPc::Span(30, 24, 51)); }
    // The text and title of the medium message window during a pause.
    static std::string MediumText(const Moment& m) { return Trim(m.Span(14, 10, 53)); }
    static std::string MediumTop(const Moment& m) { return m.Span(13, 9, 55); }
};

TEST_F(TargetPickerTest, PickNoticeAndUnpick) {
    Keys("T<");
    Pick();
    EXPECT_EQ(TargetEntries(), (std::vector<std::string>{"*D:\\BACKUP", "D:\\BACKUP\\OLD", "D:\\DATA"}));
    EXPECT_EQ(qv::TargetDir, "\\BACKUP");
    EXPECT_EQ(qv::TargetDirPicked, 1);
    EXPECT_EQ(TargetLine(), "Target = D:\\BACKUP");
    EXPECT_EQ(ArrowRows(kTargetColumn), std::vector<int>{1});
    EXPECT_EQ(HeadlessPc::AttrAt(kTargetColumn + 2, kListTop), 0x7E) << "yellow on grey";

    // A second pick is refused, on another entry and on the picked one.
    for (const char* keys : {"ddT<", "T<"}) {
        SCOPED_TRACE(keys);
        moments.clear();
        Keys(keys);
        Record();
        const uint64_t start = pc.NowMs();
        Pick();
        // Picks out the 2000 ms wait, during which the message is on screen; after the run its
        // window is gone.
        const auto shown = Pauses(2000);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(MediumText(shown[0]), kAlready);
        EXPECT_EQ(MediumTop(shown[0]), std::string(1, '\xC9') + std::string(53, '\xCD') + '\xBB')
            << "an untitled window";
        ASSERT_FALSE(pc.Tones().empty());
        EXPECT_EQ(pc.Tones().back().hz, 1200u);
        EXPECT_EQ(pc.Tones().back().durationMs, 30u);
        // 30 ms of tone and 2000 ms of pause; reading keys takes no time on this clock.
        EXPECT_EQ(pc.NowMs() - start, 2030u);
        EXPECT_EQ(qv::TargetDir, "\\BACKUP");
        EXPECT_EQ(TargetEntries()[0], "*D:\\BACKUP");
        EXPECT_EQ(ArrowRows(kTargetColumn), std::vector<int>{1});
        pc.onEvent = nullptr;
    }

    // Unpicking another entry changes nothing; unpicking the picked one
    // clears all three places.
    const size_t tones = pc.Tones().size();
    Keys("ddU<");
    Pick();
    EXPECT_EQ(qv::TargetDir, "\\BACKUP");
    EXPECT_EQ(qv::TargetDirPicked, 1);
    EXPECT_EQ(pc.Tones().size(), tones) << "no message";
    // No leaving key this time: the script runs out with the picker still waiting, which is why
    // the marker is still on row 1 at the end.
    Keys("U");
    Pick();
    EXPECT_EQ(TargetEntries(), kTargets);
    EXPECT_EQ(qv::TargetDir, "");
    EXPECT_EQ(qv::TargetDirPicked, 0);
    EXPECT_EQ(TargetLine(), "Target Directory = D:\\ROOT");
    EXPECT_TRUE(ArrowRows(kTargetColumn).empty());
    EXPECT_EQ(MarkerRows(kTargetColumn), std::vector<int>{1});
}

TEST_F(TargetPickerTest, ADeeperDirectoryGivesTheSelectionError) {
    Keys("dT");
    Record();
    Pick();
    const auto shown = Pauses(2500);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(MediumText(shown[0]), kTooDeep);
    EXPECT_NE(MediumTop(shown[0]).find(" SELECTION ERROR "), std::string::npos);
    ASSERT_EQ(pc.Tones().size(), 1u);
    EXPECT_EQ(pc.Tones()[0], (dos::Tone{1200, 0, 30}));
    EXPECT_EQ(pc.NowMs(), 2530u);
    EXPECT_EQ(TargetEntries(), kTargets);
    EXPECT_EQ(qv::TargetDirPicked, 0);
    EXPECT_TRUE(ArrowRows(kTargetColumn).empty());
    EXPECT_EQ(MarkerRows(kTargetColumn), std::vector<int>{2});
}

TEST_F(TargetPickerTest, SelectionErrorGivesBackTheScreen) {
    const std::string before = HeadlessPc::Dump();
    dos::SetWindow(kTargetColumn, kListTop, 52, 22);
    // The message window covers columns 13 to 67, across both panes, so the function has to put
    // back what lay under it and make the list area the active window again.
    qv::SelectionError();
    EXPECT_EQ(HeadlessPc::Dump(), before);
    EXPECT_EQ(dos::ActiveWindow(), (dos::Rect{32, 5, 52, 22}));
}

TEST_F(TargetPickerTest, OnlyEscRewritesTheTargetLineOnTheWayOut) {
    struct Case {
        std::string keys;
        bool rewrites;
    };
    for (const Case& c : {Case{"d<", false}, Case{"d\x1b", true}}) {
        SCOPED_TRACE(c.keys);
        WriteAt(30, 24, kJunk);
        // Both keys leave the picker and remove the marker; d first moves it to row 2, so the
        // blank is checked there.
        Keys(c.keys);
        const auto r = Pick();
        EXPECT_FALSE(r.waitingForKey) << "the picker was left";
        EXPECT_EQ(TargetLine(), c.rewrites ? "Target Directory = D:\\ROOT" : kJunk);
        EXPECT_TRUE(MarkerRows(kTargetColumn).empty());
        EXPECT_EQ(HeadlessPc::Span(kTargetColumn, kListTop + 1, 2), "  ");
    }
}

TEST_F(TargetPickerTest, HelpLineMenuColumnAndOtherKeys) {
    struct Case {
        std::string key;
        bool rewrites;
    };
    // Case matters: K rewrites the line and the plain k does not. The set differs from the
    // browser's, which takes M and swallows K.
    const std::vector<Case> cases = {{">", true},  {"f", true},   {"G", true},   {"K", true},  {"I", true},
                                     {"M", false}, {"`k", false}, {"`x", false}, {"`g", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + c.key);
        WriteAt(60, 5, "MENU");
        WriteAt(30, 24, kJunk);
        WriteAt(9, 25, "old status");
        Keys(c.key);
        Pick();
        EXPECT_EQ(Trim(HeadlessPc::Span(9, 25, 72)), "UP,DN,HME,END,Up/Dn Arw, T/Tag U/Utag,ESC");
        EXPECT_EQ(HeadlessPc::Span(60, 5, 4), "    ");
        EXPECT_EQ(TargetLine(), c.rewrites ? "Target Directory = D:\\ROOT" : kJunk);
        EXPECT_EQ(MarkerRows(kTargetColumn), std::vector<int>{1});
        EXPECT_EQ(TargetEntries(), kTargets);
    }
}

TEST_F(TargetPickerTest, TheNextCallStartsOnThePageLastShown) {
    SetTarget(Numbered('D', 20));
    DrawTargetPage();
    Keys("e\x1b");
    Pick();
    EXPECT_EQ(qv::TargetPos, 2);
    EXPECT_EQ(HeadlessPc::Span(kTargetColumn + 3, kListTop + 2, 3), "D20");
    // Page 2 holds entries 18 to 20, so one step down from its first row picks D19.
    Keys("dT");
    Pick();
    EXPECT_EQ(qv::TargetDir, "\\D19");
    Keys("p<");
    Pick();
    EXPECT_EQ(qv::TargetPos, 1);
    EXPECT_EQ(HeadlessPc::Span(kTargetColumn + 3, kListTop, 3), "D01");
}

// The name is far longer than the list area is wide, so a pick cut to the visible width would fail
// here. TargetDir drops the drive and keeps the backslash: 71 characters for a name of 70.
TEST_F(TargetPickerTest, ALongNameIsPickedWhole) {
    const std::string name = std::string(70, 'N');
    SetTarget({"D:\\" + name, "D:\\" + name + "\\SUB"});
    Keys("T");
    Pick();
    EXPECT_EQ(qv::TargetDir, "\\" + name);
    EXPECT_EQ(qv::TargetList[1], "*D:\\" + name);
    Keys("U");
    Pick();
    EXPECT_EQ(qv::TargetList[1], "D:\\" + name);
}

}  // namespace
}  // namespace select_test
