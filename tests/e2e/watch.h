#pragma once
// What happens to the names of one directory, as the kernel tells it: the
// end-to-end tests learn from it where the program is in its disk work.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace e2e {

class Watch {
public:
    Watch(const std::filesystem::path& dir, uint32_t events) : fd_(inotify_init1(IN_CLOEXEC)) {
        if (fd_ < 0 || inotify_add_watch(fd_, dir.c_str(), events) < 0) ADD_FAILURE() << "cannot watch " << dir;
    }
    ~Watch() {
        if (fd_ >= 0) close(fd_);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // Waits for an event on a name that begins with prefix; false after
    // the timeout. A timeout of zero looks only at the events already come.
    bool WaitFor(std::string_view prefix, std::chrono::milliseconds timeout) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const auto left =
                std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                           deadline - std::chrono::steady_clock::now()));
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) return false;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len > 0 && std::string_view(e->name).starts_with(prefix)) return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }

private:
    int fd_;
};

}  // namespace e2e
