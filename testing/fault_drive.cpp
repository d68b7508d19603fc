/*
 * Passes drive and file operations on to an inner drive, counts them and makes the planned ones
 * fail. An operation that can be planned to fail goes through Ledger::Trip, which counts it and
 * decides whether the inner call is made. Opened and created files come back as FaultFiles holding
 * the same ledger, so one count runs over the drive and its files. Name, CopyFrom and the like
 * unwrap such a file before the backend gets it.
 */
#include "testing/fault_drive.h"

#include <algorithm>

namespace dos {
namespace {

size_t Index(DriveOp op) { return static_cast<size_t>(op); }

// A fault file is a backend of its own: Underlying() is the file itself, so
// that a copy from it into any other file reads through it, and its faults.
class FaultFile final : public DriveFile {
public:
    FaultFile(std::unique_ptr<DriveFile> inner, std::shared_ptr<FaultDrive::Ledger> ledger)
        : inner_(std::move(inner)), ledger_(std::move(ledger)) {}

    DriveFile& Inner() { return *inner_; }

    DriveError Read(void* buffer, size_t bytes, size_t& done) override {
        // Zeroed before the plan is asked, so a failed read reports no bytes.
        done = 0;
        return Fails(DriveOp::Read) ? ledger_->plan.error : inner_->Read(buffer, bytes, done);
    }

    DriveError Write(const void* buffer, size_t bytes, size_t& done) override {
        done = 0;
        if (!Fails(DriveOp::Write)) return inner_->Write(buffer, bytes, done);
        if (!ledger_->plan.shortWrite) return ledger_->plan.error;
        // With shortWrite 100, a write of 512 bytes hands 100 to the inner file, and the caller
        // can tell only by done. Once dies has taken effect, later writes are cut the same way.
        return inner_->Write(buffer, std::min(bytes, *ledger_->plan.shortWrite), done);
    }

    DriveError GetTime(uint32_t& stamp) override {
        return Fails(DriveOp::GetTime) ? ledger_->plan.error : inner_->GetTime(stamp);
    }
    DriveError SetTime(uint32_t stamp) override {
        return Fails(DriveOp::SetTime) ? ledger_->plan.error : inner_->SetTime(stamp);
    }
    // Counted and failed as a SetTime; a source of a fault drive is read
    // for it as the backend's own file.
    DriveError CopyTimeFrom(DriveFile& source, uint32_t stamp) override {
        if (Fails(DriveOp::SetTime)) return ledger_->plan.error;
        auto* from = dynamic_cast<FaultFile*>(&source.Underlying());
        return inner_->CopyTimeFrom(from != nullptr ? *from->inner_ : source, stamp);
    }
    // A failed close still closes the file, as a close on the host does.
    DriveError Close() override {
        // The planned error replaces whatever the inner close returned, an error included.
        const DriveError inner = inner_->Close();
        return Fails(DriveOp::Close) ? ledger_->plan.error : inner;
    }
    DriveError Describe(FileState& state) override {
        return Fails(DriveOp::Describe) ? ledger_->plan.error : inner_->Describe(state);
    }
    DriveError SetAttributes(uint8_t attributes) override {
        return Fails(DriveOp::SetFileAttributes) ? ledger_->plan.error : inner_->SetAttributes(attributes);
    }

    // The source's drive fails it as a read, this file's as a write.
    DriveError CopyFrom(DriveFile& source, size_t bytes, size_t& done) override {
        done = 0;
        auto* from = dynamic_cast<FaultFile*>(&source);
        // The source is asked first, and if it fails the target counts nothing. Within one
        // FaultDrive a copy adds two to the total, a Read and then a CopyFrom, so nth 1 without an
        // op fails the Read.
        if (from != nullptr && from->Fails(DriveOp::Read)) return from->ledger_->plan.error;
        DriveFile& in = from != nullptr ? *from->inner_ : source;
        if (!Fails(DriveOp::CopyFrom)) return inner_->CopyFrom(in, bytes, done);
        if (!ledger_->plan.shortWrite) return ledger_->plan.error;
        const DriveError e = inner_->CopyFrom(in, std::min(bytes, *ledger_->plan.shortWrite), done);
        // With shortWrite 300, a copy of 1000 bytes leaves done at 300 and the inner Ok becomes
        // DiskFull; an error of the inner copy comes through unchanged.
        return e != DriveError::Ok ? e : DriveError::DiskFull;
    }
    // Not counted, so it does not shift the operation that nth falls on.
    void ReadAhead() override { inner_->ReadAhead(); }
    DriveError CloneFrom(DriveFile& source) override {
        auto* from = dynamic_cast<FaultFile*>(&source);
        if (from != nullptr && from->Fails(DriveOp::Read)) return from->ledger_->plan.error;
        if (Fails(DriveOp::CloneFrom)) return ledger_->plan.error;
        // Tested after the counting, so a planned fault wins over Unsupported and refused clones
        // still show in the counts.
        if (ledger_->plan.noClones) return DriveError::Unsupported;
        return inner_->CloneFrom(from != nullptr ? *from->inner_ : source);
    }

private:
    bool Fails(DriveOp op) { return ledger_->Trip(op); }

    std::unique_ptr<DriveFile> inner_;
    std::shared_ptr<FaultDrive::Ledger> ledger_;
};

}  // namespace

bool FaultDrive::Ledger::Trip(DriveOp op) {
    ++counts[Index(op)];
    ++total;
    // The counting comes first, so operations refused after the drive has died are in the counts
    // too.
    if (dead) return true;
    if (plan.nth == 0 || (plan.op && *plan.op != op)) return false;
    // With an op, nth is held against the count of that kind, otherwise against the total. Over
    // Read, Write, Write, a plan for Write with nth 2 fails the third call; without an op it fails
    // the second. Unless dies is set, the operations after it go through again.
    if ((plan.op ? counts[Index(op)] : total) != plan.nth) return false;
    fired = true;
    dead = plan.dies;
    return true;
}

FaultDrive::FaultDrive(std::unique_ptr<Drive> inner, const FaultPlan& plan)
    : inner_(std::move(inner)), ledger_(std::make_shared<Ledger>()) {
    ledger_->plan = plan;
}

// The ledger is overwritten in place, not replaced, so files already open follow the new plan, and
// a drive that had died works again.
void FaultDrive::SetPlan(const FaultPlan& plan) {
    *ledger_ = Ledger{};
    ledger_->plan = plan;
}

unsigned FaultDrive::Count(DriveOp op) const { return ledger_->counts[Index(op)]; }
unsigned FaultDrive::CountAll() const { return ledger_->total; }
bool FaultDrive::Fired() const { return ledger_->fired; }

DriveError FaultDrive::Wrap(DriveError inner, std::unique_ptr<DriveFile>& file) {
    // The inner call is an argument of Wrap, so it has already filled file when this line runs. On
    // an error nothing is wrapped.
    if (inner == DriveError::Ok) file = std::make_unique<FaultFile>(std::move(file), ledger_);
    return inner;
}

DriveError FaultDrive::Check() { return ledger_->Trip(DriveOp::Check) ? ledger_->plan.error : inner_->Check(); }

DriveError FaultDrive::OpenDir(const DriveAt& at, std::shared_ptr<const DriveDir>& dir) {
    return ledger_->Trip(DriveOp::OpenDir) ? ledger_->plan.error : inner_->OpenDir(at, dir);
}

void FaultDrive::Misreport(DriveEntry& entry) const {
    const auto& reused = ledger_->plan.reusedInode;
    // With the pair 7 and 3, inode 7 is reported as 3 while a real 3 stays 3, so two entries can
    // share a number. This does not depend on nth.
    if (reused && entry.id.inode == reused->first) entry.id.inode = reused->second;
}

DriveError FaultDrive::Stat(const DriveAt& at, DriveEntry& entry) {
    if (ledger_->Trip(DriveOp::Stat)) return ledger_->plan.error;
    const DriveError e = inner_->Stat(at, entry);
    Misreport(entry);
    return e;
}

DriveError FaultDrive::List(const DriveAt& at, std::vector<DriveEntry>& entries,
                            std::vector<std::string>& unreachable) {
    if (ledger_->Trip(DriveOp::List)) return ledger_->plan.error;
    const DriveError e = inner_->List(at, entries, unreachable);
    for (DriveEntry& entry : entries) Misreport(entry);
    return e;
}

DriveError FaultDrive::MakeDir(const DriveAt& at) {
    return ledger_->Trip(DriveOp::MakeDir) ? ledger_->plan.error : inner_->MakeDir(at);
}

DriveError FaultDrive::RemoveDir(const DriveAt& at) {
    return ledger_->Trip(DriveOp::RemoveDir) ? ledger_->plan.error : inner_->RemoveDir(at);
}

DriveError FaultDrive::Delete(const DriveAt& at) {
    return ledger_->Trip(DriveOp::Delete) ? ledger_->plan.error : inner_->Delete(at);
}

DriveError FaultDrive::CheckDelete(const DriveAt& at) {
    return ledger_->Trip(DriveOp::CheckDelete) ? ledger_->plan.error : inner_->CheckDelete(at);
}

DriveError FaultDrive::SetAttributes(const DriveAt& at, uint8_t attributes) {
    return ledger_->Trip(DriveOp::SetAttributes) ? ledger_->plan.error : inner_->SetAttributes(at, attributes);
}

DriveError FaultDrive::Open(const DriveAt& at, OpenMode mode, std::unique_ptr<DriveFile>& file) {
    if (ledger_->Trip(DriveOp::Open)) return ledger_->plan.error;
    return Wrap(inner_->Open(at, mode, file), file);
}

DriveError FaultDrive::Create(const DriveAt& at, std::unique_ptr<DriveFile>& file) {
    if (ledger_->Trip(DriveOp::Create)) return ledger_->plan.error;
    return Wrap(inner_->Create(at, file), file);
}

DriveError FaultDrive::CreateUnnamed(const DriveAt& dir, std::unique_ptr<DriveFile>& file) {
    if (ledger_->Trip(DriveOp::CreateUnnamed)) return ledger_->plan.error;
    return Wrap(inner_->CreateUnnamed(dir, file), file);
}

DriveError FaultDrive::Name(DriveFile& file, const DriveAt& at, Naming naming) {
    if (ledger_->Trip(DriveOp::Name)) return ledger_->plan.error;
    // A file that is not a FaultFile goes down as it is.
    auto* wrapped = dynamic_cast<FaultFile*>(&file);
    return inner_->Name(wrapped != nullptr ? wrapped->Inner() : file, at, naming);
}

DriveError FaultDrive::Sync() {
    // The plan is asked before syncAtOnce, so a Sync can still be made to fail with that set.
    if (ledger_->Trip(DriveOp::Sync)) return ledger_->plan.error;
    return ledger_->plan.syncAtOnce ? DriveError::Ok : inner_->Sync();
}

DriveError FaultDrive::RemoveLeftovers(const DriveAt& dir, unsigned& removed) {
    // Stays 0 when the planned fault keeps the inner call from running.
    removed = 0;
    return ledger_->Trip(DriveOp::RemoveLeftovers) ? ledger_->plan.error : inner_->RemoveLeftovers(dir, removed);
}

DriveError FaultDrive::Space(int64_t& freeBytes, int64_t& totalBytes) {
    if (ledger_->Trip(DriveOp::Space)) return ledger_->plan.error;
    const FaultPlan& plan = ledger_->plan;
    // With both figures planned the inner drive is not asked at all. With freeBytes alone, the
    // total is the real one, and an error of the inner Space is returned.
    if (!plan.freeBytes || !plan.totalBytes) {
        if (DriveError e = inner_->Space(freeBytes, totalBytes); e != DriveError::Ok) return e;
    }
    freeBytes = plan.freeBytes.value_or(freeBytes);
    totalBytes = plan.totalBytes.value_or(totalBytes);
    return DriveError::Ok;
}

}  // namespace dos
