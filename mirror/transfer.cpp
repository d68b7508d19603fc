#include "mirror/transfer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "lists/state.h"
#include "mirror/copy_batch.h"
#include "mirror/file_copy.h"
#include "mirror/status_report.h"
#include "platform/console/console.h"
#include "platform/console/tones.h"
#include "platform/disk/dos.h"
#include "screen/colours.h"
#include "screen/frames.h"
#include "screen/state.h"
#include "screen/window_stack.h"

namespace qv {
namespace {

int ChangeDirectoryStatus(const std::string& path) {
    dos::ChangeDirectory(path);
    return dos::IoResult();
}

void ChangeToRoot() { ChangeDirectoryStatus("\\"); }

// Enters TargetRoot + TargetBarePath, twice if need be. A directory that
// creation grafted, or found grafted already, is looked for one level
// higher when missing; one it refused is not entered at all, since the
// shortened path would name an unrelated directory.
void EnterTargetDirectory(TransferRun& run, std::optional<DirCreation> creation) {
    if (creation == DirCreation::TooLong || creation == DirCreation::NotMade) {
        run.PathErrorCode = dos::status::PathNotFound;
        return;
    }
    run.PathErrorCode = ChangeDirectoryStatus(TargetDirectory(run));
    if (run.PathErrorCode != 0) run.PathErrorCode = ChangeDirectoryStatus(TargetDirectory(run));
    const size_t second = run.TargetBarePath.find('\\', 1);
    const bool grafted = creation == DirCreation::Grafted || creation == DirCreation::GraftFound;
    if (run.PathErrorCode != dos::status::PathNotFound || !grafted || second == std::string::npos) return;
    run.TargetBarePath.erase(0, second);
    ChangeToRoot();
    run.PathErrorCode = ChangeDirectoryStatus(TargetDirectory(run));
    if (run.PathErrorCode != 0) {
        ChangeToRoot();
        run.PathErrorCode = ChangeDirectoryStatus(TargetDirectory(run));
    }
}

// A target directory takes the files of one tagged directory only: two
// grafts to one name, or names one on a target that folds case, must not
// mix or overwrite each other's files.
void ClaimTargetDirectory(TransferRun& run) {
    const dos::FileIdentity id = dos::GetIdentity(TargetDirectory(run));
    if (dos::DosError() != 0) {
        run.PathErrorCode = dos::DosError();
        return;
    }
    if (std::find(run.TargetDirsEntered.begin(), run.TargetDirsEntered.end(), id) != run.TargetDirsEntered.end()) {
        run.PathErrorCode = dos::status::AccessDenied;
        return;
    }
    run.TargetDirsEntered.push_back(id);
}

std::optional<DirCreation> CreationOf(const CreatedDirs& created, const std::string& barePath) {
    const auto it = created.find(barePath);
    if (it == created.end()) return std::nullopt;
    return it->second;
}

void ShowPathError() {
    WriteCentered("UNADJUSTABLE PATH ERROR");
    dos::Beep(1200, 65);
    dos::Delay(20);
    dos::Beep(1020, 155);
    dos::Delay(1000);
}

// The box grows by a row to say what was not done, so that a run with
// failures never reads as plain success, and by one more for the files
// passed over unchanged.
void ShowCompletion(const TransferRun& run, bool clearScreen) {
    std::vector<std::string> rows;
    if (run.FilesNotCopied > 0 || run.DirsSkipped > 0)
        rows.push_back(std::to_string(run.FilesNotCopied) + " NOT COPIED, " + std::to_string(run.DirsSkipped) +
                       " DIRS SKIPPED");
    if (run.FilesUnchanged > 0) rows.push_back(std::to_string(run.FilesUnchanged) + " FILES UNCHANGED");
    WholeScreen();
    dos::SetBackground(colour::Black);
    if (clearScreen) dos::ClearWindow();
    WorkBox.X1 = 20;
    WorkBox.Y1 = 10;
    WorkBox.X2 = 60;
    WorkBox.Y2 = static_cast<uint8_t>(12 + rows.size());
    WorkBox.Background = colour::Cyan;
    WorkBox.FrameColor = colour::Black;
    WorkBox.TextColor = colour::Yellow;
    DrawBox(WorkBox);
    WriteCentered("FILE TRANSFERS COMPLETED");
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = WorkBox.Y1 + 2 + static_cast<int>(i);
        dos::SetWindow(WorkBox.X1 + 1, row, WorkBox.X2, row);
        WriteCentered(rows[i]);
    }
    for (unsigned k = 1; k <= 3; ++k) {
        dos::Beep(k * 1000, 100);
        dos::Delay(100);
    }
    dos::Delay(2000);
    WholeScreen();
}

void DrawStatusReportScreen() {
    WholeScreen();
    dos::SetBackground(colour::Blue);
    dos::ClearWindow();
    dos::SetTextColor(colour::White);
    dos::SetBackground(colour::Cyan);
    WriteCentered(" QUORVANE FILE TRANSFER IN PROGRESS ");
    DrawStatusReport();
}

// Transfers the files of the tagged directory the run is at.
void TransferDirectory(TransferRun& run) {
    if (!run.ReportDrawn) {
        DrawStatusReportScreen();
        run.ReportDrawn = true;
    }
    DirectoryTransfer t(run);
    ShowDirectories(run);
    ReadTargetDiskSize(t);
    const bool sizeRead = t.ErrorCode == 0;
    int copyError = 0;
    if (sizeRead) {
        CopyDirectoryFiles(t);
        copyError = t.ErrorCode;
        ShowDiskStatistics(t);
        dos::Delay(500);
    } else {
        ++run.DirsSkipped;
    }
    dos::SetWindow(11, 17, 69, 17);
    dos::ClearWindow();
    dos::SetTextColor(colour::Yellow);
    if (t.FilesCopied > 1) {
        WriteCentered("FINISHED THIS DIRECTORY");
        for (unsigned k = 1; k <= 2; ++k) {
            dos::Beep(k * 1200, 100);
            dos::Delay(100);
        }
    }
    if (t.FilesCopied == 0 && t.FilesUnchanged == 0 && sizeRead && copyError == 0) {
        dos::Beep(1200, 30);
        WriteCentered("NO FILES IN DIRECTORY");
    }
    WholeScreen();
    if (t.ErrorCode == 0) ShowDiskStatistics(t);
    dos::Delay(1000);
}

}  // namespace

void RunTransfer(const std::string& sourceRoot, const std::string& targetRoot, DirList& source, DirList&,
                 const CreatedDirs& created, bool skipUnchanged) {
    CopyBatch batch(targetRoot.front());
    TransferRun run;
    run.SourceRoot = sourceRoot;
    run.TargetRoot = targetRoot;
    run.SkipUnchanged = skipUnchanged;
    run.Batch = &batch;
    run.DirsRemaining = TaggedCount;
    run.DirsCopied = 0;
    PopWindow();
    bool lastFailed = false;
    for (int i = 1; i < SourceNext; ++i) {
        if (!IsTagged(source[i])) continue;
        --run.DirsRemaining;
        ++run.DirsCopied;
        run.SourceBarePath = source[i].substr(3);
        run.TargetBarePath = TargetDir + run.SourceBarePath;
        ChangeToRoot();
        ChangeToRoot();
        EnterTargetDirectory(run, CreationOf(created, run.SourceBarePath));
        if (run.PathErrorCode == 0) ClaimTargetDirectory(run);
        if (run.PathErrorCode == 0) batch.NewDirectory();
        lastFailed = run.PathErrorCode != 0;
        if (lastFailed) {
            ++run.DirsSkipped;
            ShowPathError();
            continue;
        }
        dos::SetBreakCheck(false);
        TransferDirectory(run);
        dos::SetBreakCheck(true);
    }
    // Nothing is said to be done before every copy has its lasting name.
    CommitCopies(run, nullptr);
    ShowCompletion(run, !lastFailed);
}

}  // namespace qv
