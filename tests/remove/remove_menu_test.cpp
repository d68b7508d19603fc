/*
 * Plays scripted keys into the remove menu on a headless console and checks the drawn screen, the
 * notices with their tones, and the lists and flags left behind. A test fills drive C, usually
 * scans it, queues its keys and then calls Visit, which runs the menu until it returns or runs out
 * of keys. Tests that look at what happened on the way call Record first, since moments are kept
 * only from then on. The source lists, the tag flags and the screen are shared program state, so
 * each step starts from what the one before it left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menus.h"
#include "platform/console/keys.h"
#include "tests/remove/remove_fixture.h"

namespace remove_test {
namespace {

using Tones = std::vector<std::pair<unsigned, uint64_t>>;

class RemoveMenuTest : public RemoveTest {
protected:
    // Runs the menu; it must have returned (Esc) unless told otherwise.
    testing_support::RunResult Visit(bool returns = true) {
        // The keys have to be queued before this call. When they run out while the menu still
        // wants one, the run ends with waitingForKey set instead of blocking.
        const auto r = testing_support::RunProgramPart([] { qv::RemoveMenu(); });
        EXPECT_FALSE(r.exitCode.has_value());
        EXPECT_EQ(r.waitingForKey, !returns) << HeadlessPc::Dump();
        return r;
    }
    // The interior rows 1 to 11 of the menu box, columns 58 to 77.
    static std::vector<std::string> MenuRows() {
        std::vector<std::string> out;
        for (int row = 4; row <= 14; ++row) out.push_back(HeadlessPc::Span(58, row, 20));
        return out;
    }
    // A cell counts as blank only if it holds a space and the high four bits of its attribute are
    // 1, a blue background. Spaces in another colour therefore fail too.
    static bool TargetAreaBlank() {
        for (int row = 3; row <= 24; ++row)
            for (int column = 29; column <= 54; ++column)
                if (HeadlessPc::CharAt(column, row) != ' ' || (HeadlessPc::AttrAt(column, row) >> 4) != 1)
                    return false;
        return true;
    }
    // Writes 26 X's from column 29, which ends at column 54 and so covers just the cells
    // TargetAreaBlank reads. After this, that check can pass only if the menu cleared the area.
    // The full-screen window makes the cursor positions absolute.
    static void FillTargetArea() {
        dos::SetWindow(1, 1, 80, 25);
        for (int row = 3; row <= 24; ++row) {
            dos::MoveCursor(29, row);
            dos::Write(std::string(26, 'X'));
        }
    }
};

TEST_F(RemoveMenuTest, FirstVisitAsksForTheDriveAndDrawsTheMenu) {
    c->MakeDirs("A");
    // SetUp has already chosen C, so the choice is undone here to make the menu ask for a drive.
    qv::SourceChosen = 0;
    qv::SourceRoot.clear();
    qv::KeyChar = 'R';
    FillTargetArea();
    // The only key answers the drive question. The menu is then left waiting for an option, hence
    // Visit(false).
    pc.Type("c");
    Visit(false);

    EXPECT_EQ(qv::SourceRoot, "C:");
    EXPECT_EQ(qv::SourceChosen, 1);
    EXPECT_EQ(qv::KeySet, "RrTtSsUu\x1b");
    EXPECT_EQ(MenuRows(), (std::vector<std::string>{
                              "  * Remove Menu *   ",
                              " Select Drive       ",
                              "                    ",
                              " Tag Dirs           ",
                              "                    ",
                              " Untag All Dirs     ",
                              "                    ",
                              " Remove Dirs        ",
                              "                    ",
                              " ESC to Main Menu!  ",
                              "                    ",
                          }));
    // The high hex digit of an attribute is the background and the low one the text colour: 0x3F
    // is white (F) on cyan (3). Option rows begin with a space at column 58, so column 59 holds
    // the highlighted key letter and column 60 the rest of the word.
    EXPECT_EQ(HeadlessPc::AttrAt(58, 4), 0x3F) << "white title on cyan";
    EXPECT_EQ(HeadlessPc::AttrAt(59, 5), 0x7E) << "yellow key on grey";
    EXPECT_EQ(HeadlessPc::AttrAt(60, 5), 0x74) << "red words on grey";
    EXPECT_EQ(HeadlessPc::AttrAt(77, 5) >> 4, 7) << "option row grey to its end";
    EXPECT_EQ(HeadlessPc::AttrAt(60, 6) >> 4, 3) << "cyan between options";
    // 201 and 188 are the double-line top left and bottom right corners of code page 437. They lie
    // just outside the interior that MenuRows reads.
    EXPECT_EQ(HeadlessPc::CharAt(57, 3), 201);
    EXPECT_EQ(HeadlessPc::CharAt(78, 15), 188);
    EXPECT_TRUE(TargetAreaBlank());
    EXPECT_EQ(Trim(HeadlessPc::Span(9, 25, 72)), "Select a menu option.");
    EXPECT_EQ(Trim(HeadlessPc::Span(4, 5, 21)), "A") << "the drive is shown in the SOURCE pane";
}

TEST_F(RemoveMenuTest, TagOnAnEmptyDriveSoundsThenShowsTheNotice) {
    for (const char* key : {"T", "t"}) {
        SCOPED_TRACE(key);
        ScanSource();
        moments.clear();
        Record();
        const uint64_t start = pc.NowMs();
        pc.Type(key).Key(dos::kEsc);
        Visit();

        EXPECT_EQ(TonesFrom(start), (Tones{{1000, 100}}));
        std::vector<Moment> toned;
        // A moment that is neither a key nor silent is time that passed while a tone sounded, so
        // this picks out the screen as it stood during the beep.
        for (const Moment& m : moments)
            if (!m.key && !m.silent) toned.push_back(m);
        ASSERT_EQ(toned.size(), 1u);
        EXPECT_NE(toned[0].small, "NO DIRECTORIES TO TAG!") << "the tone comes before the window";
        EXPECT_EQ(toned[0].windows, 0);
        const auto notices = Pauses(2000);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].small, "NO DIRECTORIES TO TAG!");
        EXPECT_EQ(notices[0].windows, 1);
        // 100 ms of tone and 2000 ms of notice; taking the keys adds no time.
        EXPECT_EQ(pc.NowMs() - start, 2100u);
    }
}

TEST_F(RemoveMenuTest, UntagWithNothingTaggedShowsItsNotice) {
    for (const char* key : {"U", "u"}) {
        SCOPED_TRACE(key);
        c->MakeDirs("A");
        ScanSource();
        // Each round drops the earlier moments and records afresh, so that the count of notices
        // below belongs to this key alone.
        moments.clear();
        Record();
        const uint64_t start = pc.NowMs();
        pc.Type(key).Key(dos::kEsc);
        Visit();

        EXPECT_EQ(TonesFrom(start), (Tones{{1500, 50}}));
        const auto notices = Pauses(2000);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].small, "NO directories are tagged!");
    }
}

TEST_F(RemoveMenuTest, RemoveWithNothingTaggedShowsTheMustTagNotice) {
    c->MakeDirs("A");
    ScanSource();
    Record();
    pc.Type("r").Key(dos::kEsc);
    Visit();
    const auto notices = Pauses(2000);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].small, "You Must Tag Directories First!");
    EXPECT_EQ(TonesFrom(0), (Tones{{1500, 75}}));
    EXPECT_TRUE(Exists(c->Path() / "A"));
}

// Entering untags what is tagged, silently when nothing is; leaving with Esc
// untags whatever the browser tagged.
TEST_F(RemoveMenuTest, EntryAndExitLeaveNothingTagged) {
    c->MakeDirs("A/B");
    c->MakeDirs("C");
    ScanSource();
    Tag({"C:\\C"});
    qv::KeyChar = 'R';
    Record();
    pc.Key(dos::kEsc);
    Visit();
    // The tag on C is cleared with a 50 ms display of the entry, still carrying its tag mark. Esc
    // then finds nothing tagged and adds no second display.
    ASSERT_EQ(Pauses(50).size(), 1u) << "each tagged entry shown on entry";
    EXPECT_EQ(Pauses(50)[0].wide, "*C:\\C");
    EXPECT_NE(Pauses(50)[0].row7.find(" UNMARKING DIRECTORY "), std::string::npos);
    EXPECT_TRUE(TonesFrom(0).empty());
    EXPECT_EQ(qv::DirsTagged, 0);

    for (const char* keys : {"TT", "tt"}) {
        SCOPED_TRACE(keys);
        moments.clear();
        Record();
        // The first letter opens the tag browser and the second tags the entry under its cursor.
        // The first Esc leaves the browser, the second leaves the menu.
        pc.Type(keys).Key(dos::kEsc).Key(dos::kEsc);
        Visit();
        const auto shown = Pauses(50);
        ASSERT_EQ(shown.size(), 2u) << "A and A\\B, tagged together in remove mode";
        EXPECT_EQ(shown[0].wide, "*C:\\A");
        EXPECT_EQ(shown[1].wide, "*C:\\A\\B");
        EXPECT_EQ(SourceEntries(), (std::vector<std::string>{"C:\\A", "C:\\A\\B", "C:\\C"}));
        EXPECT_EQ(qv::DirsTagged, 0);
        EXPECT_EQ(qv::TaggedCount, 0);
        EXPECT_TRUE(TonesFrom(0).empty()) << "leaving with nothing left to untag is silent";
    }
}

TEST_F(RemoveMenuTest, TagAndRemoveThroughTheMenu) {
    c->WriteFile("A/B/F.TXT", "f");
    c->MakeDirs("C");
    ScanSource();
    uint8_t removedBeforeEsc = 0;
    // The value is overwritten at each key, so what remains is DirsRemoved as it stood when the
    // last Esc was taken, before the menu's exit resets it.
    hook = [&](Moment& m) {
        if (m.key) removedBeforeEsc = m.dirsRemoved;
    };
    Record();
    // t opens the browser, T tags A with its subtree and Esc goes back to the menu; r starts the
    // removal, y and Y answer its two questions, and the last Esc leaves.
    pc.Type("tT").Key(dos::kEsc).Type("ryY").Key(dos::kEsc);
    Visit();

    EXPECT_FALSE(Exists(c->Path() / "A"));
    EXPECT_TRUE(Exists(c->Path() / "C"));
    EXPECT_EQ(SourceEntries(), std::vector<std::string>{"C:\\C"});
    EXPECT_EQ(removedBeforeEsc, 1) << "the removal rebuilt the lists";
    EXPECT_EQ(qv::DirsRemoved, 0) << "and leaving sets it back";
    EXPECT_EQ(qv::DirsTagged, 0);
    EXPECT_EQ(MenuRows()[0], "  * Remove Menu *   ");
    EXPECT_TRUE(TargetAreaBlank());
}

TEST_F(RemoveMenuTest, SelectDriveScansTheNewDrive) {
    c->MakeDirs("A");
    drives.Mount('D').MakeDirs("DX");
    ScanSource();
    pc.Type("s").Type("D").Key(dos::kEsc);
    Visit();
    EXPECT_EQ(qv::SourceRoot, "D:");
    EXPECT_EQ(SourceEntries(), std::vector<std::string>{"D:\\DX"});
    EXPECT_EQ(MenuRows()[0], "  * Remove Menu *   ") << "the menu is drawn again";
}

TEST_F(RemoveMenuTest, KeysOutsideTheMenuAreIgnored) {
    c->MakeDirs("A");
    ScanSource();
    Record();
    pc.Type("xM1").Extended(dos::scan::Right).Key(dos::kEnter).Key(dos::kEsc);
    Visit();
    EXPECT_TRUE(TonesFrom(0).empty());
    EXPECT_EQ(SilentPauseCount(), 0u);
    // x, M, 1, the right arrow, Enter and Esc: an ignored key is still taken from the keyboard and
    // leaves a moment, but no tone or pause.
    EXPECT_EQ(KeyMoments().size(), 6u);
    EXPECT_EQ(qv::DirsTagged, 0);
}

TEST_F(RemoveMenuTest, MainMenuRLeadsHereAndBack) {
    c->MakeDirs("A");
    ScanSource();
    std::vector<std::string> menuTitles;
    hook = [&](Moment& m) {
        // The two menus have their titles on different rows, 7 for the main menu and 4 for the
        // remove menu. Reading both rows at each key shows which menu took it.
        if (m.key) menuTitles.push_back(Trim(HeadlessPc::Span(58, 4, 20)) + "|" + Trim(HeadlessPc::Span(58, 7, 20)));
    };
    Record();
    pc.Type("r").Key(dos::kEsc);
    const auto r = testing_support::RunProgramPart([] { qv::MainMenu(); });
    // The main menu does not return after the Esc; it waits for another key, which ends the run.
    ASSERT_TRUE(r.waitingForKey);
    ASSERT_EQ(menuTitles.size(), 2u);
    EXPECT_EQ(menuTitles[0], "|* MAIN MENU *") << "the main menu took the R";
    EXPECT_EQ(menuTitles[1], "* Remove Menu *|Tag Dirs") << "the remove menu took the Esc";
    EXPECT_EQ(Trim(HeadlessPc::Span(58, 7, 20)), "* MAIN MENU *") << "and the main menu is back";
}

}  // namespace
}  // namespace remove_test
