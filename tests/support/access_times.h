#pragma once
// Access times, for the tests that a step leaves them as they were: an old
// one is set first, older than the object's modification time, so that
// relatime records the next read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

namespace testing_support {

inline void SetAccessed(const std::filesystem::path& p, std::time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

inline std::time_t Accessed(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_atim.tv_sec;
}

// Whether the file system of dir records reads: an empty directory made
// there, given an old access time and listed, has a new one.
inline bool RecordsAccessTimes(const std::filesystem::path& dir) {
    const std::filesystem::path probe = dir / "ATIME-PROBE";
    std::filesystem::create_directory(probe);
    SetAccessed(probe, 86400);
    const bool listedEmpty = std::filesystem::is_empty(probe);  // read, as a listing reads it
    const bool records = listedEmpty && Accessed(probe) != 86400;
    std::filesystem::remove(probe);
    return records;
}

}  // namespace testing_support
