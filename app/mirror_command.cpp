#include "app/mirror_command.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/menus.h"
#include "app/mirror_log.h"
#include "app/state.h"
#include "app/status_report_view.h"
#include "lists/drives.h"
#include "lists/scanner.h"
#include "lists/state.h"
#include "mirror/create_dirs.h"
#include "mirror/state.h"
#include "mirror/transfer.h"
#include "platform/console/console.h"
#include "platform/disk/dos.h"
#include "platform/launch/run_lock.h"
#include "screen/prompts.h"

namespace app {
namespace {

using Clock = std::chrono::steady_clock;

// Files of a directory, as the copy finds them.
constexpr uint8_t kFiles = dos::attr::ReadOnly | dos::attr::Hidden | dos::attr::System | dos::attr::Archive;

// A line of its own on out, or err.
void Line(std::FILE* to, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), to);
    std::fputc('\n', to);
}

// A request to end the program is acted on between two steps of the run,
// as the terminal acts on it at its next call: never inside a hold.
void EndIfAsked(const CommandHost& host) {
    if (!host.endingSignal || dos::TerminationHeld()) return;
    if (const int sig = host.endingSignal(); sig != 0) throw dos::ProgramExit{mirror_exit::SignalBase + sig};
}

class Hold final : public qv::EngineReport::Hold {
    dos::TerminationHold hold_;
};

// The engines' pauses are the screens'; here nothing waits.
template <class Report>
class Unattended : public Report {
public:
    explicit Unattended(const CommandHost& host) : host_(host) {}
    void Pause(unsigned) override { EndIfAsked(host_); }
    std::unique_ptr<qv::EngineReport::Hold> HoldEnd() override { return std::make_unique<Hold>(); }

protected:
    const CommandHost& host_;
};

// The target drive scanned again when directories were made, as the menus
// do, without their windows.
class CreationLines final : public Unattended<qv::CreationReport> {
public:
    using Unattended::Unattended;
    void ShowComparing() override {}
    void CloseComparing() override {}
    void ShowNothingNew() override {}
    void EndNoTargetRoot() override {
        Line(host_.err, "quorvane: " + qv::TargetRoot + " ERROR CHANGING TO TARGET DRIVE'S ROOT DIRECTORY");
        throw dos::ProgramExit{mirror_exit::TargetDrive};
    }
    void OpenCreating() override {}
    void CloseCreating() override {}
    void ShowCreating(std::string_view) override {}
    void ShowTooLong(std::string_view) override {}
    void ShowGrafted(std::string_view) override {}
    void ShowGraftFound() override {}
    void ShowCreateError() override {}
    void RescanTarget(const std::string& root) override {
        const std::string picked = qv::PickedTargetEntry();
        qv::ClearList(qv::Side::Target);
        qv::ScanDirectories(root, qv::Side::Target, [&](std::string_view) { EndIfAsked(host_); });
        qv::KeepTargetPick(picked);
    }
};

// "12.3 MB" for a count of bytes.
std::string Bytes(int64_t bytes) { return qv::SizeFigure(bytes, "B", "", 7); }

// The progress line: files and bytes done of the totals, the rate and the
// time left, drawn at most ten times a second.
class Progress {
public:
    Progress(std::FILE* to, uint32_t files, int64_t bytes) : to_(to), files_(files), bytes_(bytes) {}

    // A file begins; the one before it is done.
    void NextFile(int64_t size) {
        doneBytes_ += current_;
        if (started_) ++doneFiles_;
        started_ = true;
        current_ = size;
        inFile_ = 0;
        Draw(false);
    }
    void InFile(int64_t bytes) {
        inFile_ = std::min(bytes, current_);
        Draw(false);
    }
    void Erase() {
        if (drawn_) std::fputs("\r\x1b[K", to_);
        std::fflush(to_);
    }

private:
    void Draw(bool always) {
        const Clock::time_point now = Clock::now();
        if (!always && drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        drawn_ = true;
        const int64_t done = doneBytes_ + inFile_;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
        std::string line = "\r" + std::to_string(doneFiles_) + "/" + std::to_string(files_) + " files  " +
                           Bytes(done) + " of " + Bytes(bytes_) + "  " + Bytes(static_cast<int64_t>(rate)) + "/s";
        if (rate > 0 && bytes_ > done) {
            const auto left = static_cast<int64_t>(static_cast<double>(bytes_ - done) / rate);
            char text[32];
            std::snprintf(text, sizeof text, "  %lld:%02lld left", static_cast<long long>(left / 60),
                          static_cast<long long>(left % 60));
            line += text;
        }
        line += "\x1b[K";
        std::fputs(line.c_str(), to_);
        std::fflush(to_);
    }

    std::FILE* to_;
    uint32_t files_;
    int64_t bytes_;
    uint32_t doneFiles_ = 0;
    int64_t doneBytes_ = 0;
    int64_t current_ = 0;
    int64_t inFile_ = 0;
    bool started_ = false;
    bool drawn_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_;
};

// The run's records on out (and in the log): a line for each directory and
// for each file not copied, then the summary; --quiet keeps the summary.
class TransferLines final : public Unattended<qv::TransferReport> {
public:
    TransferLines(const CommandHost& host, qv::MirrorLog* log, bool quiet, std::optional<Progress>& progress)
        : Unattended(host), log_(log), quiet_(quiet), progress_(progress) {}

    void CloseQuestion() override {}
    void ShowStatusReport() override {}
    void ShowDirectories(std::string_view source, std::string_view target) override {
        EndIfAsked(host_);
        Record("DIRECTORY\t" + qv::LogEscaped(source, false) + "\t" + qv::LogEscaped(target, false));
    }
    void ShowCurrentFile(std::string_view, int64_t size) override {
        EndIfAsked(host_);
        if (progress_) progress_->NextFile(size);
    }
    void ShowFileNote(qv::FileNote) override {}
    void ShowFilesCopied(uint32_t) override {}
    void ShowBytesTransferred(int64_t bytes) override {
        EndIfAsked(host_);
        if (progress_) progress_->InFile(bytes);
    }
    void ShowWorking(unsigned) override { EndIfAsked(host_); }
    void ShowDirectoryCounters(unsigned, unsigned) override {}
    void ShowFreeSpace(int64_t, int64_t) override {}
    void ShowDosError(int) override {}
    void ShowPathError() override {}
    void ShowDirectoryEnd(qv::DirectoryEnd) override {}
    // Called while copies are named, as a signal unwinds the run too: it
    // never ends the run itself.
    void RecordFile(std::string_view sourceDir, std::string_view name, std::string_view targetDir,
                    qv::FileResult result, int code) override {
        if (log_ != nullptr) log_->File(sourceDir, name, targetDir, result, code);
        if (result == qv::FileResult::Copied) ++copied_;
        if (result == qv::FileResult::Unchanged) ++unchanged_;
        if (result != qv::FileResult::Copied && result != qv::FileResult::Unchanged)
            Record(qv::FileRecord(sourceDir, name, targetDir, result, code));
    }
    void RecordSkippedDirectory(std::string_view dir, qv::DirSkip why, int code) override {
        if (log_ != nullptr) log_->SkippedDirectory(dir, why, code);
        Record(qv::SkippedDirectoryRecord(dir, why, code));
    }
    void ShowCompletion(const qv::TransferCounts& counts, bool) override {
        if (log_ != nullptr) log_->Summary(counts);
        if (progress_) progress_->Erase();
        Line(host_.out, qv::SummaryRecord(counts, copied_, unchanged_));
    }
    bool HaltRequested() override { return false; }
    bool HaltRequestedAtEnd() override { return false; }
    void EndHalted() override { throw dos::ProgramExit{mirror_exit::Ok}; }
    void SetBreakCheck(bool) override {}

    // The run ended by a signal: what it did up to then.
    void Ended(int code) {
        if (log_ != nullptr) log_->Halted();
        if (progress_) progress_->Erase();
        Line(host_.out,
             qv::HaltedRecord(copied_, unchanged_) + "\tSIGNAL " + std::to_string(code - mirror_exit::SignalBase));
    }

private:
    void Record(const std::string& line) {
        if (quiet_) return;
        if (progress_) progress_->Erase();
        Line(host_.out, line);
    }

    qv::MirrorLog* log_;
    bool quiet_;
    std::optional<Progress>& progress_;
    uint32_t copied_ = 0;
    uint32_t unchanged_ = 0;
};

// The index of the list entry that names path, exactly or else as the only
// one that does but for the case of its letters; 0 when none does.
int FindEntry(const qv::DirList& list, int next, const std::string& path) {
    int folded = 0;
    int foldedCount = 0;
    for (int i = 1; i < next; ++i) {
        const std::string_view entry = qv::Untagged(list[i]);
        if (entry == path) return i;
        if (std::ranges::equal(entry, path, [](char x, char y) {
                return qv::UpCase(static_cast<uint8_t>(x)) == qv::UpCase(static_cast<uint8_t>(y));
            })) {
            folded = i;
            ++foldedCount;
        }
    }
    return foldedCount == 1 ? folded : 0;
}

// Tags the entries --mirror names with the directories below them, or every
// entry for --mirror-all; what is wrong, or nothing.
std::string TagSources(const LaunchOptions& options) {
    // Grab All marks every entry of the list.
    const auto tag = [](int from, int end) {
        for (int j = from; j < end; ++j) {
            if (qv::IsTagged(qv::SourceList[j])) continue;
            qv::AddTag(qv::SourceList[j]);
            ++qv::TaggedCount;
        }
    };
    if (!options.mirrorAll.empty()) tag(1, qv::SourceNext);
    for (const std::string& dir : options.mirror) {
        const int i = FindEntry(qv::SourceList, qv::SourceNext, dir);
        if (i == 0)
            return "--mirror " + dir + ": no directory of the drive" +
                   (qv::SourceList.leftOut.empty() ? "" : " in the list (--max-dirs)");
        tag(i, qv::SubtreeEnd(qv::SourceList, i, qv::SourceNext));
    }
    qv::DirsTagged = qv::TaggedCount > 0;
    return {};
}

// Picks the target directory of --to, as the picker marks it.
std::string PickTarget(const std::string& to) {
    if (to.size() == 2) return {};
    const int i = FindEntry(qv::TargetList, qv::TargetNext, to);
    if (i == 0) return "--to " + to + ": no directory of the drive";
    qv::PickTargetEntry(qv::TargetList[i]);
    return {};
}

// The files of the tagged directories and their bytes, for the progress line.
std::pair<uint32_t, int64_t> Totals(const qv::MirrorPlan& plan) {
    uint32_t files = 0;
    int64_t bytes = 0;
    for (const std::string& dir : plan.tagged) {
        dos::SearchRec rec;
        for (dos::FindFirst(plan.sourceRoot + dir + "\\*.*", kFiles, rec); dos::DosError() == dos::status::Ok;
             dos::FindNext(rec)) {
            if ((rec.attr & dos::attr::Directory) != 0) continue;
            ++files;
            bytes += rec.size;
        }
    }
    return {files, bytes};
}

// The host directory of a drive that is one, for the lock; empty for an
// image, whose own lock keeps a second copy out.
std::string HostDirectory(const LaunchOptions& options, char letter) {
    for (const dos::DriveMapping& d : options.drives)
        if (d.letter == letter && !d.image) return d.hostDir;
    return {};
}

int Refuse(const CommandHost& host, const std::string& message, int code) {
    Line(host.err, "quorvane: " + message);
    return code;
}

}  // namespace

int RunMirrorCommand(const LaunchOptions& options, qv::MirrorLog* log, const CommandHost& host) {
    qv::ResetProgramState(options.maxDirs, options.update);
    const std::string sourceRoot = options.mirrorAll.empty() ? options.mirror.front().substr(0, 2) : options.mirrorAll;
    const std::string targetRoot = options.to.substr(0, 2);
    std::optional<dos::DirectoryLock> lock;
    if (const std::string dir = HostDirectory(options, targetRoot[0]); !dir.empty()) {
        std::string why;
        bool busy = false;
        lock.emplace(dir, why, busy);
        if (!why.empty())
            return Refuse(host, targetRoot + " " + why, busy ? mirror_exit::TargetInUse : mirror_exit::TargetDrive);
    }
    std::optional<Progress> progress;
    std::optional<TransferLines> lines;
    try {
        const auto scanned = [&](std::string_view) { EndIfAsked(host); };
        if (const std::string refused = qv::DriveRefused(sourceRoot); !refused.empty())
            return Refuse(host, sourceRoot + " " + refused, mirror_exit::SourceDrive);
        qv::SourceRoot = sourceRoot;
        qv::ClearList(qv::Side::Source);
        qv::ScanDirectories(qv::SourceRoot, qv::Side::Source, scanned);
        if (const std::string refused = qv::DriveRefused(targetRoot); !refused.empty())
            return Refuse(host, targetRoot + " " + refused, mirror_exit::TargetDrive);
        qv::TargetRoot = targetRoot;
        qv::ClearList(qv::Side::Target);
        qv::ScanDirectories(qv::TargetRoot, qv::Side::Target, scanned);
        qv::SourceChosen = qv::TargetChosen = true;
        std::string wrong = TagSources(options);
        if (wrong.empty()) wrong = PickTarget(options.to);
        if (wrong.empty() && !qv::DirsTagged) wrong = sourceRoot + " has no directories to mirror";
        if (!wrong.empty()) return Refuse(host, wrong, mirror_exit::BadCommandLine);

        // The menus' mirror, its question answered yes by the command line.
        CreationLines creation(host);
        const qv::MirrorPlan plan = qv::PlanFromLists();
        const qv::CreatedDirs created = qv::CompareAndCreateDirs(plan, creation);
        qv::DirsCreated = qv::DirsMade(created);
        if (host.progress) {
            const auto [files, bytes] = Totals(plan);
            progress.emplace(host.err, files, bytes);
        }
        lines.emplace(host, log, options.quiet, progress);
        if (log != nullptr) log->Start(plan);
        const qv::TransferCounts counts = qv::RunTransfer(plan, created, *lines);
        std::fflush(host.out);
        const bool partial = counts.filesNotCopied > 0 || counts.dirsSkipped > 0 || counts.notInList.dirs > 0;
        return partial ? mirror_exit::Partial : mirror_exit::Ok;
    } catch (const dos::ProgramExit& exit) {
        if (lines && exit.code > mirror_exit::SignalBase) lines->Ended(exit.code);
        if (progress) progress->Erase();
        std::fflush(host.out);
        return exit.code;
    }
}

}  // namespace app
