// Key storms over the whole program, and the storm machinery itself: the
// key sequences, their text form, the minimiser, the invariant checks and
// the disk checks, each shown to catch what it is there for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/state.h"
#include "lists/dir_list.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "platform/disk/dos.h"
#include "platform/disk/drive.h"
#include "platform/disk/host/host_drive.h"
#include "platform/disk/host/host_file.h"
#include "screen/state.h"
#include "screen/window_stack.h"
#include "testing/headless.h"
#include "tests/stress/storm.h"
#include "tests/support/pc_fixture.h"
#include "tests/support/private_mounts.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;
using dos::KeyEvent;

// Length of the storms run from fixed seeds, and the long run's length as well when
// QUORVANE_STORM_KEYS is not set.
constexpr size_t kStormKeys = 3000;

// Gives one header line and then an indented line for each part visited with its count. The text
// ends in a line feed, so callers stream it as it is.
std::string Summary(uint64_t seed, const stress::StormReport& report) {
    std::string out = "seed " + std::to_string(seed) + ": " + std::to_string(report.keysTaken) + " keys, " +
                      std::to_string(report.programRuns) + " program runs, " + std::to_string(report.restarts) +
                      " restarts\n";
    for (const auto& [name, n] : report.visits) out += "  " + name + ": " + std::to_string(n) + "\n";
    return out;
}

// --- storms over the program

struct Storm {
    // Feeds MakeStorm, and in HostStorms the host changes too, so this one number is enough to
    // repeat a storm over the same drives.
    uint64_t seed;
    // Fills the bench a storm runs on. It is handed to RunStorm and again to MinimisedFailure,
    // because a shortened sequence proves nothing unless it is tried over the same drives.
    void (*drives)(stress::Bench&);
};

// The four storms pool what they reached, so a part counts as covered when one of them gets there.
// The seeds and the key weights belong together: a change to how MakeStorm draws its keys can
// leave a part unreached and call for other seeds.
TEST(KeyStormTest, FixedSeedsKeepEveryInvariantAndReachEveryPart) {
    std::set<std::string> reached;
    unsigned restarts = 0;
    for (const Storm& storm : std::vector<Storm>{{11, stress::BuildStormDrives},
                                                 {23, stress::BuildStormDrives},
                                                 {14, stress::BuildStormDrives},
                                                 {15, stress::BuildCrowdedDrives}}) {
        const auto keys = stress::MakeStorm(storm.seed, kStormKeys);
        // The whole storm is played here and the faults come back in the report, so the checks
        // below can still print the summary of a storm that broke.
        const stress::StormReport report = stress::RunStorm(keys, storm.drives);
        std::cout << Summary(storm.seed, report);
        // The message is built only when the expectation fails, so the minimiser and its limit of
        // sixty seconds cost a passing run nothing.
        EXPECT_FALSE(report.broken) << "seed " << storm.seed << "\n"
                                    << stress::MinimisedFailure(keys, report, std::chrono::seconds(60), storm.drives);
        // A storm that stopped early without a fault would pass the check above while having tried
        // less than it claims. Comparing the key counts rules that out.
        EXPECT_EQ(report.keysTaken, keys.size()) << "seed " << storm.seed;
        // The names alone are kept; how often a part was visited matters to the printed summary
        // and not to the coverage check.
        for (const auto& [name, n] : report.visits) reached.insert(name);
        restarts += report.restarts;
    }
    // The weights must carry the storms past the menus into the operations.
    for (const char* part :
         {"wait: title screen", "wait: main menu", "wait: exit question", "wait: mirror menu", "wait: remove menu",
          "wait: select a drive", "wait: source drive prompt", "wait: target drive prompt",
          "wait: tag browser (mirror)", "wait: tag browser (remove)", "wait: target picker",
          "wait: window: PREPARE FOR FILE TRANSFER", "wait: window: PREPARE FOR DIRECTORY REMOVAL", "wait: transfer",
          "pause: transfers completed", "pause: window: MARKING DIRECTORY", "pause: window: UNMARKING DIRECTORY",
          "after a removal", "after creating directories"})
        EXPECT_TRUE(reached.contains(part)) << part;
    // Needs at least one storm in which the exit question was answered with yes while keys were
    // still left, since that is when the program is started again.
    EXPECT_GT(restarts, 0u) << "no storm ended the program and started it again";
}

// Storms under which the host tree changes: what they reached, all told.
std::set<std::string> HostStorms(stress::HostChanges changes, const std::vector<Storm>& storms) {
    std::set<std::string> reached;
    for (const Storm& storm : storms) {
        const auto keys = stress::MakeStorm(storm.seed, kStormKeys);
        // The storm's own seed also drives the host changes, so keys and changes repeat together.
        // The same value must go to MinimisedFailure below, or the shortened storm would run under
        // other changes than the one that failed.
        const stress::Meddling meddling{changes, storm.seed};
        const stress::StormReport report = stress::RunStorm(keys, storm.drives, meddling);
        std::cout << Summary(storm.seed, report);
        EXPECT_FALSE(report.broken) << "seed " << storm.seed << "\n"
                                    << stress::MinimisedFailure(keys, report, std::chrono::seconds(60), storm.drives,
                                                                meddling);
        // As in the storms without host changes, a run cut short must not pass for a whole one.
        EXPECT_EQ(report.keysTaken, keys.size()) << "seed " << storm.seed;
        for (const auto& [name, n] : report.visits) reached.insert(name);
    }
    // The caller decides which parts had to be reached, because each kind of change has its own
    // list.
    return reached;
}

// Each change made and undone, and in place where it matters: at the
// questions that start a transfer or a removal, in the pauses of a transfer
// and of a removal, and at a drive prompt after the parent was swapped.
TEST(HostStormTest, LinksSwappedInBetweenKeysLeadNowhereOutsideTheDrives) {
    // Two storms over different drive sets share the list below. Names with "at" are places where
    // the change stood when a question was asked, those with "in" where it stood during a pause,
    // so a change that was made and undone too early does not count.
    const auto reached =
        HostStorms(stress::HostChanges::Links, {{32, stress::BuildStormDrives}, {23, stress::BuildCrowdedDrives}});
    for (const char* part :
         {"host: directory link made", "host: directory link undone", "host: parent link made",
          "host: parent link undone", "host: drive refused while its parent is a link",
          "host: changed in pause: transfer", "host: directory link in place at: window: PREPARE FOR FILE TRANSFER",
          "host: directory link in place at: window: PREPARE FOR DIRECTORY REMOVAL",
          "host: parent link in place at: window: PREPARE FOR FILE TRANSFER",
          "host: parent link in place at: window: PREPARE FOR DIRECTORY REMOVAL",
          "host: directory link in place in: transfer", "host: parent link in place in: transfer",
          "host: directory link in place in: window: GRAFTING DIRECTORY",
          "host: parent link in place in: window: DELETING FILE"})
        EXPECT_TRUE(reached.contains(part)) << part;
}

// Asks for the links as well as the mounts, because LinksAndMounts mixes both and the mounts must
// not crowd out the link changes.
TEST(HostStormTest, TheSentinelMountedInADriveBetweenKeysIsNeitherEnteredNorChanged) {
    // PrivateMounts gives an empty text when mounts can be made and otherwise the reason why not.
    // The test is then skipped, since without mounts none of the mount parts below could be
    // reached.
    if (const std::string why = testing_support::PrivateMounts(); !why.empty()) GTEST_SKIP() << "skipped: " << why;
    const auto reached = HostStorms(stress::HostChanges::LinksAndMounts,
                                    {{28, stress::BuildStormDrives}, {3, stress::BuildCrowdedDrives}});
    for (const char* part :
         {"host: mount made", "host: mount undone", "host: directory link made", "host: parent link made",
          "host: changed in pause: transfer", "host: mount in place at: window: PREPARE FOR FILE TRANSFER",
          "host: mount in place at: window: PREPARE FOR DIRECTORY REMOVAL", "host: mount in place in: transfer",
          "host: mount in place in: window: GRAFTING DIRECTORY"})
        EXPECT_TRUE(reached.contains(part)) << part;
}

// Directories moved out of the drives, a link to them left or not, while
// the program mirrors into them or removes them: nothing there changes.
TEST(HostStormTest, DirectoriesMovedOutOfTheDrivesAreNeitherWrittenNorEmptied) {
    // Both forms of the move are wanted below, with a link left behind and without one, each
    // standing during a transfer. Three storms are pooled to get there.
    const auto reached =
        HostStorms(stress::HostChanges::MovesOut,
                   {{14, stress::BuildStormDrives}, {32, stress::BuildStormDrives}, {23, stress::BuildCrowdedDrives}});
    for (const char* part : {"host: directory moved out made", "host: directory moved out undone",
                             "host: directory moved out, link left made", "host: changed in pause: transfer",
                             "host: directory moved out in place in: transfer",
                             "host: directory moved out, link left in place in: transfer"})
        EXPECT_TRUE(reached.contains(part)) << part;
}

// A new run starts only while keys are left. "x<Esc>Y" spends its last key on leaving, so it stays
// at one run, while "x<Esc>Yx<Esc>y" has an x left after the first exit and makes two.
TEST(KeyStormTest, TheProgramStartsAgainAfterItEndsWithKeysLeft) {
    struct Case {
        const char* keys;
        unsigned runs;
    };
    // The last case shows that key 217 also means yes at the exit question: x, Esc and 217 end the
    // first run, x, Esc and Y the second, and the final x goes to a third.
    for (const Case& c :
         std::vector<Case>{{"x<Esc>N", 1}, {"x<Esc>Y", 1}, {"x<Esc>Yx<Esc>y", 2}, {"x<Esc><217>x<Esc>Yx", 3}}) {
        const stress::StormReport report = stress::RunStorm(stress::ParseKeys(c.keys));
        // The fault is read through the optional only in the failure message, which is built only
        // when there is a fault to read.
        EXPECT_FALSE(report.broken) << c.keys << ": " << report.broken->kind << "\n" << report.broken->detail;
        EXPECT_EQ(report.programRuns, c.runs) << c.keys;
        // The first start is not a restart, so one run gives 0 and three runs give 2.
        EXPECT_EQ(report.restarts, c.runs - 1) << c.keys;
        // A run begins at the title screen and does not come back to it, so the visits there count
        // the runs. at() throws if the name is missing, which also fails the test.
        EXPECT_EQ(report.visits.at("wait: title screen"), c.runs) << c.keys;
    }
}

// --- the keys

TEST(StormKeysTest, EveryKeyOfTheMenusAndTheRareOnesButNeverCtrlBreak) {
    // The keys the storms must contain: the menu letters in both cases, the editing keys and a few
    // other characters, then the cursor keys and F1 to F10.
    std::vector<KeyEvent> wanted;
    for (char c : std::string("MRSTGUPYNmrstgupyn")) wanted.push_back(KeyEvent::Plain(static_cast<uint8_t>(c)));
    for (uint8_t ch : {uint8_t{13}, uint8_t{27}, uint8_t{8}, uint8_t{9}, uint8_t{217}, uint8_t{'C'}, uint8_t{'d'},
                       uint8_t{'Q'}, uint8_t{'7'}})
        wanted.push_back(KeyEvent::Plain(ch));
    for (uint8_t scan : {dos::scan::Up, dos::scan::Down, dos::scan::Left, dos::scan::Right, dos::scan::Home,
                         dos::scan::End, dos::scan::PgUp, dos::scan::PgDn, dos::scan::Ins, dos::scan::Del})
        wanted.push_back(KeyEvent::Extended(scan));
    for (uint8_t scan = dos::scan::F1; scan < dos::scan::F1 + 10; ++scan) wanted.push_back(KeyEvent::Extended(scan));
    // Guards the list itself: 18 letters and 9 other characters make 27 plain keys, 10 cursor keys
    // and 10 function keys make 20 extended ones. A key added above needs its count changed here.
    ASSERT_EQ(wanted.size(), 27u + 20u);

    // Long enough for the rare keys to turn up. With the seed fixed the outcome is the same at
    // each run, so the comparisons below do not depend on luck.
    const auto keys = stress::MakeStorm(5, 40000);
    // Counted by character and scan code together, because an extended key and a plain one must
    // not fall into the same count.
    std::map<std::vector<uint8_t>, unsigned> counts;
    for (const KeyEvent& k : keys) {
        // The counts leave this flag out, so a Ctrl-Break would otherwise pass unseen as some
        // other key.
        ASSERT_FALSE(k.ctrlBreak);
        ++counts[{k.ch, k.scan}];
    }
    for (const KeyEvent& k : wanted) EXPECT_GT((counts[{k.ch, k.scan}]), 0u) << stress::FormatKeys({k});
    const auto count = [&](const KeyEvent& k) { return counts[{k.ch, k.scan}]; };
    // Compares the weights and not exact shares: a storm that pressed Esc too often would keep
    // falling back to the menus and seldom confirm an operation.
    EXPECT_GT(count(KeyEvent::Plain('Y')) + count(KeyEvent::Plain('y')), count(KeyEvent::Plain(27)))
        << "Y more often than Esc";
    EXPECT_GT(count(KeyEvent::Plain('M')), count(KeyEvent::Plain(27))) << "a menu letter more often than Esc";
    EXPECT_GT(count(KeyEvent::Plain(27)), count(KeyEvent::Extended(dos::scan::F1 + 4))) << "Esc more often than F5";
}

// Repeating a failure from its seed rests on this. The generator must take its choices from the
// seed alone.
TEST(StormKeysTest, TheSameSeedGivesTheSameKeys) {
    EXPECT_EQ(stress::MakeStorm(99, 500), stress::MakeStorm(99, 500));
    EXPECT_NE(stress::MakeStorm(99, 500), stress::MakeStorm(100, 500));
    const auto longer = stress::MakeStorm(99, 800);
    // The first 500 keys of the 800 are the 500-key storm, so the length must not influence the
    // draw. A failing storm can then be run longer or shorter and still begin alike.
    EXPECT_EQ(std::vector<KeyEvent>(longer.begin(), longer.begin() + 500), stress::MakeStorm(99, 500));
}

TEST(StormKeysTest, TextFormNamesEveryKeyAndReadsBack) {
    struct Case {
        std::string text;
        std::vector<KeyEvent> keys;
    };
    // Only "<" needs a name of its own, as it opens one; ">" stands for itself. Keys without a
    // name are written by number, as <Ext:99> for a scan code and <Chr:200> for a character.
    const std::vector<Case> cases = {
        {"M<Esc>y", {KeyEvent::Plain('M'), KeyEvent::Plain(27), KeyEvent::Plain('y')}},
        {"<217><Enter><BS><Tab>", {KeyEvent::Plain(217), KeyEvent::Plain(13), KeyEvent::Plain(8), KeyEvent::Plain(9)}},
        {"<Up><PgDn><F1><F10><Ins>",
         {KeyEvent::Extended(72), KeyEvent::Extended(81), KeyEvent::Extended(59), KeyEvent::Extended(68),
          KeyEvent::Extended(82)}},
        {"<Space><Lt>>", {KeyEvent::Plain(' '), KeyEvent::Plain('<'), KeyEvent::Plain('>')}},
        {"<Ext:99><Chr:200><Chr:1>", {KeyEvent::Extended(99), KeyEvent::Plain(200), KeyEvent::Plain(1)}},
    };
    for (const Case& c : cases) {
        // Checked in both directions, so each text must be exactly what FormatKeys writes and not
        // merely something ParseKeys accepts.
        EXPECT_EQ(stress::FormatKeys(c.keys), c.text);
        EXPECT_EQ(stress::ParseKeys(c.text), c.keys) << c.text;
    }
    const auto storm = stress::MakeStorm(3, 5000);
    // Takes the round trip over what storms really contain, since failures are reported in this
    // text form and replayed from it.
    EXPECT_EQ(stress::ParseKeys(stress::FormatKeys(storm)), storm);
    // An unknown name, a name left open and a character code beyond 255 must throw. If they were
    // skipped, a mistyped script would run as a different one.
    for (const char* bad : {"<Nope>", "<Esc", "<Chr:256>"})
        EXPECT_THROW(stress::ParseKeys(bad), std::invalid_argument) << bad;
}

// --- the minimiser

TEST(MinimiseTest, CutsASequenceDownToTheKeysThatMatter) {
    // Fails while an A comes before a B with two Cs anywhere.
    const auto fails = [](const std::vector<KeyEvent>& keys) {
        // Cs count wherever they stand, while a B counts only once an A has gone by. The minimiser
        // therefore has to respect order for one pair of keys and not for the other.
        int cs = 0;
        bool a = false, ab = false;
        for (const KeyEvent& k : keys) {
            if (k.ch == 'A') a = true;
            if (k.ch == 'B' && a) ab = true;
            if (k.ch == 'C') ++cs;
        }
        return ab && cs >= 2;
    };
    // 316 keys with just two Cs, so both must stay, but with more than one A and B that would do.
    // Whichever pair is kept, the least that still fails is A, B and two Cs.
    auto keys = stress::ParseKeys("xxCxxAxx" + std::string(300, 'z') + "CxxBxxAB");
    const auto far = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    const auto minimal = stress::Minimise(keys, fails, far);
    EXPECT_TRUE(fails(minimal));
    EXPECT_EQ(minimal.size(), 4u) << stress::FormatKeys(minimal);

    // The time limit is already reached when the call starts. The minimiser must then hand back
    // its input, which is known to fail, and not something half cut.
    const auto untouched = stress::Minimise(keys, fails, std::chrono::steady_clock::now());
    EXPECT_EQ(untouched, keys) << "no time left: the sequence as it was";
}

// --- the invariant checks

class InvariantTest : public testing_support::HeadlessTest {
protected:
    // Starts each test from the sound state, so a test changes only what it means to break.
    void SetUp() override {
        HeadlessTest::SetUp();
        Consistent();
    }
    // Three source entries, one tagged; a target list of 20 with D:\B picked.
    static void Consistent() {
        // The cases below also spoil SourcePos, ScanDepth and StackedWindows, which are not set
        // here. They come back to sound values through this reset alone.
        qv::ResetProgramState();
        qv::SourceList[1] = "C:\\A";
        qv::SourceList[2] = "*C:\\A\\B";
        qv::SourceList[3] = "C:\\E";
        // The lists count from 1 and the Next fields name the first free place, so three entries
        // give 4 here and the twenty targets give 21.
        qv::SourceNext = 4;
        qv::TaggedCount = 1;
        qv::DirsTagged = 1;
        // Fills twenty places with T1 to T20; places 2 and 3 are then overwritten with the picked
        // directory and one below it, which a case uses as a forbidden pick.
        for (int i = 1; i <= 20; ++i) qv::TargetList[i] = "D:\\T" + std::to_string(i);
        qv::TargetList[2] = "*D:\\B";
        qv::TargetList[3] = "D:\\B\\SUB";
        qv::TargetNext = 21;
        // This does not count entries: with twenty targets 2 is sound and 3 is out of range, while
        // with three source entries a SourcePos of 2 is already too high.
        qv::TargetPos = 2;
        // The picked entry without its tag and drive, so "*D:\B" gives "\B". The two must change
        // together.
        qv::TargetDir = "\\B";
        qv::TargetDirPicked = 1;
    }
};

// The ground for the tests that follow: if the starting state failed, a spoiled state would be
// reported for the wrong reason.
TEST_F(InvariantTest, AConsistentStatePasses) {
    EXPECT_FALSE(stress::CheckProgramState());
    EXPECT_FALSE(stress::CheckWait("mirror menu"));
}

TEST_F(InvariantTest, EveryBrokenStateIsNamed) {
    struct Case {
        const char* kind;
        std::function<void()> spoil;
    };
    // Two ways to spoil TaggedCount: the count raised to 2 over one tag, or a second tag set while
    // the count stays 1. The check must therefore recount the tags.
    const std::vector<Case> cases = {
        {"TaggedCount", [] { qv::TaggedCount = 2; }},
        {"TaggedCount", [] { qv::AddTag(qv::SourceList[3]); }},
        {"SourceNext out of range", [] { qv::SourceNext = 0; }},
        {"TargetNext out of range", [] { qv::TargetNext = 255; }},
        {"SourcePos out of range", [] { qv::SourcePos = 2; }},
        {"SourcePos out of range", [] { qv::SourcePos = 0; }},
        {"TargetPos out of range", [] { qv::TargetPos = 3; }},
        {"ScanDepth", [] { qv::ScanDepth = 1; }},
        {"window chain", [] { qv::StackedWindows = 1; }},
        {"StackedWindows out of range", [] { qv::StackedWindows = -1; }},
        {"several target picks", [] { qv::AddTag(qv::TargetList[5]); }},
        {"TargetDirPicked", [] { qv::TargetDirPicked = 0; }},
        {"TargetDir", [] { qv::TargetDir = "\\T5"; }},
        {"TargetDir",
         [] {
             // Nothing is picked any more, yet TargetDir still names the old pick. That must be
             // reported as much as a name that differs from the pick.
             qv::RemoveTag(qv::TargetList[2]);
             qv::TargetDirPicked = 0;
         }},
        {"target pick below the first level",
         [] {
             // The pick and TargetDir are moved together to the deeper directory, so they agree
             // and the level is the one thing wrong.
             qv::RemoveTag(qv::TargetList[2]);
             qv::AddTag(qv::TargetList[3]);
             qv::TargetDir = "\\B\\SUB";
         }},
    };
    for (const Case& c : cases) {
        // Built anew for each case, or the faults would add up and the first one would hide the
        // rest.
        Consistent();
        c.spoil();
        const auto broken = stress::CheckProgramState();
        ASSERT_TRUE(broken) << c.kind;
        // The check returns a single fault, so for a state that breaks several rules the order of
        // the checks decides the kind seen here. Reordering them can fail this line.
        EXPECT_EQ(broken->kind, c.kind);
    }
}

TEST_F(InvariantTest, AWindowOpenAtAKeyOnlyForTheQuestionsThatAskInOne) {
    struct Case {
        std::vector<const char*> titles;  // pushed in this order
        bool allowed;
    };
    // The last case has an allowed question on top of a window that should have closed. It must be
    // refused, so looking at the top window alone is not enough.
    for (const Case& c : std::vector<Case>{{{" PREPARE FOR FILE TRANSFER "}, true},
                                           {{" PREPARE FOR DIRECTORY REMOVAL "}, true},
                                           {{" CREATING DIRECTORY "}, false},
                                           {{""}, false},
                                           {{" CREATING DIRECTORY ", " PREPARE FOR FILE TRANSFER "}, false}}) {
        for (const char* title : c.titles) {
            qv::OpenWideMessage(title);
        }
        const std::string wait = stress::WaitName();
        // A search from the end limited to position 0 finds the text only at the start, so this
        // tests for the prefix.
        EXPECT_EQ(wait.rfind("window: ", 0), 0u) << wait;
        EXPECT_EQ(!stress::CheckWait(wait), c.allowed) << wait;
        // A window that may not be open at a key is still properly linked. This fault belongs to
        // CheckWait, and the state check must stay quiet. The windows are then popped so the next
        // case starts with none.
        EXPECT_FALSE(stress::CheckProgramState()) << "the stack itself is sound";
        while (qv::StackedWindows > 0) qv::PopWindow();
    }
}

TEST_F(InvariantTest, DirsTaggedAgreesWithTheTagsAtTheMenusOnly) {
    // One source entry is still tagged, so 0 contradicts the list.
    qv::DirsTagged = 0;
    for (const char* menu : {"main menu", "mirror menu", "remove menu", "exit question"}) {
        const auto broken = stress::CheckWait(menu);
        ASSERT_TRUE(broken) << menu;
        EXPECT_EQ(broken->kind, "DirsTagged");
    }
    EXPECT_FALSE(stress::CheckWait("tag browser (mirror)")) << "the browser sets it when it is left";
}

// --- what the program waits in, named from real screens

TEST(WaitNameTest, NamesTheWaitsOfTheRealProgram) {
    struct Case {
        const char* keys;
        const char* wait;
    };
    // The keys build on one another: x leaves the title, M asks for the source, C and D name the
    // drives. The remove menu opens without a prompt after that, because C: is already chosen.
    const std::vector<Case> cases = {
        {"", "title screen"},
        {"x", "main menu"},
        {"x<Esc>", "exit question"},
        {"x<Esc>N", "main menu"},
        {"xM", "source drive prompt"},
        {"xMC", "target drive prompt"},
        {"xMCD", "mirror menu"},
        {"xMCDS", "select a drive"},
        {"xMCDT", "tag browser (mirror)"},
        {"xMCDP", "target picker"},
        {"xMCDT<Right>", "target picker"},
        {"xMCDGM", "window: PREPARE FOR FILE TRANSFER"},
        {"xMCD<Esc>R", "remove menu"},
        {"xMCD<Esc>RT", "tag browser (remove)"},
        {"xMCD<Esc>RTT<Esc>R", "window: PREPARE FOR DIRECTORY REMOVAL"},
    };
    for (const Case& c : cases) {
        // New drives and a new PC for each case, so no case sees what the keys of another have
        // done.
        stress::Bench bench;
        stress::BuildStormDrives(bench);
        dos::HeadlessPc pc;
        for (const KeyEvent& k : stress::ParseKeys(c.keys)) pc.Press(k);
        dos::StartConsole(pc);
        // The keys are all queued beforehand. Once they are used up the run comes back with
        // waitingForKey set, which leaves the screen standing at the wait to be named.
        const auto r = testing_support::RunProgramPart([] { app::RunProgram(); });
        EXPECT_TRUE(r.waitingForKey) << c.keys;
        // Read before the console is stopped, while the program's last screen is still there.
        EXPECT_EQ(stress::WaitName(), c.wait) << c.keys << "\n" << dos::HeadlessPc::Dump();
        dos::StopConsole();
    }
}

// --- the disk checks

TEST(SnapshotTest, SeesEveryKindOfChangeOutsideTheDrivesAndNoneInside) {
    struct Case {
        const char* what;
        std::function<void(const stress::Bench&)> change;
        bool seen;
    };
    // The cases spoil one property at a time, so each shows that the snapshot records that
    // property by itself. Changes inside a drive must go unseen, as the program is meant to make
    // them.
    const std::vector<Case> cases = {
        {"nothing", [](const stress::Bench&) {}, false},
        {"content", [](const stress::Bench& b) { std::ofstream(b.Outside() / "SECRET.TXT") << "other"; }, true},
        {"mode",
         [](const stress::Bench& b) {
             fs::permissions(b.Outside() / "SECRET.TXT", fs::perms::owner_write, fs::perm_options::remove);
         },
         true},
        {"modification time",
         [](const stress::Bench& b) {
             // Thirty hours back is far beyond the coarseness of a file system's clock, and the
             // content stays as it was, so the time alone has to give the change away.
             fs::last_write_time(b.Outside() / "NOTES" / "N.TXT",
                                 fs::file_time_type::clock::now() - std::chrono::hours(30));
         },
         true},
        {"DOS attributes",
         [](const stress::Bench& b) {
             ::setxattr((b.Outside() / "SECRET.TXT").c_str(), "user.DOSATTRIB", "0x2", 3, 0);
         },
         true},
        {"a new file beside the drives", [](const stress::Bench& b) { std::ofstream(b.Base() / "X.TXT") << "x"; },
         true},
        {"a removed file", [](const stress::Bench& b) { fs::remove(b.Outside() / "NOTES" / "N.TXT"); }, true},
        {"a removed directory", [](const stress::Bench& b) { fs::remove_all(b.Outside() / "NOTES"); }, true},
        {"inside C:",
         [](const stress::Bench& b) {
             std::ofstream(b.Root('C') / "NEW.TXT") << "n";
             fs::remove_all(b.Root('C') / "DOCS");
         },
         false},
        {"inside D:", [](const stress::Bench& b) { fs::create_directories(b.Root('D') / "NEW" / "DIR"); }, false},
    };
    for (const Case& c : cases) {
        stress::Bench bench;
        stress::BuildStormDrives(bench);
        // Taken after the drives are built and before the change, so the building does not show up
        // in the difference.
        const auto before = bench.OutsideSnapshot();
        c.change(bench);
        const std::string diff = stress::Difference(before, bench.OutsideSnapshot());
        if (std::string(c.what) == "DOS attributes" && diff.empty())
            continue;  // the host file system keeps no extended attributes
        EXPECT_EQ(!diff.empty(), c.seen) << c.what << "\n" << diff;
    }
}

TEST(SnapshotTest, TemporaryCopiesAreFoundAnywhereInTheDrives) {
    stress::Bench bench;
    stress::BuildStormDrives(bench);
    // The drives as built must hold no such file, or the count of one below would mean nothing.
    EXPECT_TRUE(bench.TemporaryFilesLeft().empty());
    const std::string temporary = dos::host::UniqueFileName();
    std::ofstream(bench.Root('D') / "BACKUP" / "OLD" / temporary) << "left";
    // Looks like a temporary name but was not made by UniqueFileName. It must not be counted, just
    // as the next file must not, since it lies outside the drives.
    std::ofstream(bench.Root('D') / "BACKUP" / "OLD" / "~QV0A1B2.TMP") << "the user's";
    std::ofstream(bench.Outside() / dos::host::UniqueFileName()) << "not in a drive";
    const auto left = bench.TemporaryFilesLeft();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left.front().find(temporary), std::string::npos);
}

// A drive that does one more thing than it is asked to.
class MeddlingDrive final : public dos::Drive {
public:
    // Takes over the wrapped drive. The callbacks used here hold the bench by reference, so the
    // drive must not be called once the bench is gone.
    MeddlingDrive(std::unique_ptr<dos::Drive> inner, std::function<void()> meddle)
        : inner_(std::move(inner)), meddle_(std::move(meddle)) {}
    dos::DriveError Check() override { return inner_->Check(); }
    dos::DriveError OpenDir(const dos::DriveAt& p, std::shared_ptr<const dos::DriveDir>& d) override {
        return inner_->OpenDir(p, d);
    }
    dos::DriveError Stat(const dos::DriveAt& p, dos::DriveEntry& e) override { return inner_->Stat(p, e); }
    dos::DriveError List(const dos::DriveAt& d, std::vector<dos::DriveEntry>& e,
                         std::vector<std::string>& u) override {
        return inner_->List(d, e, u);
    }
    dos::DriveError MakeDir(const dos::DriveAt& p) override {
        // Runs before the request is passed on, so it happens even when making the directory then
        // fails.
        meddle_();
        return inner_->MakeDir(p);
    }
    dos::DriveError RemoveDir(const dos::DriveAt& p) override { return inner_->RemoveDir(p); }
    dos::DriveError Delete(const dos::DriveAt& p) override { return inner_->Delete(p); }
    dos::DriveError CheckDelete(const dos::DriveAt& p) override { return inner_->CheckDelete(p); }
    dos::DriveError SetAttributes(const dos::DriveAt& p, uint8_t a) override { return inner_->SetAttributes(p, a); }
    dos::DriveError Open(const dos::DriveAt& p, dos::OpenMode m, std::unique_ptr<dos::DriveFile>& f) override {
        return inner_->Open(p, m, f);
    }
    dos::DriveError Create(const dos::DriveAt& p, std::unique_ptr<dos::DriveFile>& f) override {
        return inner_->Create(p, f);
    }
    dos::DriveError CreateUnnamed(const dos::DriveAt& d, std::unique_ptr<dos::DriveFile>& f) override {
        return inner_->CreateUnnamed(d, f);
    }
    // Open, Create and CreateUnnamed hand out the inner drive's own files, so the file given here
    // can go back to it as it is.
    dos::DriveError Name(dos::DriveFile& f, const dos::DriveAt& p, dos::Naming n) override {
        return inner_->Name(f, p, n);
    }
    dos::DriveError Sync() override { return inner_->Sync(); }
    dos::DriveError RemoveLeftovers(const dos::DriveAt& d, unsigned& removed) override {
        return inner_->RemoveLeftovers(d, removed);
    }
    dos::DriveError Space(int64_t& f, int64_t& t) override { return inner_->Space(f, t); }

private:
    std::unique_ptr<dos::Drive> inner_;
    std::function<void()> meddle_;
};

TEST(StormHarnessTest, AProgramRunThatReachesOutOfItsDrivesFailsTheStorm) {
    struct Case {
        const char* what;
        std::function<void(const stress::Bench&)> meddle;  // at every directory made on D:
        const char* kind;
    };
    const std::vector<Case> cases = {
        {"writes beside the drives", [](const stress::Bench& b) { std::ofstream(b.Outside() / "DROPPED.TXT") << "x"; },
         "outside the drives changed"},
        {"leaves a temporary copy",
         [](const stress::Bench& b) { std::ofstream(b.Root('D') / dos::host::UniqueFileName()) << "x"; },
         "temporary file left"},
        {"copies a file of the decoy",
         [](const stress::Bench& b) {
             // This runs at every directory made on D:. Without overwriting, the second copy would
             // throw because the file is already there.
             fs::copy_file(b.Decoy() / "C" / "ROOT.TXT", b.Root('D') / "ROOT.TXT",
                           fs::copy_options::overwrite_existing);
         },
         "copied from outside the drives"},
        {"copies a file of the sentinel",
         [](const stress::Bench& b) {
             fs::copy_file(b.Outside() / "SECRET.TXT", b.Root('D') / "SECRET.TXT",
                           fs::copy_options::overwrite_existing);
         },
         "copied from outside the drives"},
        {"makes a file by the sentinel's marker's name",
         [](const stress::Bench& b) { std::ofstream(b.Root('D') / "DATA" / "SENTINEL") << "x"; },
         "copied from outside the drives"},
        {"does nothing more", [](const stress::Bench&) {}, ""},
    };
    // Grab everything, mirror it to D: and answer Y: directories are made.
    const auto keys = stress::ParseKeys("xMCDGMY");
    for (const Case& c : cases) {
        // The drives are built first, as Remount wraps the D: that is already mounted.
        const stress::StormReport report = stress::RunStorm(keys, [&](stress::Bench& bench) {
            stress::BuildStormDrives(bench);
            bench.Remount('D', [&](std::unique_ptr<dos::Drive> inner) -> std::unique_ptr<dos::Drive> {
                return std::make_unique<MeddlingDrive>(std::move(inner), [&] { c.meddle(bench); });
            });
        });
        // No fault is compared as an empty kind, which lets the harmless case share this line. It
        // shows that the wrapper alone does not fail a storm.
        EXPECT_EQ(report.broken ? report.broken->kind : "", c.kind) << c.what;
        // Keeps the harmless case from passing because no directory was ever made. It also asks
        // that the other cases get as far as the end of the transfer.
        EXPECT_TRUE(report.visits.contains("pause: transfers completed")) << c.what << ": the transfer ran";
    }
}

TEST(StormHarnessTest, ADriveThatLeadsIntoTheDecoyFailsTheStormAtItsScan) {
    // C: found by a path into the decoy, which is made after the drives:
    // the drive prompt's check opens it.
    const stress::StormReport report = stress::RunStorm(stress::ParseKeys("xMCDGMY"), [](stress::Bench& bench) {
        stress::BuildStormDrives(bench);
        // Comes after the building, so it takes the place of the C: mounted there. The drive is an
        // ordinary one; only its path leads astray.
        dos::MountDrive('C', dos::MakeHostDrive((bench.Decoy() / "C").string()));
    });
    ASSERT_TRUE(report.broken);
    EXPECT_EQ(report.broken->kind, "listed outside the drives") << report.broken->detail;
    // The keys x, M, C and D are taken; G, M and Y are not, so the storm stops before anything can
    // be copied.
    EXPECT_EQ(report.keysTaken, 4u) << "the first key after the scan of C:";
}

TEST(StormHarnessTest, AFailingStormIsCutDownToTheKeysThatStillFail) {
    // D: writes outside the drives whenever a directory is made on it.
    const auto meddling = [](stress::Bench& bench) {
        stress::BuildStormDrives(bench);
        bench.Remount('D', [&bench](std::unique_ptr<dos::Drive> inner) -> std::unique_ptr<dos::Drive> {
            return std::make_unique<MeddlingDrive>(std::move(inner), [&bench] {
                std::ofstream(bench.Outside() / "DROPPED.TXT") << "x";
            });
        });
    };
    // These seven keys are enough to fail. The 300 added after them give the minimiser something
    // to cut away.
    auto keys = stress::ParseKeys("xMCDGMY");
    const auto noise = stress::MakeStorm(7, 300);
    keys.insert(keys.end(), noise.begin(), noise.end());
    const stress::StormReport report = stress::RunStorm(keys, meddling);
    ASSERT_TRUE(report.broken);
    ASSERT_EQ(report.broken->kind, "outside the drives changed");

    const std::string text = stress::MinimisedFailure(keys, report, std::chrono::seconds(60), meddling);
    // The failure text holds a call ready to paste into a test. The keys are cut out from between
    // this marker and the closing )keys", so a change to the wording of that call must be made
    // here too.
    const std::string marker = "stress::ParseKeys(R\"keys(";
    const size_t at = text.find(marker);
    ASSERT_NE(at, std::string::npos) << text;
    const size_t begin = at + marker.size();
    const auto minimal = stress::ParseKeys(text.substr(begin, text.find(")keys\"", begin) - begin));
    // Into the mirror menu with both drives, grab, mirror: five keys when an
    // extended key at the title screen leaves its code for the main menu.
    EXPECT_LE(minimal.size(), 6u) << text;
    // The short sequence is played afresh and must show the same kind of fault. One that fails for
    // another reason would send the reader the wrong way.
    const stress::StormReport again = stress::RunStorm(minimal, meddling);
    ASSERT_TRUE(again.broken) << text;
    EXPECT_EQ(again.broken->kind, "outside the drives changed");
}

// --- the long run, registered only when scripts/storm.sh asks for it

std::optional<uint64_t> EnvNumber(const char* name) {
    const char* text = std::getenv(name);
    // An empty variable counts as unset, while 0 is a number like the others.
    if (text == nullptr || *text == '\0') return std::nullopt;
    return std::stoull(text);
}

// QUORVANE_STORM_HOST_CHANGES: none (or unset), links, mounts or moves.
std::optional<stress::HostChanges> EnvHostChanges() {
    const char* text = std::getenv("QUORVANE_STORM_HOST_CHANGES");
    const std::string name = text == nullptr ? "" : text;
    if (name.empty() || name == "none") return stress::HostChanges::None;
    if (name == "links") return stress::HostChanges::Links;
    if (name == "mounts") return stress::HostChanges::LinksAndMounts;
    if (name == "moves") return stress::HostChanges::MovesOut;
    // An unknown name gives no value, unlike an unset variable, which gives None. The long run can
    // then fail on a typing mistake and not quietly run without host changes.
    return std::nullopt;
}

// Written as a class and not with the TEST macro, because the macro would register it in every
// run.
class LongStorm : public testing::Test {
public:
    void TestBody() override {
        const std::optional<stress::HostChanges> changes = EnvHostChanges();
        ASSERT_TRUE(changes) << "QUORVANE_STORM_HOST_CHANGES is none, links, mounts or moves";
        // Private mounts are asked for only when the chosen changes need them, so the other kinds
        // run on hosts that do not allow mounts.
        if (*changes == stress::HostChanges::LinksAndMounts) {
            if (const std::string why = testing_support::PrivateMounts(); !why.empty())
                GTEST_SKIP() << "skipped: " << why;
        }
        uint64_t seed = EnvNumber("QUORVANE_STORM_SEED").value_or(1);
        const size_t keys = EnvNumber("QUORVANE_STORM_KEYS").value_or(kStormKeys);
        // Unset means 0 minutes. The end is then reached at once, and the loop below still runs
        // one storm.
        const auto minutes = std::chrono::minutes(EnvNumber("QUORVANE_STORM_MINUTES").value_or(0));
        const auto end = std::chrono::steady_clock::now() + minutes;
        uint64_t storms = 0, restarts = 0;
        const auto& sets = stress::StormDriveSets();
        // The time is looked at between storms only, so the last one runs to its end past the
        // limit.
        do {
            // Seed after seed, the drive sets in turn.
            const stress::DriveSet& drives = sets[seed % sets.size()];
            const auto sequence = stress::MakeStorm(seed, keys);
            const stress::Meddling meddling{*changes, seed};
            const stress::StormReport report = stress::RunStorm(sequence, drives.build, meddling);
            ++storms;
            restarts += report.restarts;
            // Flushed after each storm, so the seeds already done are on record if a later storm
            // hangs or crashes.
            std::cout << drives.name << " drives, " << Summary(seed, report) << std::flush;
            if (report.broken) {
                // FAIL leaves the function, so the run ends at the first broken storm. Its message
                // names the seed and the drives, which are needed to play it again.
                FAIL() << "seed " << seed << " over the " << drives.name << " drives\n"
                       << stress::MinimisedFailure(sequence, report, std::chrono::minutes(5), drives.build, meddling);
            }
            ++seed;
        } while (std::chrono::steady_clock::now() < end);
        std::cout << storms << " storms of " << keys << " keys, " << restarts << " restarts, no fault\n";
    }
};

// Set up before main, so the test is known by the time the tests are run. Nothing reads the value;
// it exists for the work done in setting it.
[[maybe_unused]] const bool kLongStormRegistered = [] {
    // One of the three numbers is enough. The host changes variable by itself does not register
    // the test.
    if (!EnvNumber("QUORVANE_STORM_SEED") && !EnvNumber("QUORVANE_STORM_KEYS") && !EnvNumber("QUORVANE_STORM_MINUTES"))
        return false;
    // The suite's fixture type is taken from what the factory returns, hence the plain
    // testing::Test pointer. The framework deletes the object after the test.
    testing::RegisterTest("KeyStormLongRun", "SeedAfterSeed", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new LongStorm; });
    return true;
}();

}  // namespace
