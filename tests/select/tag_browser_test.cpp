/*
 * Drives qv::TagBrowser with scripted keys on a headless screen and checks what it leaves in the
 * source list, the counters and on screen. A run ends at Esc or when the script is used up, and a
 * later run in the same test goes on from the same list, page and screen. Mirror mode toggles
 * single entries and can switch to the target picker, while remove mode carries a tag down to the
 * subtree and an untagging up to the ancestors.
 */
#include "select/tag_browser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "select/target_picker.h"
#include "tests/select/select_fixture.h"

namespace select_test {
namespace {

constexpr const char* kMirrorHelp = "UP,DN,HME,END,Up/Dn Arw,Rgt Arw to swtch windws,T/Tag & Untag,ESC";
constexpr const char* kRemoveHelp = "UP,DN,HME,END,Up/Dn Arw,T/Tag & Untag,ESC";
constexpr const char* kPickerHelp = "UP,DN,HME,END,Up/Dn Arw, T/Tag U/Utag,ESC";

class TagBrowserTest : public SelectTest {
protected:
    // Returns on Esc or when the key script runs out; waitingForKey tells the two apart. Each call
    // puts the cursor on row 1 of the page in qv::SourcePos, so the keys for a second call count
    // from there.
    testing_support::RunResult Browse(uint8_t mirrorMode) {
        return Run([&] {
            qv::TagBrowser(mirrorMode ? qv::BrowseMode::Mirror : qv::BrowseMode::Remove, qv::SourceList,
                           qv::SourcePos);
        });
    }
    static std::string StatusText() { return Trim(HeadlessPc::Span(9, 25, 72)); }
};

// ---- mirror mode

TEST_F(TagBrowserTest, TogglingTwiceRestoresTheEntryAndTheCountLine) {
    SetSource(Numbered('C', 5));
    DrawSourcePage();
    WriteAt(1, 24, std::string(29, 'X'));
    Keys("dTT");
    Record();
    Browse(1);

    const auto keys = KeyMoments();
    ASSERT_EQ(keys.size(), 3u);
    // A moment is taken as a key is read, so keys[2], at the second T, shows the work of the first
    // T; the work of the second is seen on the live screen after the run.
    const Moment& afterFirst = keys[2];
    EXPECT_EQ(afterFirst.Span(1, 24, 29), "XXXXX* 1 Dirs Marked *   XXXX") << "from column 6, three blanks after";
    EXPECT_EQ(HeadlessPc::Span(1, 24, 29), std::string(26, ' ') + "XXX") << "26 blanks from column 1";
    EXPECT_EQ(SourceEntries(), Numbered('C', 5));
    EXPECT_EQ(qv::TaggedCount, 0);
    EXPECT_EQ(afterFirst.Span(kSourceColumn + 2, kListTop + 1, 1), std::string(1, static_cast<char>(kArrow)));
    EXPECT_EQ(HeadlessPc::CharAt(kSourceColumn + 2, kListTop + 1), ' ');
    EXPECT_EQ(MarkerRows(kSourceColumn), std::vector<int>{2});
}

// Eleven entries come tagged and the T on row 12 makes twelve. The text then takes 18 columns from
// column 6 and its three trailing blanks end at column 26, the last column that the wipe at zero
// covers.
TEST_F(TagBrowserTest, TagCountLineColoursAndWiderCounts) {
    std::vector<std::string> entries = Numbered('C', 18);
    for (int i = 0; i < 11; ++i) entries[static_cast<size_t>(i)].insert(0, "*");
    SetSource(entries);
    DrawSourcePage();
    Keys(std::string(11, 'd') + "T");
    Browse(1);
    EXPECT_EQ(HeadlessPc::Span(6, 24, 21), "* 12 Dirs Marked *   ");
    EXPECT_EQ(HeadlessPc::AttrAt(6, 24), 0x1F) << "white on blue";
    EXPECT_EQ(HeadlessPc::AttrAt(26, 24), 0x1F);

    std::string untagAll;
    // The new run starts on row 1 again, so twelve pairs of T and down untag entries 1 to 12 in
    // turn.
    for (int i = 0; i < 12; ++i) untagAll += "Td";
    Keys(untagAll);
    Browse(1);
    EXPECT_TRUE(TaggedIndices().empty());
    EXPECT_EQ(HeadlessPc::Span(1, 24, 29), std::string(29, ' ')) << "the longer form is blanked whole";
}

TEST_F(TagBrowserTest, LongPathsAreTaggedAndUntaggedWhole) {
    const std::vector<std::string> entries = {"C:\\" + std::string(62, 'A'), "C:\\" + std::string(63, 'B'),
                                              "C:\\" + std::string(40, 'C'),
                                              "C:\\" + std::string(40, 'C') + "\\" + std::string(60, 'E')};
    struct Case {
        uint8_t mode;
        std::string tag, untag;
    };
    // In remove mode the fourth entry is tagged with its parent and keeps
    // its tag when the parent is untagged.
    for (const Case& c : {Case{1, "TdTdTdT", "TdTdTdT"}, Case{0, "TdTdT", "TdTdTdT"}}) {
        SCOPED_TRACE(c.mode ? "mirror mode" : "remove mode");
        SetSource(entries);
        DrawSourcePage();
        Keys(c.tag);
        Browse(c.mode);
        for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(qv::SourceList[int(i) + 1], "*" + entries[i]);
        Keys(c.untag);
        Browse(c.mode);
        EXPECT_EQ(SourceEntries(), entries);
    }
}

TEST_F(TagBrowserTest, EscLeavesTheRowAndSetsDirsTaggedFromTheEntries) {
    struct Case {
        std::vector<std::string> entries;
        std::string keys;
        uint8_t dirsTagged;
    };
    // For example, u wraps from row 1 to row 3, so uT removes the only tag and the flag must end
    // at 0; a bare Esc must still work the flag out from tags that were there before.
    const std::vector<Case> cases = {
        {{"C:\\A", "C:\\B", "C:\\C"}, "dT\x1b", 1},  {{"C:\\A", "*C:\\B", "C:\\C"}, "dT\x1b", 0},
        {{"C:\\A", "*C:\\B", "C:\\C"}, "\x1b", 1},   {{"C:\\A", "C:\\B", "C:\\C"}, "\x1b", 0},
        {{"C:\\A", "C:\\B", "*C:\\C"}, "uT\x1b", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        SetSource(c.entries);
        qv::DirsTagged = 1 - qv::DirsTagged;  // the old value must not matter
        DrawSourcePage();
        Keys(c.keys);
        const auto r = Browse(1);
        EXPECT_FALSE(r.waitingForKey) << "Esc ends the browser";
        EXPECT_EQ(qv::DirsTagged, c.dirsTagged);
        EXPECT_TRUE(MarkerRows(kSourceColumn).empty());
        EXPECT_EQ(dos::ActiveWindow(), (dos::Rect{4, 5, 24, 22})) << "left on the SOURCE list area";
        ExpectInvariants();
    }
}

TEST_F(TagBrowserTest, EntryShowsHelpLineAndWipesTheMenuColumn) {
    for (uint8_t mode : {uint8_t{1}, uint8_t{0}}) {
        SetSource(Numbered('C', 3));
        WriteAt(56, 2, "MENU");
        WriteAt(70, 20, "BOX");
        // With no keys queued the run stops at the first read, so what is checked is the work done
        // on entry.
        Browse(mode);
        EXPECT_EQ(StatusText(), mode ? kMirrorHelp : kRemoveHelp);
        EXPECT_EQ(HeadlessPc::Span(56, 2, 4) + HeadlessPc::Span(70, 20, 3), "       ");
        EXPECT_EQ(HeadlessPc::AttrAt(56, 2) >> 4, 1) << "blue";
        EXPECT_EQ(MarkerRows(kSourceColumn), std::vector<int>{1});
        EXPECT_EQ(HeadlessPc::AttrAt(kSourceColumn, kListTop), 0x7F) << "white marker on grey";
    }
}

// Keys that the set accepts but that do not move or tag only rewrite the
// count line; keys outside the set are swallowed.
TEST_F(TagBrowserTest, OtherKeysOnlyRefreshTheCountLine) {
    struct Case {
        std::string key;
        bool refreshes;
    };
    // A letter behind a backquote is sent as itself, where a bare u would be the Up key. Case
    // counts too: G refreshes the line and g does not.
    const std::vector<Case> cases = {{"U", true},   {"`u", true}, {"G", true},   {"H", true},   {"P", true},
                                     {"O", true},   {"M", true},  {"I", true},   {"<", true},   {"f", true},
                                     {"`g", false}, {"K", false}, {"`x", false}, {"\r", false}, {"`m", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + c.key);
        SetSource({"C:\\A", "*C:\\B", "C:\\C"});
        DrawSourcePage();
        WriteAt(1, 24, std::string(26, 'X'));
        // The d puts the cursor on the tagged row 2. It also shows that moving does not write the
        // count line, since the swallowed keys leave all 26 X in place.
        Keys("d" + c.key);
        Browse(1);
        EXPECT_EQ(HeadlessPc::Span(1, 24, 26), c.refreshes ? "XXXXX* 1 Dirs Marked *   X" : std::string(26, 'X'));
        EXPECT_EQ(SourceEntries(), (std::vector<std::string>{"C:\\A", "*C:\\B", "C:\\C"}));
        EXPECT_EQ(MarkerRows(kSourceColumn), std::vector<int>{2});
        EXPECT_EQ(qv::SourcePos, 1);
    }
}

TEST_F(TagBrowserTest, TheNextCallStartsOnThePageLastShown) {
    SetSource(Numbered('C', 40));
    DrawSourcePage();
    Keys("e\x1b");
    Browse(1);
    EXPECT_EQ(qv::SourcePos, 3);
    Keys("dT");
    Browse(1);
    EXPECT_EQ(TaggedIndices(), std::vector<int>{36});
    EXPECT_EQ(HeadlessPc::Span(kSourceColumn + 3, kListTop, 3), "D35") << "the page was not redrawn from 1";
}

TEST_F(TagBrowserTest, APageBeyondAShorterListBecomesItsLastPage) {
    SetSource(Numbered('C', 20));
    qv::SourcePos = 4;
    // Twenty entries fill two pages, and page 2 begins at 17 + 1 = 18, which is the entry T tags.
    Keys("T");
    Browse(1);
    EXPECT_EQ(qv::SourcePos, 2);
    EXPECT_EQ(TaggedIndices(), std::vector<int>{18});
}

// ---- the switch to the target picker

class BrowserPickerSwitchTest : public TagBrowserTest {
protected:
    void SetUp() override {
        TagBrowserTest::SetUp();
        SetSource(Numbered('C', 5));
        SetTarget({"D:\\BACKUP", "D:\\BACKUP\\OLD", "D:\\DATA"});
        DrawSourcePage();
        DrawTargetPage();
    }
};

TEST_F(BrowserPickerSwitchTest, RightArrowRunsThePickerAndComesBackToTheSameRow) {
    for (const char* leave : {"\x1b", "<"}) {
        SCOPED_TRACE(leave[0] == '<' ? "left arrow" : "Esc");
        Keys(std::string("dd>T") + leave + "T");
        Record();
        Browse(1);
        const auto keys = KeyMoments();
        ASSERT_EQ(keys.size(), 6u);
        const Moment& inPicker = keys[4];  // as the picker is left
        EXPECT_EQ(Trim(inPicker.Span(9, 25, 72)), kPickerHelp);
        EXPECT_EQ(inPicker.Span(kSourceColumn, kListTop + 2, 1), " ") << "the source marker is removed";
        EXPECT_EQ(inPicker.Span(kTargetColumn, kListTop, 1), std::string(1, static_cast<char>(kMarker)));
        EXPECT_EQ(inPicker.Span(kTargetColumn + 2, kListTop, 1), std::string(1, static_cast<char>(kArrow)));

        EXPECT_EQ(qv::TargetDir, "\\BACKUP");
        EXPECT_EQ(TaggedIndices(), std::vector<int>{3}) << "T after the return tags the browser's row";
        EXPECT_EQ(MarkerRows(kSourceColumn), std::vector<int>{3});
        EXPECT_TRUE(MarkerRows(kTargetColumn).empty());
        EXPECT_EQ(StatusText(), kMirrorHelp);
        EXPECT_EQ(dos::ActiveWindow(), (dos::Rect{4, 5, 24, 22}));

        // undo for the next round: untag, unpick
        moments.clear();
        pc.onEvent = nullptr;
        // The new call starts on row 1, so dd reaches the tagged row 3. The picker starts on its
        // own row 1, where U drops the pick; the first Esc leaves the picker and the second the
        // browser.
        Keys("ddT>U\x1b\x1b");
        Browse(1);
        EXPECT_TRUE(TaggedIndices().empty());
        EXPECT_EQ(qv::TargetDirPicked, 0);
    }
}

TEST_F(BrowserPickerSwitchTest, RightArrowDoesNothingInRemoveModeOrWithoutTargets) {
    struct Case {
        uint8_t mode;
        bool targets;
    };
    for (Case c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.mode ? "mirror mode, empty target list" : "remove mode");
        if (!c.targets) SetTarget({});
        WriteAt(1, 24, std::string(26, 'X'));
        Keys("d>T");
        Browse(c.mode);
        EXPECT_EQ(StatusText(), c.mode ? kMirrorHelp : kRemoveHelp);
        // The X in columns 1 to 5 are the proof: a refresh by the right arrow, with nothing tagged
        // yet, would have wiped the line from column 1.
        EXPECT_EQ(HeadlessPc::Span(1, 24, 26), "XXXXX* 1 Dirs Marked *   X") << "only T rewrote the count line";
        EXPECT_EQ(TaggedIndices(), std::vector<int>{2});
        EXPECT_EQ(qv::TargetDirPicked, 0);
        Keys("dT\x1b");
        Browse(c.mode);
    }
}

// ---- remove mode

const std::vector<std::string> kTree = {"C:\\A", "C:\\A\\B", "C:\\A\\B\\C", "C:\\A\\D", "C:\\E"};

// Tagging goes down the list through the entry's subtree; untagging goes back up and takes only
// the ancestors. In TdddT on kTree, the first T tags entries 1 to 4 and the second untags 4,
// passes over 3 and 2, which are not its ancestors, and untags 1, leaving 2 and 3.
TEST_F(TagBrowserTest, RemoveModeTagsSubtreesAndUntagsAncestors) {
    struct Case {
        const char* what;
        std::vector<int> preTagged;
        std::string keys;
        std::vector<int> tagged;
    };
    // The pre-tagged cases guard the counter. With 2 and 3 already tagged, T on entry 1 must raise
    // the count by 2, not by 4; with only 3 tagged, untagging it must lower the count by 1, though
    // its two ancestors are untagged.
    const std::vector<Case> cases = {
        {"tagging A tags its subtree", {}, "T", {1, 2, 3, 4}},
        {"then untagging A\\B\\C untags it and its ancestors", {}, "TddT", {4}},
        {"a partly tagged subtree is counted once", {2, 3}, "T", {1, 2, 3, 4}},
        {"untagging A\\D skips back over A\\B's subtree to A", {}, "TdddT", {2, 3}},
        {"untagged ancestors stay untagged", {3}, "ddT", {}},
        {"a leaf tags itself only", {}, "ddT", {3}},
        {"the last entry", {}, "uT", {5}},
        {"below stays tagged when a middle entry is untagged", {}, "TdT", {3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> entries = kTree;
        for (int i : c.preTagged) entries[static_cast<size_t>(i - 1)].insert(0, "*");
        SetSource(entries);
        DrawSourcePage();
        Keys(c.keys);
        Browse(0);
        EXPECT_EQ(TaggedIndices(), c.tagged);
        EXPECT_EQ(ArrowRows(kSourceColumn), c.tagged) << "the page shows the propagated tags";
        EXPECT_EQ(MarkerRows(kSourceColumn).size(), 1u) << "the marker survives the redraw";
        for (int i = 1; i <= 5; ++i) EXPECT_EQ(qv::Untagged(qv::SourceList[i]), kTree[size_t(i - 1)]);
        ExpectInvariants();
    }
}

TEST_F(TagBrowserTest, RemoveModeLooksNoFurtherThanTheLastEntry) {
    SetSource({"C:\\A", "C:\\A\\B"});
    // Put in after SetSource, which overwrites every slot. SourceNext is 3, so slot 3 is outside
    // the list although its path would make it part of both subtrees.
    qv::SourceList[3] = "C:\\A\\B\\X";  // left over beyond the list's end
    Keys("dT");
    Browse(0);
    EXPECT_EQ(TaggedIndices(), std::vector<int>{2});
    EXPECT_EQ(qv::SourceList[3], "C:\\A\\B\\X");
    Keys("T");
    Browse(0);
    EXPECT_EQ(TaggedIndices(), (std::vector<int>{1, 2}));
    EXPECT_EQ(qv::SourceList[3], "C:\\A\\B\\X");
}

// Entry 17 is the last row of page 1 and its subtree, entries 18 and 19, lies on page 2, so
// tagging and untagging both cross the page border.
TEST_F(TagBrowserTest, RemoveModeRedrawsTheSourcePageItIsOn) {
    std::vector<std::string> entries = Numbered('C', 17);
    entries.push_back("C:\\D17\\SUB");
    entries.push_back("C:\\D17\\SUB\\DEEP");
    SetSource(entries);
    DrawSourcePage();
    Keys(std::string(16, 'd') + "T");
    Browse(0);
    EXPECT_EQ(TaggedIndices(), (std::vector<int>{17, 18, 19}));
    EXPECT_EQ(qv::SourcePos, 1);
    EXPECT_EQ(ArrowRows(kSourceColumn), std::vector<int>{17}) << "page 1 is shown again, not page 2";
    // From row 1 of page 1, n goes to entry 18 and d to 19; untagging 19 also takes 18 and 17.
    Keys("ndT");
    Browse(0);
    EXPECT_TRUE(TaggedIndices().empty()) << "untagging D17\\SUB\\DEEP reaches back to page 1";
    EXPECT_EQ(qv::SourcePos, 2);
    EXPECT_TRUE(ArrowRows(kSourceColumn).empty());
    EXPECT_EQ(HeadlessPc::Span(kSourceColumn + 3, kListTop, 4), " SUB");
}

// Calls the function on its own, without the browser. Two ancestors are untagged and counted,
// taking 2 to 0; counting C's own mark as well would take the counter one step too far.
TEST_F(TagBrowserTest, UntagAncestorsTakesTheEntrysOwnMarkWithoutCounting) {
    SetSource({"*C:\\A", "*C:\\A\\B", "*C:\\A\\B\\C"});
    DrawSourcePage();
    qv::TaggedCount = 2;  // the browser has already counted C's own untagging
    dos::SetWindow(kSourceColumn, kListTop, 24, 22);
    qv::UntagAncestors(3, qv::SourceList);
    EXPECT_TRUE(TaggedIndices().empty());
    EXPECT_EQ(qv::TaggedCount, 0);
    EXPECT_TRUE(ArrowRows(kSourceColumn).empty());
    // SetSource left this at 1, and TearDown would compare it with a list that has no tags.
    qv::DirsTagged = 0;  // the browser's to set when it is left
}

}  // namespace
}  // namespace select_test
