#include "mirror/transfer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "mirror/copy_batch.h"
#include "mirror/file_copy.h"
#include "mirror/transfer_run.h"
#include "platform/disk/dos.h"
#include "platform/disk/dos_status.h"

namespace qv {
namespace {

// Its status is of no interest: entering the directory after it tells.
void ChangeToRoot() {
    dos::ChangeDirectory("\\");
    dos::ClearIoResult();
}

// Enters TargetRoot + TargetBarePath, twice if need be. A directory that
// creation grafted, or found grafted already, is looked for one level
// higher when missing; one it refused is not entered at all, since the
// shortened path would name an unrelated directory.
void EnterTargetDirectory(TransferRun& run, std::optional<DirCreation> creation) {
    if (creation == DirCreation::TooLong || creation == DirCreation::NotMade) {
        run.PathErrorCode = dos::status::PathNotFound;
        return;
    }
    run.PathErrorCode = dos::ChangeDirectoryStatus(TargetDirectory(run));
    if (run.PathErrorCode != 0) run.PathErrorCode = dos::ChangeDirectoryStatus(TargetDirectory(run));
    const size_t second = run.TargetBarePath.find('\\', 1);
    const bool grafted = creation == DirCreation::Grafted || creation == DirCreation::GraftFound;
    if (run.PathErrorCode != dos::status::PathNotFound || !grafted || second == std::string::npos) return;
    run.TargetBarePath.erase(0, second);
    ChangeToRoot();
    run.PathErrorCode = dos::ChangeDirectoryStatus(TargetDirectory(run));
    if (run.PathErrorCode != 0) {
        ChangeToRoot();
        run.PathErrorCode = dos::ChangeDirectoryStatus(TargetDirectory(run));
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

// Transfers the files of the tagged directory the run is at.
void TransferDirectory(TransferRun& run) {
    TransferReport& report = run.Report;
    if (!run.ReportDrawn) {
        report.ShowStatusReport();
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
        report.Pause(500);
    } else {
        SkipDirectory(run, t.ErrorCode);
    }
    DirectoryEnd end = DirectoryEnd::Quiet;
    if (t.FilesCopied > 1) end = DirectoryEnd::Finished;
    if (t.FilesCopied == 0 && t.FilesUnchanged == 0 && sizeRead && copyError == 0) end = DirectoryEnd::NoFiles;
    report.ShowDirectoryEnd(end);
    if (t.ErrorCode == 0) ShowDiskStatistics(t);
    report.Pause(1000);
}

}  // namespace

TransferCounts RunTransfer(const MirrorPlan& plan, const CreatedDirs& created, TransferReport& report) {
    CopyBatch batch(plan.targetRoot.front(), report);
    TransferRun run(report);
    run.SourceRoot = plan.sourceRoot;
    run.TargetRoot = plan.targetRoot;
    run.SkipUnchanged = plan.update;
    run.Batch = &batch;
    run.DirsRemaining = static_cast<uint16_t>(plan.tagged.size());
    run.DirsCopied = 0;
    report.CloseQuestion();
    // The directories' entries and the files' first bytes are asked of the
    // disks ahead of their turn, a few at once: on a cold disk the copies
    // then find them waiting rather than wait for each in turn. Not the
    // data where most files may be passed over unchanged.
    dos::WarmUp warm;
    warm.Transfer(plan.sourceRoot + "\\", plan.targetRoot + (plan.targetDir.empty() ? "\\" : plan.targetDir),
                  plan.tagged, !plan.update);
    bool lastFailed = false;
    for (const std::string& barePath : plan.tagged) {
        warm.At(run.DirsCopied);
        --run.DirsRemaining;
        ++run.DirsCopied;
        run.SourceBarePath = barePath;
        run.TargetBarePath = plan.targetDir + run.SourceBarePath;
        ChangeToRoot();
        ChangeToRoot();
        EnterTargetDirectory(run, CreationOf(created, run.SourceBarePath));
        if (run.PathErrorCode == 0) ClaimTargetDirectory(run);
        if (run.PathErrorCode == 0) batch.NewDirectory();
        lastFailed = run.PathErrorCode != 0;
        if (lastFailed) {
            SkipDirectory(run, run.PathErrorCode);
            report.ShowPathError();
            continue;
        }
        report.SetBreakCheck(false);
        TransferDirectory(run);
        report.SetBreakCheck(true);
    }
    // Nothing is said to be done before every copy has its lasting name.
    CommitCopies(run, nullptr);
    if (run.ReportDrawn && report.HaltRequestedAtEnd()) report.EndHalted();
    const TransferCounts counts{run.FilesNotCopied, run.DirsSkipped, run.FilesUnchanged,
                                LeftOutFigures(plan.notInList)};
    report.ShowCompletion(counts, !lastFailed);
    return counts;
}

}  // namespace qv
