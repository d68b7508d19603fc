/*
 * Appends lines to a host file through one descriptor; the first failure leaves its text in why_,
 * which turns later Append and Flush calls into no-ops.
 */
#include "platform/launch/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/disk/host_fd.h"

namespace dos {

std::unique_ptr<AppendFile> AppendFile::Open(const std::string& path, std::string& why) {
    const int fd =
        host::RetryEintr([&] { return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666); });
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<AppendFile>(new AppendFile(fd));
}

AppendFile::~AppendFile() { ::close(fd_); }

void AppendFile::Append(std::string_view line) {
    if (!Complete()) return;
    std::string whole(line);
    whole += '\n';
    const ssize_t done = host::RetryEintr([&] { return ::write(fd_, whole.data(), whole.size()); });
    // A short write sets no errno, so it needs its own text.
    if (done < 0)
        why_ = std::strerror(errno);
    else if (static_cast<size_t>(done) != whole.size())
        why_ = "a line was written short";
}

void AppendFile::Flush() {
    // A failed sync also stops later appends.
    if (Complete() && ::fdatasync(fd_) != 0) why_ = std::strerror(errno);
}

}  // namespace dos
