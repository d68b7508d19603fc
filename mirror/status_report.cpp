/*
 * Draws the transfer's report at fixed rows and columns and fills in fields of the
 * DirectoryTransfer it is handed. DrawStatusReport puts up the boxes and labels; the Show
 * functions then overwrite single fields, mostly blanking them first. ReadTargetDiskSize has to
 * run before ShowDiskStatistics, which takes its percentages from DiskSizeK. Both of them also set
 * ErrorCode and change the current directory, so their order matters to the transfer as well as to
 * the screen.
 */
#include "mirror/status_report.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/console/console.h"
#include "platform/console/tones.h"
#include "screen/colours.h"
#include "screen/frames.h"
#include "screen/state.h"

namespace qv {
namespace {


// Where the fields stand: first column, row and the columns they may use
// inside their boxes.
constexpr int kPathColumn = 10, kPathRoom = 69;         // up to column 78
constexpr int kFileColumn = 17, kFileRoom = 60;         // row 5
constexpr int kSizeClearColumn = 12, kSizeColumn = 16;  // row 11, up to column 30
constexpr size_t kSizeRoom = 15;
constexpr int kBytesColumn = 56;  // row 11, up to column 70
constexpr size_t kBytesRoom = 15;
constexpr size_t kFreeRoom = 21;  // from column 12, a blank before "Avail =" at 34
constexpr int kMessageRow = 17;

// Names and paths among the texts may hold any byte: each is a glyph.
void WriteAt(int column, int row, std::string_view text) {
    dos::MoveCursor(column, row);
    dos::WriteGlyphs(text);
}

void Blank(int column, int row, size_t count) { WriteAt(column, row, std::string(count, ' ')); }

std::string_view Cut(std::string_view text, size_t room) { return text.substr(0, std::min(text.size(), room)); }


// Zero and negative results both become 0, so callers have one value to test for an unreadable
// drive; anything under 1024 bytes counts as 0 too.
int64_t Kilobytes(int64_t bytes) { return bytes > 0 ? bytes / 1024 : 0; }

}  // namespace

std::string SourceDirectory(const TransferRun& run) { return run.SourceRoot + run.SourceBarePath; }
std::string TargetDirectory(const TransferRun& run) { return run.TargetRoot + run.TargetBarePath; }

// Divides by 1024 until the text fits. With room 15, 1234567890 and "bytes" make 16 characters, so
// the result is "1205632 KB". After TB the text is returned whatever its length.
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
    WorkBox.Background = colour::Black;
    WorkBox.FrameColor = colour::White;
    WorkBox.TextColor = colour::LightGrey;
    // Each row is left, top, right, bottom; the column and row constants above depend on these
    // positions, so move them together.
    constexpr std::array<std::array<uint8_t, 4>, 6> kBoxes{{
        {2, 3, 78, 7},     // paths
        {33, 9, 47, 12},   // files copied
        {10, 9, 30, 12},   // file size
        {50, 9, 70, 12},   // size transferred
        {10, 14, 70, 18},  // status report
        {10, 20, 70, 24},  // disk statistics
    }};
    for (const auto& [x1, y1, x2, y2] : kBoxes) {
        WorkBox.X1 = x1;
        WorkBox.Y1 = y1;
        WorkBox.X2 = x2;
        WorkBox.Y2 = y2;
        DrawBox(WorkBox);
    }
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

void ShowDirectories(const TransferRun& run) {
    dos::SetTextColor(colour::White);
    WriteAt(40, 11, "  ");
    dos::SetTextColor(colour::LightGrey);
    // Both rows are emptied over their full width, since a shorter path would leave the end of the
    // previous one standing.
    Blank(kPathColumn, 4, kPathRoom);
    Blank(kPathColumn, 6, kPathRoom);
    WriteAt(kPathColumn, 4, Cut(SourceDirectory(run), kPathRoom));
    WriteAt(kPathColumn, 6, Cut(TargetDirectory(run), kPathRoom));
}

// More than display: it takes the name, target path and size from FileSearch into the record, and
// ShowDiskStatistics later compares that FileSize with the free space.
void ShowCurrentFile(DirectoryTransfer& t) {
    t.SourceFileName = t.FileSearch.name;
    Blank(kFileColumn, 5, kFileRoom);
    dos::SetTextColor(colour::Yellow);
    WriteAt(kFileColumn, 5, Cut(t.SourceFileName, kFileRoom));
    dos::SetTextColor(colour::White);
    t.TargetFilePath = TargetDirectory(t.Run) + "\\" + t.SourceFileName;
    t.FileSize = t.FileSearch.size;
    // Clears from column 12, four columns ahead of the figure: 4 + 15 blanks reach column 30.
    Blank(kSizeClearColumn, 11, kSizeColumn - kSizeClearColumn + kSizeRoom);
    WriteAt(kSizeColumn, 11, SizeFigure(t.FileSize, "bytes", "", kSizeRoom));
}

void ShowFilesCopied(const DirectoryTransfer& t) {
    dos::SetTextColor(colour::LightGrey);
    dos::MoveCursor(40, 11);
    dos::WriteNumber(t.FilesCopied);
}

void ShowBytesTransferred(int64_t bytes) {
    dos::SetTextColor(colour::LightGrey);
    Blank(kBytesColumn, 11, kBytesRoom);
    WriteAt(kBytesColumn, 11, SizeFigure(bytes, "bytes", "", kBytesRoom));
}

void ShowWorking() { ShowWorkingBeat(0); }

void ShowWorkingBeat(unsigned beat) {
    dos::SetTextColor(beat % 2 == 0 ? colour::White : colour::LightGrey);
    // The blanks around the text wipe what an earlier message left on this row.
    WriteAt(11, kMessageRow, "                 !******* WORKING *******!                ");
}

void ShowAttributeNote(std::string_view note, int colour) {
    dos::SetTextColor(colour);
    WriteAt(30, 5, note);
}

// Overwrites ErrorCode with the outcome of entering the target root, so a caller that still needs
// a copy error must save it first, as TransferDirectory does. It ends with the source directory
// current again.
void ShowDiskStatistics(DirectoryTransfer& t) {
    WholeScreen();
    dos::SetTextColor(colour::Yellow);
    dos::SetBackground(colour::Black);
    dos::ChangeDirectory(t.Run.TargetRoot);
    // Taken before the screen output and the free space query, so that it holds the status of the
    // directory change alone.
    const int driveError = dos::IoResult();
    WriteAt(12, 22, "Directories Remaining =  ");
    dos::WriteNumber(t.Run.DirsRemaining);
    // Wipes leftover digits as the count shrinks, for instance from 100 to 99.
    dos::Write("    ");
    WriteAt(45, 22, "Directories Copied =  ");
    dos::WriteNumber(t.Run.DirsCopied);
    int64_t freeK = Kilobytes(dos::DiskFree(0));
    t.ErrorCode = driveError;
    if (t.ErrorCode != 0) ShowDosError(t.ErrorCode);
    // Set again here because ShowDosError leaves the text light grey.
    dos::SetTextColor(colour::Cyan);
    // The free space is back in bytes but a multiple of 1024. " Bytes Free" takes 11 of the 21
    // characters, so up to ten digits stay in bytes and longer figures move on to KB.
    const std::string freeText = SizeFigure(freeK * 1024, "Bytes", " Free", kFreeRoom);
    WriteAt(12, 23, freeText);
    // Blanks over whatever a longer figure left, up to "Avail =" at least.
    dos::Write(std::string(std::max<size_t>(9, kFreeRoom - std::min(kFreeRoom, freeText.size())), ' '));
    // A size of 0 means it could not be read, and dividing by it would be meaningless. With 250 K
    // free of 1000 K the line shows 25.0 and 75.0.
    if (t.DiskSizeK != 0) {
        if (freeK == 0) freeK = 1;
        const double avail = static_cast<double>(freeK) / static_cast<double>(t.DiskSizeK) * 100.0;
        WriteAt(34, 23, "Avail =");
        dos::WriteFixed(avail, 6, 1);
        dos::Write(" %");
        WriteAt(55, 23, "Used =");
        dos::WriteFixed(100.0 - avail, 6, 1);
        dos::Write(" %");
    }
    if (freeK * 1024 < t.FileSize) t.ErrorCode = transfer_error::DoesNotFit;
    dos::ChangeDirectory(SourceDirectory(t.Run));
    dos::ClearIoResult();
}

// Tries up to three times, counting in DriveRetries, which starts at 0 for each directory. On
// failure DiskSizeK stays 0 and ErrorCode ends as AccessDenied; on success it is 0. The target
// root is left as the current directory.
void ReadTargetDiskSize(DirectoryTransfer& t) {
    dos::ChangeDirectory(t.Run.TargetRoot);
    // The status is dropped because a drive that cannot be used shows up below as a size of 0.
    dos::ClearIoResult();
    do {
        t.DiskSizeK = Kilobytes(dos::DiskSize(0));
        if (t.DiskSizeK == 0) {
            t.ErrorCode = dos::status::NotReady;
            // The pause inside ShowDosError also spaces out the tries.
            ShowDosError(t.ErrorCode);
            ++t.DriveRetries;
            if (t.DriveRetries >= 3) {
                t.ErrorCode = dos::status::AccessDenied;
                ShowDosError(t.ErrorCode);
            }
        } else {
            t.ErrorCode = 0;
        }
    } while (t.DiskSizeK == 0 && t.DriveRetries < 3);
}

// The views point at string literals, so they stay valid after the return. The codes of
// transfer_error have their entries here too; a code without one gets the last text.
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

// Holds the caller up for the beep and the delay on any code but 0, so an error stays readable
// before the next message replaces it.
void ShowDosError(int errorCode) {
    WholeScreen();
    dos::SetTextColor(colour::White);
    Blank(11, kMessageRow, 59);
    // The window narrows the area for the centred text; WholeScreen below undoes it, as the other
    // fields use positions on the full screen.
    dos::SetWindow(10, kMessageRow, 70, kMessageRow + 2);
    if (errorCode == 0) dos::SetTextColor(colour::Yellow);
    WriteCentered(DosErrorText(errorCode));
    if (errorCode != 0) {
        dos::Beep(1200, 100);
        dos::Delay(2000);
    }
    WholeScreen();
    dos::SetTextColor(colour::LightGrey);
}

}  // namespace qv
