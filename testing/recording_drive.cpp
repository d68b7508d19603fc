/*
 * Decorates a drive so that calls run on the inner one first and are logged afterwards with their
 * result, failed calls included. Files that open successfully come back as a RecordingFile, which
 * takes the next number from the shared DriveLog, enters itself in the log's live map and logs its
 * own reads, writes and copies. That map lets a copy or a naming find the record of a file passed
 * in, even when another wrapper surrounds it. Directories are remembered by address, so that paths
 * relative to them can be logged from the root. The drive must outlive its files, because they
 * reopen sources through its inner drive.
 */
#include "testing/recording_drive.h"

#include <iterator>
#include <optional>
#include <set>
#include <utility>

namespace testing_support {

using dos::DriveError;

const char* OpName(LogOp op) {
    // Indexed by the numeric value of the operation, so the order must be that of dos::DriveOp.
    static constexpr const char* kNames[] = {"Stat",
                                             "List",
                                             "MakeDir",
                                             "RemoveDir",
                                             "Delete",
                                             "SetAttributes",
                                             "Open",
                                             "Create",
                                             "Space",
                                             "Check",
                                             "OpenDir",
                                             "CheckDelete",
                                             "CreateUnnamed",
                                             "Name",
                                             "Sync",
                                             "RemoveLeftovers",
                                             "Read",
                                             "Write",
                                             "GetTime",
                                             "SetTime",
                                             "Close",
                                             "Describe",
                                             "SetFileAttributes",
                                             "CopyFrom",
                                             "CloneFrom"};
    // Catches an operation added or removed without its name; two names in the wrong order still
    // compile.
    static_assert(std::size(kNames) == dos::kDriveOpCount);
    return kNames[static_cast<size_t>(op)];
}

// File numbers of 0 and empty paths are left out. Entry 4, a write of 3 bytes at the start of file
// 2 on D, reads "#4 D: Write file 2 A/F1 @0 +3 Ok".
std::string Describe(size_t index, const LogEntry& e) {
    std::string s = "#" + std::to_string(index) + " " + e.drive + ": " + OpName(e.op);
    if (e.file != 0) s += " file " + std::to_string(e.file);
    if (e.fromFile != 0) s += " from file " + std::to_string(e.fromFile);
    if (!e.path.empty()) s += " " + e.path;
    switch (e.op) {
        case LogOp::Read:
        case LogOp::Write:
        case LogOp::CopyFrom:
        case LogOp::CloneFrom: s += " @" + std::to_string(e.offset) + " +" + std::to_string(e.length); break;
        case LogOp::SetTime: s += " stamp " + std::to_string(e.stamp); break;
        case LogOp::SetAttributes:
        case LogOp::SetFileAttributes: s += " attributes " + std::to_string(e.attributes); break;
        case LogOp::Name: s += e.naming == dos::Naming::New ? " new" : " replacing"; break;
        case LogOp::Open: s += e.mode == dos::OpenMode::Read ? " read" : " read-write"; break;
        case LogOp::Close: s += e.dropped ? " (dropped)" : ""; break;
        default: break;
    }
    return s + (e.result == DriveError::Ok ? " Ok" : " error " + std::to_string(static_cast<int>(e.result)));
}

namespace {

// Puts a slash only between parts, so a path from the root has none in front: "" with A, F1 gives
// "A/F1". An empty path gives the base back unchanged.
std::string Join(std::string base, const dos::DrivePath& path) {
    for (const std::string& part : path) {
        if (!base.empty()) base += '/';
        base += part;
    }
    return base;
}

}  // namespace

// Wraps one open file and keeps its own count of the position, advanced by the bytes each transfer
// reports done. A transfer that bypasses the wrapper would leave the logged offsets behind.
class RecordingFile final : public dos::DriveFile {
public:
    RecordingFile(std::unique_ptr<dos::DriveFile> inner, dos::Drive& innerDrive, dos::DriveAt at, std::string path,
                  char letter, std::shared_ptr<DriveLog> log)
        : inner_(std::move(inner)),
          innerDrive_(innerDrive),
          at_(std::move(at)),
          path_(std::move(path)),
          letter_(letter),
          log_(std::move(log)),
          id_(++log_->lastFile) {
        // The key is the backend file and not the wrapper's own address, so a lookup works from
        // whatever layer the caller holds.
        log_->live[&inner_->Underlying()] = this;
    }
    ~RecordingFile() override {
        // Done while inner_ still exists, as the key comes from it. A stale entry would hand out a
        // dangling wrapper if a later file got the same address.
        log_->live.erase(&inner_->Underlying());
        if (closed_) return;
        LogEntry l = Entry(LogOp::Close, DriveError::Ok);
        l.dropped = true;
        Log(std::move(l));
    }

    unsigned Id() const { return id_; }
    dos::DriveFile& Inner() { return *inner_; }
    dos::DriveFile& Underlying() override { return inner_->Underlying(); }

    DriveError Read(void* buffer, size_t bytes, size_t& done) override {
        const DriveError e = inner_->Read(buffer, bytes, done);
        // The count is logged even when the read failed, so a partial transfer still moves the
        // position.
        Log(Moved(Entry(LogOp::Read, e), done));
        return e;
    }
    DriveError Write(const void* buffer, size_t bytes, size_t& done) override {
        const DriveError e = inner_->Write(buffer, bytes, done);
        LogEntry l = Entry(LogOp::Write, e);
        // Takes the bytes done, not the bytes asked for: a write of 10 that stops after 4 logs 4
        // bytes.
        l.bytes.assign(static_cast<const char*>(buffer), done);
        Log(Moved(std::move(l), done));
        return e;
    }
    DriveError CopyFrom(dos::DriveFile& source, size_t bytes, size_t& done) override {
        RecordingFile* from = log_->Find(source);
        // Taken before the copy is accounted for, since the source's position moves on below and
        // the bytes are looked up from where the copy began.
        const int64_t fromAt = from != nullptr ? from->position_ : 0;
        const DriveError e = inner_->CopyFrom(source, bytes, done);
        LogEntry l = Entry(LogOp::CopyFrom, e);
        Copied(l, from, fromAt, done);
        // The copy consumed the source without a Read entry; without this step the source's next
        // logged offset would be too low.
        if (from != nullptr) from->position_ += static_cast<int64_t>(done);
        Log(Moved(std::move(l), done));
        return e;
    }
    // A clone takes the whole source from offset 0 and leaves both recorded positions alone. A
    // failed one logs no source and no bytes.
    DriveError CloneFrom(dos::DriveFile& source) override {
        RecordingFile* from = log_->Find(source);
        const DriveError e = inner_->CloneFrom(source);
        LogEntry l = Entry(LogOp::CloneFrom, e);
        if (e == DriveError::Ok) {
            const std::string* whole = from != nullptr ? from->Content() : nullptr;
            Copied(l, from, 0, whole != nullptr ? whole->size() : 0);
        }
        // Follows from the bytes read back, so it is 0 when the source's contents could not be
        // had; bytesKnown is then false.
        l.length = static_cast<int64_t>(l.bytes.size());
        Log(std::move(l));
        return e;
    }
    void ReadAhead() override { inner_->ReadAhead(); }
    DriveError GetTime(uint32_t& stamp) override { return Logged(LogOp::GetTime, inner_->GetTime(stamp)); }
    DriveError SetTime(uint32_t stamp) override {
        const DriveError e = inner_->SetTime(stamp);
        // The stamp is logged even if setting it failed; the result in the same entry tells which.
        Add(LogOp::SetTime, e).stamp = stamp;
        return e;
    }
    // Logged as the SetTime it stands for.
    DriveError CopyTimeFrom(dos::DriveFile& source, uint32_t stamp) override {
        const DriveError e = inner_->CopyTimeFrom(source, stamp);
        Add(LogOp::SetTime, e).stamp = stamp;
        return e;
    }
    DriveError Close() override {
        // Set before the result is known: a Close that fails is still the one Close entry, and the
        // destructor adds no dropped one.
        closed_ = true;
        return Logged(LogOp::Close, inner_->Close());
    }
    DriveError Describe(dos::FileState& state) override { return Logged(LogOp::Describe, inner_->Describe(state)); }
    DriveError SetAttributes(uint8_t attributes) override {
        const DriveError e = inner_->SetAttributes(attributes);
        Add(LogOp::SetFileAttributes, e).attributes = attributes;
        return e;
    }

private:
    LogEntry Entry(LogOp op, DriveError result) const {
        LogEntry l;
        l.drive = letter_;
        l.op = op;
        l.result = result;
        l.file = id_;
        l.path = path_;
        return l;
    }
    // Stores the position before the transfer, then advances it. Writes of 3 and 5 bytes get
    // offsets 0 and 3 and leave the position at 8.
    LogEntry Moved(LogEntry l, size_t done) {
        l.offset = position_;
        l.length = static_cast<int64_t>(done);
        position_ += static_cast<int64_t>(done);
        return l;
    }
    void Log(LogEntry l) { log_->entries.push_back(std::move(l)); }
    LogEntry& Add(LogOp op, DriveError result) { return log_->entries.emplace_back(Entry(op, result)); }
    DriveError Logged(LogOp op, DriveError result) {
        Add(op, result);
        return result;
    }
    // The bytes a copy from source took: read back from the source's
    // contents, since a kernel copy passes none through here.
    static void Copied(LogEntry& l, RecordingFile* from, int64_t fromAt, size_t done) {
        l.fromFile = from != nullptr ? from->id_ : 0;
        const std::string* whole = from != nullptr ? from->Content() : nullptr;
        // The range must lie wholly inside what was read back. With fromAt 4, done 3 and a source
        // of 6 bytes, 7 exceeds 6, so the bytes stay empty and are marked unknown instead of being
        // cut short.
        l.bytesKnown = whole != nullptr && fromAt + static_cast<int64_t>(done) <= static_cast<int64_t>(whole->size());
        if (l.bytesKnown) l.bytes = whole->substr(static_cast<size_t>(fromAt), done);
    }
    // The whole file as a fresh read-only open finds it, read once.
    const std::string* Content() {
        // A file copied in many pieces is read back at the first piece and served from memory for
        // the rest.
        if (content_) return &*content_;
        std::unique_ptr<dos::DriveFile> f;
        // Opened on the inner drive with a separate handle: the read-back adds no log entries and
        // does not move the position of the file being copied.
        if (innerDrive_.Open(at_, dos::OpenMode::Read, f) != DriveError::Ok) return nullptr;
        std::string all;
        char buffer[65536];
        // The append runs after the body, so a chunk is added only once its read has succeeded and
        // was not empty. An error discards what was gathered and leaves content_ unset.
        for (size_t done = 0;; all.append(buffer, done)) {
            if (f->Read(buffer, sizeof buffer, done) != DriveError::Ok) return nullptr;
            if (done == 0) break;
        }
        f->Close();
        content_ = std::move(all);
        return &*content_;
    }

    std::unique_ptr<dos::DriveFile> inner_;
    dos::Drive& innerDrive_;
    dos::DriveAt at_;
    std::string path_;
    char letter_;
    // Shared ownership keeps the log alive for the destructor, which still writes to it.
    std::shared_ptr<DriveLog> log_;
    // Must stay declared after log_, as its initializer counts up the log's lastFile. Drives
    // sharing a log therefore share one numbering, starting at 1.
    unsigned id_;
    int64_t position_ = 0;
    bool closed_ = false;
    std::optional<std::string> content_;
};

// Null means that no live wrapper of this log holds the file; callers then log file number 0.
RecordingFile* DriveLog::Find(dos::DriveFile& file) {
    const auto it = live.find(&file.Underlying());
    return it == live.end() ? nullptr : it->second;
}

RecordingDrive::RecordingDrive(std::unique_ptr<dos::Drive> inner, char letter, std::shared_ptr<DriveLog> log)
    : inner_(std::move(inner)), letter_(letter), log_(std::move(log)) {}

// With a base opened as "A/B", the path F.TXT gives "A/B/F.TXT". A base this drive did not hand
// out gives "?/F.TXT", so the gap shows in the log.
std::string RecordingDrive::PathOf(const dos::DriveAt& at) const {
    if (at.base == nullptr) return Join("", at.path);
    const auto it = dirs_.find(at.base.get());
    return Join(it == dirs_.end() ? "?" : it->second, at.path);
}

// The reference is good only until the next entry is appended, which may move the vector's
// storage. Fill in the extra fields at once.
LogEntry& RecordingDrive::Add(LogOp op, DriveError result, const dos::DriveAt* at) {
    LogEntry& l = log_->entries.emplace_back();
    l.drive = letter_;
    l.op = op;
    l.result = result;
    if (at != nullptr) l.path = PathOf(*at);
    return l;
}

// On failure the entry stays without a file number and the caller's pointer is left as the inner
// drive left it.
DriveError RecordingDrive::Opened(LogOp op, DriveError result, const dos::DriveAt& at,
                                  std::unique_ptr<dos::DriveFile>& file) {
    LogEntry& l = Add(op, result, &at);
    if (result != DriveError::Ok) return result;
    auto wrapped = std::make_unique<RecordingFile>(std::move(file), *inner_, at, l.path, letter_, log_);
    l.file = wrapped->Id();  // l is still the last entry: a new wrapper logs nothing
    file = std::move(wrapped);
    return result;
}

DriveError RecordingDrive::Check() {
    const DriveError e = inner_->Check();
    Add(LogOp::Check, e);
    return e;
}

DriveError RecordingDrive::OpenDir(const dos::DriveAt& at, std::shared_ptr<const dos::DriveDir>& dir) {
    const DriveError e = inner_->OpenDir(at, dir);
    const std::string path = Add(LogOp::OpenDir, e, &at).path;
    // The full path is stored, so a directory opened relative to another one still resolves with a
    // single lookup.
    if (e == DriveError::Ok) dirs_[dir.get()] = path;
    return e;
}

DriveError RecordingDrive::Stat(const dos::DriveAt& at, dos::DriveEntry& entry) {
    // The inner call is an argument and so has finished before the entry is made; the other
    // one-line forwards rely on the same order.
    return Logged(LogOp::Stat, at, inner_->Stat(at, entry));
}

DriveError RecordingDrive::List(const dos::DriveAt& at, std::vector<dos::DriveEntry>& entries,
                                std::vector<std::string>& unreachable) {
    return Logged(LogOp::List, at, inner_->List(at, entries, unreachable));
}

DriveError RecordingDrive::MakeDir(const dos::DriveAt& at) { return Logged(LogOp::MakeDir, at, inner_->MakeDir(at)); }

DriveError RecordingDrive::RemoveDir(const dos::DriveAt& at) {
    return Logged(LogOp::RemoveDir, at, inner_->RemoveDir(at));
}

DriveError RecordingDrive::Delete(const dos::DriveAt& at) { return Logged(LogOp::Delete, at, inner_->Delete(at)); }

DriveError RecordingDrive::CheckDelete(const dos::DriveAt& at) {
    return Logged(LogOp::CheckDelete, at, inner_->CheckDelete(at));
}

DriveError RecordingDrive::SetAttributes(const dos::DriveAt& at, uint8_t attributes) {
    const DriveError e = inner_->SetAttributes(at, attributes);
    Add(LogOp::SetAttributes, e, &at).attributes = attributes;
    return e;
}

DriveError RecordingDrive::Open(const dos::DriveAt& at, dos::OpenMode mode, std::unique_ptr<dos::DriveFile>& file) {
    const DriveError e = Opened(LogOp::Open, inner_->Open(at, mode, file), at, file);
    // Wrapping logs nothing, so the last entry is still this Open, whether it succeeded or not.
    log_->entries.back().mode = mode;
    return e;
}

DriveError RecordingDrive::Create(const dos::DriveAt& at, std::unique_ptr<dos::DriveFile>& file) {
    return Opened(LogOp::Create, inner_->Create(at, file), at, file);
}

// The file has no name yet, so the directory's path is logged, and later entries of this file keep
// that path even after Name. The file number ties them to the name it gets.
DriveError RecordingDrive::CreateUnnamed(const dos::DriveAt& dir, std::unique_ptr<dos::DriveFile>& file) {
    return Opened(LogOp::CreateUnnamed, inner_->CreateUnnamed(dir, file), dir, file);
}

DriveError RecordingDrive::Name(dos::DriveFile& file, const dos::DriveAt& at, dos::Naming naming) {
    RecordingFile* rec = log_->Find(file);
    // The inner drive gets the file it handed out itself, not the wrapper around it. A file
    // without a record is passed on as it came.
    const DriveError e = inner_->Name(rec != nullptr ? rec->Inner() : file, at, naming);
    LogEntry& l = Add(LogOp::Name, e, &at);
    l.file = rec != nullptr ? rec->Id() : 0;
    l.naming = naming;
    return e;
}

DriveError RecordingDrive::Sync() {
    const DriveError e = inner_->Sync();
    // Logged once the inner sync has returned, so entries of earlier calls stand before it in the
    // log.
    Add(LogOp::Sync, e);
    return e;
}

// Which names went is read from the directory before and after, so that a
// leftover sweep that took a real file shows in the log.
DriveError RecordingDrive::RemoveLeftovers(const dos::DriveAt& dir, unsigned& removed) {
    // Lists through the inner drive, so the two listings leave no entries. Names marked as
    // leftovers are skipped, since those are expected to go; a failed listing counts as empty.
    auto names = [&] {
        std::vector<dos::DriveEntry> entries;
        std::vector<std::string> unreachable;
        std::set<std::string> out;
        if (inner_->List(dir, entries, unreachable) == DriveError::Ok)
            for (const dos::DriveEntry& entry : entries)
                if (!entry.leftover) out.insert(entry.name);
        return out;
    };
    const std::set<std::string> before = names();
    const DriveError e = inner_->RemoveLeftovers(dir, removed);
    const std::set<std::string> after = names();
    LogEntry& l = Add(LogOp::RemoveLeftovers, e, &dir);
    // Only names that vanished count, and new ones are ignored. F1 gone from directory A is logged
    // as "A/F1".
    for (const std::string& name : before)
        if (!after.contains(name)) l.removed.push_back(Join(l.path, {name}));
    return e;
}

DriveError RecordingDrive::Space(int64_t& freeBytes, int64_t& totalBytes) {
    const DriveError e = inner_->Space(freeBytes, totalBytes);
    // Only the result is logged, not the two sizes.
    Add(LogOp::Space, e);
    return e;
}

}  // namespace testing_support
