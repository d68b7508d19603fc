// The list capacity: a scan that meets more directories than a list holds
// says so, on every path that scans (drive selection, the target rescan
// after directories were created, the source rescan after a removal), and a
// capacity of four digits fits every place a count or page is drawn.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/creation_view.h"
#include "app/menus.h"
#include "app/program.h"
#include "app/remove_view.h"
#include "app/state.h"
#include "lists/dir_list.h"
#include "lists/drives.h"
#include "lists/panes.h"
#include "lists/scanner.h"
#include "lists/state.h"
#include "mirror/create_dirs.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "screen/state.h"
#include "testing/headless.h"
#include "tests/support/mounted_drives.h"
#include "tests/support/pc_fixture.h"
#include "tests/support/run.h"

namespace {

using dos::HeadlessPc;

// Small enough that five directories overflow the list. The expected texts below spell out "4 OF
// 5" and "= 4 Entries", so a change here has to be made there too.
constexpr int kCapacity = 4;
constexpr qv::Side kSourceList = qv::Side::Source, kTargetList = qv::Side::Target;
constexpr qv::Side kSourcePane = qv::Side::Source, kTargetPane = qv::Side::Target;

// The medium message window, columns 13 to 67 and rows 9 to 11, with the
// list's 4 of the drive's 5 directories.
const std::vector<std::string> kNotice{
    "\xC9" + std::string(53, '\xCD') + "\xBB",
    "\xBA" + std::string(12, ' ') + "LIST FULL: 4 OF 5 DIRECTORIES" + std::string(12, ' ') + "\xBA",
    "\xC8" + std::string(53, '\xCD') + "\xBC",
};

// Reads 55 cells a row, columns 13 to 67, the width of the strings in kNotice: a border, 53 cells,
// a border.
std::vector<std::string> NoticeArea() {
    std::vector<std::string> rows;
    for (int row = 9; row <= 11; ++row) rows.push_back(HeadlessPc::Span(13, row, 55));
    return rows;
}

// The notice area at one key or pause.
struct Moment {
    // The headless clock's time, so that moments can be matched with the start and length of a
    // tone.
    uint64_t ms;
    std::vector<std::string> area;
    // Taken at column 25 of row 10, the last of the 12 blanks before the text, and at the window's
    // top left corner.
    uint8_t textAttr, frameAttr;
};

// One way to reach a scan. The run function prepares the drives, queues the keys and calls the
// code under test; pane and list say which header and which counter to look at afterwards.
struct ScanPath {
    const char* name;
    int directoriesAfter;  // on the scanned drive once the path has run
    std::function<void(testing_support::MountedDrives&, HeadlessPc&)> run;
    qv::Side pane, list;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a parameter instead
// of its raw bytes, so it must stay in the namespace of ScanPath.
void PrintTo(const ScanPath& path, std::ostream* os) { *os << path.name; }

// Fills a list the way a path needs it before its own step begins. The list is cleared first so
// that the scan starts from an empty one.
void Scan(qv::Side list, const std::string& root) {
    qv::ShowPaneHeader(list == kSourceList ? kSourcePane : kTargetPane, qv::WorkBox);
    qv::ClearList(list);
    qv::ScanDirectories(root, list, qv::WriteScanLine);
}

void MakeDirs(const testing_support::TempDir& dir, int count) {
    for (int i = 1; i <= count; ++i) dir.MakeDirs("D" + std::to_string(i));
}

const std::vector<ScanPath> kPaths{
    {"DriveSelection", kCapacity + 1,
     [](testing_support::MountedDrives& drives, HeadlessPc& pc) {
         MakeDirs(drives.Mount('C'), kCapacity + 1);
         pc.Type("c");
         qv::SelectSourceDrive(qv::SourceRoot);
     },
     kSourcePane, kSourceList},
    {"TargetRescanAfterCreation", kCapacity + 1,
     [](testing_support::MountedDrives& drives, HeadlessPc&) {
         drives.Mount('C').MakeDirs("NEW");
         // D: starts with exactly as many directories as fit, so this first scan leaves none out.
         // Creating NEW makes the fifth, and only the rescan overflows.
         MakeDirs(drives.Mount('D'), kCapacity);
         qv::SourceRoot = "C:";
         qv::TargetRoot = "D:";
         Scan(kTargetList, "D:");
         Scan(kSourceList, "C:");
         // Entries count from 1, and NEW is the one directory on C:. The tag is set without the
         // browser, so both counters are set by hand to agree with it.
         qv::AddTag(qv::SourceList[1]);
         qv::TaggedCount = 1;
         qv::DirsTagged = 1;
         qv::CreationScreen creation;
         qv::CompareAndCreateDirs(qv::PlanFromLists(), creation);
     },
     kTargetPane, kTargetList},
    {"SourceRescanAfterRemoval", kCapacity + 1,
     [](testing_support::MountedDrives& drives, HeadlessPc& pc) {
         // Six directories, so the first scan already overflows with 4 of 6. Removing the tagged
         // one leaves five, and the rescan's notice reads 4 of 5.
         MakeDirs(drives.Mount('C'), kCapacity + 2);
         qv::SourceRoot = "C:";
         Scan(kSourceList, "C:");
         qv::AddTag(qv::SourceList[1]);
         qv::TaggedCount = 1;
         qv::DirsTagged = 1;
         // Queued before the removal starts, since the test requires that the run never ends up
         // waiting for a key.
         pc.Type("yy");
         qv::RemoveScreen removal;
         qv::RemoveTaggedSource(removal);
     },
     kSourcePane, kSourceList},
};

// Serves both the TEST_P and the TEST_F cases. The latter have no parameter and must not call
// GetParam.
class ListCapacityTest : public testing_support::HeadlessTest, public testing::WithParamInterface<ScanPath> {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        qv::ResetProgramState(kCapacity);
        // The notice is gone again by the time the program part returns, so the screen is recorded
        // at each event while it runs.
        pc.onEvent = [this](HeadlessPc& p) {
            moments.push_back({p.NowMs(), NoticeArea(), HeadlessPc::AttrAt(25, 10), HeadlessPc::AttrAt(13, 9)});
        };
    }

    testing_support::MountedDrives drives;
    std::vector<Moment> moments;
};

TEST_P(ListCapacityTest, ScanStoppedAtAFullListShowsTheNotice) {
    const ScanPath& path = GetParam();
    const auto r = testing_support::RunProgramPart([&] { path.run(drives, pc); });
    ASSERT_FALSE(r.waitingForKey) << HeadlessPc::Dump();
    ASSERT_FALSE(r.exitCode.has_value());

    // The counter holds the index of the next free entry: 5 when four are held.
    const int next = path.list == kSourceList ? qv::SourceNext : qv::TargetNext;
    EXPECT_EQ(next, kCapacity + 1) << "the list holds the first " << kCapacity << " of " << path.directoriesAfter;
    const int headerColumn = path.pane == kSourcePane ? 13 : 41;
    EXPECT_EQ(HeadlessPc::Span(headerColumn, 3, 11), "= 4 Entries");

    // The tone, then the notice on screen for 2000 ms, then gone.
    const std::vector<dos::Tone> tones = pc.Tones();
    ASSERT_FALSE(tones.empty());
    // The last tone, because the removal path sounds one for its first scan as well; the rescan's
    // comes after it.
    const dos::Tone tone = tones.back();
    EXPECT_EQ(tone.hz, 1000u);
    EXPECT_EQ(tone.durationMs, 100u);
    size_t shown = 0;
    while (shown < moments.size() && moments[shown].ms != tone.startMs + tone.durationMs) ++shown;
    // Both this moment and the one after it are read below.
    ASSERT_LT(shown + 1, moments.size()) << "no moment at the tone's end";
    EXPECT_EQ(moments[shown].area, kNotice);
    EXPECT_EQ(moments[shown + 1].ms, moments[shown].ms + 2000) << "the pause";
    EXPECT_EQ(moments[shown + 1].area, kNotice);
    EXPECT_EQ(moments[shown].textAttr, 0x0E) << "the text in yellow on black";
    EXPECT_EQ(moments[shown].frameAttr, 0x0C) << "the frame of the one open window";
    EXPECT_NE(NoticeArea(), kNotice) << "the window closed again";
    EXPECT_EQ(qv::StackedWindows, 0);
}

// The path's name becomes the test's suffix, so names must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(EveryScan, ListCapacityTest, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<ScanPath>& param) { return std::string(param.param.name); });

// A drive of exactly as many directories as the list holds loses none: no
// notice.
TEST_F(ListCapacityTest, AFullListWithNothingLeftOutIsNoNews) {
    MakeDirs(drives.Mount('C'), kCapacity);
    pc.Type("c");
    const auto r = testing_support::RunProgramPart([] { qv::SelectSourceDrive(qv::SourceRoot); });
    ASSERT_FALSE(r.waitingForKey);
    // The same value as after an overflow, so the counter cannot tell the two cases apart; the
    // tone and the notice can.
    EXPECT_EQ(qv::SourceNext, kCapacity + 1);
    EXPECT_TRUE(pc.Tones().empty());
    for (const Moment& m : moments) EXPECT_NE(m.area, kNotice) << m.ms;
}

// 1001 directories on C: with room for 1000: the notice, then a grab of all
// 1000 and the tag browser on page 59, the last.
TEST_F(ListCapacityTest, AThousandDirectoriesTakeFiftyNinePages) {
    MakeDirs(drives.Mount('C'), 1001);
    drives.Mount('D').MakeDirs("BACKUP");
    pc.Type("xmcdgt").Extended(dos::scan::End);
    // All keys are typed ahead. Once End is used up the program asks for another, so here waiting
    // for a key is the expected end.
    ASSERT_TRUE(testing_support::RunProgramPart([] { app::RunProgram(1000); }).waitingForKey);

    EXPECT_EQ(qv::SourceList.Capacity(), 1000);
    EXPECT_EQ(qv::SourceNext, 1001);
    EXPECT_EQ(qv::TaggedCount, 1000);
    // The position counts pages here: 58 steps of 17 entries pass 986, and the remaining 14 make
    // page 59.
    EXPECT_EQ(qv::SourcePos, 59);
    const std::vector<dos::Tone> tones = pc.Tones();
    ASSERT_FALSE(tones.empty());
    // The start time is compared with itself, so only pitch and length are tested.
    EXPECT_EQ(tones.front(), (dos::Tone{1000, tones.front().startMs, 100})) << "the notice, first of all";
    bool noticeShown = false;
    for (const Moment& m : moments)
        noticeShown = noticeShown || m.area[1].find("LIST FULL: 1000 OF 1001 DIRECTORIES") != std::string::npos;
    EXPECT_TRUE(noticeShown);

    // Eleven cells of title put the equals sign at column 13, and the four-digit count brings the
    // last letter to column 26.
    EXPECT_EQ(HeadlessPc::Span(2, 3, 25), " SOURCE C: = 1000 Entries") << HeadlessPc::Dump();
    EXPECT_EQ(HeadlessPc::CharAt(27, 3), ' ') << "the count ends with the header bar";
    EXPECT_EQ(HeadlessPc::AttrAt(26, 3), 0x4F);
    // The T in column 30 starts the text that follows, showing that four digits do not run into
    // it.
    EXPECT_EQ(HeadlessPc::Span(1, 24, 30), "     * 1000 Dirs Marked *    T");
    // Page 59 holds entries 987 to 1000 on rows 1 to 14, each tagged.
    for (int row = 1; row <= 18; ++row) {
        SCOPED_TRACE(row);
        // Row 14 gives 986 + 14 = 1000, the last entry; rows 15 to 18 pass it and must be blank.
        const int entry = 17 * 58 + row;
        const std::string shown = HeadlessPc::Span(4, 4 + row, 21);
        if (entry <= 1000) {
            // Skips the four characters stored before the name. The expected name comes from the
            // list itself, so the order in which the disk returns directories does not matter.
            const std::string name = qv::SourceList[entry].substr(4);
            EXPECT_EQ(shown.substr(3), name + std::string(18 - name.size(), ' '));
            // The tag mark is in the third cell of the row, one of the three that the name
            // comparison leaves out.
            EXPECT_EQ(HeadlessPc::CharAt(6, 4 + row), 26);
        } else {
            EXPECT_EQ(shown, std::string(21, ' '));
        }
    }
    EXPECT_EQ(HeadlessPc::CharAt(4, 5), 16) << "the cursor on row 1";
}

}  // namespace
