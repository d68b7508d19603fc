#pragma once
// What the tests of copies in the making share: names in a directory, the
// temporary names, patterned contents and a copy block by block.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/disk/host/host_resolver.h"
#include "testing/fault_drive.h"
#include "tests/platform/disk_fixture.h"
#include "tests/support/private_mounts.h"
#include "tests/support/program_xattrs.h"

namespace disk_copy_test {

using disk_test::AsOrdinaryUser;
using disk_test::DiskTest;
namespace fs = std::filesystem;
using dos::Naming;
using dos::host::CopyWays;
using testing_support::ProgramXattrs;
using namespace dos::attr;
using Names_ = std::vector<std::string>;

inline constexpr size_t kBlock = 62080;

inline Names_ Entries(const fs::path& dir) {
    Names_ names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline bool IsTemporaryName(const std::string& name) { return dos::host::IsTemporaryName(name); }

inline struct stat StatOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
    return st;
}

inline std::string Pattern(size_t size, unsigned seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 4096) & 0xFF);
    return s;
}

// Copies all of from into to in blocks; false where a block came back short
// before the end or a status was set.
inline bool CopyAll(dos::File& from, dos::File& to, size_t size) {
    size_t total = 0;
    for (;;) {
        const size_t done = dos::CopyBlock(from, to, kBlock);
        if (dos::IoResult() != 0) return false;
        total += done;
        if (done < kBlock) break;
    }
    return total == size;
}

}  // namespace disk_copy_test
