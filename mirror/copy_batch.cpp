#include "mirror/copy_batch.h"

#include <algorithm>

#include "mirror/state.h"
#include "mirror/transfer_run.h"

namespace qv {
namespace {

std::pair<uint64_t, uint64_t> DeviceAndInode(const dos::FileIdentity& id) { return {id.device, id.inode}; }

// A copy is named in the directory it was made in, the target's.
std::string NameOf(const std::string& path) { return path.substr(path.rfind('\\') + 1); }
std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('\\')); }

// Only a name the DOS calls find missing is one they cannot see; any other
// answer may stand for a file of the user's.
bool Visible(const std::string& path) {
    dos::GetFileAttributes(path);
    return dos::DosError() != dos::status::FileNotFound;
}

}  // namespace

CopyBatch::CopyBatch(char targetDrive, TransferReport& report)
    : drive_(targetDrive),
      report_(report),
      maxFiles_(std::clamp<size_t>(static_cast<size_t>(std::max(0, dos::OpenFileLimit() - 64) / 4), 1, kMaxFiles)) {}

// What fails here is said once the screen is given back.
CopyBatch::~CopyBatch() { CopiesLostAtEnd += Commit(0, {}).failed; }

bool CopyBatch::WrittenAt(dos::File& copy, const std::string& name) const {
    const dos::FileIdentity id = dos::IdentityBeside(copy, name);
    return dos::DosError() == 0 && Written(id);
}

void CopyBatch::Add(dos::File copy, std::string sourceDir, std::string targetPath, dos::Naming naming, int64_t bytes,
                    unsigned group) {
    copies_.push_back({std::move(copy), std::move(sourceDir), std::move(targetPath), naming, group});
    bytes_ += bytes;
}

bool CopyBatch::Written(const dos::FileIdentity& id) const { return written_.contains(DeviceAndInode(id)); }

// Why this order keeps every copy whole: a target name only ever holds the
// old copy or a complete new one. The copies' data, times and attributes
// were written to files without names; the first flush makes all of them
// durable at once, so a crash before it leaves the old names untouched and
// the unnamed files vanish. Only then does each copy get its name, a new
// name by one link, a replaced one by one rename over the old: where the
// file system journals renames atomically, a crash leaves either name, each
// pointing at complete data. A second flush then makes every name of the
// batch durable before the run says it has finished: one journal commit for
// the lot, where a flush of each directory that got names costs one each.
// Two flushes per batch rather than per file is what keeps a tree of small
// files as fast as a plain copy.
CopyBatch::Outcome CopyBatch::Commit(unsigned group, const std::function<void()>& whileFlushing) {
    Outcome outcome;
    if (copies_.empty()) return outcome;
    // A signal that ends the program waits until the batch is named.
    const auto hold = report_.HoldEnd();
    std::vector<int> errors(copies_.size(), 0);
    dos::CommitDrive(drive_, whileFlushing);
    const int dataError = dos::IoResult();
    bool anyNamed = false;
    for (size_t i = 0; i < copies_.size(); ++i) {
        Waiting& c = copies_[i];
        const std::string name = NameOf(c.targetPath);
        if (dataError != 0) {
            errors[i] = transfer_error::WriteFailed;
        } else if (c.naming == dos::Naming::Replace && WrittenAt(c.file, name)) {
            // A target that folds case shows another source's copy here.
            errors[i] = dos::status::AccessDenied;
        } else {
            dos::NameCopy(c.file, name, c.naming);
            errors[i] = dos::IoResult();
            // What holds the name where no file was seen is nothing the DOS
            // calls can reach, such as a link leading out of the drive: the
            // copy takes the name's place, and nothing is written through it.
            if (errors[i] == dos::status::AccessDenied && c.naming == dos::Naming::New && !Visible(c.targetPath)) {
                dos::NameCopy(c.file, name, dos::Naming::Replace);
                errors[i] = dos::IoResult();
            }
        }
        if (errors[i] == 0) {
            anyNamed = true;
            const dos::FileState named = dos::GetFileState(c.file);
            if (dos::DosError() == 0) written_.insert(DeviceAndInode(named.id));
        }
        // Closing puts the copy's time back after its last write; an unnamed
        // copy vanishes with it.
        dos::CloseFile(c.file);
        if (dos::IoResult() != 0 && errors[i] == 0) errors[i] = transfer_error::WriteFailed;
    }
    // Names that may not survive a crash are not counted as copies.
    if (anyNamed) {
        dos::CommitDrive(drive_, whileFlushing);
        if (dos::IoResult() != 0)
            for (int& error : errors)
                if (error == 0) error = transfer_error::WriteFailed;
    }
    for (size_t i = 0; i < copies_.size(); ++i) {
        const Waiting& c = copies_[i];
        report_.RecordFile(c.sourceDir, NameOf(c.targetPath), DirectoryOf(c.targetPath),
                           errors[i] == 0 ? FileResult::Copied : FileResult::NotCopied, errors[i]);
        if (errors[i] == 0) continue;
        if (outcome.error == 0) outcome.error = errors[i];
        ++outcome.failed;
        if (copies_[i].group != group) continue;
        if (outcome.errorInGroup == 0) outcome.errorInGroup = errors[i];
        ++outcome.failedInGroup;
    }
    copies_.clear();
    bytes_ = 0;
    return outcome;
}

}  // namespace qv
