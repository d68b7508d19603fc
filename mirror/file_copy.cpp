#include "mirror/file_copy.h"

#include <array>
#include <cstddef>
#include <utility>

#include "platform/console.h"
#include "platform/dos.h"
#include "screen/box.h"
#include "screen/colours.h"

namespace qv {
namespace {

constexpr size_t kBlockBytes = 62080;
// Every entry, so that the find also counts the subdirectories no DOS path
// can name; the loop passes over directories.
constexpr uint8_t kEveryEntry = 0x3F;
constexpr uint8_t kEscape = 27;
// A target file of such attributes is made plain for a second try.
constexpr uint8_t kProtected = dos::attr::ReadOnly | dos::attr::Hidden | dos::attr::System;
// A target of such attributes cannot be created over.
constexpr uint8_t kUncreatable = kProtected | dos::attr::Directory;

std::array<std::byte, kBlockBytes> CopyBuffer;

bool SetAttributesRetried(const std::string& path, uint8_t attributes) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        dos::SetFileAttributes(path, attributes);
        if (dos::DosError() == 0) return true;
    }
    return false;
}

void Close(dos::File& f) {
    dos::CloseFile(f);
    dos::IoResult();
}

// A copy being written under a unique name in its target directory. It is
// removed when the guard goes unless it was put in place of the target.
class TemporaryCopy {
public:
    TemporaryCopy() = default;
    ~TemporaryCopy() { Discard(); }
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;

    int Create(const std::string& directory) {
        dos::CreateUniqueFile(file_, directory, name_);
        const int error = dos::IoResult();
        if (error != 0) name_.clear();
        return error;
    }
    dos::File& File() { return file_; }

    // Gives the copy its date and time, forces it to the disk and puts it in
    // place of target in one step. Returns the error code.
    int Commit(uint32_t stamp, const std::string& target) {
        dos::SetFileTime(file_, stamp);
        if (const int error = dos::DosError(); error != 0) return error;
        dos::FlushFile(file_);
        if (dos::IoResult() != 0) return transfer_error::WriteFailed;
        dos::CloseFile(file_);
        if (dos::IoResult() != 0) return transfer_error::WriteFailed;
        dos::ReplaceFile(name_, target);
        if (const int error = dos::IoResult(); error != 0) return error;
        name_.clear();
        return 0;
    }

private:
    void Discard() {
        if (file_.IsOpen()) Close(file_);
        if (name_.empty()) return;
        for (int attempt = 0; attempt < 2; ++attempt) {
            dos::DeleteFile(name_);
            if (dos::IoResult() == 0) break;
        }
        name_.clear();
    }

    dos::File file_;
    std::string name_;  // empty once put in place or removed
};

bool Uncreatable(const std::string& path) {
    const uint8_t attributes = dos::GetFileAttributes(path);
    return dos::DosError() == 0 && (attributes & kUncreatable) != 0;
}

// An existing file, not a directory, that is read-only, hidden or system.
bool ProtectedFile(const std::string& path) {
    const uint8_t attributes = dos::GetFileAttributes(path);
    return dos::DosError() == 0 && (attributes & dos::attr::Directory) == 0 && (attributes & kProtected) != 0;
}

std::pair<uint64_t, uint64_t> DeviceAndInode(const dos::FileIdentity& id) { return {id.device, id.inode}; }

// A target file this run has written already, reached again by another
// source name (a target that folds case).
bool WrittenInThisRun(const DirectoryTransfer& t) {
    const dos::FileIdentity id = dos::GetIdentity(t.TargetFilePath);
    return dos::DosError() == 0 && t.Run.FilesWritten.contains(DeviceAndInode(id));
}

void NoteWritten(DirectoryTransfer& t) {
    const dos::FileIdentity id = dos::GetIdentity(t.TargetFilePath);
    if (dos::DosError() == 0) t.Run.FilesWritten.insert(DeviceAndInode(id));
}

std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('\\')); }

// A key with an extended key's second code taken too; 0 for an extended key.
uint8_t ReadWholeKey() {
    const uint8_t key = dos::ReadKey();
    if (key == 0) dos::ReadKey();
    return key;
}

// Esc waiting asks whether to halt; any other key is dropped.
bool HaltConfirmed() {
    if (!dos::KeyWaiting() || ReadWholeKey() != kEscape) return false;
    dos::SetWindow(10, 17, 70, 19);
    dos::SetTextColor(colour::White);
    dos::MoveCursor(6, 1);
    dos::Write("Do you want to HALT file Transfers?   ");
    dos::SetTextColor(142);
    dos::Write("(Y)es or (N)o");
    Beep(3000, 250);
    dos::Delay(50);
    Beep(1500, 250);
    const uint8_t answer = ReadWholeKey();
    dos::SetWindow(1, 1, dos::kColumns, dos::kRows);
    return answer == 'Y' || answer == 'y';
}

[[noreturn]] void Halt(AttributeRestore& restore, const std::string& copiedPath) {
    if (restore.Pending()) {
        const uint8_t saved = restore.Saved();
        restore.Restore();
        if (!copiedPath.empty()) SetAttributesRetried(copiedPath, saved);
    }
    dos::SetTextColor(3);
    dos::SetBackground(0);
    dos::SetWindow(1, 1, dos::kColumns, dos::kRows);
    dos::ClearWindow();
    dos::Write("Quorvane Halted by User");
    dos::EndProgram(0);
}

// Read-only, hidden and system files are made plain for their copy.
void MakePlain(const std::string& sourcePath, AttributeRestore& restore) {
    const uint8_t saved = dos::GetFileAttributes(sourcePath);
    const char* note = nullptr;
    if (saved & dos::attr::ReadOnly) note = "-Converting READ-ONLY File For Transfer         ";
    else if (saved & dos::attr::Hidden) note = "-Converting HIDDEN File For Transfer            ";
    else if (saved & dos::attr::System) note = "-Converting SYSTEM File For Transfer            ";
    if (note == nullptr) return;
    ShowAttributeNote(note, colour::White);
    restore.Arm(sourcePath, saved);
    dos::SetFileAttributes(sourcePath, dos::attr::Archive);
    dos::Delay(100);
}

void GiveAttributesBack(const DirectoryTransfer& t, AttributeRestore& restore) {
    ShowAttributeNote("-Restoring Original Attributes          ", colour::Yellow);
    const uint8_t saved = restore.Saved();
    restore.Restore();
    dos::Delay(500);
    if (t.ErrorCode == 0) SetAttributesRetried(t.TargetFilePath, saved);
}

void TransferFile(DirectoryTransfer& t) {
    ShowCurrentFile(t);
    const std::string sourcePath = SourceDirectory(t.Run) + "\\" + t.SourceFileName;
    if (dos::SameFile(sourcePath, t.TargetFilePath) || WrittenInThisRun(t)) {
        t.ErrorCode = dos::status::AccessDenied;
        ShowDosError(t.ErrorCode);
        ShowFilesCopied(t);
        return;
    }
    AttributeRestore restore;
    MakePlain(sourcePath, restore);
    ShowDiskStatistics(t);
    if (t.ErrorCode != 0) {
        ShowDosError(t.ErrorCode);
    } else {
        CopyFile(t, restore, sourcePath, t.TargetFilePath);
        if (t.ErrorCode == dos::status::AccessDenied && ProtectedFile(t.TargetFilePath)) {
            // A read-only file of that name in the target: made plain, then
            // the copy is tried once more.
            dos::SetFileAttributes(t.TargetFilePath, dos::attr::Archive);
            t.ErrorCode = dos::DosError();
            if (t.ErrorCode == 0) CopyFile(t, restore, sourcePath, t.TargetFilePath);
        }
        if (t.ErrorCode == 0) NoteWritten(t);
        ShowDosError(t.ErrorCode);
    }
    ShowFilesCopied(t);
    if (restore.Pending()) GiveAttributesBack(t, restore);
}

bool IsFile(const dos::SearchRec& rec) { return (rec.attr & dos::attr::Directory) == 0; }

}  // namespace

AttributeRestore::~AttributeRestore() {
    if (pending_) Restore();
}

void AttributeRestore::Arm(std::string path, uint8_t saved) {
    path_ = std::move(path);
    saved_ = saved;
    pending_ = true;
}

void AttributeRestore::Restore() {
    pending_ = false;
    SetAttributesRetried(path_, saved_);
}

void CopyDirectoryFiles(DirectoryTransfer& t) {
    ShowDiskStatistics(t);
    if (t.ErrorCode != 0) ShowDosError(t.ErrorCode);
    dos::ChangeDirectory(SourceDirectory(t.Run));
    if (const int error = dos::IoResult(); error != 0) {
        t.ErrorCode = error;
        ShowDosError(t.ErrorCode);
        ++t.Run.DirsSkipped;
        return;
    }
    if (t.ErrorCode != 0) {
        ++t.Run.DirsSkipped;
        return;
    }
    dos::FindFirst("*.*", kEveryEntry, t.FileSearch);
    // A directory that cannot be read is reported, not taken for empty.
    if (const int error = dos::DosError();
        error != 0 && error != dos::status::NoMoreFiles && error != dos::status::FileNotFound) {
        t.ErrorCode = error;
        ShowDosError(t.ErrorCode);
        ++t.Run.DirsSkipped;
        return;
    }
    t.Run.FilesNotCopied += static_cast<uint32_t>(t.FileSearch.unnamableFiles);
    t.Run.DirsSkipped += static_cast<uint32_t>(t.FileSearch.unnamableDirs);
    for (; dos::DosError() == 0 && t.ErrorCode == 0; dos::FindNext(t.FileSearch))
        if (IsFile(t.FileSearch)) TransferFile(t);
    if (t.ErrorCode == 0) return;
    // The file that failed, and the rest of the directory the loop leaves.
    ++t.Run.FilesNotCopied;
    for (; dos::DosError() == 0; dos::FindNext(t.FileSearch))
        if (IsFile(t.FileSearch)) ++t.Run.FilesNotCopied;
}

void CopyFile(DirectoryTransfer& t, AttributeRestore& restore, const std::string& sourcePath,
              const std::string& targetPath) {
    dos::File source;
    dos::OpenFile(source, sourcePath);
    if (const int error = dos::IoResult(); error != 0) {
        t.ErrorCode = error;
        return;
    }
    TemporaryCopy copy;
    t.ErrorCode = Uncreatable(targetPath) ? dos::status::AccessDenied : copy.Create(DirectoryOf(targetPath));
    const uint32_t stamp = t.ErrorCode == 0 ? dos::GetFileTime(source) : 0;
    if (t.ErrorCode == 0) t.ErrorCode = dos::DosError();
    int64_t bytesTransferred = 0;
    while (t.ErrorCode == 0) {
        const size_t read = dos::ReadBlock(source, CopyBuffer.data(), CopyBuffer.size());
        if (dos::IoResult() != 0) {
            t.ErrorCode = transfer_error::WriteFailed;
            break;
        }
        if (read == 0) break;
        bytesTransferred += static_cast<int64_t>(read);
        ShowBytesTransferred(bytesTransferred);
        ShowWorking();
        const size_t written = dos::WriteBlock(copy.File(), CopyBuffer.data(), read);
        if (dos::IoResult() != 0 || written < read) t.ErrorCode = transfer_error::WriteFailed;
    }
    if (t.ErrorCode == 0) {
        t.ErrorCode = copy.Commit(stamp, targetPath);
        if (t.ErrorCode == 0) ++t.FilesCopied;
        Close(source);
        if (HaltConfirmed()) Halt(restore, t.ErrorCode == 0 ? targetPath : std::string());
    }
    if (source.IsOpen()) Close(source);
}

}  // namespace qv
