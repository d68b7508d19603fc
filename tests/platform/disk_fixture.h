#pragma once
// Host directories for the disk-service tests: a fresh base directory per
// test, holding the drive roots and an "outside" directory that no drive
// may reach. The drive table is emptied before and after each test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/disk/dos.h"
#include "platform/disk/drive.h"
#include "platform/disk/host/host_drive.h"

namespace disk_test {

namespace fs = std::filesystem;

// A base for temporary directories where user.* extended attributes work,
// if there is one: /tmp may be a tmpfs without them.
inline const std::string& TempBase() {
    static const std::string base = [] {
        const char* env = std::getenv("TMPDIR");
        for (std::string candidate : {std::string("/var/tmp"), std::string(env ? env : ""), std::string("/tmp")}) {
            if (candidate.empty() || access(candidate.c_str(), W_OK) != 0) continue;
            const std::string probe = candidate + "/quorvane-xattr-probe-" + std::to_string(getpid());
            std::ofstream(probe).put('x');
            const bool ok = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
            unlink(probe.c_str());
            if (ok) return candidate;
        }
        return std::string("/tmp");
    }();
    return base;
}

class DiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = TempBase() + "/quorvane-disk-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        base_ = tmpl;
        fs::create_directory(base_ / "c");
        fs::create_directory(base_ / "outside");
        dos::ResetDisk();
        dos::MountDrive('C', dos::MakeHostDrive((base_ / "c").string()));
    }
    void TearDown() override {
        dos::ResetDisk();
        std::error_code ec;
        fs::remove_all(base_, ec);  // removes links, never what they point at
    }

    fs::path C(const std::string& rel = "") const { return rel.empty() ? base_ / "c" : base_ / "c" / rel; }
    fs::path Outside(const std::string& rel = "") const {
        return rel.empty() ? base_ / "outside" : base_ / "outside" / rel;
    }
    fs::path Base() const { return base_; }

    static void Write(const fs::path& p, const std::string& content) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static bool HasXattr(const fs::path& p) { return getxattr(p.c_str(), "user.DOSATTRIB", nullptr, 0) >= 0; }
    static void SetRaw(const fs::path& p, const std::string& bytes) {
        ASSERT_EQ(lsetxattr(p.c_str(), "user.DOSATTRIB", bytes.data(), bytes.size(), 0), 0);
    }
    static std::string GetRaw(const fs::path& p) {
        char buf[256];
        const ssize_t n = getxattr(p.c_str(), "user.DOSATTRIB", buf, sizeof buf);
        return n < 0 ? std::string("<none>") : std::string(buf, static_cast<size_t>(n));
    }
    static void MakeReadOnly(const fs::path& p) { chmod(p.c_str(), 0444); }

    // Skips the test, visibly, where the temporary file system keeps no
    // user.* extended attributes.
    bool XattrMissing() const {
        const fs::path probe = base_ / "probe";
        Write(probe, "");
        const bool ok = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
        fs::remove(probe);
        return !ok;
    }

    fs::path base_;
};

#define REQUIRE_XATTR()                                                                       \
    do {                                                                                      \
        if (XattrMissing()) GTEST_SKIP() << "no user.* extended attributes under " << Base(); \
    } while (0)

// The exit code of body run by user 65534 in a child process where the test
// runs as root, who reads and deletes anything; body's own where it does
// not. 99: the child could not become the user; 128 + n: signal n killed it.
inline int AsOrdinaryUser(const std::function<int()>& body) {
    if (geteuid() != 0) return body();
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// The names a search finds, in the order it finds them.
inline std::vector<std::string> Names(const std::string& pattern, uint8_t mask) {
    std::vector<std::string> names;
    dos::SearchRec rec;
    for (dos::FindFirst(pattern, mask, rec); dos::DosError() == 0; dos::FindNext(rec)) names.push_back(rec.name);
    return names;
}

}  // namespace disk_test
