/*
 * Checks the transfer's status report cell by cell on a headless screen, and the disk steps that
 * feed it. The shared fixture points one run at \A on both drives. Drawing tests lay out the frame
 * first, then call a step and compare text, colour and the border cell next to it, so an overlong
 * value shows up as a damaged frame. Disk tests give the target drive chosen free and total
 * figures, let the total be read into a DirectoryTransfer or set it by hand, then show the
 * statistics, which also decide whether the current file fits. A mock report separates what the
 * engine hands over from what gets drawn.
 */
#include "mirror/transfer_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app/status_report_view.h"
#include "tests/mirror/transfer_fixture.h"
#include "tests/support/mounted_drives.h"

namespace transfer_test {
namespace {

// The 64-bit type matters: 3 * GB is already 3221225472, past the range of a 32-bit int, and the
// tables below go up to 3072 * GB.
constexpr int64_t KB = 1024;
constexpr int64_t GB = KB * KB * KB;
constexpr uint8_t kFrame = 0x0F;  // white on black
constexpr uint8_t kLabel = 0x0C;  // light red on black

// Adds to TransferTest's mounted C: and D: a run whose source and target are both \A, on a blue
// screen that the boxes are then drawn over.
class StatusReportTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        // Made on the source drive only. Tests that change to C:\A need it to exist before they
        // can check that the current directory is left alone.
        c.MakeDirs("A");
        run.SourceRoot = "C:";
        run.TargetRoot = "D:";
        run.SourceBarePath = "\\A";
        run.TargetBarePath = "\\A";
        // The background has to be set before the clear, because the clear fills the screen with
        // it. BoxesAndLabels looks for this blue just outside each frame.
        dos::SetBackground(1);
        dos::ClearWindow();
    }
    // Replaces the target drive's whole plan, so a fault set earlier does not survive the call.
    // Only the two size figures are set; the other fields keep their defaults.
    void Space(int64_t freeBytes, int64_t totalBytes) {
        dos::FaultPlan plan;
        plan.freeBytes = freeBytes;
        plan.totalBytes = totalBytes;
        target->SetPlan(plan);
    }
    // Runs a step that must return by itself, neither stopping for a key nor ending the program. A
    // failed ASSERT leaves only this helper, so the calling test still goes on to its own checks.
    static void Run(const std::function<void()>& body) {
        const RunResult r = RunProgramPart(body);
        ASSERT_FALSE(r.waitingForKey);
        ASSERT_FALSE(r.exitCode.has_value());
    }

    // Has to be declared before run: members are built in declaration order, and run is
    // constructed from the screen.
    qv::StatusReportScreen screen;
    qv::TransferRun run{screen};
};

TEST_F(StatusReportTest, BoxesAndLabels) {
    qv::DrawStatusReport();
    struct Box {
        int x1, y1, x2, y2;
    };
    // x1,y1 is the top left corner, but the right border stands one column past x2. For {10, 9,
    // 30, 12} the frame is at columns 10 and 31, and columns 11 to 30 are free for text. The codes
    // checked are the double-line box characters of code page 437.
    for (const Box& b : std::vector<Box>{
             {2, 3, 78, 7}, {10, 9, 30, 12}, {33, 9, 47, 12}, {50, 9, 70, 12}, {10, 14, 70, 18}, {10, 20, 70, 24}}) {
        SCOPED_TRACE(testing::Message() << "box at " << b.x1 << "," << b.y1);
        EXPECT_EQ(HeadlessPc::CharAt(b.x1, b.y1), 201);
        EXPECT_EQ(HeadlessPc::CharAt(b.x2 + 1, b.y1), 187);
        EXPECT_EQ(HeadlessPc::CharAt(b.x1, b.y2), 200);
        EXPECT_EQ(HeadlessPc::CharAt(b.x2 + 1, b.y2), 188);
        EXPECT_EQ(HeadlessPc::CharAt(b.x1 + 1, b.y1), 205);
        EXPECT_EQ(HeadlessPc::CharAt(b.x1, b.y1 + 1), 186);
        EXPECT_EQ(HeadlessPc::AttrAt(b.x1, b.y1), kFrame);
        EXPECT_EQ(HeadlessPc::AttrAt(b.x2 + 1, b.y2 - 1), kFrame);
        // The high four bits of an attribute are the background colour, so the shift drops the
        // text colour.
        EXPECT_EQ(HeadlessPc::AttrAt(b.x2, b.y2 - 1) >> 4, 0) << "black inside";
        // Column x2 + 2 is the first one right of the frame. Between the three middle boxes it is
        // the only gap: 32 lies between the border at 31 and the next box at 33.
        EXPECT_EQ(HeadlessPc::AttrAt(b.x2 + 2, b.y1) >> 4, 1) << "blue outside";
    }
    struct Label {
        int column, row;
        std::string text;
    };
    for (const Label& l : std::vector<Label>{{3, 4, "Source:"},
                                             {3, 5, "Current File:"},
                                             {3, 6, "Target:"},
                                             {16, 10, "File Size"},
                                             {38, 10, "Copied"},
                                             {53, 10, "Size Transfered"},
                                             {34, 15, "Status Report"},
                                             {27, 21, "Destination Disk Statistics"}}) {
        EXPECT_EQ(HeadlessPc::Span(l.column, l.row, static_cast<int>(l.text.size())), l.text);
        EXPECT_EQ(HeadlessPc::AttrAt(l.column, l.row), kLabel) << l.text;
    }
    // Drawing must not leave one of its boxes as the active window, or later output would be
    // placed relative to that box.
    EXPECT_EQ(dos::ActiveWindow(), dos::Rect{});
}

TEST_F(StatusReportTest, DirectoriesAreShownWholeInsideTheirBox) {
    qv::DrawStatusReport();
    // With the drive and the backslash the path has 83 characters, while the field from column 10
    // to 78 holds 69. The first 69 are kept, which is "C:\" and 66 letters, and the border at
    // column 79 is not overwritten.
    run.SourceBarePath = "\\" + std::string(80, 'S');
    run.TargetBarePath = "\\" + std::string(80, 'T');
    qv::ShowDirectories(run);
    EXPECT_EQ(HeadlessPc::Span(10, 4, 69), "C:\\" + std::string(66, 'S'));
    EXPECT_EQ(HeadlessPc::Span(10, 6, 69), "D:\\" + std::string(66, 'T'));
    EXPECT_EQ(HeadlessPc::CharAt(79, 4), 186) << "the frame stays";
    EXPECT_EQ(HeadlessPc::AttrAt(10, 4), 0x07);
    // Short paths after the long ones: the rest of the 69 columns must turn blank, or the end of
    // the earlier path would remain on the row.
    run.SourceBarePath = "\\A";
    run.TargetBarePath = "\\BK\\A";
    qv::ShowDirectories(run);
    EXPECT_EQ(HeadlessPc::Span(10, 4, 69), "C:\\A" + std::string(65, ' '));
    EXPECT_EQ(HeadlessPc::Span(10, 6, 69), "D:\\BK\\A" + std::string(62, ' '));
}

TEST_F(StatusReportTest, CurrentFileNameSizeAndTargetPath) {
    qv::DrawStatusReport();
    qv::DirectoryTransfer t(run);
    const std::string longName(100, 'N');
    t.FileSearch.name = longName;
    // The largest byte count that fits: "999999999 bytes" is 15 characters and fills columns 16 to
    // 30, right up to the border at 31.
    t.FileSearch.size = 999999999;
    qv::ShowCurrentFile(t);
    EXPECT_EQ(t.SourceFileName, longName);
    // Only the display is cut to 60 columns. The path is built from the run's target directory and
    // the full name, since a shortened one would point to a different file.
    EXPECT_EQ(t.TargetFilePath, "D:\\A\\" + longName) << "never shortened";
    EXPECT_EQ(t.FileSize, 999999999);
    EXPECT_EQ(HeadlessPc::Span(17, 5, 60), longName.substr(0, 60));
    EXPECT_EQ(HeadlessPc::AttrAt(17, 5), 0x0E);
    EXPECT_EQ(HeadlessPc::CharAt(79, 5), 186);
    EXPECT_EQ(HeadlessPc::Span(16, 11, 15), "999999999 bytes") << "a figure that fits, in bytes";
    EXPECT_EQ(HeadlessPc::AttrAt(16, 11), 0x0F);
    EXPECT_EQ(HeadlessPc::CharAt(31, 11), 186);

    t.FileSearch.name = "B.TXT";
    t.FileSearch.size = 1;
    qv::ShowCurrentFile(t);
    EXPECT_EQ(HeadlessPc::Span(17, 5, 60), "B.TXT" + std::string(55, ' '));
    EXPECT_EQ(HeadlessPc::Span(12, 11, 19), "    1 bytes        ") << "nothing left of the longer figure";

    // "5000000000 bytes" would need 16 characters, so the figure changes to KB. 5000000000 / 1024
    // is 4882812.5, and the fraction is dropped. FileSize itself keeps the exact byte count.
    t.FileSearch.size = 5000000000;
    qv::ShowCurrentFile(t);
    EXPECT_EQ(HeadlessPc::Span(12, 11, 19), "    4882812 KB     ");
    EXPECT_EQ(t.FileSize, 5000000000);
}

// A line feed in a name is its glyph: the rows and the frame stay whole.
TEST_F(StatusReportTest, ControlBytesInNamesAreGlyphs) {
    qv::DrawStatusReport();
    run.SourceBarePath = "\\TWO\nLINES";
    run.TargetBarePath = "\\BK\\TWO\nLINES";
    qv::ShowDirectories(run);
    qv::DirectoryTransfer t(run);
    t.FileSearch.name = "A\nB.TXT";
    qv::ShowCurrentFile(t);
    EXPECT_EQ(HeadlessPc::Span(10, 4, 69), "C:\\TWO\nLINES" + std::string(57, ' '));
    EXPECT_EQ(HeadlessPc::Span(17, 5, 60), "A\nB.TXT" + std::string(53, ' '));
    EXPECT_EQ(HeadlessPc::Span(10, 6, 69), "D:\\BK\\TWO\nLINES" + std::string(54, ' '));
    // A line feed acted on as a cursor movement would break off a row and disturb the ones below,
    // so both borders are checked on all three text rows.
    for (int row = 4; row <= 6; ++row) {
        EXPECT_EQ(HeadlessPc::CharAt(2, row), 186) << "row " << row;
        EXPECT_EQ(HeadlessPc::CharAt(79, row), 186) << "row " << row;
    }
    EXPECT_EQ(HeadlessPc::Span(3, 4, 7), "Source:");
    EXPECT_EQ(HeadlessPc::Span(3, 6, 7), "Target:");
}

TEST_F(StatusReportTest, BytesTransferredStayInTheirBox) {
    qv::DrawStatusReport();
    struct Case {
        int64_t bytes;
        std::string shown;
    };
    // The field is 15 columns wide, from 56 to 70. 1000000000 with " bytes" takes 16 characters
    // and becomes 976562 KB. The last row follows longer figures, so its padding proves that they
    // are wiped out.
    for (const Case& k : std::vector<Case>{{62080, "62080 bytes    "},
                                           {999999999, "999999999 bytes"},
                                           {1000000000, "976562 KB      "},
                                           {3 * GB + 5, "3145728 KB     "},
                                           {1, "1 bytes        "}}) {
        screen.ShowBytesTransferred(k.bytes);
        EXPECT_EQ(HeadlessPc::Span(56, 11, 15), k.shown) << k.bytes;
        EXPECT_EQ(HeadlessPc::AttrAt(56, 11), 0x07);
        EXPECT_EQ(HeadlessPc::CharAt(71, 11), 186);
    }
}

// The room covers the complete text, with unit and tail. "10737418240 Bytes Free" is exactly 22
// characters and stays in bytes; one more digit moves it to KB. For the largest int64_t even a
// figure in MB would take 16 characters, 13 digits and " MB", one more than the room of 15, so it
// ends up in GB.
TEST(SizeFigure, SmallestUnitThatFits) {
    struct Case {
        int64_t bytes;
        const char* word;
        const char* tail;
        size_t room;
        std::string expected;
    };
    for (const Case& k : std::vector<Case>{
             {0, "bytes", "", 15, "0 bytes"},
             {999999999, "bytes", "", 15, "999999999 bytes"},
             {1000000000, "bytes", "", 15, "976562 KB"},
             {std::numeric_limits<int64_t>::max(), "bytes", "", 15, "8589934591 GB"},
             {10737418240, "Bytes", " Free", 22, "10737418240 Bytes Free"},
             {107374182400, "Bytes", " Free", 22, "104857600 KB Free"},
             {1099511627776, "Bytes", " Free", 22, "1073741824 KB Free"},
         }) {
        EXPECT_EQ(qv::SizeFigure(k.bytes, k.word, k.tail, k.room), k.expected) << k.bytes;
    }
}

TEST_F(StatusReportTest, DiskStatistics) {
    struct Case {
        int64_t free, total;
        std::string freeText, avail, used;
    };
    // Free space is cut to whole KB before it is shown: 9999999999 bytes are 9765624 KB, shown as
    // 9999998976 bytes. That text has 21 characters, the most allowed here. 10 * GB - 1024 has
    // eleven digits and would take 22, so it appears in KB.
    for (const Case& k : std::vector<Case>{
             {300 * KB, 900 * KB, "307200 Bytes Free", "Avail =  33.3 %", "Used =  66.7 %"},
             {200 * KB, 800 * KB, "204800 Bytes Free", "Avail =  25.0 %", "Used =  75.0 %"},
             {900 * KB, 900 * KB, "921600 Bytes Free", "Avail = 100.0 %", "Used =   0.0 %"},
             {500, 900 * KB, "0 Bytes Free", "Avail =   0.1 %", "Used =  99.9 %"},
             {10 * GB - 1024, 30 * GB, "10485759 KB Free", "Avail =  33.3 %", "Used =  66.7 %"},
             {9999999999, 30 * GB, "9999998976 Bytes Free", "Avail =  31.0 %", "Used =  69.0 %"},
             {10 * GB, 30 * GB, "10485760 KB Free", "Avail =  33.3 %", "Used =  66.7 %"},
             {80202194944, 240 * GB, "78322456 KB Free", "Avail =  31.1 %", "Used =  68.9 %"},
             {1024 * GB, 3072 * GB, "1073741824 KB Free", "Avail =  33.3 %", "Used =  66.7 %"},
             // A file system that reports no size: nothing is known.
             {0, 0, "0 Bytes Free", std::string(15, ' '), std::string(14, ' ')},
         }) {
        SCOPED_TRACE(k.freeText);
        // Puts the current drive on the source, so that the check at the end of the loop would
        // notice a step that switched to the target and did not come back.
        dos::ChangeDirectory("C:\\A");
        ASSERT_EQ(dos::IoResult(), 0);
        Space(k.free, k.total);
        qv::DrawStatusReport();
        qv::DirectoryTransfer t(run);
        // Must come before the statistics: it fills DiskSizeK, which the percentages are worked
        // out from. A total of 0 leaves both percentage fields blank.
        Run([&] { qv::ReadTargetDiskSize(t); });
        ASSERT_EQ(t.DiskSizeK, k.total / KB);
        Run([&] { qv::ShowDiskStatistics(t); });
        EXPECT_EQ(t.ErrorCode, 0);
        // The field runs from column 12 to 33 and "Avail" starts at 34. A text of 22 characters
        // would run into it, so at most 21 are used.
        EXPECT_EQ(HeadlessPc::Span(12, 23, 22), k.freeText + std::string(22 - k.freeText.size(), ' '))
            << "a blank at least before column 34";
        EXPECT_EQ(HeadlessPc::AttrAt(12, 23), 0x03);
        EXPECT_EQ(HeadlessPc::Span(34, 23, 15), k.avail);
        EXPECT_EQ(HeadlessPc::Span(55, 23, 14), k.used);
        EXPECT_EQ(dos::CurrentDirectory(0), "C:\\A") << "the current drive and directory stay";
    }
}

TEST_F(StatusReportTest, DirectoryCountersLeaveNoStrayDigit) {
    qv::DrawStatusReport();
    qv::DirectoryTransfer t(run);
    // The counters are set on run after t was built from it, so they have to be read from run at
    // the time of drawing.
    run.DirsRemaining = 10;
    run.DirsCopied = 3;
    Run([&] { qv::ShowDiskStatistics(t); });
    EXPECT_EQ(HeadlessPc::Span(12, 22, 31), "Directories Remaining =  10    ");
    run.DirsRemaining = 9;
    run.DirsCopied = 4;
    Run([&] { qv::ShowDiskStatistics(t); });
    // The 9 now stands where the 1 of 10 was. The blanks written after the number cover the old 0,
    // which would otherwise make it read 90.
    EXPECT_EQ(HeadlessPc::Span(12, 22, 30), "Directories Remaining =  9    ");
    EXPECT_EQ(HeadlessPc::Span(45, 22, 23), "Directories Copied =  4");
    EXPECT_EQ(HeadlessPc::AttrAt(12, 22), 0x0E);
}

// A list of 9999 directories: both figures fit inside the box (column 70).
TEST_F(StatusReportTest, FourDigitDirectoryCountersFitTheirBox) {
    qv::DrawStatusReport();
    qv::DirectoryTransfer t(run);
    // Four digits use up the row: the first text with its four blanks takes columns 12 to 44, the
    // second starts at 45 and ends at 70, and the border is at 71. A fifth digit would not fit.
    run.DirsRemaining = 9998;
    run.DirsCopied = 1000;
    Run([&] { qv::ShowDiskStatistics(t); });
    EXPECT_EQ(HeadlessPc::Span(12, 22, 33), "Directories Remaining =  9998    ");
    EXPECT_EQ(HeadlessPc::Span(45, 22, 26), "Directories Copied =  1000");
    EXPECT_EQ(HeadlessPc::CharAt(71, 22), 186) << "the frame stays";
}

// A report that takes what the engine hands it and draws nothing.
class ReportSpy : public qv::TransferReport {
public:
    // The override qualifier makes the build fail if a signature in TransferReport changes, rather
    // than leaving a mock method that is no longer called.
    MOCK_METHOD(void, Pause, (unsigned), (override));
    MOCK_METHOD(std::unique_ptr<Hold>, HoldEnd, (), (override));
    MOCK_METHOD(void, CloseQuestion, (), (override));
    MOCK_METHOD(void, ShowStatusReport, (), (override));
    MOCK_METHOD(void, ShowDirectories, (std::string_view, std::string_view), (override));
    MOCK_METHOD(void, ShowCurrentFile, (std::string_view, int64_t), (override));
    MOCK_METHOD(void, ShowFileNote, (qv::FileNote), (override));
    MOCK_METHOD(void, ShowFilesCopied, (uint32_t), (override));
    MOCK_METHOD(void, ShowBytesTransferred, (int64_t), (override));
    MOCK_METHOD(void, ShowWorking, (unsigned), (override));
    MOCK_METHOD(void, ShowDirectoryCounters, (unsigned, unsigned), (override));
    MOCK_METHOD(void, ShowFreeSpace, (int64_t, int64_t), (override));
    MOCK_METHOD(void, ShowDosError, (int), (override));
    MOCK_METHOD(void, ShowPathError, (), (override));
    MOCK_METHOD(void, ShowDirectoryEnd, (qv::DirectoryEnd), (override));
    MOCK_METHOD(void, RecordFile, (std::string_view, std::string_view, std::string_view, qv::FileResult, int),
                (override));
    MOCK_METHOD(void, RecordSkippedDirectory, (std::string_view, qv::DirSkip, int), (override));
    MOCK_METHOD(void, ShowCompletion, (const qv::TransferCounts&, bool), (override));
    MOCK_METHOD(bool, HaltRequested, (), (override));
    MOCK_METHOD(bool, HaltRequestedAtEnd, (), (override));
    MOCK_METHOD(void, EndHalted, (), (override));
    MOCK_METHOD(void, SetBreakCheck, (bool), (override));
};

// The disk steps are the engine's and the drawing the report's: the target
// drive's figures reach the report as values, nothing is drawn without it,
// and the current drive and directory stay.
TEST_F(StatusReportTest, DiskStepsHandTheReportValuesOnly) {
    dos::ChangeDirectory("C:\\A");
    ASSERT_EQ(dos::IoResult(), 0);
    Space(300 * KB, 900 * KB);
    // A strict mock fails the test on a call that has no expectation, so the two calls listed
    // below are the only ones the disk steps may make.
    testing::StrictMock<ReportSpy> spy;
    qv::TransferRun spied(spy);
    spied.SourceRoot = "C:";
    spied.TargetRoot = "D:";
    spied.SourceBarePath = "\\A";
    spied.TargetBarePath = "\\A";
    spied.DirsRemaining = 2;
    spied.DirsCopied = 1;
    qv::DirectoryTransfer t(spied);
    // One byte more than the 300 KB that are free. The size is rounded up to 301 KB, so the file
    // does not fit.
    t.FileSize = 300 * KB + 1;
    const std::string before = HeadlessPc::Dump();
    {
        // Puts the expectations in order: counters first, then free space. The block ends the
        // sequence's scope, while the expectations stay in force for the steps that follow.
        testing::InSequence order;
        EXPECT_CALL(spy, ShowDirectoryCounters(2u, 1u));
        // Both figures are passed in KB: 300 * KB bytes arrive as 300 and 900 * KB as 900.
        EXPECT_CALL(spy, ShowFreeSpace(300, 900));
    }
    Run([&] { qv::ReadTargetDiskSize(t); });
    Run([&] { qv::ShowDiskStatistics(t); });
    EXPECT_EQ(t.ErrorCode, qv::transfer_error::DoesNotFit);
    // The mock draws nothing, so a changed screen could only come from an engine step writing to
    // it directly.
    EXPECT_EQ(HeadlessPc::Dump(), before);
    EXPECT_EQ(dos::CurrentDirectory(0), "C:\\A");
}

// The comparison is made in whole KB, with free space rounded down and the file rounded up. In the
// third row 10 KB + 1023 bytes count as 10 and 10 KB + 1 byte as 11, which gives code 500 even
// though the bytes alone would fit. The GB rows go past what 32-bit byte counts can hold.
TEST_F(StatusReportTest, FitCheck) {
    struct Case {
        int64_t free, fileSize;
        int expected;
        int64_t total = 64 * GB;
    };
    for (const Case& k : std::vector<Case>{{10 * KB, 10 * KB, 0},
                                           {9 * KB, 10 * KB, 500},
                                           {10 * KB + 1023, 10 * KB + 1, 500},
                                           {500, 1024, 0},
                                           {500, 1025, 500},
                                           {3 * GB, 2 * GB + 1, 0},
                                           {5 * GB, 6 * GB, 500},
                                           {6 * GB, 5 * GB, 0},
                                           // No size reported: no figure to hold a file against.
                                           {0, 5 * GB, 0, 0}}) {
        Space(k.free, k.total);
        qv::DirectoryTransfer t(run);
        // Set by hand in place of ReadTargetDiskSize. Zero stands for an unknown size and turns
        // the check off, so the last row accepts a 5 GB file with 0 bytes free.
        t.DiskSizeK = k.total / KB;
        t.FileSize = k.fileSize;
        Run([&] { qv::ShowDiskStatistics(t); });
        EXPECT_EQ(t.ErrorCode, k.expected) << k.free << " free for " << k.fileSize;
    }
}

TEST_F(StatusReportTest, TargetDriveThatCannotBeMadeCurrent) {
    qv::DrawStatusReport();
    // The fixture mounts only C: and D:, so Q: is not a valid drive. The code stays in ErrorCode,
    // and its message is shown once, with a two-second pause.
    run.TargetRoot = "Q:";
    qv::DirectoryTransfer t(run);
    Run([&] { qv::ShowDiskStatistics(t); });
    EXPECT_EQ(t.ErrorCode, dos::status::InvalidDrive);
    EXPECT_EQ(MessagesAtPauses(2000), std::vector<std::string>{"UNKNOWN ERROR"});
}

// A text of each kind of code, centred on the message line: success, which
// neither sounds nor pauses, a DOS code, the program's own read and fit
// codes, a critical error, and codes without a text of their own.
TEST_F(StatusReportTest, ErrorTextsOnTheMessageLine) {
    struct Case {
        int code;
        std::string text;
    };
    for (const Case& k : std::vector<Case>{{0, "!!!!!!!!!!!! OK !!!!!!!!!!!!"},
                                           {5, "ACCESS DENIED"},
                                           {100, "DISK READ ERROR"},
                                           {152, "DRIVE NOT READY"},
                                           {500, "DISK IS FULL"},
                                           {1, "UNKNOWN ERROR"},
                                           {151, "UNKNOWN ERROR"}}) {
        SCOPED_TRACE(k.text);
        qv::DrawStatusReport();
        // Fills columns 11 to 69 beforehand, so that a message which did not blank the rest of its
        // line would leave an x on one side.
        dos::MoveCursor(11, 17);
        dos::Write(std::string(59, 'x'));
        const uint64_t before = pc.NowMs();
        const size_t tones = pc.Tones().size();
        qv::ShowDosError(k.code);
        // Centres the text in 60 columns. "DISK IS FULL" has 12 characters, so it starts at 9 + 24
        // + 2 = 35 with 24 blanks on each side. With an odd length the division rounds down and
        // the extra blank falls on the right, as with the 13 characters of "ACCESS DENIED".
        const int column = 9 + (60 - static_cast<int>(k.text.size())) / 2 + 2;
        EXPECT_EQ(HeadlessPc::Span(11, 17, 60),
                  std::string(static_cast<size_t>(column - 11), ' ') + k.text +
                      std::string(static_cast<size_t>(71 - column) - k.text.size(), ' '));
        EXPECT_EQ(HeadlessPc::AttrAt(column, 17), k.code == 0 ? 0x0E : 0x0F);
        const std::vector<dos::Tone> after = TonesAfter(before);
        if (k.code == 0) {
            EXPECT_EQ(pc.NowMs(), before) << "no pause";
            // Compares counts because tones from earlier rows are still in the list.
            EXPECT_EQ(pc.Tones().size(), tones);
        } else {
            // One tone of 100 ms that starts at once, then a pause of 2000 ms, which makes the
            // 2100 below. MessagesAtPauses(2000) in the other tests picks out messages by that
            // pause.
            EXPECT_EQ(after, (std::vector<dos::Tone>{{1200, before, 100}}));
            EXPECT_EQ(pc.NowMs(), before + 2100);
        }
        EXPECT_EQ(dos::ActiveWindow(), dos::Rect{});
        // Only the text colour is checked; the mask leaves the background bits out.
        EXPECT_EQ(dos::TextAttribute() & 0x0F, 0x07);
    }
}

TEST_F(StatusReportTest, TargetDiskSize) {
    struct Case {
        std::string name;
        dos::FaultPlan plan;
        std::vector<std::string> messages;
        int errorCode;
        int retries;
        bool sizeRead;
    };
    // This plan keeps failing, whereas onceNotReady below fails just the first size query, so that
    // the second attempt succeeds.
    const dos::FaultPlan unreadable =
        testing_support::FailNth(dos::DriveOp::Space, 1, dos::DriveError::NotReady, true);
    dos::FaultPlan onceNotReady;
    onceNotReady.op = dos::DriveOp::Space;
    onceNotReady.nth = 1;
    onceNotReady.error = dos::DriveError::NotReady;
    const std::string notReady = "DRIVE NOT READY";
    // A drive that never answers gives three notices and three counted retries, then ends with
    // code 5 and its text. A drive that reports no size is not an error: no message, no retry, and
    // DiskSizeK stays 0.
    for (const Case& k :
         std::vector<Case>{{"readable", {}, {}, 0, 0, true},
                           {"read at the second attempt", onceNotReady, {notReady}, 0, 1, true},
                           {"never read", unreadable, {notReady, notReady, notReady, "ACCESS DENIED"}, 5, 3, false},
                           {"not reported: unknown", testing_support::NoSizeReported(), {}, 0, 0, false}}) {
        SCOPED_TRACE(k.name);
        // The recorded screens build up over the whole test, so without this a row would also
        // count the messages of the rows before it.
        moments.clear();
        target->SetPlan(k.plan);
        qv::DrawStatusReport();
        qv::DirectoryTransfer t(run);
        const std::string current = dos::CurrentDirectory(0);
        Run([&] { qv::ReadTargetDiskSize(t); });
        EXPECT_EQ(MessagesAtPauses(2000), k.messages);
        EXPECT_EQ(t.ErrorCode, k.errorCode);
        EXPECT_EQ(t.DriveRetries, k.retries);
        EXPECT_EQ(t.DiskSizeK > 0, k.sizeRead);
        EXPECT_EQ(dos::CurrentDirectory(0), current) << "the current drive stays";
    }
}

}  // namespace
}  // namespace transfer_test
