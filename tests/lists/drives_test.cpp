/*
 * Runs the source and target drive prompts, and the menu that leads to them, on a headless console
 * over temporary directories mounted as drives. A test queues its keys first and then runs a
 * prompt until it returns. Meanwhile the fixture's hook stores a copy of the screen at each event;
 * tests look there for prompts and notices that are gone by the end, and at the live console for
 * what was left behind. Roots, lists, tags and page numbers are globals that last from one run to
 * the next within a test, so a test can prepare them by a run or by hand and check what the next
 * run keeps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/state.h"
#include "lists/dir_list.h"
#include "lists/drives.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/disk/dos.h"
#include "platform/launch/launcher.h"
#include "screen/state.h"
#include "testing/headless.h"
#include "tests/support/mounted_drives.h"
#include "tests/support/pc_fixture.h"
#include "tests/support/private_mounts.h"
#include "tests/support/run.h"

namespace {

using dos::HeadlessPc;
using testing_support::RunProgramPart;

// What the screen showed at one moment.
struct Screen {
    // Stored row by row, and sized beforehand because ReadCells writes through a bare pointer.
    std::vector<dos::Cell> cells = std::vector<dos::Cell>(dos::kColumns * dos::kRows);
    // Columns and rows count from 1, as on the console: column 3 of row 2 is index kColumns + 2.
    // Callers must stay within the screen.
    const dos::Cell& Cell(int column, int row) const {
        return cells[static_cast<size_t>((row - 1) * dos::kColumns + column - 1)];
    }
    uint8_t Attr(int column, int row) const { return Cell(column, row).attr; }
};

Screen Capture() {
    Screen s;
    dos::ReadCells(dos::Rect{}, s.cells.data());
    return s;
}

// The run must end within its row, since the cells after column 80 belong to the next one.
// Characters come back as raw code page bytes, so box corners are compared as "\xC9" and the like.
std::string At(const Screen& s, int column, int row, int length) {
    std::string out;
    for (int x = column; x < column + length; ++x) out.push_back(static_cast<char>(s.Cell(x, row).ch));
    return out;
}

class DrivesTest : public testing_support::HeadlessTest {
protected:
    // C: gets two directories and D: one; the entry counts in the pane headers and the expected
    // lists follow from these.
    void SetUp() override {
        HeadlessTest::SetUp();
        drives.Mount('C').MakeDirs("CA/CB");
        drives.Mount('D').MakeDirs("DA");
        pc.onEvent = [this](HeadlessPc&) { moments.push_back(Capture()); };
    }

    // Runs a prompt; it must return without wanting more keys.
    static void Run(const std::function<void()>& body) {
        // Running out of keys comes back as waitingForKey and not as a hang. The assertions leave
        // only this function, so the calling test goes on after a failed one.
        const auto r = RunProgramPart(body);
        ASSERT_FALSE(r.waitingForKey) << "the prompt wanted another key\n" << HeadlessPc::Dump();
        ASSERT_FALSE(r.exitCode.has_value());
    }
    static void ChooseSource(const std::string& keys, HeadlessPc& pc) {
        pc.Type(keys);
        Run([] { qv::SelectSourceDrive(qv::SourceRoot); });
    }
    // Entries start at index 1 and next is the first free index: next = 3 gives entries 1 and 2,
    // next = 1 gives none. The texts keep their tag mark.
    static std::vector<std::string> Entries(const qv::DirList& list, int next) {
        std::vector<std::string> out;
        for (int i = 1; i < next; ++i) out.push_back(list[i]);
        return out;
    }

    testing_support::MountedDrives drives;
    std::vector<Screen> moments;  // at every key taken and every pause
};

TEST_F(DrivesTest, PromptScreenAndResultPerSide) {
    struct Case {
        bool source;
        std::string key, root, title, status;
        uint8_t titleAttr;
        int paneColumn;
        std::string header;
        std::string blankedFrom80;  // row 24, column 80, after the prompt
    };
    // Both cases share one program state without a reset. Each side comes up once, so each prompt
    // is that side's first and must show no Esc line. 0x71 is blue on grey, 0x74 red on grey.
    const std::vector<Case> cases{
        {true, "d", "D:", "Select Source Drive", "Select Source Drive.", 0x71, 5, " SOURCE D: = 1 Entries   ", "#"},
        {false, "c", "C:", "Select Target Drive", "Select Target Drive.", 0x74, 33, " TARGET C: = 2 Entries   ", " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        moments.clear();
        // Fills rows 2 to 24 with # on green (background 2), so that cells a prompt clears can be
        // told from cells it leaves alone.
        dos::SetWindow(1, 1, 80, 25);
        dos::SetBackground(2);
        for (int r = 2; r <= 24; ++r) {
            dos::MoveCursor(1, r);
            dos::Write(std::string(80, '#'));
        }
        pc.Key(static_cast<uint8_t>(c.key[0]));
        if (c.source)
            Run([] { qv::SelectSourceDrive(qv::SourceRoot); });
        else
            Run([] { qv::SelectTargetDrive(qv::TargetRoot); });
        // One key and no pause make one moment: the prompt as it stood when the key was taken.
        // Later checks index it, so the count has to stop the test.
        ASSERT_EQ(moments.size(), 1u);
        const Screen& prompt = moments[0];
        EXPECT_EQ(At(prompt, c.paneColumn, 10, 20), std::string(20, ' ')) << "the pane area is blanked";
        EXPECT_EQ(At(prompt, 58, 4, 20), c.title + " ");
        EXPECT_EQ(prompt.Attr(58, 4), c.titleAttr);
        EXPECT_EQ(prompt.Attr(77, 22), c.titleAttr) << "prompt rows grey to the box's edge";
        // The high half of an attribute is the background, the low half the text colour; shifting
        // by 4 leaves the background, which would still be 2 where the fill remained.
        EXPECT_EQ(prompt.Attr(58, 6) >> 4, 3) << "the box's cyan between the rows";
        EXPECT_EQ(prompt.Attr(63, 7), 0x0E) << "drive letters yellow on black";
        EXPECT_EQ(prompt.Attr(c.paneColumn, 10) >> 4, 1) << "the pane area in blue";
        EXPECT_EQ(At(prompt, 58, 5, 20), std::string(20, ' ')) << "no Esc line before a first choice";
        EXPECT_EQ(At(prompt, 58, 22, 20), " Press Drive Letter ");
        EXPECT_EQ(At(prompt, 9, 25, 21), c.status + " ");
        // Samples the ends of both letter columns: A and M at rows 7 and 19 of the first, N and Z
        // at the same rows of the second.
        EXPECT_EQ(At(prompt, 62, 7, 3) + At(prompt, 62, 19, 3) + At(prompt, 69, 7, 3) + At(prompt, 69, 19, 3),
                  " A: M: N: Z:");
        EXPECT_EQ(At(prompt, 80, 24, 1), c.blankedFrom80) << "only the target prompt clears row 24's end";
        // Column 28 lies between the source header, which ends at column 26, and the target
        // header, which begins at 30; neither prompt may clear it.
        EXPECT_EQ(At(prompt, 28, 24, 1), "#");

        EXPECT_EQ(c.source ? qv::SourceRoot : qv::TargetRoot, c.root);
        EXPECT_EQ(c.source ? qv::SourceChosen : qv::TargetChosen, 1);
        // Read from the live screen after the return. The header starts three columns left of the
        // sampled pane column: at 2 for the source, at 30 for the target.
        EXPECT_EQ(HeadlessPc::Span(c.paneColumn - 3, 3, 25), c.header);
        EXPECT_EQ(HeadlessPc::Span(9, 25, 22), "Select a menu option. ");
        // With no directory picked, the line names the root of the new drive.
        if (!c.source) {
            EXPECT_EQ(HeadlessPc::Span(30, 24, 27), "Target Directory = C:\\ROOT ");
        }
    }
}

TEST_F(DrivesTest, LettersInEitherCaseAndIgnoredKeys) {
    struct Case {
        std::vector<dos::KeyEvent> keys;
        std::string root;
    };
    using K = dos::KeyEvent;
    const std::vector<Case> cases{
        {{K::Plain('d')}, "D:"},
        {{K::Plain('C')}, "C:"},
        {{K::Plain('1'), K::Plain('#'), K::Plain(dos::kEnter), K::Extended(dos::scan::Up), K::Extended(dos::scan::F1),
          K::Extended(dos::scan::Right), K::Plain(dos::kEsc), K::Plain('c')},
         "C:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        // Without this the second and third cases would find the source already chosen, and the
        // Esc in the third would leave the prompt when it should be ignored.
        qv::ResetProgramState();
        for (const K& k : c.keys) {
            // A zero character marks an extended key, which is known by its scan code alone.
            if (k.ch != 0)
                pc.Key(k.ch);
            else
                pc.Extended(k.scan);
        }
        // The console's own clock moves on by 2050 ms for a notice, so an unchanged time means
        // that none was shown.
        const uint64_t before = pc.NowMs();
        Run([] { qv::SelectSourceDrive(qv::SourceRoot); });
        EXPECT_EQ(qv::SourceRoot, c.root);
        EXPECT_EQ(pc.KeysLeft(), 0u);
        EXPECT_EQ(pc.NowMs(), before) << "no notice for an ignored key";
        EXPECT_TRUE(pc.Tones().empty());
    }
}

TEST_F(DrivesTest, UnavailableDriveNoticeThenAnotherLetter) {
    // Q is not mounted. The 5 checks Q again and brings a second notice; only the c names another
    // drive.
    pc.Type("q").Type("5").Type("c");
    Run([] { qv::SelectSourceDrive(qv::SourceRoot); });
    EXPECT_EQ(qv::SourceRoot, "C:");
    // Each tone is pitch, start and length. A notice takes 50 ms of tone and 2000 ms of pause, so
    // the second starts at 2050 and both are over at 4100.
    const std::vector<dos::Tone> tones{{1200, 0, 50}, {1200, 2050, 50}};
    EXPECT_EQ(pc.Tones(), tones) << "a key that is no letter checks the same drive again";
    EXPECT_EQ(pc.NowMs(), 4100u);
    // Moments: key q, tone's 50 ms, the 2000 ms pause, key 5, 50 ms, 2000 ms, key c.
    ASSERT_EQ(moments.size(), 7u);
    const Screen& notice = moments[2];
    // The window spans columns 20 to 59, leaving 38 inside the border; 20 characters leave 9
    // blanks on either side, so the text starts at 21 + 9 = 30.
    EXPECT_EQ(At(notice, 30, 11, 20), "Drive not available!") << "centred in the small window";
    EXPECT_EQ(At(notice, 20, 10, 1), "\xC9");
    EXPECT_EQ(At(notice, 59, 12, 1), "\xBC");
    EXPECT_EQ(At(moments[3], 30, 11, 20), At(moments[0], 30, 11, 20)) << "the window is gone again";
    EXPECT_EQ(At(moments[3], 9, 25, 20), "Select Source Drive.") << "the prompt asks again";
}

TEST_F(DrivesTest, ADriveThatWasNotReadyPassesWhenAnyKeyChecksItAgain) {
    // Only the first check fails, so the second one, brought on by Enter, finds the drive ready.
    dos::FaultDrive& faults =
        drives.MountWithFaults('E', testing_support::FailNth(dos::DriveOp::Check, 1, dos::DriveError::NotReady));
    drives['E'].MakeDirs("EA");
    pc.Type("e").Key(dos::kEnter);
    Run([] { qv::SelectSourceDrive(qv::SourceRoot); });
    // Shows that the planned failure was really met and the drive did not simply pass at once.
    EXPECT_TRUE(faults.Fired());
    EXPECT_EQ(pc.Tones(), (std::vector<dos::Tone>{{1200, 0, 50}}));
    EXPECT_EQ(qv::SourceRoot, "E:");
    EXPECT_EQ(Entries(qv::SourceList, qv::SourceNext), (std::vector<std::string>{"E:\\EA"}));
}

TEST_F(DrivesTest, ADriveBoundIntoAnotherSinceStartIsNotAvailable) {
    // Bind mounts need a mount namespace of the test's own; where the host gives none, the reason
    // is shown and the test skipped.
    if (const std::string why = testing_support::PrivateMounts(); !why.empty()) GTEST_SKIP() << "skipped: " << why;
    drives.Mount('E').MakeDirs("EA");
    // The guard gets the three roots while they are still separate directories; the bind has to
    // come after it to count as a change since the start.
    dos::GuardDriveChecks({{'C', std::filesystem::canonical(drives['C'].Path()).string()},
                           {'D', std::filesystem::canonical(drives['D'].Path()).string()},
                           {'E', std::filesystem::canonical(drives['E'].Path()).string()}});
    const std::string d = drives['D'].Str();
    ASSERT_TRUE(testing_support::BindMount(drives['C'].Str() + "/CA", d));
    // Undoes the bind on every way out, a failed assertion included, and before the fixture's
    // drives are destroyed. MNT_DETACH lets it go even while something still uses it.
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{d};
    // D now shows a directory inside C and is refused; E, guarded in the same way but not bound,
    // is accepted.
    pc.Type("d").Type("e");
    Run([] { qv::SelectSourceDrive(qv::SourceRoot); });
    EXPECT_EQ(pc.Tones(), (std::vector<dos::Tone>{{1200, 0, 50}}));
    ASSERT_GE(moments.size(), 3u);
    EXPECT_EQ(At(moments[2], 30, 11, 20), "Drive not available!");
    EXPECT_EQ(qv::SourceRoot, "E:");
}

TEST_F(DrivesTest, ADriveWhoseRootCannotBeReadIsRefusedWithAccessDenied) {
    // A refused listing of the root would otherwise show as an empty drive.
    dos::FaultDrive& faults =
        drives.MountWithFaults('E', testing_support::FailNth(dos::DriveOp::Check, 1, dos::DriveError::Denied));
    drives['E'].MakeDirs("EA");
    pc.Type("e").Key(dos::kEnter);
    Run([] { qv::SelectSourceDrive(qv::SourceRoot); });
    EXPECT_TRUE(faults.Fired());
    EXPECT_EQ(pc.Tones(), (std::vector<dos::Tone>{{1200, 0, 50}}));
    EXPECT_EQ(pc.NowMs(), 2050u);
    // Moments: key e, the tone's 50 ms, the 2000 ms pause, Enter.
    ASSERT_EQ(moments.size(), 4u);
    const Screen& notice = moments[2];
    EXPECT_EQ(At(notice, 20, 10, 40), "\xC9" + std::string(38, '\xCD') + "\xBB") << "untitled small window";
    // Thirteen characters in 38 columns cannot be centred evenly: starting at column 34 leaves 13
    // blanks before the text and 12 after it.
    EXPECT_EQ(At(notice, 34, 11, 13), "ACCESS DENIED") << "centred";
    EXPECT_EQ(At(moments[3], 9, 25, 20), "Select Source Drive.") << "the prompt asks again";
    EXPECT_EQ(qv::SourceRoot, "E:");
    EXPECT_EQ(Entries(qv::SourceList, qv::SourceNext), (std::vector<std::string>{"E:\\EA"}));
}

TEST_F(DrivesTest, EscOnlyOnceTheSideHasBeenChosenAndThenWithoutARescan) {
    // The literal is split because a hex escape takes every hex digit that follows: "\x1bc" would
    // be one character, not Esc and c.
    ChooseSource("\x1b"
                 "c",
                 pc);
    EXPECT_EQ(qv::SourceRoot, "C:") << "Esc is refused on the first visit";
    EXPECT_TRUE(pc.Tones().empty());
    ASSERT_EQ(Entries(qv::SourceList, qv::SourceNext), (std::vector<std::string>{"C:\\CA", "C:\\CA\\CB"}));
    // Made after the scan, so it would turn up in the list if Esc read the drive again.
    drives['C'].MakeDirs("NEW");
    // Tags the entry and sets both counters by hand, as a tagged directory would have them; a
    // reset by Esc would show in any of the three.
    qv::AddTag(qv::SourceList[1]);
    qv::TaggedCount = 1;
    qv::DirsTagged = 1;
    moments.clear();
    pc.Key(dos::kEsc);
    Run([] { qv::SelectSourceDrive(qv::SourceRoot); });
    ASSERT_EQ(moments.size(), 1u);
    EXPECT_EQ(At(moments[0], 58, 5, 20), " ESC for Last Menu  ");
    EXPECT_EQ(Entries(qv::SourceList, qv::SourceNext), (std::vector<std::string>{"*C:\\CA", "C:\\CA\\CB"}));
    EXPECT_EQ(qv::TaggedCount, 1);
    EXPECT_EQ(qv::DirsTagged, 1);
    EXPECT_EQ(HeadlessPc::Span(2, 3, 25), " SOURCE C: = 2 Entries   ");
    // Entry 1 stands on row 5 with its tag arrow in column 6; CB, one level deeper, is on row 6.
    EXPECT_EQ(HeadlessPc::CharAt(6, 5), 26) << "the pane is drawn again, tag arrow and all";
    EXPECT_EQ(HeadlessPc::Span(8, 6, 2), "CB");
}

TEST_F(DrivesTest, EscRedrawsThePaneAtItsPage) {
    // Twenty directories and DA make 21 entries, so TargetNext is 22 and the list needs a second
    // page of 17 to a page.
    for (int i = 0; i < 20; ++i) drives['D'].MakeDirs("P" + std::to_string(10 + i));
    pc.Type("d");
    Run([] { qv::SelectTargetDrive(qv::TargetRoot); });
    ASSERT_EQ(qv::TargetNext, 22);
    // Puts the side on page 2 with a picked directory, so that a redraw from page 1 or a lost pick
    // would show.
    qv::TargetPos = 2;
    qv::TargetDir = "\\DA";
    qv::TargetDirPicked = 1;
    pc.Key(dos::kEsc);
    Run([] { qv::SelectTargetDrive(qv::TargetRoot); });
    const std::string eighteenth = qv::TargetList[18].substr(3);
    EXPECT_EQ(HeadlessPc::Span(35, 5, static_cast<int>(eighteenth.size()) + 1), eighteenth + " ")
        << "page 2 starts with entry 18";
    EXPECT_EQ(qv::TargetPos, 2);
    EXPECT_EQ(qv::TargetDir, "\\DA");
    EXPECT_EQ(qv::TargetDirPicked, 1);
    EXPECT_EQ(HeadlessPc::Span(30, 24, 15), "Target = D:\\DA ");
}

TEST_F(DrivesTest, NewTargetDriveClearsThePickAndLeavesTheSource) {
    ChooseSource("c", pc);
    // Tags CB on the source side, so that the scan of the same drive for the target can be seen to
    // leave the source list alone.
    qv::AddTag(qv::SourceList[2]);
    qv::TaggedCount = 1;
    qv::DirsTagged = 1;
    pc.Type("d");
    Run([] { qv::SelectTargetDrive(qv::TargetRoot); });
    // Gives the target a tag, a pick and page 3, all of which must go when another drive is
    // chosen.
    qv::AddTag(qv::TargetList[1]);
    qv::TargetDir = "\\DA";
    qv::TargetDirPicked = 1;
    qv::TargetPos = 3;
    pc.Type("c");
    Run([] { qv::SelectTargetDrive(qv::TargetRoot); });
    EXPECT_EQ(qv::TargetRoot, "C:");
    EXPECT_EQ(Entries(qv::TargetList, qv::TargetNext), (std::vector<std::string>{"C:\\CA", "C:\\CA\\CB"}))
        << "the same drive may be both source and target";
    EXPECT_EQ(qv::TargetDir, "");
    EXPECT_EQ(qv::TargetDirPicked, 0);
    EXPECT_EQ(qv::TargetPos, 1);
    EXPECT_EQ(HeadlessPc::Span(30, 24, 27), "Target Directory = C:\\ROOT ");
    // C:\CA\CB is tagged here and untagged in the target's list: the sides keep separate entries
    // even for one drive.
    EXPECT_EQ(Entries(qv::SourceList, qv::SourceNext), (std::vector<std::string>{"C:\\CA", "*C:\\CA\\CB"}));
    EXPECT_EQ(qv::TaggedCount, 1);
    EXPECT_EQ(qv::DirsTagged, 1);
    EXPECT_EQ(qv::SourceRoot, "C:");
}

TEST_F(DrivesTest, NewSourceDriveResetsTagsAndLeavesTheTarget) {
    // The reverse of the test before: the target is set up first, and the source then changes
    // twice.
    pc.Type("d");
    Run([] { qv::SelectTargetDrive(qv::TargetRoot); });
    qv::AddTag(qv::TargetList[1]);
    qv::TargetDir = "\\DA";
    qv::TargetDirPicked = 1;
    ChooseSource("c", pc);
    qv::AddTag(qv::SourceList[1]);
    qv::TaggedCount = 1;
    qv::DirsTagged = 1;
    qv::SourcePos = 2;
    ChooseSource("d", pc);
    EXPECT_EQ(qv::SourceRoot, "D:");
    EXPECT_EQ(Entries(qv::SourceList, qv::SourceNext), (std::vector<std::string>{"D:\\DA"}));
    EXPECT_EQ(qv::TaggedCount, 0);
    EXPECT_EQ(qv::DirsTagged, 0);
    EXPECT_EQ(qv::SourcePos, 1);
    // Source and target now both list D:\DA, and only the target's entry carries the tag.
    EXPECT_EQ(Entries(qv::TargetList, qv::TargetNext), (std::vector<std::string>{"*D:\\DA"}));
    EXPECT_EQ(qv::TargetDir, "\\DA");
    EXPECT_EQ(qv::TargetDirPicked, 1);
    EXPECT_EQ(qv::TargetRoot, "D:");
}

TEST_F(DrivesTest, SelectADriveMenuLeadsToBothPromptsUntilEsc) {
    // The x is no option and is passed over; s and T show that either case works. Each drive
    // letter returns to the menu, and Esc leaves it.
    pc.Type("x").Type("s").Type("c").Type("T").Type("d").Key(dos::kEsc);
    Run([] { qv::SelectDrives(qv::SourceRoot, qv::TargetRoot); });
    EXPECT_EQ(qv::SourceRoot, "C:");
    EXPECT_EQ(qv::TargetRoot, "D:");
    EXPECT_EQ(pc.KeysLeft(), 0u);
    // Moments: x, s, c, T, d, Esc; the menu stands again when T and Esc are read.
    ASSERT_EQ(moments.size(), 6u);
    // Moments 3 and 5 are the screens at T and Esc, each just after a drive prompt has closed, so
    // they also show that the menu was drawn again.
    for (const size_t i : {size_t{3}, size_t{5}}) {
        const Screen& menu = moments[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(At(menu, 58, 7, 20), " * Select A Drive * ");
        EXPECT_EQ(At(menu, 58, 8, 20), "   Source Drive     ");
        EXPECT_EQ(At(menu, 58, 10, 20), "   Target Drive     ");
        EXPECT_EQ(At(menu, 58, 12, 20), "   ESC to EXIT!     ");
        EXPECT_EQ(At(menu, 9, 25, 16), "Select a Drive. ");
        EXPECT_EQ(At(menu, 57, 6, 1), "\xC9");
        EXPECT_EQ(At(menu, 58, 4, 20), std::string(20, ' ')) << "the drive prompt's box is gone";
    }
    // The menu is still on the live screen after the return. Three blanks from column 58 put the
    // option's key letter at 61 and the rest of its text from 62.
    EXPECT_EQ(HeadlessPc::AttrAt(61, 8), 0x7E) << "option key in yellow on grey";
    EXPECT_EQ(HeadlessPc::AttrAt(62, 8), 0x74) << "option text in red";
    EXPECT_EQ(HeadlessPc::AttrAt(58, 7), 0x3F) << "title white on cyan";
}

TEST_F(DrivesTest, DriveLetterBoxes) {
    qv::ShowDriveLetters(qv::WorkBox);
    // The box passed in is left describing the second column of letters, and the active window is
    // the inside of that box.
    EXPECT_EQ(qv::WorkBox, (qv::BoxSpec{68, 6, 72, 20, 0, 15, 14}));
    EXPECT_EQ(dos::ActiveWindow(), (dos::Rect{69, 7, 72, 19}));
    for (int i = 0; i < 26; ++i) {
        // Thirteen letters to a column: M (12) is at row 19 of the first, N (13) starts the second
        // at column 69, row 7.
        const int column = i < 13 ? 62 : 69;
        const int row = 7 + i % 13;
        const std::string expected{' ', static_cast<char>('A' + i), ':', ' '};
        EXPECT_EQ(HeadlessPc::Span(column, row, 4), expected);
        EXPECT_EQ(HeadlessPc::AttrAt(column + 1, row), 0x0E);
    }
    // Both frames are six columns wide, with the double-line corners 201 at the top left and 188
    // at the bottom right.
    for (const int x : {61, 68}) {
        EXPECT_EQ(HeadlessPc::CharAt(x, 6), 201);
        EXPECT_EQ(HeadlessPc::CharAt(x + 5, 20), 188);
        EXPECT_EQ(HeadlessPc::AttrAt(x, 6), 0x0F);
    }
    // The cursor row counts within the active window, which starts at screen row 7: Z's row 19 is
    // window row 13.
    EXPECT_EQ(dos::CursorRow(), 13) << "no line break after the last letter";
}

}  // namespace
