/*
 * Shows a running transfer on the text screen and hands its records to a log if there is one.
 * ShowStatusReport paints the fixed boxes and labels once, and the field methods then overwrite
 * just their own columns. Positions count from the corner of the current window, so the methods
 * that narrow it set the whole screen back before they return. Colours carry over from one call to
 * the next. The log pointer may be null and is tested before each use.
 */
#include "app/status_report_view.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "app/mirror_log.h"
#include "platform/console/console.h"
#include "platform/console/tones.h"
#include "screen/colours.h"
#include "screen/frames.h"
#include "screen/prompts.h"
#include "screen/window_stack.h"

namespace qv {
namespace {

// Where the fields stand: first column, row and the columns they may use
// inside their boxes.
constexpr int kPathColumn = 10, kPathRoom = 69;         // up to column 78
// The file field covers columns 17 to 76, which takes in the note that ShowFileNote writes from
// column 30.
constexpr int kFileColumn = 17, kFileRoom = 60;         // row 5
constexpr int kSizeClearColumn = 12, kSizeColumn = 16;  // row 11, up to column 30
constexpr size_t kSizeRoom = 15;
constexpr int kBytesColumn = 56;  // row 11, up to column 70
constexpr size_t kBytesRoom = 15;
constexpr size_t kFreeRoom = 21;  // from column 12, a blank before "Avail =" at 34
constexpr int kMessageRow = 17;
constexpr uint8_t kEscape = 27;

// Names and paths among the texts may hold any byte: each is a glyph.
void WriteAt(int column, int row, std::string_view text) {
    dos::MoveCursor(column, row);
    dos::WriteGlyphs(text);
}

void Blank(int column, int row, size_t count) { WriteAt(column, row, std::string(count, ' ')); }

// The result points into the caller's text, which must outlive it; a text that is too long loses
// its end.
std::string_view Cut(std::string_view text, size_t room) { return text.substr(0, std::min(text.size(), room)); }

// A key with an extended key's second code taken too; 0 for an extended key.
uint8_t ReadWholeKey() {
    const uint8_t key = dos::ReadKey();
    // Left unread, the second code would be taken for the next key pressed.
    if (key == 0) dos::ReadKey();
    return key;
}

}  // namespace

// Divides by 1024 until the text fits. With room 15, 1234567890 bytes needs 16 characters, so it
// becomes "1205632 KB", while 999999999 bytes takes exactly 15 and stays as it is. After TB the
// text is returned even if it is still too long.
std::string SizeFigure(int64_t bytes, std::string_view bytesWord, std::string_view tail, size_t room) {
    constexpr std::array<std::string_view, 4> kLarger{"KB", "MB", "GB", "TB"};
    std::string text = std::to_string(bytes) + " " + std::string(bytesWord) + std::string(tail);
    for (size_t i = 0; i < kLarger.size() && text.size() > room; ++i) {
        bytes /= 1024;
        text = std::to_string(bytes) + " " + std::string(kLarger[i]) + std::string(tail);
    }
    return text;
}

void DrawStatusReport() {
    constexpr std::array<std::array<uint8_t, 4>, 6> kBoxes{{
        {2, 3, 78, 7},     // paths
        {33, 9, 47, 12},   // files copied
        {10, 9, 30, 12},   // file size
        {50, 9, 70, 12},   // size transferred
        {10, 14, 70, 18},  // status report
        {10, 20, 70, 24},  // disk statistics
    }};
    for (const auto& [x1, y1, x2, y2] : kBoxes)
        DrawBox({x1, y1, x2, y2, colour::Black, colour::White, colour::LightGrey});
    // The label positions below are screen positions, so the whole screen must be the window again
    // after the boxes.
    WholeScreen();
    dos::SetTextColor(colour::LightRed);
    WriteAt(3, 4, "Source:");
    WriteAt(3, 5, "Current File:");
    WriteAt(38, 10, "Copied");
    WriteAt(3, 6, "Target:");
    WriteAt(16, 10, "File Size");
    WriteAt(53, 10, "Size Transfered");
    WriteAt(34, 15, "Status Report");
    WriteAt(27, 21, "Destination Disk Statistics");
}

// The views returned point at string literals and stay valid for the whole run. Code 0 has a text
// of its own, and a code not in the table gives "UNKNOWN ERROR".
std::string_view DosErrorText(int errorCode) {
    static constexpr std::array<std::pair<int, std::string_view>, 14> kTexts{{
        {0, "!!!!!!!!!!!! OK !!!!!!!!!!!!"},
        {2, "NO FILES FOUND"},
        {3, "PATH NOT FOUND"},
        {4, "TOO MANY OPEN FILES"},
        {5, "ACCESS DENIED"},
        {100, "DISK READ ERROR"},
        {101, "DISK WRITE ERROR"},
        {150, "DISK IS WRITE PROTECTED"},
        {152, "DRIVE NOT READY"},
        {156, "DISK SEEK ERROR"},
        {157, "UNKNOWN MEDIA TYPE"},
        {158, "SECTOR NOT FOUND"},
        {162, "HARDWARE FAILURE"},
        {500, "DISK IS FULL"},
    }};
    for (const auto& [code, text] : kTexts)
        if (code == errorCode) return text;
    return "UNKNOWN ERROR";
}

void ShowDosError(int errorCode) {
    WholeScreen();
    dos::SetTextColor(colour::White);
    // Blanks columns 11 to 69 only, so the box frame at columns 10 and 70 survives.
    Blank(11, kMessageRow, 59);
    dos::SetWindow(10, kMessageRow, 70, kMessageRow + 2);
    if (errorCode == 0) dos::SetTextColor(colour::Yellow);
    WriteCentered(DosErrorText(errorCode));
    // Only an error holds up the run: code 5 shows "ACCESS DENIED" in white with a tone and two
    // seconds to read it, while code 0 shows its text in yellow and goes straight on.
    if (errorCode != 0) {
        dos::Beep(1200, 100);
        dos::Delay(2000);
    }
    WholeScreen();
    dos::SetTextColor(colour::LightGrey);
}

// Takes down a window that was opened elsewhere, so exactly one must be on the stack for it.
void StatusReportScreen::CloseQuestion() { PopWindow(); }

void StatusReportScreen::ShowStatusReport() {
    WholeScreen();
    dos::SetBackground(colour::Blue);
    dos::ClearWindow();
    dos::SetTextColor(colour::White);
    // Set after the clear, so that the screen turns blue and only the heading stands on cyan.
    dos::SetBackground(colour::Cyan);
    WriteCentered(" QUORVANE FILE TRANSFER IN PROGRESS ");
    DrawStatusReport();
}

void StatusReportScreen::ShowDirectories(std::string_view source, std::string_view target) {
    dos::SetTextColor(colour::White);
    WriteAt(40, 11, "  ");
    dos::SetTextColor(colour::LightGrey);
    // Blanked before writing, since a shorter path would leave the tail of the previous one.
    Blank(kPathColumn, 4, kPathRoom);
    Blank(kPathColumn, 6, kPathRoom);
    WriteAt(kPathColumn, 4, Cut(source, kPathRoom));
    WriteAt(kPathColumn, 6, Cut(target, kPathRoom));
}

void StatusReportScreen::ShowCurrentFile(std::string_view name, int64_t size) {
    // Removes the previous file's note along with its name, so a note has to be shown after this
    // call.
    Blank(kFileColumn, 5, kFileRoom);
    dos::SetTextColor(colour::Yellow);
    WriteAt(kFileColumn, 5, Cut(name, kFileRoom));
    dos::SetTextColor(colour::White);
    // Clears 16 - 12 + 15 = 19 columns, 12 to 30, although the figure itself starts at column 16.
    Blank(kSizeClearColumn, 11, kSizeColumn - kSizeClearColumn + kSizeRoom);
    WriteAt(kSizeColumn, 11, SizeFigure(size, "bytes", "", kSizeRoom));
}

void StatusReportScreen::ShowFileNote(FileNote note) {
    struct Note {
        std::string_view text;
        int colour;
    };
    // The trailing blanks cover an earlier note for the same file: the longest visible text has 39
    // characters, and the shortest entry is 40 wide with its padding.
    static constexpr Note kNotes[] = {
        {"-Converting READ-ONLY File For Transfer         ", colour::White},
        {"-Converting HIDDEN File For Transfer            ", colour::White},
        {"-Converting SYSTEM File For Transfer            ", colour::White},
        {"-Unchanged, Not Copied                          ", colour::White},
        {"-Restoring Original Attributes          ", colour::Yellow},
    };
    // The note's value is the index and is not range-checked, so the table must keep the order of
    // FileNote and gain a row for each new value.
    const Note& n = kNotes[static_cast<size_t>(note)];
    dos::SetTextColor(n.colour);
    WriteAt(30, 5, n.text);
}

void StatusReportScreen::ShowFilesCopied(uint32_t count) {
    dos::SetTextColor(colour::LightGrey);
    // The number goes over the old one without blanking, which works as long as the count does not
    // lose a digit.
    dos::MoveCursor(40, 11);
    dos::WriteNumber(count);
}

void StatusReportScreen::ShowBytesTransferred(int64_t bytes) {
    dos::SetTextColor(colour::LightGrey);
    Blank(kBytesColumn, 11, kBytesRoom);
    WriteAt(kBytesColumn, 11, SizeFigure(bytes, "bytes", "", kBytesRoom));
}

// The mark pulses between white and light grey, so that a long wait never
// looks hung.
void StatusReportScreen::ShowWorking(unsigned beat) {
    dos::SetTextColor(beat % 2 == 0 ? colour::White : colour::LightGrey);
    // The blanks around the mark also wipe an earlier message from the line.
    WriteAt(11, kMessageRow, "                 !******* WORKING *******!                ");
}

void StatusReportScreen::ShowDirectoryCounters(unsigned remaining, unsigned copied) {
    WholeScreen();
    dos::SetTextColor(colour::Yellow);
    dos::SetBackground(colour::Black);
    WriteAt(12, 22, "Directories Remaining =  ");
    dos::WriteNumber(remaining);
    // When the number loses a digit, as from 10 to 9, these blanks wipe what the longer one left.
    dos::Write("    ");
    WriteAt(45, 22, "Directories Copied =  ");
    dos::WriteNumber(copied);
}

void StatusReportScreen::ShowFreeSpace(int64_t freeK, int64_t diskSizeK) {
    dos::SetTextColor(colour::Cyan);
    const std::string freeText = SizeFigure(freeK * 1024, "Bytes", " Free", kFreeRoom);
    // Comes before the "Avail =" label because the blanks may run over it: a figure of 21
    // characters ends at column 32, and its 9 blanks reach column 41. The short "0 Bytes Free"
    // gets 9 blanks as well, columns 24 to 32.
    WriteAt(12, 23, freeText);
    // Blanks over whatever a longer figure left, up to "Avail =" at least.
    dos::Write(std::string(std::max<size_t>(9, kFreeRoom - std::min(kFreeRoom, freeText.size())), ' '));
    // Without a disk size there is nothing to divide by, so the percentages are left out.
    if (diskSizeK == 0) return;
    // Affects the percentages only, since the free figure is already written. With 250 K free of
    // 1000 K they read 25.0 and 75.0.
    if (freeK == 0) freeK = 1;
    const double avail = static_cast<double>(freeK) / static_cast<double>(diskSizeK) * 100.0;
    WriteAt(34, 23, "Avail =");
    dos::WriteFixed(avail, 6, 1);
    dos::Write(" %");
    WriteAt(55, 23, "Used =");
    dos::WriteFixed(100.0 - avail, 6, 1);
    dos::Write(" %");
}

// The qualified name reaches the free function; unqualified, the method would call itself without
// end.
void StatusReportScreen::ShowDosError(int code) { qv::ShowDosError(code); }

void StatusReportScreen::ShowPathError() {
    WriteCentered("UNADJUSTABLE PATH ERROR");
    dos::Beep(1200, 65);
    dos::Delay(20);
    dos::Beep(1020, 155);
    dos::Delay(1000);
}

void StatusReportScreen::ShowDirectoryEnd(DirectoryEnd end) {
    // A window one row high and inside the frame, so that the clear touches the message line
    // alone. An end that is neither of the two cases below just leaves the line blank.
    dos::SetWindow(11, kMessageRow, 69, kMessageRow);
    dos::ClearWindow();
    dos::SetTextColor(colour::Yellow);
    if (end == DirectoryEnd::Finished) {
        WriteCentered("FINISHED THIS DIRECTORY");
        for (unsigned k = 1; k <= 2; ++k) {
            dos::Beep(k * 1200, 100);
            dos::Delay(100);
        }
    }
    if (end == DirectoryEnd::NoFiles) {
        dos::Beep(1200, 30);
        WriteCentered("NO FILES IN DIRECTORY");
    }
    WholeScreen();
}

// The box grows by a row to say what was not done, so that a run with
// failures never reads as plain success, by one for what the full source
// list left out, and by one for the files passed over unchanged.
void StatusReportScreen::RecordFile(std::string_view sourceDir, std::string_view name, std::string_view targetDir,
                                    FileResult result, int code) {
    if (log_ != nullptr) log_->File(sourceDir, name, targetDir, result, code);
}

void StatusReportScreen::RecordSkippedDirectory(std::string_view dir, DirSkip why, int code) {
    if (log_ != nullptr) log_->SkippedDirectory(dir, why, code);
}

void StatusReportScreen::ShowCompletion(const TransferCounts& counts, bool clearScreen) {
    // The summary is written before Complete() is asked below, so the answer comes after the last
    // record of this call.
    if (log_ != nullptr) log_->Summary(counts);
    std::vector<std::string> rows;
    if (counts.filesNotCopied > 0 || counts.dirsSkipped > 0)
        rows.push_back(std::to_string(counts.filesNotCopied) + " NOT COPIED, " + std::to_string(counts.dirsSkipped) +
                       " DIRS SKIPPED");
    if (counts.notInList.dirs > 0)
        rows.push_back("NOT IN LIST: " + std::to_string(counts.notInList.dirs) + " DIRS, " +
                       std::to_string(counts.notInList.files) + " FILES");
    if (counts.filesUnchanged > 0) rows.push_back(std::to_string(counts.filesUnchanged) + " FILES UNCHANGED");
    if (log_ != nullptr && !log_->Complete()) rows.push_back("THE LOG IS INCOMPLETE");
    WholeScreen();
    dos::SetBackground(colour::Black);
    if (clearScreen) dos::ClearWindow();
    // The bottom edge follows the extra rows: with none the box spans rows 10 to 12 and the
    // heading stands on row 11; with two it ends at row 14 and they stand on rows 12 and 13.
    const BoxSpec box{20, 10, 60, static_cast<uint8_t>(12 + rows.size()), colour::Cyan, colour::Black, colour::Yellow};
    DrawBox(box);
    WriteCentered("FILE TRANSFERS COMPLETED");
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = box.Y1 + 2 + static_cast<int>(i);
        // Each extra row becomes a window of its own, so that WriteCentered places the text on
        // that row.
        dos::SetWindow(box.X1 + 1, row, box.X2, row);
        WriteCentered(rows[i]);
    }
    dos::BeginReading();
    for (unsigned k = 1; k <= 3; ++k) {
        dos::Beep(k * 1000, 100);
        dos::Delay(100);
    }
    dos::PauseForReading(2000);
    WholeScreen();
}

// Returns at once when no key waits, so a transfer can poll it. Each call takes one waiting key,
// and a key other than Escape is dropped.
bool StatusReportScreen::HaltRequested() { return dos::KeyWaiting() && ReadWholeKey() == kEscape && HaltConfirmed(); }

bool StatusReportScreen::HaltRequestedAtEnd() {
    // Takes all waiting keys together, so an Escape behind other keys still counts and none of
    // them can answer the question. With a, Escape and y typed, HaltRequested would need a second
    // call to reach the Escape and would then read the y as the answer; here a new key is awaited.
    const std::vector<dos::KeyEvent> typed = dos::TakeTypeAhead();
    const bool escape = std::any_of(typed.begin(), typed.end(), [](dos::KeyEvent k) { return k.ch == kEscape; });
    return escape && HaltConfirmed();
}

bool StatusReportScreen::HaltConfirmed() {
    dos::SetWindow(10, kMessageRow, 70, kMessageRow + 2);
    dos::SetTextColor(colour::White);
    dos::MoveCursor(6, 1);
    dos::Write("Do you want to HALT file Transfers?   ");
    dos::SetTextColor(colour::Yellow + colour::Blink);
    dos::Write("(Y)es or (N)o");
    dos::Beep(3000, 250);
    dos::Delay(50);
    dos::Beep(1500, 250);
    const uint8_t answer = ReadWholeKey();
    WholeScreen();
    // Any other key means No, including Escape and extended keys, which arrive as 0.
    return answer == 'Y' || answer == 'y';
}

void StatusReportScreen::EndHalted() {
    // Has to come first, because EndProgram at the end leaves by an exception and does not return
    // here.
    if (log_ != nullptr) log_->Halted();
    dos::SetTextColor(colour::Cyan);
    dos::SetBackground(colour::Black);
    WholeScreen();
    dos::ClearWindow();
    dos::Write("Quorvane Halted by User");
    dos::EndProgram(0);
}

void StatusReportScreen::SetBreakCheck(bool on) { dos::SetBreakCheck(on); }

}  // namespace qv
