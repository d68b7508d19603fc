/*
 * Runs the directory creation on fresh drives and checks what it leaves: the target tree, the
 * lists, the windows and tones, and the outcome of each missing directory. The host trees are made
 * first, then scanned, and then source entries are tagged and, where needed, a target directory is
 * picked; this order matters because tags and picks are looked up in the scanned lists. Faults are
 * planned after the scan, so that they meet the creation and not the listing. Run then records the
 * screen at each pause in pauses and stores the outcomes in created, and the checks read both.
 */
#include "tests/mirror/create_dirs_fixture.h"

namespace create_dirs_test {
namespace {

// ---- nothing missing

TEST_F(CreateDirsTest, NothingMissingShowsTheNoticeAndLeavesTheTargetAlone) {
    // The joined path has 1 + 40 + 1 + 30 = 72 characters, more than the 62 that may be made. As
    // the target holds it already, it must count as present and bring no refusal.
    const std::string longA(40, 'L'), longB(30, 'M');
    struct Case {
        std::string name;
        std::vector<std::string> sourceDirs, targetDirs, tagged;
        std::string pick;
    };
    // In the first case Z is missing too but untagged, so it must not be made. In the second, \A\B
    // exists under \BACKUP but not at the root, so a comparison that ignored the pick would find
    // it missing.
    const std::vector<Case> cases{
        {"same tree at the root", {"A/B", "Z"}, {"A/B"}, {"C:\\A", "C:\\A\\B"}, ""},
        {"under the picked directory", {"A/B"}, {"BACKUP/A/B", "A"}, {"C:\\A\\B", "C:\\A"}, "D:\\BACKUP"},
        {"a path of more than 65 characters, compared whole",
         {longA + "/" + longB},
         {longA + "/" + longB},
         {"C:\\" + longA + "\\" + longB},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed ASSERT in a helper returns from that helper only, so it has to be noticed here
        // to end the test.
        ASSERT_NO_FATAL_FAILURE(Arrange(c.sourceDirs, c.targetDirs, c.tagged, c.pick));
        const std::vector<std::string> listBefore = TargetEntries();
        const std::string dirBefore = qv::TargetDir;
        target->MakeDirs("NEW");  // a rescan would list it
        const std::vector<std::string> treeBefore = Tree(*target);
        // A rescan puts TargetPos back to 1, so a 2 that survives the run shows there was none.
        qv::TargetPos = 2;
        const auto screenBefore = ScreenCells();

        const RunResult r = Run();
        ASSERT_FALSE(r.exitCode.has_value());
        ASSERT_FALSE(r.waitingForKey);
        EXPECT_EQ(Messages(), (std::vector<Shown>{Msg(500, "", kComparing), Msg(2000, "", kNothingNew)}));
        ASSERT_EQ(pauses.size(), 2u);
        EXPECT_EQ(pauses[1].interior, (dos::Rect{21, 11, 58, 11})) << "the small window";
        EXPECT_EQ(pauses[1].textAttr, 0x0E) << "yellow on black";
        // The text has 32 characters in 38 columns: (38 - 1 - 32) / 2 + 1 = 3 spaces in front, by
        // integer division, and 3 behind.
        EXPECT_EQ(pauses[1].rows[0], Centred(kNothingNew, 38)) << "centred";
        EXPECT_TRUE(pc->Tones().empty());
        // 500 ms for the comparison and 2000 ms for the notice; nothing else may take time on the
        // clock.
        EXPECT_EQ(pc->NowMs(), 2500u);
        EXPECT_FALSE(qv::DirsMade(created));
        EXPECT_EQ(TargetEntries(), listBefore) << "the target list is not scanned again";
        EXPECT_EQ(qv::TargetPos, 2);
        EXPECT_EQ(qv::TargetDir, dirBefore);
        EXPECT_EQ(Tree(*target), treeBefore) << "nothing made on the target";
        EXPECT_TRUE(ScreenCells() == screenBefore) << "the screen is as it was\n" << HeadlessPc::Dump();
        ExpectLeftClean();
    }
}

// ---- creation in list order, and the rescan

TEST_F(CreateDirsTest, ParentIsCreatedBeforeItsChildAndTheTargetPaneIsScannedAgain) {
    source->MakeDirs("A/B");
    source->MakeDirs("Z");
    ScanDrives();
    Tag({"C:\\A", "C:\\A\\B"});
    qv::TargetPos = 2;
    const auto r = Run();
    ASSERT_FALSE(r.exitCode.has_value());
    // Had \A\B come first, it would have been grafted to \B.
    EXPECT_EQ(Tree(*target), (std::vector<std::string>{"A", "A/B"}));
    EXPECT_EQ(Messages(), (std::vector<Shown>{Msg(500, "", kComparing)})) << "no graft, no error";
    EXPECT_TRUE(pc->Tones().empty());
    EXPECT_TRUE(qv::DirsMade(created));
    EXPECT_EQ(TargetEntries(), (std::vector<std::string>{"D:\\A", "D:\\A\\B"}));
    // TargetNext is the index after the last entry and the list starts at 1, so two entries give
    // 3.
    EXPECT_EQ(qv::TargetNext, 3);
    EXPECT_EQ(qv::TargetPos, 1);
    EXPECT_EQ(HeadlessPc::Span(30, 3, 10), " TARGET D:");
    EXPECT_EQ(HeadlessPc::Span(41, 3, 11), "= 2 Entries");
    // Entry i of page 1 stands on row 4 + i, and a name moves one column to the right per level: A
    // is in column 35, B in column 36.
    EXPECT_EQ(HeadlessPc::Span(32, 5, 6), "   A  ") << "page 1 from entry 1";
    EXPECT_EQ(HeadlessPc::Span(32, 6, 6), "    B ");
    EXPECT_EQ(HeadlessPc::Span(30, 24, 26), "Target Directory = D:\\ROOT");
    EXPECT_EQ(HeadlessPc::Span(9, 25, 21), "Select a menu option.");
    EXPECT_EQ(qv::TargetDir, "");
    EXPECT_EQ(qv::TargetDirPicked, 0);
    EXPECT_EQ(MarkedTargetEntries(), 0);
    ExpectLeftClean();
}

TEST_F(CreateDirsTest, PickedDirectoryIsMarkedAgainAtItsIndexAfterTheRescan) {
    target->MakeDirs("AAA");
    target->MakeDirs("BACKUP/OLD");
    target->MakeDirs("ZZZ");
    source->MakeDirs("A/B");
    ScanDrives();
    Tag({"C:\\A", "C:\\A\\B"});
    const int picked = Pick("D:\\BACKUP");
    ASSERT_GT(picked, 0);
    const auto r = Run();
    ASSERT_FALSE(r.exitCode.has_value());
    EXPECT_EQ(Tree(*target),
              (std::vector<std::string>{"AAA", "BACKUP", "BACKUP/A", "BACKUP/A/B", "BACKUP/OLD", "ZZZ"}));
    EXPECT_TRUE(qv::DirsMade(created));
    // Four entries before the run, with \BACKUP\A and \BACKUP\A\B added, make six, so the next
    // index is 7.
    EXPECT_EQ(qv::TargetNext, 7);
    // The mark is a leading asterisk. The new directories lie under the pick, so they must not
    // push it to another index.
    EXPECT_EQ(qv::TargetList[picked], "*D:\\BACKUP");
    EXPECT_EQ(MarkedTargetEntries(), 1);
    EXPECT_EQ(qv::TargetDir, "\\BACKUP");
    EXPECT_EQ(qv::TargetDirPicked, 1);
    const auto entries = TargetEntries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "D:\\BACKUP\\A\\B"), entries.end());
    // The arrow stands just in front of the name, in column 34 of the pick's row.
    EXPECT_EQ(HeadlessPc::CharAt(34, 4 + picked), kArrow) << "the pane shows the mark\n" << HeadlessPc::Dump();
    EXPECT_EQ(HeadlessPc::Span(30, 24, 18), "Target = D:\\BACKUP");
    ExpectLeftClean();
}

TEST_F(CreateDirsTest, PickedDirectoryGoneBeforeTheRescanLeavesNothingPicked) {
    target->MakeDirs("BACKUP");
    source->MakeDirs("A/B/C");
    ScanDrives();
    Tag({"C:\\A", "C:\\A\\B\\C"});  // \BACKUP\A\B is missing: an error after \A is made
    Pick("D:\\BACKUP");
    // The hook runs inside the program's own pause. The 2000 ms pause is the second one of the
    // error window: \BACKUP\A has been made by then and the rescan is still to come, so the pick
    // vanishes between the two.
    const auto r = Run([this](const Pause& p) {
        if (p.shown.ms == 2000) std::filesystem::remove_all(*target / "BACKUP");
    });
    ASSERT_FALSE(r.exitCode.has_value());
    EXPECT_EQ(Messages(), (std::vector<Shown>{Msg(500, "", kComparing), Msg(120, kErrorTitle, kCreateError),
                                              Msg(2000, kErrorTitle, kCreateError)}));
    // The directory made earlier still counts although it has been removed since. Without it there
    // would be no rescan, and the old list with its mark would stay.
    EXPECT_TRUE(qv::DirsMade(created));
    EXPECT_TRUE(TargetEntries().empty());
    EXPECT_EQ(MarkedTargetEntries(), 0);
    EXPECT_EQ(qv::TargetDir, "") << "no other directory takes the pick's place";
    EXPECT_EQ(qv::TargetDirPicked, 0);
    EXPECT_EQ(HeadlessPc::Span(30, 24, 26), "Target Directory = D:\\ROOT");
    ExpectLeftClean();
}

TEST_F(CreateDirsTest, CreateTargetDirsCountsEveryMissingDirectoryMadeOrNot) {
    // With its backslash the path has 63 characters, one over the limit.
    const std::string tooLong(62, 'N');
    for (const std::string& d : {std::string("A"), std::string("B"), tooLong}) source->MakeDirs(d);
    target->MakeDirs("A");
    ScanDrives();
    Tag({"C:\\A", "C:\\B", "C:\\" + tooLong});
    const std::vector<std::string> listBefore = TargetEntries();
    qv::CreatedDirs outcomes;
    // CreateTargetDirs is called directly and not through Run, so pauses and created are not
    // filled here.
    const auto r = RunProgramPart([&] {
        qv::CreationScreen creation;
        outcomes = qv::CreateTargetDirs(qv::PlanFromLists(), creation);
    });
    ASSERT_FALSE(r.exitCode.has_value());
    // \A exists on the target and gets no outcome, while a directory refused for its length does
    // get one.
    EXPECT_EQ(outcomes, (qv::CreatedDirs{{"\\B", qv::DirCreation::Made}, {"\\" + tooLong, qv::DirCreation::TooLong}}));
    EXPECT_EQ(Tree(*target), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(qv::DirsMade(outcomes));
    EXPECT_EQ(TargetEntries(), listBefore) << "the rescan is the caller's";
    ExpectLeftClean();
}

// ---- a missing parent: graft, existing graft target, error

TEST_F(CreateDirsTest, MissingParentIsGraftedOnlyWhenNoTargetDirectoryIsPicked) {
    const Shown comparing = Msg(500, "", kComparing);
    // \A\B, whose parent \A is missing, goes into the root as \B. The two rows of the window are
    // joined by "|", as Capture does it.
    const std::vector<Shown> grafted{comparing, Msg(50, kGraftTitle, "GRAFT- \\B|TO-    ROOT"),
                                     Msg(50, "", "Graft O.K..")};
    const std::vector<Shown> failed{comparing, Msg(120, kErrorTitle, kCreateError),
                                    Msg(2000, kErrorTitle, kCreateError)};
    const std::vector<dos::Tone> errorTone{{1000, 500, 120}};
    struct Case {
        std::string name;
        std::vector<std::string> sourceDirs, targetDirs;
        std::string tagged, pick;
        dos::FaultPlan plan;
        std::vector<Shown> messages;
        std::vector<dos::Tone> tones;
        std::vector<std::string> treeAfter;
        // 1 if the run makes a directory and 0 if not; it also decides whether the rescanned list
        // is checked.
        uint8_t dirsCreated;
        // Two tries at the tagged path, then those at the graft: 2 + 1 = 3 when it works at once,
        // 2 + 2 = 4 when its target exists or it fails once, 2 + 4 = 6 when it keeps failing.
        // Without a graft it stays at 2.
        unsigned makeDirCalls;
        std::string creating;  // the full target path the creating window shows
        qv::DirCreation outcome;
    };
    using enum qv::DirCreation;
    const std::string ab = "D:\\A\\B", abc = "D:\\A\\B\\C";
    // With nothing picked, a graft is tried at 41 bytes free but not at 40, and a drive that
    // reports no size does not prevent it. The fault plans name the third MakeDir call because the
    // first two fail by themselves on the missing parent, so the third is the first graft attempt.
    // From \A\B\C one component is removed, giving \B\C, which can be made if \B exists and ends
    // in the error if it does not.
    const std::vector<Case> cases{
        {"grafted to the root", {"A/B"}, {}, "C:\\A\\B", "", {}, grafted, {}, {"B"}, 1, 3, ab, Grafted},
        {"graft target exists already",
         {"A/B"},
         {"B"},
         "C:\\A\\B",
         "",
         {},
         {comparing, Msg(100, "", kExists)},
         {},
         {"B"},
         0,
         4,
         ab,
         GraftFound},
        {"a picked target directory: no graft",
         {"A/B"},
         {"BACKUP"},
         "C:\\A\\B",
         "D:\\BACKUP",
         {},
         failed,
         errorTone,
         {"BACKUP"},
         0,
         2,
         "D:\\BACKUP\\A\\B",
         NotMade},
        {"one component removed per graft",
         {"A/B/C"},
         {"B"},
         "C:\\A\\B\\C",
         "",
         {},
         {comparing, Msg(50, kGraftTitle, "GRAFT- \\B\\C|TO-    ROOT"), Msg(50, "", "Graft O.K..")},
         {},
         {"B", "B/C"},
         1,
         3,
         abc,
         Grafted},
        {"graft whose own parent is missing",
         {"A/B/C"},
         {},
         "C:\\A\\B\\C",
         "",
         {},
         failed,
         errorTone,
         {},
         0,
         6,
         abc,
         NotMade},
        {"40 bytes free: no graft", {"A/B"}, {}, "C:\\A\\B", "", FreeBytes(40), failed, errorTone, {}, 0, 2, ab, NotMade},
        {"41 bytes free", {"A/B"}, {}, "C:\\A\\B", "", FreeBytes(41), grafted, {}, {"B"}, 1, 3, ab, Grafted},
        {"no size reported",
         {"A/B"},
         {},
         "C:\\A\\B",
         "",
         testing_support::NoSizeReported(),
         grafted,
         {},
         {"B"},
         1,
         3,
         ab,
         Grafted},
        {"graft failing: four attempts",
         {"A/B"},
         {},
         "C:\\A\\B",
         "",
         testing_support::FailNth(dos::DriveOp::MakeDir, 3, dos::DriveError::GeneralFailure, true),
         failed,
         errorTone,
         {},
         0,
         6,
         ab,
         NotMade},
        {"graft failing once",
         {"A/B"},
         {},
         "C:\\A\\B",
         "",
         testing_support::FailNth(dos::DriveOp::MakeDir, 3, dos::DriveError::NotReady, false),
         grafted,
         {},
         {"B"},
         1,
         4,
         ab,
         Grafted},
        {"a line feed in the name is its glyph",
         {"A/L\nF"},
         {},
         "C:\\A\\L\nF",
         "",
         {},
         {comparing, Msg(50, kGraftTitle, "GRAFT- \\L\nF|TO-    ROOT"), Msg(50, "", "Graft O.K..")},
         {},
         {"L\nF"},
         1,
         3,
         "D:\\A\\L\nF",
         Grafted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Arrange(c.sourceDirs, c.targetDirs, {c.tagged}, c.pick));
        // Arrange mounts a new fault drive, so a plan set before it would be lost.
        fault->SetPlan(c.plan);
        const auto r = Run();
        ASSERT_FALSE(r.exitCode.has_value());
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(pc->Tones(), c.tones);
        EXPECT_EQ(Tree(*target), c.treeAfter);
        EXPECT_EQ(qv::DirsMade(created), c.dirsCreated == 1);
        EXPECT_EQ(fault->Count(dos::DriveOp::MakeDir), c.makeDirCalls);
        // The key stays the tagged path without its drive, such as \A\B, even when the directory
        // was grafted as \B.
        EXPECT_EQ(created, (qv::CreatedDirs{{c.tagged.substr(2), c.outcome}})) << "what the transfer is told";
        // The creating window stays visible above the window of the outcome.
        ASSERT_GE(pauses.size(), 2u);
        // screen holds an empty string at [0], so the index is the row: the title is on row 7 and
        // the path on row 8.
        EXPECT_NE(pauses[1].screen[7].find(kCreatingTitle), std::string::npos) << pauses[1].screen[7];
        // These are columns 3 to 77. The 6 characters of D:\A\B get (75 - 1 - 6) / 2 + 1 = 35
        // spaces in front and 34 behind.
        EXPECT_EQ(pauses[1].screen[8].substr(2, 75), Centred(c.creating, 75)) << "the full target path";
        // The row texts below name \B, so the cases grafting \B\C or the name with the line feed,
        // whose messages differ, do not come in here.
        if (c.messages == grafted) {
            const Pause& graft = pauses[1];
            EXPECT_EQ(graft.interior, (dos::Rect{4, 11, 76, 12})) << "the tall window";
            EXPECT_EQ(graft.rows[0].substr(0, 10), " GRAFT- \\B");
            EXPECT_EQ(graft.rows[1].substr(0, 12), " TO-    ROOT");
            EXPECT_EQ(graft.stacked, 2) << "over the creating window";
            // The notice that the graft worked opens over the graft window, which is still open.
            EXPECT_EQ(pauses[2].stacked, 3);
        }
        if (c.messages == failed) {
            EXPECT_EQ(pauses[1].interior, (dos::Rect{14, 10, 66, 10})) << "the medium window";
        }
        if (c.dirsCreated == 1) {
            std::vector<std::string> scanned;
            // Tree gives host paths relative to the root, while the list holds full ones: B/C has
            // to become D:\B\C before the two can be compared.
            for (std::string d : c.treeAfter) {
                std::replace(d.begin(), d.end(), '/', '\\');
                scanned.push_back("D:\\" + d);
            }
            EXPECT_EQ(TargetEntries(), scanned) << "the target list is scanned again";
        }
        ExpectLeftClean();
    }
}

TEST_F(CreateDirsTest, AfterAGraftTheNextDirectoryGetsAFreshCreatingWindow) {
    source->MakeDirs("A/B");
    source->MakeDirs("A/C");
    ScanDrives();
    Tag({"C:\\A\\B", "C:\\A\\C"});
    const auto r = Run();
    ASSERT_FALSE(r.exitCode.has_value());
    EXPECT_EQ(Tree(*target), (std::vector<std::string>{"B", "C"}));
    // One pause for the comparison and two for each graft, so the graft windows are at 1 and 3.
    ASSERT_EQ(pauses.size(), 5u);
    for (const size_t i : {size_t{1}, size_t{3}}) {
        EXPECT_EQ(pauses[i].shown.title, kGraftTitle);
        // The two are the creating window and the graft window. A creating window left over from
        // the first directory would give 3 the second time, and one not opened again would give 1.
        EXPECT_EQ(pauses[i].stacked, 2) << "the creating window was opened again beneath it";
    }
    EXPECT_TRUE(qv::DirsMade(created));
    ExpectLeftClean();
}

// Code 3 for a directory directly under the root: with no level above it,
// no graft is considered and the error is shown.
TEST_F(CreateDirsTest, DirectoryOfOneComponentGivingPathNotFoundIsAnError) {
    source->MakeDirs("S");
    ScanDrives();
    Tag({"C:\\S"});
    // The fault reports a missing parent although the root is there, and reports it again on the
    // second try.
    fault->SetPlan(testing_support::FailNth(dos::DriveOp::MakeDir, 1, dos::DriveError::PathNotFound, true));
    const auto r = Run();
    ASSERT_FALSE(r.exitCode.has_value());
    EXPECT_EQ(Messages(), (std::vector<Shown>{Msg(500, "", kComparing), Msg(120, kErrorTitle, kCreateError),
                                              Msg(2000, kErrorTitle, kCreateError)}));
    EXPECT_EQ(fault->Count(dos::DriveOp::MakeDir), 2u);
    // A graft depends on the free space, so a run that never asks for it has stopped before that
    // step.
    EXPECT_EQ(fault->Count(dos::DriveOp::Space), 0u) << "no graft was considered";
    EXPECT_TRUE(Tree(*target).empty());
    EXPECT_FALSE(qv::DirsMade(created));
    ExpectLeftClean();
}

// ---- failures of making a directory

TEST_F(CreateDirsTest, MakingADirectoryIsTriedTwiceBeforeTheError) {
    struct Case {
        std::string name;
        dos::FaultPlan plan;
        bool created;
    };
    const std::vector<Case> cases{
        {"write-protected target",
         testing_support::FailNth(dos::DriveOp::MakeDir, 1, dos::DriveError::WriteProtected, true), false},
        {"one failure, then made",
         testing_support::FailNth(dos::DriveOp::MakeDir, 1, dos::DriveError::NotReady, false), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        source->MakeDirs("S");
        ScanDrives();
        Tag({"C:\\S"});
        fault->SetPlan(c.plan);
        const auto r = Run();
        ASSERT_FALSE(r.exitCode.has_value());
        // Both cases end at two calls: the first fails either way, and the second fails as well or
        // makes the directory.
        EXPECT_EQ(fault->Count(dos::DriveOp::MakeDir), 2u);
        EXPECT_EQ(Tree(*target), c.created ? std::vector<std::string>{"S"} : std::vector<std::string>{});
        EXPECT_EQ(qv::DirsMade(created), c.created);
        if (c.created) {
            EXPECT_EQ(Messages(), (std::vector<Shown>{Msg(500, "", kComparing)}));
            EXPECT_TRUE(pc->Tones().empty());
        } else {
            EXPECT_EQ(Messages(), (std::vector<Shown>{Msg(500, "", kComparing), Msg(120, kErrorTitle, kCreateError),
                                                      Msg(2000, kErrorTitle, kCreateError)}));
            EXPECT_EQ(pc->Tones(), (std::vector<dos::Tone>{{1000, 500, 120}}));
            // 500 + 120 + 2000 ms: the second try follows the first without a wait.
            EXPECT_EQ(pc->NowMs(), 2620u);
        }
        ExpectLeftClean();
    }
}

}  // namespace
}  // namespace create_dirs_test
