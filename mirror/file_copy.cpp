#include "mirror/file_copy.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>

#include "lists/scanner.h"
#include "mirror/copy_batch.h"
#include "platform/disk/dos.h"
#include "platform/disk/dos_status.h"

namespace qv {
namespace {

// A copy of a source with such attributes is given them; any other copy has
// the attributes of a new file (CopyAttributes).
constexpr uint8_t kProtected = dos::attr::ReadOnly | dos::attr::Hidden | dos::attr::System;
// What the quick check of an unchanged copy compares.
constexpr uint8_t kFileBits = kProtected | dos::attr::Archive;

// Esc asks whether to halt; on a yes the copies written so far get their
// names before the program ends.
void HaltCheck(DirectoryTransfer& t) {
    if (!t.Run.Report.HaltRequested()) return;
    CommitCopies(t.Run, &t);
    t.Run.Report.EndHalted();
}

// The note for a read-only, hidden or system source. The source itself is
// never changed: it is opened for reading whatever its attributes.
std::optional<FileNote> ConversionNote(uint8_t attributes) {
    if (attributes & dos::attr::ReadOnly) return FileNote::ConvertingReadOnly;
    if (attributes & dos::attr::Hidden) return FileNote::ConvertingHidden;
    if (attributes & dos::attr::System) return FileNote::ConvertingSystem;
    return std::nullopt;
}

// What the target's name holds now, if anything.
struct TargetFile {
    bool exists = false;
    int error = 0;  // the look itself failed: nothing is known
    dos::SearchRec entry;
};

// The target's names are taken from the target drive's current directory,
// entered by the run and held there; on the source's own drive that one is
// the source directory, so there they take the whole path.
bool OnSourceDrive(const TransferRun& run) { return run.TargetRoot == run.SourceRoot; }

// A target name as the DOS calls take it.
std::string TargetName(const DirectoryTransfer& t, std::string_view name) {
    return (OnSourceDrive(t.Run) ? TargetDirectory(t.Run) + "\\" : t.Run.TargetRoot) + std::string(name);
}

// What a copy's name may meet in the target directory: files, and a
// directory in its way.
constexpr uint8_t kTargetEntries = kFileBits | dos::attr::Directory;

// The target directory's entries, read once before its files' turn rather
// than looked up a name at a time.
void ListTargets(DirectoryTransfer& t) {
    const int found = dos::FindFirstStatus(TargetName(t, "*.*"), kTargetEntries, t.TargetSearch);
    t.TargetListError = found == dos::status::NoMoreFiles ? 0 : found;
    if (!t.TargetSearch.leftovers) return;
    // Temporary copies that a run cut short left here, where the file system
    // could not keep a copy unnamed; a leftover that stays is only clutter.
    // From the target directory held since it was entered, where it is.
    const std::string target = TargetDirectory(t.Run);
    dos::RemoveLeftovers(IsCurrentDirectory(target) ? t.Run.TargetRoot : target);
    dos::ClearIoResult();
}

TargetFile LookAtTarget(const DirectoryTransfer& t) {
    TargetFile target;
    // A directory that could not be read tells nothing of any name in it.
    target.error = t.TargetListError;
    if (target.error != 0) return target;
    const dos::Listed listed = dos::FindListed(t.TargetSearch, t.SourceFileName, target.entry);
    target.exists = listed == dos::Listed::Found;
    if (listed != dos::Listed::Unsure) return target;
    const int code = dos::FindFirstStatus(TargetName(t, t.SourceFileName), kTargetEntries, target.entry);
    target.exists = code == 0;
    if (code != 0 && code != dos::status::NoMoreFiles && code != dos::status::FileNotFound) target.error = code;
    return target;
}

// The attributes a copy of a source with these is given: a read-only,
// hidden or system source's own, else those of a new file.
uint8_t CopyAttributes(uint8_t source) { return (source & kProtected) ? source & kFileBits : dos::attr::Archive; }

// Where both drives keep exact times, the copy has the source's; a target
// that keeps whole seconds only (sshfs) has its seconds. Else the packed
// stamps tell, as a FAT image keeps them.
bool SameTime(const dos::SearchRec& source, const dos::SearchRec& copy) {
    const dos::HostTime& a = source.modified;
    const dos::HostTime& b = copy.modified;
    if (!a.known || !b.known) return source.time == copy.time;
    return a.seconds == b.seconds && (a.nanoseconds == b.nanoseconds || b.nanoseconds == 0);
}

// The target holds a copy of the same size and time, with the attributes
// a copy would be given.
bool Unchanged(const DirectoryTransfer& t, const TargetFile& target) {
    const dos::SearchRec& e = target.entry;
    return target.exists && (e.attr & dos::attr::Directory) == 0 && e.size == t.FileSearch.size &&
           SameTime(t.FileSearch, e) && (e.attr & kFileBits) == CopyAttributes(t.FileSearch.attr);
}

// The data of source into copy: a clone where the drives allow it, else
// block by block with the size shown as it grows, until a block comes back
// short, which only the source's end makes it.
int CopyData(TransferRun& run, dos::File& source, dos::File& copy, int64_t size) {
    if (size > 0 && !run.ClonesRefused) {
        if (dos::CloneFile(source, copy)) {
            run.Report.ShowBytesTransferred(size);
            run.Report.ShowWorking(0);
            return 0;
        }
        // The two drives are two file systems, or one that cannot clone: so
        // for every file of the run.
        if (dos::IoResult() == 0) run.ClonesRefused = true;
    }
    int64_t bytesTransferred = 0;
    for (;;) {
        const size_t done = dos::CopyBlock(source, copy, kCopyStep);
        if (dos::IoResult() != 0) return transfer_error::WriteFailed;
        if (done == 0) break;
        bytesTransferred += static_cast<int64_t>(done);
        run.Report.ShowBytesTransferred(bytesTransferred);
        run.Report.ShowWorking(0);
        if (done < kCopyStep) break;
    }
    // A file that shrank or grew while it was read is not a copy of it.
    return bytesTransferred == size ? 0 : transfer_error::ReadFailed;
}

bool IsFile(const dos::SearchRec& rec) { return (rec.attr & dos::attr::Directory) == 0; }

// A directory of the source that no tagged entry stands for, its files
// never copied (not one of the scan's, nor "." or "..").
bool UnlistedDirectory(const dos::SearchRec& rec) {
    return !IsFile(rec) && !IsListedDirectory(rec) && rec.name != "." && rec.name != "..";
}

// A file of the run's source directory that is not copied, counted and
// recorded.
void NotCopied(TransferRun& run, std::string_view name, FileResult why, int code) {
    ++run.FilesNotCopied;
    run.Report.RecordFile(SourceDirectory(run), name, TargetDirectory(run), why, code);
}

void Skipped(TransferRun& run, std::string_view dir, DirSkip why, int code) {
    ++run.DirsSkipped;
    run.Report.RecordSkippedDirectory(dir, why, code);
}

// What a search of the source directory found and left out.
void PassOver(TransferRun& run, const dos::SearchRec& rec) {
    for (const std::string& name : rec.unnamableFiles) NotCopied(run, name, FileResult::NoDosName, 0);
    for (const std::string& name : rec.unreachable) NotCopied(run, name, FileResult::NotAFile, 0);
    for (const std::string& name : rec.unnamableDirs)
        Skipped(run, SourceDirectory(run) + "\\" + name, DirSkip::NoDosName, 0);
}

void SkipUnlisted(TransferRun& run, const dos::SearchRec& rec) {
    if (UnlistedDirectory(rec)) Skipped(run, SourceDirectory(run) + "\\" + rec.name, DirSkip::NotListed, 0);
}

// What of the search's directory is passed over from the entry it is at
// (where found, the status of the step to it, is 0), after the failure
// code: files not copied, and the directories among them that are never
// mirrored.
void CountTheRest(dos::SearchRec& rec, int found, TransferRun& run, int code) {
    for (; found == 0; found = dos::FindNextStatus(rec)) {
        if (IsFile(rec))
            NotCopied(run, rec.name, FileResult::NotCopied, code);
        else
            SkipUnlisted(run, rec);
    }
}

}  // namespace

// Sources opened before their turn, each disk asked to start on the data at
// once: on a cold disk a directory of small files is read many files at a
// time rather than one wait a file. Each file is opened once, in the order
// of the search, for reading only, unless the process runs out of handles
// and those opened ahead are given back; one whose open failed ahead gives
// that failure at its turn.
class SourcesAhead {
public:
    static constexpr size_t kFiles = 16;

    // Opens the files with data among the next kFiles entries of search.
    void Fill(const dos::SearchRec& search) {
        if (givenBack_) return;
        dos::SearchRec next;
        for (size_t ahead = 1; ahead <= kFiles && dos::FindAhead(search, ahead, next); ++ahead) {
            if (!IsFile(next) || next.size == 0 || Queued(next.name)) continue;
            Source s{next.name, dos::File(), 0};
            dos::OpenFound(s.file, search, next);
            s.error = dos::IoResult();
            // Out of handles: the rest is opened at its turn, when those
            // opened ahead may be given back and the batch named to free them.
            if (s.error == dos::status::TooManyOpenFiles) return;
            if (s.error == 0) dos::ReadAhead(s.file);
            queue_.push_back(std::move(s));
        }
    }

    // The source of name opened ahead, moved into file, or the failure of
    // its open; false where it was not opened ahead. Those before it, passed
    // over, are closed.
    bool Take(const std::string& name, dos::File& file, int& error) {
        size_t at = 0;
        while (at < queue_.size() && queue_[at].name != name) ++at;
        if (at == queue_.size()) return false;
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(at));
        file = std::move(queue_.front().file);
        error = queue_.front().error;
        queue_.pop_front();
        return true;
    }

    // Out of handles: every source opened ahead is closed, and none is
    // opened ahead for the rest of the directory. False when none was open.
    bool GiveBack() {
        bool freed = false;
        for (const Source& s : queue_) freed = freed || s.file.IsOpen();
        queue_.clear();
        givenBack_ = true;
        return freed;
    }

private:
    struct Source {
        std::string name;
        dos::File file;
        int error;
    };
    bool Queued(const std::string& name) const {
        for (const Source& s : queue_)
            if (s.name == name) return true;
        return false;
    }

    std::deque<Source> queue_;
    bool givenBack_ = false;
};

namespace {

// A disk call that found the process out of file handles is made once more
// after the sources opened ahead are closed, and again after the batch,
// which holds handles too, is named. Returns its code.
int WithHandles(DirectoryTransfer& t, const std::function<void()>& call) {
    call();
    int error = dos::IoResult();
    if (error == dos::status::TooManyOpenFiles && t.Ahead != nullptr && t.Ahead->GiveBack()) {
        call();
        error = dos::IoResult();
    }
    if (error == dos::status::TooManyOpenFiles && !t.Run.Batch->Empty()) {
        if (CommitCopies(t.Run, &t) != 0) return transfer_error::WriteFailed;
        call();
        error = dos::IoResult();
    }
    return error;
}

// Writes the copy of the current file into the batch. Returns the code.
int CopyFile(DirectoryTransfer& t, uint8_t attributes, const TargetFile& target) {
    const bool replacing = target.exists;
    if (replacing && (target.entry.attr & dos::attr::Directory)) return dos::status::AccessDenied;
    dos::File source;
    int error = 0;
    if (t.Ahead == nullptr || !t.Ahead->Take(t.SourceFileName, source, error))
        error = WithHandles(t, [&] { dos::OpenFound(source, t.FileSearch, t.FileSearch); });
    // Reading ahead pays where the data is read: not for clones, nor where
    // most files may be passed over unchanged.
    if (t.Ahead != nullptr && t.Run.ClonesRefused && !t.Run.SkipUnchanged) t.Ahead->Fill(t.FileSearch);
    if (error != 0) return error;
    const dos::FileState before = dos::OpenedFileState(source);
    if (dos::DosError() != 0) return dos::DosError();
    const uint32_t stamp = dos::GetFileTime(source);
    if (dos::DosError() != 0) return dos::DosError();
    dos::File copy;
    const std::string copyDir = OnSourceDrive(t.Run) ? TargetDirectory(t.Run) : t.Run.TargetRoot;
    error = WithHandles(t, [&] { dos::CreateCopy(copy, copyDir); });
    if (error != 0) return error;
    error = CopyData(t.Run, source, copy, before.size);
    if (error == 0 && dos::GetFileState(source) != before) error = transfer_error::ReadFailed;
    if (error == 0) {
        dos::SetCopyTime(copy, source, stamp);
        if (dos::DosError() != 0) error = transfer_error::WriteFailed;
    }
    if (error == 0 && (attributes & kProtected)) {
        dos::SetOpenFileAttributes(copy, CopyAttributes(attributes));
        if (dos::DosError() != 0) error = transfer_error::WriteFailed;
    }
    dos::CloseFile(source);
    dos::ClearIoResult();          // nothing was written through it
    if (error != 0) return error;  // the unnamed copy vanishes with its handle
    t.Run.Batch->Add(std::move(copy), SourceDirectory(t.Run), t.TargetFilePath,
                     replacing ? dos::Naming::Replace : dos::Naming::New, before.size, t.Run.DirsCopied);
    ++t.FilesCopied;
    return 0;
}

void TransferFile(DirectoryTransfer& t) {
    ShowCurrentFile(t);
    const TargetFile target = LookAtTarget(t);
    // A copy onto the source itself, or onto a copy this run wrote.
    const bool ownCopy =
        target.exists && (target.entry.id == t.FileSearch.id || t.Run.Batch->Written(target.entry.id));
    if (target.error != 0 || ownCopy) {
        t.ErrorCode = target.error != 0 ? target.error : dos::status::AccessDenied;
        NotCopied(t.Run, t.SourceFileName, FileResult::NotCopied, t.ErrorCode);
        t.Run.Report.ShowDosError(t.ErrorCode);
        t.Run.Report.ShowFilesCopied(t.FilesCopied);
        return;
    }
    if (t.Run.SkipUnchanged && Unchanged(t, target)) {
        t.Run.Report.ShowFileNote(FileNote::Unchanged);
        ++t.FilesUnchanged;
        ++t.Run.FilesUnchanged;
        t.Run.Report.RecordFile(SourceDirectory(t.Run), t.SourceFileName, TargetDirectory(t.Run),
                                FileResult::Unchanged, 0);
        HaltCheck(t);
        return;
    }
    const uint8_t attributes = t.FileSearch.attr;
    const std::optional<FileNote> note = ConversionNote(attributes);
    if (note) {
        t.Run.Report.ShowFileNote(*note);
        t.Run.Report.Pause(100);
    }
    ShowDiskStatistics(t);
    if (t.ErrorCode == 0) t.ErrorCode = CopyFile(t, attributes, target);
    if (t.ErrorCode != 0) NotCopied(t.Run, t.SourceFileName, FileResult::NotCopied, t.ErrorCode);
    t.Run.Report.ShowDosError(t.ErrorCode);
    // A failed commit counts its copies, this one among them.
    if (t.ErrorCode == 0 && t.Run.Batch->Full()) CommitCopies(t.Run, &t);
    t.Run.Report.ShowFilesCopied(t.FilesCopied);
    if (note) {
        t.Run.Report.ShowFileNote(FileNote::Restoring);
        t.Run.Report.Pause(500);
    }
    if (t.ErrorCode == 0) HaltCheck(t);
}

}  // namespace

void SkipDirectory(TransferRun& run, int code) {
    Skipped(run, SourceDirectory(run), DirSkip::Failed, code);
    dos::SearchRec rec;
    const int found = dos::FindFirstStatus(SourceDirectory(run) + "\\*.*", dos::attr::Every, rec);
    PassOver(run, rec);
    CountTheRest(rec, found, run, code);
}

int CommitCopies(TransferRun& run, DirectoryTransfer* current) {
    unsigned beat = 0;
    const CopyBatch::Outcome outcome = run.Batch->Commit(run.DirsCopied, [&] { run.Report.ShowWorking(beat++); });
    if (outcome.error == 0) return 0;
    run.FilesNotCopied += outcome.failed;
    run.Report.ShowDosError(outcome.error);
    if (current == nullptr) return outcome.error;
    // Each copy's failure is its own directory's: one of a directory done
    // before leaves the current one going.
    if (outcome.failedInGroup == 0) return 0;
    current->FilesCopied -= outcome.failedInGroup;
    run.Report.ShowFilesCopied(current->FilesCopied);
    if (current->ErrorCode == 0) current->ErrorCode = outcome.errorInGroup;
    return outcome.errorInGroup;
}

void CopyDirectoryFiles(DirectoryTransfer& t) {
    ShowDiskStatistics(t);
    if (t.ErrorCode != 0) t.Run.Report.ShowDosError(t.ErrorCode);
    // The source directory is entered, held from now on: its names are
    // taken from there.
    if (const int error = dos::ChangeDirectoryStatus(SourceDirectory(t.Run)); error != 0) {
        t.ErrorCode = error;
        t.Run.Report.ShowDosError(t.ErrorCode);
        Skipped(t.Run, SourceDirectory(t.Run), DirSkip::Failed, t.ErrorCode);
        return;
    }
    if (t.ErrorCode != 0) {
        SkipDirectory(t.Run, t.ErrorCode);
        return;
    }
    int found = dos::FindFirstStatus("*.*", dos::attr::Every, t.FileSearch);
    // A directory that cannot be read is reported, not taken for empty.
    if (found != 0 && found != dos::status::NoMoreFiles && found != dos::status::FileNotFound) {
        t.ErrorCode = found;
        t.Run.Report.ShowDosError(t.ErrorCode);
        Skipped(t.Run, SourceDirectory(t.Run), DirSkip::Failed, t.ErrorCode);
        return;
    }
    PassOver(t.Run, t.FileSearch);
    ListTargets(t);
    SourcesAhead ahead;
    t.Ahead = &ahead;
    for (; found == 0 && t.ErrorCode == 0; found = dos::FindNextStatus(t.FileSearch)) {
        if (IsFile(t.FileSearch))
            TransferFile(t);
        else
            SkipUnlisted(t.Run, t.FileSearch);
    }
    t.Ahead = nullptr;
    // The rest of the directory, which the loop leaves.
    CountTheRest(t.FileSearch, found, t.Run, t.ErrorCode);
}

}  // namespace qv
