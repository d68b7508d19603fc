#pragma once
// An open file of a host drive.
#include <cstddef>
#include <cstdint>

#include "platform/drive.h"
#include "platform/host_fd.h"

namespace dos::host {

class HostFile final : public DriveFile {
public:
    // A file reached through a link, or one with other names that may lie
    // outside the drive, is only read through.
    enum class Access { ReadWrite, ReadOnlyMedium, ReadThrough };
    HostFile(Fd fd, Access access) : fd_(std::move(fd)), access_(access) {}
    ~HostFile() override { ApplyTime(); }

    DriveError Read(void* buffer, size_t bytes, size_t& done) override;
    DriveError Write(const void* buffer, size_t bytes, size_t& done) override;
    DriveError Flush() override;
    DriveError GetTime(uint32_t& stamp) override;
    DriveError SetTime(uint32_t stamp) override;
    DriveError Close() override;

private:
    // Writes after SetTime move the modification time on; the stamp is put
    // back when the file closes, after its last write.
    DriveError ApplyTime();

    Fd fd_;
    Access access_;
    bool timeSet_ = false;
    uint32_t stamp_ = 0;
    int64_t seconds_ = 0;
};

}  // namespace dos::host
