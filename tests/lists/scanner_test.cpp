/*
 * Exercises the scan that walks a drive's directories into the source or target list, using
 * mounted test directories as DOS drives. Apart from the test of clearing itself, the tests build
 * a tree, clear a list, run the scan with its log going to the screen, then read back the entries,
 * the next free index and, in several cases, the log rows. Lists, indices and the depth counter
 * are globals in qv, so a list is cleared before a scan fills it. The expectations fix the order
 * of entries, which directories are left out, the limit on entries and what a failed listing does.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lists/dir_list.h"
#include "lists/panes.h"
#include "lists/scanner.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "platform/disk/dos.h"
#include "testing/headless.h"
#include "tests/support/mounted_drives.h"
#include "tests/support/pc_fixture.h"

namespace {

using dos::HeadlessPc;

constexpr qv::Side kSourceList = qv::Side::Source, kTargetList = qv::Side::Target;

class ScannerTest : public testing_support::HeadlessTest {
protected:
    // The scan as every caller runs it, with the log in the SOURCE list window.
    void Scan(qv::Side side = kSourceList) {
        // Puts the next index back to 1, so that entries of an earlier scan don't remain in front
        // of the new ones.
        qv::ClearList(side);
        // Columns 4 to 24 and rows 5 to 22 give a log 21 characters wide and 18 rows high, the
        // sizes that LogRow and the row loops below count on.
        dos::SetWindow(4, 5, 24, 22);
        // Background 15 ends up as 7 in the attribute byte: with text colour 4 the log test
        // expects 0x74.
        dos::SetBackground(15);
        dos::SetTextColor(4);
        dos::ClearWindow();
        qv::ScanDirectories("C:", side, qv::WriteScanLine);
    }
    // The lists count from 1 and the next index is the first free slot, so a next index of 5
    // yields entries 1 to 4 and one of 1 yields none.
    static std::vector<std::string> Entries(qv::Side side = kSourceList) {
        const qv::DirList& list = side == kSourceList ? qv::SourceList : qv::TargetList;
        const int next = side == kSourceList ? qv::SourceNext : qv::TargetNext;
        std::vector<std::string> out;
        for (int i = 1; i < next; ++i) out.push_back(list[i]);
        return out;
    }
    // Row r counts from 1 inside the log window: row 1 is screen row 5 and row 18 is screen row
    // 22.
    static std::string LogRow(int r) { return HeadlessPc::Span(4, 4 + r, 21); }
    // The text must not exceed 21 characters; the subtraction is unsigned and would wrap to a huge
    // padding length.
    static std::string Padded(const std::string& s) { return s + std::string(21 - s.size(), ' '); }
    // Sets DOS attributes on a directory; false when the host cannot keep them.
    static bool SetDirAttributes(const std::string& path, uint8_t attributes) {
        // The error is read before the attributes are fetched back, so it belongs to the set call.
        // The read-back must then match exactly, with the directory bit added.
        dos::SetFileAttributes(path, attributes);
        return dos::DosError() == dos::status::Ok &&
               dos::GetFileAttributes(path) == (attributes | dos::attr::Directory);
    }

    testing_support::MountedDrives drives;
    // Bound to what drives returns, so it must stay declared after drives: members are initialised
    // in order of declaration.
    const testing_support::TempDir& disk = drives.Mount('C');
};

TEST_F(ScannerTest, ClearListFillsTheSideWithItsMarker) {
    struct Case {
        qv::Side side;
        std::string marker;
        uint8_t taggedAfter;
    };
    // The two sides differ: clearing the source list writes "~ " and zeroes the tag count, while
    // clearing the target list writes "~" and leaves the count at 7.
    for (const Case& c : std::vector<Case>{{kSourceList, "~ ", 0}, {kTargetList, "~", 7}}) {
        SCOPED_TRACE(c.side == kSourceList ? "source list" : "target list");
        for (int i = 1; i <= qv::SourceList.Size(); ++i) {
            qv::SourceList[i] = "*C:\\S";
            qv::TargetList[i] = "*D:\\T";
        }
        // Values a clear would not produce, so that a field it resets can be told from one it
        // leaves alone.
        qv::SourceNext = qv::TargetNext = 9;
        qv::TaggedCount = 7;
        qv::SourcePos = qv::TargetPos = 3;
        qv::TargetDirPicked = 1;
        qv::ClearList(c.side);
        const qv::DirList& cleared = c.side == kSourceList ? qv::SourceList : qv::TargetList;
        const qv::DirList& other = c.side == kSourceList ? qv::TargetList : qv::SourceList;
        for (int i = 1; i <= qv::SourceList.Size(); ++i) {
            ASSERT_EQ(cleared[i], c.marker) << "entry " << i;
            ASSERT_NE(other[i], c.marker) << "the other list stays, entry " << i;
        }
        EXPECT_EQ(c.side == kSourceList ? qv::SourceNext : qv::TargetNext, 1);
        EXPECT_EQ(c.side == kSourceList ? qv::TargetNext : qv::SourceNext, 9);
        EXPECT_EQ(qv::TaggedCount, c.taggedAfter);
        EXPECT_EQ(qv::SourcePos, 3);
        EXPECT_EQ(qv::TargetPos, 3);
        EXPECT_EQ(qv::TargetDirPicked, 1);
    }
}

TEST_F(ScannerTest, DriveWithoutDirectoriesGivesAnEmptyList) {
    disk.WriteFile("README.TXT", "text");
    Scan();
    EXPECT_EQ(qv::SourceNext, 1);
    EXPECT_EQ(qv::SourceList[1], "~ ");
    EXPECT_EQ(qv::ScanDepth, 0);
    for (int r = 1; r <= 18; ++r) EXPECT_EQ(LogRow(r), std::string(21, ' ')) << "row " << r;
}

TEST_F(ScannerTest, PreOrderWithDepthsIdentitiesAndAnIndentedLog) {
    disk.MakeDirs("A/B/C");
    disk.MakeDirs("D");
    disk.WriteFile("A/FILE.TXT", "x");
    disk.WriteFile("A/B/C/DEEP.TXT", "y");
    Scan(kTargetList);
    const std::vector<std::string> expected{"C:\\A", "C:\\A\\B", "C:\\A\\B\\C", "C:\\D"};
    ASSERT_EQ(Entries(kTargetList), expected);
    EXPECT_EQ(qv::TargetNext, 5);
    // The slot after the last entry still holds the marker that clearing put there.
    EXPECT_EQ(qv::TargetList[5], "~");
    EXPECT_EQ(qv::SourceNext, 1) << "the source list is not touched";
    const std::vector<int> depths{1, 2, 3, 1};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(qv::Depth(qv::TargetList[i]), depths[static_cast<size_t>(i - 1)]);
        const dos::FileIdentity id = dos::GetIdentity(qv::TargetList[i]);
        EXPECT_NE(id, dos::FileIdentity{});
        // Identities lie parallel to the paths under the same index, counted from 1.
        EXPECT_EQ(qv::TargetList.identity[static_cast<size_t>(i)], id) << qv::TargetList[i];
    }
    // A line is indented by one blank for each level below the first, so C at depth 3 gets two.
    EXPECT_EQ(LogRow(1), Padded("A"));
    EXPECT_EQ(LogRow(2), Padded(" B"));
    EXPECT_EQ(LogRow(3), Padded("  C"));
    EXPECT_EQ(LogRow(4), Padded("D"));
    EXPECT_EQ(LogRow(5), std::string(21, ' '));
    EXPECT_EQ(HeadlessPc::AttrAt(4, 5), 0x74) << "the log uses the window's colours";
    EXPECT_EQ(qv::ScanDepth, 0);
}

TEST_F(ScannerTest, AttributeRangeDecidesWhatIsListedAndEntered) {
    struct Case {
        std::string name;
        uint8_t attributes;  // besides the directory bit
        bool listed;
    };
    // The values tried from 0x00 to 0x06 are listed, those from 0x07 up are not. The CHILD in each
    // shows whether the scan also went inside.
    const std::vector<Case> cases{
        {"PLAIN", 0x00, true},  {"RONLY", 0x01, true}, {"HIDDEN", 0x02, true}, {"SYSTEM", 0x04, true},
        {"HIDSYS", 0x06, true}, {"ALL3", 0x07, false}, {"ARCH", 0x20, false},  {"ARCHHID", 0x22, false},
    };
    for (const Case& c : cases) disk.MakeDirs(c.name + "/CHILD");
    for (const Case& c : cases)
        if (!SetDirAttributes("C:\\" + c.name, c.attributes))
            GTEST_SKIP() << "this file system does not keep DOS attributes on directories";
    Scan();
    const std::vector<std::string> got = Entries();
    for (const Case& c : cases) {
        // Exactly one match is asked for, so a directory listed twice fails as well.
        const auto has = [&](const std::string& e) { return std::count(got.begin(), got.end(), e) == 1; };
        EXPECT_EQ(has("C:\\" + c.name), c.listed) << c.name;
        EXPECT_EQ(has("C:\\" + c.name + "\\CHILD"), c.listed) << c.name << " entered";
    }
    // Five listed directories with one child each; anything extra would raise the count.
    EXPECT_EQ(got.size(), 10u);
}

TEST_F(ScannerTest, DotNamesAreSkippedWithTheirSubtrees) {
    disk.MakeDirs(".git/objects");
    disk.MakeDirs("SRC/.cache/x");
    Scan();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"C:\\SRC"}));
}

TEST_F(ScannerTest, AnUnreadableDirectoryContributesNothingAndSiblingsGoOn) {
    struct Case {
        dos::DriveError error;
        int dosCode;
    };
    for (const Case& c : std::vector<Case>{{dos::DriveError::NotReady, 152}, {dos::DriveError::Denied, 5}}) {
        SCOPED_TRACE(c.dosCode);
        // Listings in scan order: the root, A, A\A1, B (fails), C, C\C1.
        dos::FaultDrive& faults =
            drives.MountWithFaults('F', testing_support::FailNth(dos::DriveOp::List, 4, c.error));
        for (const char* dir : {"A/A1", "B/B1/B2", "C/C1"}) drives['F'].MakeDirs(dir);
        qv::ClearList(kSourceList);
        qv::ScanDirectories("F:", kSourceList, qv::WriteScanLine);
        EXPECT_TRUE(faults.Fired());
        // B itself stays, because its name came from the root's listing, which worked; only B1 and
        // B2 below it are missing.
        EXPECT_EQ(Entries(), (std::vector<std::string>{"F:\\A", "F:\\A\\A1", "F:\\B", "F:\\C", "F:\\C\\C1"}));
        EXPECT_EQ(qv::ScanDepth, 0);
    }
}

TEST_F(ScannerTest, AnUnreadableRootGivesAnEmptyList) {
    drives.MountWithFaults('F', testing_support::FailNth(dos::DriveOp::List, 1, dos::DriveError::NotReady, true));
    drives['F'].MakeDirs("A");
    qv::ClearList(kTargetList);
    qv::ScanDirectories("F:", kTargetList, qv::WriteScanLine);
    EXPECT_EQ(qv::TargetNext, 1);
    EXPECT_EQ(qv::ScanDepth, 0);
}

TEST_F(ScannerTest, FullListStopsAtTwoHundredFiftyThreeDirectories) {
    // 130 directories with one child each: 260 directories, in whatever
    // order the drive returns them.
    for (int i = 0; i < 130; ++i) disk.MakeDirs("R" + std::to_string(1000 + i) + "/SUB");
    Scan();
    EXPECT_EQ(qv::SourceNext, 254);
    // Slot 254 is never filled and keeps the source marker.
    EXPECT_EQ(qv::SourceList[254], "~ ");
    EXPECT_EQ(qv::ScanDepth, 0);
    const std::vector<std::string> got = Entries();
    ASSERT_EQ(got.size(), 253u);
    // Entries come in pairs of parent and child: 253 entries make 126 pairs, and the one left over
    // is a parent whose child no longer fits.
    for (size_t i = 0; i + 1 < got.size(); i += 2) {
        EXPECT_EQ(qv::Depth(got[i]), 1) << i;
        EXPECT_EQ(got[i + 1], got[i] + "\\SUB") << "each directory, then its child";
    }
    const std::string last = got.back();
    EXPECT_EQ(qv::Depth(last), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), last + "\\SUB"), 0) << "the 253rd is not entered";
    // The log has scrolled, and the line end after the last name leaves row 18 blank with that
    // name on row 17. Dropping three characters removes "C:\".
    EXPECT_EQ(LogRow(17), Padded(last.substr(3))) << "the log ends with the 253rd directory";
    EXPECT_EQ(LogRow(18), std::string(21, ' '));
}

TEST_F(ScannerTest, LongPathsAreKeptWholeAndScannedBelow) {
    const std::string a(40, 'a'), b(40, 'b');
    disk.MakeDirs(a + "/" + b + "/c");
    Scan();
    const std::vector<std::string> expected{"C:\\" + a, "C:\\" + a + "\\" + b, "C:\\" + a + "\\" + b + "\\c"};
    EXPECT_EQ(Entries(), expected);
    std::string tagged = qv::SourceList[3];
    qv::AddTag(tagged);
    EXPECT_EQ(qv::Untagged(tagged), expected[2]) << "room for the tag mark";
    // Log lines are not clipped: 40 + 41 characters take two rows each.
    EXPECT_EQ(LogRow(1), a.substr(0, 21));
    // The second name has one blank of indent, so row 3 takes the blank and 20 letters, and the
    // other 20 fall on row 4.
    EXPECT_EQ(LogRow(4), Padded(b.substr(0, 20)));
    EXPECT_EQ(LogRow(5), Padded("  c")) << "the log shows names, not paths";
}

TEST_F(ScannerTest, ALineFeedInANameIsItsGlyphInTheLog) {
    disk.MakeDirs("TWO\nLINES/SUB");
    Scan();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"C:\\TWO\nLINES", "C:\\TWO\nLINES\\SUB"}));
    // The line feed takes one cell, making the name 9 characters wide; were it obeyed, SUB would
    // not be on row 2.
    EXPECT_EQ(LogRow(1), Padded("TWO\nLINES"));
    EXPECT_EQ(LogRow(2), Padded(" SUB"));
    EXPECT_EQ(LogRow(3), std::string(21, ' '));
}

TEST_F(ScannerTest, AHostNameWithABackslashNeverPosesAsAPath) {
    disk.MakeDirs("x/y");
    // On the host this is one directory whose name contains a backslash. Listed, it would read
    // C:\x\y just like the real y inside x, so the path must appear once and z not at all.
    disk.MakeDirs("x\\y/z");
    Scan();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"C:\\x", "C:\\x\\y"}));
}

}  // namespace
