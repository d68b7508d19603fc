/*
 * Builds small directory trees on a host directory mounted as drive C, removes the tagged ones and
 * checks disk, screen, tones and list state afterwards. A typical test writes files, scans them
 * into the source list, tags entries, starts the recorder and then feeds the answers to the two
 * questions. The order matters: tagging looks entries up in the scanned list, and the recorder
 * must be running before the removal to see its short-lived windows. The checks read the recorded
 * moments, the tones from a start time on, and host snapshots taken before and after. The lists,
 * tags and counters are program globals, so loops over several cases have to put some of them back
 * themselves.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/keys.h"
#include "platform/disk/host/host_drive.h"
#include "platform/disk/host/host_file.h"
#include "testing/fault_drive.h"
#include "tests/remove/remove_fixture.h"
#include "tests/support/private_mounts.h"

namespace remove_test {
namespace {

using Tones = std::vector<std::pair<unsigned, uint64_t>>;

// The first question sounds the first tone alone; the second sounds the other two with a 50 ms
// pause between them. A No to the first question therefore leaves just {1200, 100}.
const Tones kConfirmTones{{1200, 100}, {1200, 50}, {1500, 100}};

using RemoveTaggedDirsTest = RemoveTest;

// The empty key string is part of the check: Run fails if the program waits for a key, so neither
// question may come up when nothing is tagged.
TEST_F(RemoveTaggedDirsTest, NothingTaggedShowsTheNoticeAndTouchesNothing) {
    c->WriteFile("A/F.TXT", "x");
    ScanSource();
    // Set to 1 beforehand so that the 0 expected below shows that the removal clears the flag even
    // when it does nothing.
    qv::DirsRemoved = 1;
    const Snapshot before = Snap(c->Path());
    const std::string row24 = HeadlessPc::Row(24);
    const std::string row10 = HeadlessPc::Row(10);
    Record();
    Remove("");

    const auto pauses = Pauses(2000);
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_EQ(pauses[0].small, "You Must Tag Directories First!");
    EXPECT_EQ(TonesFrom(0), (Tones{{1500, 75}}));
    EXPECT_EQ(pc.NowMs(), 2075u) << "the tone, then two seconds";
    EXPECT_EQ(qv::DirsRemoved, 0);
    EXPECT_EQ(Snap(c->Path()), before);
    EXPECT_EQ(SourceEntries(), std::vector<std::string>{"C:\\A"});
    EXPECT_EQ(HeadlessPc::Row(10), row10) << "the window gave back what it covered";
    EXPECT_EQ(HeadlessPc::Row(24), row24);
}

// The scan lists a parent before its children, and the removal works from the end of the list, so
// A\B\C is emptied and gone before A\B, and A comes last. A parent could not be removed while a
// tagged child still stood in it.
TEST_F(RemoveTaggedDirsTest, SubtreeGoesDeepestFirstWithEveryKindOfFile) {
    c->WriteFile("A/PLAIN.TXT", "a");
    c->WriteFile("A/HID.TXT", "h");
    c->WriteFile("A/B/SYS.TXT", "s");
    c->WriteFile("A/B/C/RO.TXT", "r");
    c->WriteFile("A/B/C/PLAIN.DAT", "p");
    c->WriteFile("D/KEEP.TXT", "k");
    c->WriteFile("ROOT.TXT", "root");
    // Each of the three directories gets exactly one file that needs converting: hidden in A,
    // system in A\B, and in A\B\C one without write permission on the host, which counts as
    // read-only. The plain files beside them add no pause.
    if (!SetAttributes("C:\\A\\HID.TXT", dos::attr::Hidden) ||
        !SetAttributes("C:\\A\\B\\SYS.TXT", dos::attr::System | dos::attr::Archive))
        GTEST_SKIP() << "the host directory keeps no DOS attributes";
    ::chmod((c->Path() / "A/B/C/RO.TXT").c_str(), 0444);
    ScanSource();
    Tag({"C:\\A", "C:\\A\\B", "C:\\A\\B\\C"});
    std::vector<std::string> order;
    // A silent 100 ms pause marks a converted file, so the hook sees one per directory and can
    // look at the disk in the middle of the removal. The 50 ms pause between the question's tones
    // is filtered out by its length.
    hook = [&](Moment& m) {
        if (!m.silent || m.pauseMs != 100) return;
        order.push_back(m.wide);
        // The directories below the one being emptied are gone already.
        if (m.wide == "A\\B") {
            EXPECT_FALSE(Exists(c->Path() / "A/B/C"));
        }
        if (m.wide == "A") {
            EXPECT_FALSE(Exists(c->Path() / "A/B"));
        }
    };
    Record();
    Remove("YY");

    EXPECT_EQ(order, (std::vector<std::string>{"A\\B\\C", "A\\B", "A"}));
    EXPECT_FALSE(Exists(c->Path() / "A"));
    EXPECT_TRUE(Exists(c->Path() / "D/KEEP.TXT"));
    EXPECT_TRUE(Exists(c->Path() / "ROOT.TXT"));
    EXPECT_TRUE(ErrorNotices().empty());
    EXPECT_EQ(TonesFrom(0), kConfirmTones);
    EXPECT_EQ(pc.Tones()[2].startMs - pc.Tones()[1].startMs, 100u) << "50 ms of tone, 50 ms of pause";

    // Scanned again: the survivor untagged on page 1, nothing tagged.
    EXPECT_EQ(SourceEntries(), std::vector<std::string>{"C:\\D"});
    // SourceNext is the index after the last entry, so a list of one entry gives 2.
    EXPECT_EQ(qv::SourceNext, 2);
    EXPECT_EQ(qv::DirsTagged, 0);
    EXPECT_EQ(qv::TaggedCount, 0);
    EXPECT_EQ(qv::DirsRemoved, 1);
    EXPECT_EQ(qv::SourcePos, 1);
    EXPECT_EQ(qv::StackedWindows, 0);
    EXPECT_EQ(Trim(HeadlessPc::Span(4, 5, 21)), "D");
    // Nine columns are read, which cuts the count's text off inside the word.
    EXPECT_EQ(HeadlessPc::Span(13, 3, 9), "= 1 Entri");
    EXPECT_EQ(Trim(HeadlessPc::Span(9, 25, 72)), "Scanning Source Drive for Directories...");
    EXPECT_EQ(dos::CurrentDirectory(0), "C:\\") << "the source root is left current";
}

// The program's leftovers in a tagged tree are no files of the user's:
// never shown, and they go with their directories.
TEST_F(RemoveTaggedDirsTest, LeftoversOfTheProgramGoWithTheirDirectoriesUnseen) {
    // OWN.TXT has no special attributes, so it gives no pause either; a 100 ms pause here could
    // come only from a leftover treated as a user's file.
    c->WriteFile("A/OWN.TXT", "own");
    c->WriteFile("A/" + dos::host::UniqueFileName(), "left");
    c->WriteFile("A/B/" + dos::host::UniqueFileName(), "left");
    ScanSource();
    Tag({"C:\\A", "C:\\A\\B"});
    moments.clear();
    Record();
    Remove("YY");

    EXPECT_FALSE(Exists(c->Path() / "A"));
    EXPECT_TRUE(ErrorNotices().empty());
    EXPECT_TRUE(Pauses(100).empty()) << "no file converted for its delete";
    // Names in the file window follow a blank, so a blank and then a dot would be a dot-named file
    // on show. The row is checked at every recorded moment, not only at pauses.
    for (const Moment& m : moments) EXPECT_EQ(m.fileRow.find(" ."), std::string::npos) << m.fileRow;
}

// With several attributes set, the notes are written over one another in the order read-only,
// hidden, system, so the last that applies stays. Read-only with hidden leaves the HIDDEN note,
// and anything with system leaves the SYSTEM note.
TEST_F(RemoveTaggedDirsTest, FileWindowShowsTheNameAndTheLastAttributeNote) {
    struct Case {
        uint8_t bits;
        std::string note;  // the one left visible
    };
    const std::vector<Case> cases{
        {dos::attr::ReadOnly, "-READ-ONLY file converted for delete."},
        {dos::attr::Hidden, "-HIDDEN file converted for delete."},
        {dos::attr::System, "-SYSTEM file converted for delete."},
        {dos::attr::ReadOnly | dos::attr::Hidden, "-HIDDEN file converted for delete."},
        {dos::attr::Hidden | dos::attr::System, "-SYSTEM file converted for delete."},
        {dos::attr::ReadOnly | dos::attr::Hidden | dos::attr::System, "-SYSTEM file converted for delete."},
    };
    // The removal deletes X in each round, so the file is written, scanned and tagged anew. The
    // recorder is restarted too, and times are taken from a start mark because the clock and the
    // tones run on across rounds.
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.bits));
        c->WriteFile("X/ODD.TXT", "o");
        if (!SetAttributes("C:\\X\\ODD.TXT", k.bits)) GTEST_SKIP() << "the host directory keeps no DOS attributes";
        ScanSource();
        Tag({"C:\\X"});
        moments.clear();
        Record();
        const uint64_t start = pc.NowMs();
        Remove("YY");

        const auto pauses = Pauses(100);
        ASSERT_EQ(pauses.size(), 1u) << "one pause for the converted file";
        const Moment& m = pauses[0];
        EXPECT_EQ(m.wide, "X");
        EXPECT_NE(m.row9.find(" DELETING FILE "), std::string::npos) << m.row9;
        EXPECT_EQ(m.fileRow.substr(0, 15), " ODD.TXT       ") << "the name from column 2";
        // The recorded row is 53 cells: 15 for the blank, the name and its padding, then 38 for
        // the note. The longest note, the READ-ONLY one, has 37 characters, so one blank follows
        // it.
        EXPECT_EQ(m.fileRow.substr(15), k.note + std::string(38 - k.note.size(), ' '))
            << "the note from column 16, the row cleared after it";
        EXPECT_EQ(m.nameAttr, 0x0E) << "yellow name";
        EXPECT_EQ(m.noteAttr, 0x0F) << "white note";
        EXPECT_EQ(m.windows, 2);
        EXPECT_FALSE(Exists(c->Path() / "X"));
        // This comes to 400 ms: 100 for the first question, 50 + 50 + 100 for the second, and 100
        // for the converted file. Deleting itself takes no time on this clock.
        EXPECT_EQ(pc.NowMs() - start, 100u + 50 + 50 + 100 + 100) << "the questions' tones and the one pause";
    }
}

// The file is hidden so that its delete pauses and both windows get recorded. The line feed must
// fill one cell like any other character; taken as a control code it would break the row and shift
// the padding.
TEST_F(RemoveTaggedDirsTest, ALineFeedInANameIsItsGlyphInBothWindows) {
    c->WriteFile("L\nF/A\nB.TXT", "x");
    if (!SetAttributes("C:\\L\nF\\A\nB.TXT", dos::attr::Hidden)) GTEST_SKIP() << "no DOS attributes";
    ScanSource();
    Tag({"C:\\L\nF"});
    Record();
    Remove("YY");
    const auto pauses = Pauses(100);
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_EQ(pauses[0].wide, "L\nF");
    // One blank, the seven characters of the name with the line feed counted as one, and seven
    // blanks make the same 15 cells as for an ordinary name.
    EXPECT_EQ(pauses[0].fileRow.substr(0, 15), " A\nB.TXT       ");
    EXPECT_FALSE(Exists(c->Path() / "L\nF"));
}

// E is empty and P holds only plain files, so both go without a recorded pause; Q is there to show
// that the recorder would have caught one.
TEST_F(RemoveTaggedDirsTest, PlainFilesAndEmptyDirectoriesGoWithoutPauses) {
    c->MakeDirs("E");
    c->WriteFile("P/ONE.TXT", "1");
    c->WriteFile("P/TWO.TXT", "2");
    c->WriteFile("Q/HID.TXT", "h");
    if (!SetAttributes("C:\\Q\\HID.TXT", dos::attr::Hidden)) GTEST_SKIP() << "no DOS attributes";
    ScanSource();
    Tag({"C:\\E", "C:\\P", "C:\\Q"});
    Record();
    Remove("YY");

    // Only the hidden file pauses, with one file window over the directory
    // window; the others leave no moment at all.
    const auto pauses = Pauses(100);
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_EQ(pauses[0].wide, "Q");
    EXPECT_EQ(pauses[0].windows, 2);
    EXPECT_EQ(SilentPauseCount(), 2u) << "the 50 ms between the tones of the second question, and the hidden file";
    EXPECT_FALSE(Exists(c->Path() / "E"));
    EXPECT_FALSE(Exists(c->Path() / "P"));
    EXPECT_FALSE(Exists(c->Path() / "Q"));
    EXPECT_TRUE(SourceEntries().empty());
    EXPECT_EQ(qv::DirsRemoved, 1);
}

// A tagged tree holding what the removal does not delete is refused before
// any of its files goes: each of its tagged directories fails, and as the
// only tagged tree nothing is scanned again.
TEST_F(RemoveTaggedDirsTest, ATreeHoldingWhatTheRemovalLeavesIsRefusedWhole) {
    // The list of tags also fixes the number of failures expected, since each tagged directory of
    // a refused tree gets its own notice.
    struct Case {
        std::string name;
        std::function<void(const fs::path& a)> make;
        std::vector<std::string> tags;
    };
    const std::vector<Case> cases{
        {"dot-named subdirectory",
         [](const fs::path& a) {
             // The scan does not list dot-named directories, so .SUB cannot be tagged and A can
             // never become empty through the removal.
             fs::create_directories(a / ".SUB");
             std::ofstream(a / ".SUB/IN.TXT") << "in";
         },
         {"C:\\A"}},
        {"FIFO", [](const fs::path& a) { ASSERT_EQ(::mkfifo((a / "PIPE").c_str(), 0644), 0); }, {"C:\\A"}},
        {"link to a missing file", [](const fs::path& a) { fs::create_symlink("NOWHERE", a / "DANGLE"); }, {"C:\\A"}},
        {"link to a directory", [](const fs::path& a) { fs::create_directory_symlink("/", a / "UP"); }, {"C:\\A"}},
        // Only a regular file under a temporary name is the program's.
        {"link under a temporary name",
         [](const fs::path& a) { fs::create_symlink("OWN.TXT", a / dos::host::UniqueFileName()); },
         {"C:\\A"}},
        {"untagged subdirectory",
         [](const fs::path& a) {
             // SUB is listed but left untagged. Tagging A alone does not take in its
             // subdirectories, so the tree is refused instead of SUB being deleted unasked.
             fs::create_directories(a / "SUB");
             std::ofstream(a / "SUB/IN.TXT") << "in";
         },
         {"C:\\A"}},
        {"FIFO in a tagged subdirectory",
         [](const fs::path& a) {
             // What blocks the removal sits in the child here, yet the parent's OWN.TXT must
             // survive as well: the tree is judged as a whole, and both tagged directories report
             // a failure.
             fs::create_directories(a / "SUB");
             std::ofstream(a / "SUB/IN.TXT") << "in";
             ASSERT_EQ(::mkfifo((a / "SUB/PIPE").c_str(), 0644), 0);
         },
         {"C:\\A", "C:\\A\\SUB"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c->WriteFile("A/OWN.TXT", "own");
        c->WriteFile("OTHER/KEEP.TXT", "k");
        k.make(c->Path() / "A");
        ScanSource();
        Tag(k.tags);
        const auto entries = SourceEntries();
        // Taken after the scan and the tagging, so that any difference found later comes from the
        // removal.
        const Snapshot before = Snap(c->Path());
        moments.clear();
        Record();
        const uint64_t start = pc.NowMs();
        Remove("YY");

        EXPECT_EQ(Snap(c->Path()), before) << "no file of the tree deleted";
        const auto notices = ErrorNotices();
        ASSERT_EQ(notices.size(), k.tags.size());
        EXPECT_NE(notices[0].row10.find(" ! ERROR ! "), std::string::npos) << notices[0].row10;
        EXPECT_EQ(notices[0].windows, 2) << "over the directory window";
        Tones tones{{1200, 100}, {1200, 50}, {1500, 100}};
        // Each failure notice adds one 1200 Hz tone of 100 ms after the questions' three, so the
        // last case, with two tags, expects five tones.
        for (size_t n = 0; n < k.tags.size(); ++n) tones.emplace_back(1200, 100);
        EXPECT_EQ(TonesFrom(start), tones);
        // Nothing removed: the list and its tags stay.
        EXPECT_EQ(SourceEntries(), entries);
        EXPECT_EQ(qv::DirsTagged, 1);
        EXPECT_EQ(qv::TaggedCount, static_cast<int>(k.tags.size()));
        EXPECT_EQ(qv::DirsRemoved, 0);
        EXPECT_EQ(qv::StackedWindows, 0);
        EXPECT_EQ(dos::CurrentDirectory(0), "C:\\");
        fs::remove_all(c->Path() / "A");
        // A refused removal leaves this count standing and Tag only adds to it, so without the
        // reset the next case would count the tags of this one too.
        qv::TaggedCount = 0;
    }
}

// A directory a full list has no room for is one the removal leaves.
TEST_F(RemoveTaggedDirsTest, ATreeWithADirectoryLeftOutOfAFullListIsRefusedWhole) {
    // This leaves the lists room for two entries, as the checks after the scan confirm: A and A\B
    // fit and A\C is left out. The root and the choice made in SetUp are set again after the
    // reset.
    qv::ResetProgramState(2);
    qv::SourceRoot = "C:";
    qv::SourceChosen = 1;
    c->WriteFile("A/OWN.TXT", "own");
    c->WriteFile("A/B/IN.TXT", "in");
    c->WriteFile("A/C/IN.TXT", "in");
    ScanSource();
    ASSERT_EQ(SourceEntries(), (std::vector<std::string>{"C:\\A", "C:\\A\\B"}));
    ASSERT_EQ(qv::LeftOutFigures(qv::SourceList.leftOut).dirs, 1u);
    // Every directory the list shows is tagged, so the user's choice looks complete. Only the
    // record of what was left out can tell the removal that A holds more.
    Tag({"C:\\A", "C:\\A\\B"});
    const Snapshot before = Snap(c->Path());
    Record();
    Remove("YY");
    EXPECT_EQ(Snap(c->Path()), before) << "no file of the tree deleted";
    EXPECT_EQ(ErrorNotices().size(), 2u);
}

TEST_F(RemoveTaggedDirsTest, AMountPointInATaggedTreeIsNeitherListedNorEmptied) {
    // Mounting needs a private mount namespace, which not every host grants; the test is skipped
    // there with the reason given.
    if (const std::string why = testing_support::PrivateMounts(); !why.empty()) GTEST_SKIP() << "skipped: " << why;
    dos::CheckDrive('C');  // the root as this mount namespace sees it
    ASSERT_EQ(dos::IoResult(), 0);
    const testing_support::TempDir outside;
    outside.WriteFile("DEEP/KEEP.TXT", "outside");
    c->WriteFile("A/OWN.TXT", "own");
    c->MakeDirs("A/MNT");
    // A bind mount of the same file system: the device number alone does
    // not show it.
    ASSERT_TRUE(testing_support::BindMount(outside.Str(), (c->Path() / "A/MNT").string()));
    ScanSource();
    // The mount point is missing from the list, so it cannot be tagged, and for A it is content
    // that the removal leaves.
    EXPECT_EQ(SourceEntries(), (std::vector<std::string>{"C:\\A"}));
    Tag({"C:\\A"});
    moments.clear();
    Record();
    Remove("YY");
    EXPECT_EQ(ErrorNotices().size(), 1u);
    EXPECT_TRUE(Exists(c->Path() / "A/OWN.TXT")) << "a tree that cannot go loses nothing";
    EXPECT_TRUE(Exists(outside / "DEEP/KEEP.TXT"));
    // Read through the mount while it is still in place, which also shows that the removal did not
    // detach it. It is detached only afterwards.
    EXPECT_TRUE(Exists(c->Path() / "A/MNT/DEEP/KEEP.TXT"));
    ::umount2((c->Path() / "A/MNT").c_str(), MNT_DETACH);
}

// The two tagged directories fail for different reasons: A holds a subdirectory that is not
// listed, and B no longer exists. A directory already gone counts as a failure, not as a removal.
TEST_F(RemoveTaggedDirsTest, EveryTaggedDirectoryFailingKeepsListTagsAndPane) {
    c->WriteFile("A/.SUB/IN.TXT", "in");
    c->MakeDirs("B");
    c->MakeDirs("C");
    ScanSource();
    Tag({"C:\\A", "C:\\B"});
    fs::remove(c->Path() / "B");  // vanished since the scan
    // A new scan would put the position back to 1, so finding 3 afterwards shows that none took
    // place.
    qv::SourcePos = 3;
    const auto entries = SourceEntries();
    const std::string pane = HeadlessPc::Span(4, 5, 21) + HeadlessPc::Span(4, 6, 21);
    const std::string header = HeadlessPc::Row(3);
    Record();
    Remove("YY");

    const auto notices = ErrorNotices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].wide, "B") << "from the end of the list";
    EXPECT_EQ(notices[1].wide, "A");
    EXPECT_EQ(SourceEntries(), entries);
    EXPECT_EQ(qv::SourcePos, 3);
    EXPECT_EQ(qv::DirsTagged, 1);
    EXPECT_EQ(qv::TaggedCount, 2);
    EXPECT_EQ(qv::DirsRemoved, 0);
    EXPECT_EQ(HeadlessPc::Span(4, 5, 21) + HeadlessPc::Span(4, 6, 21), pane) << "not scanned again";
    EXPECT_EQ(HeadlessPc::Row(3), header);
    EXPECT_TRUE(Exists(c->Path() / "A/.SUB/IN.TXT"));
}

// One success is enough to bring on a new scan, and the scan builds the list afresh. B loses its
// tag although it was refused, and has to be tagged again for another try.
TEST_F(RemoveTaggedDirsTest, OneRemovableOneNotRescansWithTheSurvivorUntagged) {
    c->WriteFile("A/F.TXT", "a");
    c->WriteFile("B/.SUB/IN.TXT", "in");
    c->WriteFile("B/OWN.TXT", "b");
    ScanSource();
    Tag({"C:\\A", "C:\\B"});
    Record();
    Remove("YY");

    const auto notices = ErrorNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_FALSE(Exists(c->Path() / "A"));
    EXPECT_TRUE(Exists(c->Path() / "B/OWN.TXT")) << "each tree goes whole or not at all";
    EXPECT_TRUE(Exists(c->Path() / "B/.SUB/IN.TXT"));
    EXPECT_EQ(SourceEntries(), std::vector<std::string>{"C:\\B"});
    EXPECT_EQ(qv::DirsTagged, 0);
    EXPECT_EQ(qv::TaggedCount, 0);
    EXPECT_EQ(qv::DirsRemoved, 1);
    EXPECT_EQ(Trim(HeadlessPc::Span(4, 5, 21)), "B");
    EXPECT_EQ(HeadlessPc::CharAt(6, 5), ' ') << "no tag arrow";
}

// The tree is set up once, before the loop: a No must leave disk, list, tags and screen as they
// were, so each case starts from what the one before left. Only the flag is set to 1 again, to
// show that it is cleared.
TEST_F(RemoveTaggedDirsTest, NoToEitherQuestionChangesNothing) {
    struct Case {
        std::string keys;
        Tones tones;
        std::string lastQuestion;
    };
    const std::string first = "TAGGED DIRECTORIES WILL BE REMOVED ARE YOU SURE Y/N ?";
    const std::string second = "CONFIRM REMOVAL OF DIRECTORIES Y/N !";
    const std::vector<Case> cases{
        {"N", {{1200, 100}}, first},
        {"n", {{1200, 100}}, first},
        {"YN", kConfirmTones, second},
        {"yn", kConfirmTones, second},
    };
    c->WriteFile("A/F.TXT", "a");
    ScanSource();
    Tag({"C:\\A"});
    const auto entries = SourceEntries();
    const Snapshot before = Snap(c->Path());
    const std::string screen = HeadlessPc::Dump();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.keys);
        qv::DirsRemoved = 1;
        moments.clear();
        Record();
        const uint64_t start = pc.NowMs();
        Remove(k.keys);

        const auto keys = KeyMoments();
        // One key moment per typed key shows that \"N\" ends at the first question and \"YN\"
        // reaches the second, whose text the last moment holds.
        ASSERT_EQ(keys.size(), k.keys.size());
        EXPECT_EQ(keys.back().wide, k.lastQuestion);
        EXPECT_NE(keys.back().row7.find(" PREPARE FOR DIRECTORY REMOVAL "), std::string::npos) << keys.back().row7;
        EXPECT_EQ(TonesFrom(start), k.tones);
        EXPECT_EQ(Snap(c->Path()), before);
        EXPECT_EQ(SourceEntries(), entries);
        EXPECT_EQ(qv::DirsTagged, 1);
        EXPECT_EQ(qv::DirsRemoved, 0);
        EXPECT_EQ(qv::StackedWindows, 0);
        EXPECT_EQ(HeadlessPc::Dump(), screen) << "the window gave back what it covered";
    }
}

TEST_F(RemoveTaggedDirsTest, OtherKeysAreIgnoredAtBothQuestions) {
    c->WriteFile("A/F.TXT", "a");
    ScanSource();
    Tag({"C:\\A"});
    // Four keys for each question, three ignored and then a yes. Esc is among the ignored ones, so
    // it does not count as a No, and both the small and the capital letter answer.
    pc.Type("x").Extended(dos::scan::Up).Key(dos::kEsc).Type("y");
    pc.Type("q").Extended(dos::scan::F1).Key(dos::kEnter).Type("Y");
    Record();
    Run([] {
        qv::RemoveScreen report;
        qv::RemoveTaggedSource(report);
    });

    const auto keys = KeyMoments();
    ASSERT_EQ(keys.size(), 8u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(keys[i].wide, "TAGGED DIRECTORIES WILL BE REMOVED ARE YOU SURE Y/N ?") << i;
    for (size_t i = 4; i < 8; ++i) EXPECT_EQ(keys[i].wide, "CONFIRM REMOVAL OF DIRECTORIES Y/N !") << i;
    EXPECT_EQ(TonesFrom(0), kConfirmTones) << "ignored keys make no sound";
    EXPECT_FALSE(Exists(c->Path() / "A"));
}

// Keys that were waiting when the second question opened (the rest of a
// burst that answered the first) are dropped; a key pressed for it counts,
// and a Ctrl-Break among the dropped keys still ends the program.
TEST_F(RemoveTaggedDirsTest, TheSecondQuestionIsAnsweredOnlyByAKeyPressedForIt) {
    struct Case {
        std::string typedAhead, pressedLater;
        bool removed;
    };
    // In the first case the first y answers the first question, the second y is dropped and the
    // later n keeps the tree. Had the waiting y counted, A would be gone.
    const Case cases[] = {{"yy", "n", false}, {"YY", "Y", true}, {"yyyyy", "N", false}, {"yxy", "y", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typedAhead + " then " + k.pressedLater);
        c->WriteFile("A/F.TXT", "a");
        ScanSource();
        Tag({"C:\\A"});
        moments.clear();
        Record();
        pc.TypeAhead(k.typedAhead).Type(k.pressedLater);
        Run([] {
            qv::RemoveScreen report;
            qv::RemoveTaggedSource(report);
        });
        const auto keys = KeyMoments();
        // Dropped keys leave no key moment, so \"yyyyy\" followed by \"N\" still gives two.
        ASSERT_EQ(keys.size(), 2u) << "the first key, then the one pressed later";
        EXPECT_EQ(keys[1].wide, "CONFIRM REMOVAL OF DIRECTORIES Y/N !");
        EXPECT_EQ(pc.KeysLeft(), 0u);
        EXPECT_EQ(Exists(c->Path() / "A"), !k.removed);
    }

    c->WriteFile("A/F.TXT", "a");
    ScanSource();
    Tag({"C:\\A"});
    // The first y answers the first question, the second is dropped and the break then ends the
    // program, so the last two keys are never used. RunProgramPart is called directly because Run
    // fails on an exit code.
    pc.TypeAhead("yy").TypeAhead(dos::KeyEvent::Break()).TypeAhead("y").Type("y");
    const auto r = testing_support::RunProgramPart([] {
        qv::RemoveScreen report;
        qv::RemoveTaggedSource(report);
    });
    EXPECT_EQ(r.exitCode, std::optional<int>(255));
    EXPECT_TRUE(Exists(c->Path() / "A/F.TXT"));
}

// The target list is replaced only when its root is the source's root; on another drive it stays
// as it was, pick and page included.
TEST_F(RemoveTaggedDirsTest, SameDriveTargetListBecomesTheNewSourceList) {
    struct Case {
        std::string targetRoot;
        bool replaced;
    };
    for (const Case& k : {Case{"C:", true}, Case{"D:", false}}) {
        SCOPED_TRACE(k.targetRoot);
        drives.Mount('D');
        for (int i = 1; i <= 20; ++i) c->MakeDirs("K" + std::to_string(100 + i));
        c->WriteFile("GONE/F.TXT", "g");
        ScanSource();
        // The target list as a scan of the target drive with a pick left it.
        qv::TargetRoot = k.targetRoot;
        qv::ClearList(qv::Side::Target);
        // The target list is filled by hand with 21 entries, 20 K directories and GONE, each with
        // its identity, so TargetNext becomes 22.
        for (int i = 1; i < qv::SourceNext; ++i) {
            qv::TargetList[i] = qv::SourceList[i];
            qv::TargetList.identity[static_cast<size_t>(i)] = qv::SourceList.identity[static_cast<size_t>(i)];
        }
        qv::TargetNext = qv::SourceNext;
        qv::AddTag(qv::TargetList[2]);
        qv::TargetDir = "\\K101";
        qv::TargetDirPicked = 1;
        qv::TargetPos = 2;
        // A copy to compare with in the D: case, where the list must keep its tag and its entry
        // for GONE.
        const auto oldTarget = qv::TargetList;
        Tag({"C:\\GONE"});
        Remove("YY");

        ASSERT_FALSE(Exists(c->Path() / "GONE"));
        EXPECT_EQ(qv::SourceNext, 21);
        if (k.replaced) {
            EXPECT_EQ(qv::TargetNext, qv::SourceNext);
            // The loop runs over the whole capacity, not just the entries in use: slots from
            // SourceNext on must hold \"~\", so that the 21st entry of the old list does not
            // linger. The identities have to move along with their names.
            for (int i = 1; i <= qv::TargetList.Size(); ++i) {
                EXPECT_EQ(qv::TargetList[i], i < qv::SourceNext ? qv::SourceList[i] : std::string("~")) << i;
                EXPECT_EQ(qv::TargetList.identity[static_cast<size_t>(i)],
                          qv::SourceList.identity[static_cast<size_t>(i)])
                    << i;
            }
            EXPECT_EQ(qv::TargetDir, "");
            EXPECT_EQ(qv::TargetDirPicked, 0);
            EXPECT_EQ(qv::TargetPos, 1) << "page 2 of a list of 20 would be past the picker's pages";
        } else {
            EXPECT_EQ(qv::TargetNext, 22);
            EXPECT_EQ(qv::TargetList.entry, oldTarget.entry);
            EXPECT_EQ(qv::TargetDir, "\\K101");
            EXPECT_EQ(qv::TargetDirPicked, 1);
            EXPECT_EQ(qv::TargetPos, 2);
        }
        for (int i = 1; i <= 20; ++i) fs::remove(c->Path() / ("K" + std::to_string(100 + i)));
    }
}

}  // namespace
}  // namespace remove_test
