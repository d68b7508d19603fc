/*
 * Checks tagging and untagging the whole source list at once through a headless console. A test
 * fills qv::SourceList, draws a page, calls Record and runs the operation; the recorder keeps the
 * screen at each pause, and the helpers tell the windows apart by pause length, 50 ms for a
 * directory shown and 2000 ms for a notice. Record has to come after the setup and before the
 * operation, or the moments would hold other events or none. List, counters, tones, clock and pane
 * are compared afterwards.
 */
#include "select/grab.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menus.h"
#include "select/tag_browser.h"
#include "tests/select/select_fixture.h"

namespace select_test {
namespace {

class GrabTest : public SelectTest {
protected:
    // As the menus call them.
    testing_support::RunResult Grab() {
        return Run([] { qv::GrabSource(); });
    }
    testing_support::RunResult Untag() {
        // KeyChar is read when the body runs, so a test that cares about the key sets it before
        // calling Untag.
        return Run([] { qv::UntagSource(qv::KeyChar); });
    }

    // The wide window's text during each 50 ms pause, and its title.
    std::vector<std::string> WideTexts() const {
        std::vector<std::string> out;
        // Columns 3 to 77 of row 8 are the wide window's interior. Pauses matches the length
        // exactly, so the 2000 ms notice is left out.
        for (const Moment& m : Pauses(50)) out.push_back(Trim(m.Span(3, 8, 75)));
        return out;
    }
    // The title over the top side of the frame, without the frame.
    std::vector<std::string> WideTitles() const {
        std::vector<std::string> out;
        for (const Moment& m : Pauses(50)) {
            std::string top = m.Span(2, 7, 77);
            // Only the double-line frame characters go; the blanks around the title stay and are
            // part of the expected text.
            std::erase_if(top, [](char c) { return c == '\xC9' || c == '\xCD' || c == '\xBB'; });
            out.push_back(top);
        }
        return out;
    }
    // The small window's text during each 2 s pause.
    std::vector<std::string> SmallTexts() const {
        std::vector<std::string> out;
        for (const Moment& m : Pauses(2000)) out.push_back(Trim(m.Span(21, 11, 38)));
        return out;
    }
    static std::vector<unsigned> ToneHz(const std::vector<dos::Tone>& tones) {
        std::vector<unsigned> out;
        for (const dos::Tone& t : tones) out.push_back(t.hz);
        return out;
    }
};

std::string Tagged(std::string s) { return "*" + s; }

// ---- GrabAll

TEST_F(GrabTest, GrabShowsEachEntryThenTagsAllAndShowsPageOne) {
    SetSource({"C:\\A", "C:\\A\\B", "C:\\C"});
    DrawSourcePage();
    // Old text that shows how far the new text reaches: "* 3 Dirs Marked *" takes 17 cells, so the
    // 18th must still be an X.
    WriteAt(6, 24, std::string(25, 'X'));
    Record();
    Grab();
    EXPECT_EQ(WideTexts(), (std::vector<std::string>{"C:\\A", "C:\\A\\B", "C:\\C"}));
    EXPECT_EQ(WideTitles(), std::vector<std::string>(3, " MARKING DIRECTORY "));
    EXPECT_EQ(SmallTexts(), std::vector<std::string>{"Directories are Marked!"});
    // The clock of a new console starts at zero, so the total of 2150 ms also rules out any
    // further wait.
    EXPECT_EQ(pc.NowMs(), 3 * 50u + 2000u);
    EXPECT_TRUE(pc.Tones().empty());

    EXPECT_EQ(SourceEntries(), (std::vector<std::string>{"*C:\\A", "*C:\\A\\B", "*C:\\C"}));
    EXPECT_EQ(qv::TaggedCount, 3);
    EXPECT_EQ(qv::DirsTagged, 1);
    EXPECT_EQ(HeadlessPc::Span(6, 24, 18), "* 3 Dirs Marked *X") << "no trailing blanks";
    EXPECT_EQ(HeadlessPc::AttrAt(6, 24), 0x1E) << "yellow on blue";
    EXPECT_EQ(ArrowRows(kSourceColumn), (std::vector<int>{1, 2, 3}));
    // DrawSourcePage and WriteAt both leave the full screen as the window, so it is the operation
    // that selected the list area.
    EXPECT_EQ(dos::ActiveWindow(), (dos::Rect{4, 5, 24, 22}));
}

TEST_F(GrabTest, GrabReturnsToPageOneAndCountsEveryEntry) {
    SetSource(Numbered('C', 40));
    // SourcePos is a page number: with 17 entries to a page, page 3 starts at entry 35.
    qv::SourcePos = 3;
    DrawSourcePage();
    Record();
    Grab();
    EXPECT_EQ(WideTexts(), Numbered('C', 40));
    EXPECT_EQ(qv::SourcePos, 1);
    EXPECT_EQ(HeadlessPc::Span(kSourceColumn + 3, kListTop, 3), "D01");
    EXPECT_EQ(qv::TaggedCount, 40);
    EXPECT_EQ(HeadlessPc::Span(6, 24, 18), "* 40 Dirs Marked *");
}

TEST_F(GrabTest, GrabIsRefusedWhileAnythingIsTagged) {
    SetSource(Numbered('C', 20));
    DrawSourcePage();
    // PgDn goes to page 2, which starts at entry 18, Down moves to entry 19, T tags it and Esc
    // leaves. The browser has to be left, because DirsTagged is set only then.
    Keys("ndT\x1b");
    Run([] { qv::TagBrowser(qv::BrowseMode::Mirror, qv::SourceList, qv::SourcePos); });
    ASSERT_EQ(qv::DirsTagged, 1);
    // Started after the browser run, so that the moments belong to the refused grab alone.
    Record();
    Grab();
    EXPECT_TRUE(WideTexts().empty()) << "no entry is shown";
    EXPECT_EQ(SmallTexts(), std::vector<std::string>{"Directories are Marked!"});
    ASSERT_EQ(pc.Tones().size(), 1u);
    EXPECT_EQ(pc.Tones()[0], (dos::Tone{2500, 0, 40}));
    EXPECT_EQ(TaggedIndices(), std::vector<int>{19});
    EXPECT_EQ(qv::TaggedCount, 1);
    EXPECT_EQ(qv::SourcePos, 2) << "the pane stays as it was";
}

TEST_F(GrabTest, GrabTwiceRefusesTheSecond) {
    SetSource(Numbered('C', 4));
    Grab();
    // Tones add up over the whole test, so the first grab's silence is checked before the second
    // one runs.
    EXPECT_TRUE(pc.Tones().empty());
    Grab();
    EXPECT_EQ(ToneHz(pc.Tones()), std::vector<unsigned>{2500});
    EXPECT_EQ(TaggedIndices(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(qv::SourceList[1], "*C:\\D01") << "tagged once";
}

TEST_F(GrabTest, GrabOnAnEmptyListDoesNothing) {
    SetSource({});
    const std::string before = HeadlessPc::Dump();
    Record();
    Grab();
    EXPECT_TRUE(moments.empty());
    EXPECT_TRUE(pc.Tones().empty());
    EXPECT_EQ(HeadlessPc::Dump(), before);
    EXPECT_EQ(qv::DirsTagged, 0);
}

TEST_F(GrabTest, GrabKeepsLongPathsWhole) {
    // The paths are 65, 66 and 137 characters long, one more each with the mark. The last is wider
    // than the 75 columns of the wide window, so the stored entries are compared and not the
    // screen.
    const std::vector<std::string> entries = {"C:\\" + std::string(62, 'A'), "C:\\" + std::string(63, 'B'),
                                              "C:\\" + std::string(63, 'B') + "\\" + std::string(70, 'C')};
    SetSource(entries);
    Grab();
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(qv::SourceList[int(i) + 1], Tagged(entries[i]));
    // Taking the marks off again must give back the very same strings, so neither direction may
    // cut a path.
    Untag();
    EXPECT_EQ(SourceEntries(), entries);
}

// ---- UntagAll

TEST_F(GrabTest, UntagShowsOnlyTheTaggedEntriesWithTheirMark) {
    std::vector<std::string> entries = Numbered('C', 10);
    // The vector counts from 0 and the list from 1, so these are D02 and D05. SetSource derives
    // TaggedCount and DirsTagged from the marks.
    entries[1] = Tagged(entries[1]);
    entries[4] = Tagged(entries[4]);
    SetSource(entries);
    DrawSourcePage();
    WriteAt(1, 24, std::string(30, 'X'));
    qv::KeyChar = 'U';
    Record();
    Untag();
    EXPECT_EQ(WideTexts(), (std::vector<std::string>{"*C:\\D02", "*C:\\D05"}));
    EXPECT_EQ(WideTitles(), std::vector<std::string>(2, " UNMARKING DIRECTORY "));
    // Two entries at 50 ms each; a notice would add 2000 ms.
    EXPECT_EQ(pc.NowMs(), 100u) << "no notice";
    EXPECT_EQ(SourceEntries(), Numbered('C', 10));
    EXPECT_EQ(qv::TaggedCount, 0);
    EXPECT_EQ(qv::DirsTagged, 0);
    EXPECT_EQ(HeadlessPc::Span(1, 24, 30), std::string(26, ' ') + "XXXX") << "26 blanks from column 1";
    EXPECT_TRUE(ArrowRows(kSourceColumn).empty());
    EXPECT_EQ(dos::ActiveWindow(), (dos::Rect{4, 5, 24, 22}));
}

TEST_F(GrabTest, UntagReturnsTheSourcePaneToPageOne) {
    SetSource(Numbered('C', 40));
    DrawSourcePage();
    // End goes to page 3 and T tags its first entry, number 35, so the pane is away from page one
    // when the untagging starts.
    Keys("eT\x1b");
    Run([] { qv::TagBrowser(qv::BrowseMode::Mirror, qv::SourceList, qv::SourcePos); });
    ASSERT_EQ(qv::SourcePos, 3);
    Untag();
    EXPECT_EQ(qv::SourcePos, 1);
    EXPECT_EQ(HeadlessPc::Span(kSourceColumn + 3, kListTop, 3), "D01");
    EXPECT_TRUE(TaggedIndices().empty());
}

// With nothing tagged only the U key is answered; the remove menu's calls
// on entry (key R) and on leaving (Esc) are silent.
TEST_F(GrabTest, UntagWithNothingTaggedAnswersOnlyTheUKey) {
    struct Case {
        char key;
        bool notice;
    };
    for (Case c : {Case{'U', true}, Case{'u', true}, Case{'R', false}, Case{'\x1b', false}}) {
        SCOPED_TRACE(std::string("key ") + c.key);
        SetSource(Numbered('C', 20));
        // Page 2 and the text on row 24 are there to be disturbed: a run that redrew page one or
        // blanked the row would fail the checks below.
        qv::SourcePos = 2;
        DrawSourcePage();
        WriteAt(1, 24, "XXXX");
        qv::KeyChar = c.key;
        const std::string before = HeadlessPc::Dump();
        // Clock and tones carry over from one case to the next, so both are measured as
        // differences from here.
        const uint64_t start = pc.NowMs();
        const size_t tones = pc.Tones().size();
        // The recorder appends to moments, so the previous case's notice has to go first. Calling
        // Record again also restarts its pause measurement at the present time.
        moments.clear();
        Record();
        Untag();
        if (c.notice) {
            EXPECT_EQ(SmallTexts(), std::vector<std::string>{"NO directories are tagged!"});
            ASSERT_EQ(pc.Tones().size(), tones + 1);
            EXPECT_EQ(pc.Tones().back().hz, 1500u);
            EXPECT_EQ(pc.Tones().back().durationMs, 50u);
            // The 50 ms tone and the 2000 ms notice together.
            EXPECT_EQ(pc.NowMs() - start, 2050u);
        } else {
            // No moment at all means that the operation neither paused nor took a key.
            EXPECT_TRUE(moments.empty());
            EXPECT_EQ(pc.Tones().size(), tones);
        }
        EXPECT_EQ(HeadlessPc::Dump(), before) << "the screen is given back";
        EXPECT_EQ(qv::SourcePos, 2);
        EXPECT_EQ(qv::DirsTagged, 0);
    }
}

}  // namespace
}  // namespace select_test
