#pragma once
// An open file of a host drive.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/disk/drive.h"
#include "platform/disk/host_fd.h"

namespace dos::host {

// How a copy in the making (Drive::CreateUnnamed) gets its name.
enum class CopyKind : uint8_t {
    LinkFd,     // a file without a name, linked by its descriptor
    LinkProc,   // a file without a name, linked through /proc/self/fd
    Temporary,  // a temporary file of a fresh name of the program's own
};

// Where a copy in the making came from, for the one call that names it.
struct CopyOrigin {
    const void* owner = nullptr;  // the resolver of the drive that made it
    CopyKind kind = CopyKind::LinkFd;
    Fd dir;                 // the directory it was made in, for a Temporary
    std::string temporary;  // its name there, for a Temporary
    bool named = false;     // it has its own name now
};

// A fresh name for a temporary file of the program's: a copy where the file
// system has no unnamed files, or a step on a copy's way to its name. A
// hidden name, a random token of 128 bits and a suffix of the program's
// own: no user's file is taken for one, and no two runs make the same.
std::string UniqueFileName();
// Whether name has the form UniqueFileName gives. A drive never shows such
// a name: whatever stands under one is the program's, or no file of the
// user's to take care of.
bool IsTemporaryName(std::string_view name);

// Links the file without a name fd as name in dir, the way kind says (not
// Temporary); -1 and errno where it fails.
int LinkUnnamed(int fd, CopyKind kind, int dir, const char* name);

class HostFile final : public DriveFile {
public:
    // A file reached through a link, or one with other names that may lie
    // outside the drive, is only read through; a file opened for reading
    // takes no write of any kind.
    enum class Access { ReadWrite, ReadOnlyMedium, ReadThrough, ReadOnly };
    // opened: what the file was as its open found it, where the open looked.
    HostFile(Fd fd, Access access, std::unique_ptr<CopyOrigin> copy = nullptr, const struct stat* opened = nullptr);
    ~HostFile() override;

    DriveError Read(void* buffer, size_t bytes, size_t& done) override;
    DriveError Write(const void* buffer, size_t bytes, size_t& done) override;
    DriveError GetTime(uint32_t& stamp) override;
    DriveError SetTime(uint32_t stamp) override;
    DriveError CopyTimeFrom(DriveFile& source, uint32_t stamp) override;
    DriveError Close() override;
    DriveError Describe(FileState& state) override;
    DriveError DescribeOpened(FileState& state) override;
    DriveError SetAttributes(uint8_t attributes) override;
    DriveError CopyFrom(DriveFile& source, size_t bytes, size_t& done) override;
    DriveError CloneFrom(DriveFile& source) override;
    void ReadAhead() override;

    int Descriptor() const { return fd_.Get(); }
    // Set for a copy from CreateUnnamed.
    CopyOrigin* Copy() const { return copy_.get(); }

private:
    // Ok, or why this file takes no writes.
    DriveError Writable() const;
    // Writes after SetTime move the modification time on; the stamp is put
    // back when the file closes, after its last write, if there was one.
    DriveError ApplyTime();
    DriveError KeepTime(uint32_t stamp, const struct timespec& time);
    // A temporary copy that never got its name goes when it closes.
    DriveError DiscardTemporary();
    DriveError CopyByReading(DriveFile& source, size_t bytes, size_t& done);
    void StartWriteBack(off_t upTo);
    // What the file is now: the look Describe took, where no data has moved
    // since and it has not served a copy's step yet (take: it serves this
    // one only), else a fresh one.
    int Look(struct stat& st, bool take);

    Fd fd_;
    Access access_;
    std::unique_ptr<CopyOrigin> copy_;
    bool timeSet_ = false;
    bool writtenSinceTime_ = false;  // the stamp needs putting back
    uint32_t stamp_ = 0;
    struct timespec time_ {};
    bool kernelCopies_ = true;  // until copy_file_range says it cannot
    off_t writeBackFrom_ = 0;   // where the disk has not been asked to write yet
    // Where reads and writes go on: the file's own, as no call moves it
    // but these, so no seek is ever needed.
    off_t pos_ = 0;
    // Describe's look, for the calls that a copy makes right after it.
    struct stat described_ {};
    bool describedFresh_ = false;
    std::optional<struct stat> opened_;
};

}  // namespace dos::host
