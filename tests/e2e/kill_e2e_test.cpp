// A mirror at a real terminal, ended by SIGKILL at chosen moments: whenever
// the program dies, every source is as it was (bytes, times, mode, stored
// attributes) and every target name holds its old copy exactly or the
// complete new one with its source's date, time and attributes; nothing
// else appears. A mirror run to its end afterwards leaves a full mirror.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "tests/e2e/flows.h"
#include "tests/support/mounted_drives.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::TmuxSession;
using testing_support::MountedDrives;
using testing_support::TempDir;

constexpr uint8_t kAnyFile = dos::attr::ReadOnly | dos::attr::Hidden | dos::attr::System | dos::attr::Archive;

// What the host holds under one name (the access time aside: reading
// changes it).
struct Node {
    bool dir = false;
    std::string data;
    mode_t mode = 0;
    timespec mtime{}, ctime{};
    std::optional<std::string> dosAttrib;  // user.DOSATTRIB
};

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// withCtime: not even a change undone since, which the status change time
// would show.
bool Same(const Node& a, const Node& b, bool withCtime) {
    return a.dir == b.dir && a.data == b.data && a.mode == b.mode && SameTime(a.mtime, b.mtime) &&
           a.dosAttrib == b.dosAttrib && (!withCtime || SameTime(a.ctime, b.ctime));
}

// Every name under a root, by its '/'-separated path from the root.
using Tree = std::map<std::string, Node>;

Tree Snapshot(const fs::path& root) {
    Tree tree;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        if (lstat(e.path().c_str(), &st) != 0) {
            ADD_FAILURE() << "cannot stat " << e.path();
            continue;
        }
        Node n;
        n.dir = S_ISDIR(st.st_mode);
        n.mode = st.st_mode;
        n.mtime = st.st_mtim;
        n.ctime = st.st_ctim;
        if (!n.dir) {
            std::ifstream in(e.path(), std::ios::binary);
            n.data.assign(std::istreambuf_iterator<char>(in), {});
        }
        char value[256];
        const ssize_t length = lgetxattr(e.path().c_str(), "user.DOSATTRIB", value, sizeof value);
        if (length >= 0) n.dosAttrib.emplace(value, static_cast<size_t>(length));
        tree.emplace(fs::relative(e.path(), root).generic_string(), std::move(n));
    }
    return tree;
}

std::string DosName(char drive, const std::string& path) {
    std::string name = std::string(1, drive) + ":\\" + path;
    for (char& c : name)
        if (c == '/') c = '\\';
    return name;
}

// The copy of the source's bytes, DOS date and time and attributes, as the
// mounted drives C: and D: show them.
testing::AssertionResult IsCopy(const std::string& path, const Node& copy, const Node& source) {
    if (copy.data != source.data)
        return testing::AssertionFailure() << "other contents (" << copy.data.size() << " bytes, source "
                                           << source.data.size() << ")";
    dos::SearchRec from, to;
    dos::FindFirst(DosName('C', path), kAnyFile, from);
    if (dos::DosError() != 0) return testing::AssertionFailure() << "the source cannot be found";
    dos::FindFirst(DosName('D', path), kAnyFile, to);
    if (dos::DosError() != 0) return testing::AssertionFailure() << "the copy cannot be found";
    if (to.time != from.time)
        return testing::AssertionFailure() << "DOS time " << to.time << ", source " << from.time;
    if (to.attr != from.attr)
        return testing::AssertionFailure() << "attributes " << int{to.attr} << ", source " << int{from.attr};
    return testing::AssertionSuccess();
}

// --- the fixture

struct SourceDir {
    const char* path;
    char prefix;  // of its file names: A0000.DAT, A0001.DAT, ...
    int files;
    size_t maxSize;  // 0: files of 3 MB and more
    bool inTarget;   // holds older copies of every third file
};

// 656 files, 56 MB; more than one batch of copies.
constexpr SourceDir kSourceDirs[] = {
    {"DIRA", 'A', 260, 8 << 10, true},      {"DIRA/SUB", 'S', 40, 8 << 10, false},
    {"DIRB", 'B', 200, 120 << 10, true},    {"DIRB/BIG", 'G', 6, 0, true},
    {"DIRC", 'C', 150, 16 << 10, false},
};
constexpr char kSourceCount[] = "SOURCE C: = 5 Entries";
constexpr char kTaggedCount[] = "* 5 Dirs Marked *";
// A name in the target that no source has.
constexpr char kOnlyInTarget[] = "DIRA/EXTRA.OLD";

std::string FileName(const SourceDir& d, int i) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%04d.DAT", d.prefix, i);
    return std::string(d.path) + "/" + name;
}

std::string Pseudorandom(size_t size, uint64_t seed) {
    std::string s(size, '\0');
    uint64_t x = seed * 0x9E3779B97F4A7C15u | 1;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x);
    }
    return s;
}

uint8_t SourceAttributes(int i) {
    uint8_t a = dos::attr::Archive;
    if (i % 11 == 3) a |= dos::attr::ReadOnly;
    if (i % 13 == 5) a |= dos::attr::Hidden;
    if (i % 17 == 7) a |= dos::attr::System;
    if (i % 19 == 2) a |= dos::attr::ReadOnly | dos::attr::Hidden;
    return a;
}

void WriteWithTime(const TempDir& drive, char letter, const std::string& path, const std::string& data,
                   uint8_t attributes, time_t mtime) {
    drive.WriteFile(path, data);
    dos::SetFileAttributes(DosName(letter, path), attributes);
    ASSERT_EQ(dos::DosError(), 0) << "extended attributes are needed under " << drive.Str();
    // Even seconds: DOS keeps two-second steps.
    const struct utimbuf t {mtime, mtime};
    ASSERT_EQ(utime((drive / path).c_str(), &t), 0);
}

void MakeSources(const TempDir& src) {
    uint64_t seed = 1;
    for (const SourceDir& d : kSourceDirs) {
        src.MakeDirs(d.path);
        for (int i = 0; i < d.files; ++i, ++seed) {
            const size_t size = d.maxSize == 0 ? (size_t{3} + i) << 20 : (i * size_t{7919}) % d.maxSize;
            ASSERT_NO_FATAL_FAILURE(WriteWithTime(src, 'C', FileName(d, i), Pseudorandom(size, seed),
                                                  SourceAttributes(i), 1600000000 + 2 * i));
        }
    }
}

// Older copies of every third file, read-only, hidden or plain in turn,
// and a name of the target's own.
void MakeOlderCopies(const TempDir& dst) {
    for (const SourceDir& d : kSourceDirs) {
        if (!d.inTarget) continue;
        dst.MakeDirs(d.path);
        for (int i = 0; i < d.files; i += 3) {
            const uint8_t kinds[] = {dos::attr::ReadOnly, dos::attr::Hidden, 0};
            const std::string path = FileName(d, i);
            ASSERT_NO_FATAL_FAILURE(WriteWithTime(dst, 'D', path, "an older copy of " + path,
                                                  dos::attr::Archive | kinds[i / 3 % 3], 1500000000 + 2 * i));
        }
    }
    ASSERT_NO_FATAL_FAILURE(
        WriteWithTime(dst, 'D', kOnlyInTarget, "kept", dos::attr::Archive | dos::attr::ReadOnly, 1500000000));
}

// --- the checks

void ExpectSourcesAsTheyWere(const Tree& before, const fs::path& root) {
    const Tree now = Snapshot(root);
    for (const auto& [path, node] : before) {
        const auto it = now.find(path);
        if (it == now.end()) {
            ADD_FAILURE() << "source " << path << " is gone";
        } else {
            EXPECT_TRUE(Same(it->second, node, true)) << "source " << path << " was changed";
        }
    }
    for (const auto& [path, node] : now)
        EXPECT_TRUE(before.contains(path)) << "the source drive got " << path;
}

// Each target name holds what it held before or the whole new copy of its
// source; a directory is one the target had or one the mirror made for a
// source directory. With complete, every source has its copy.
void ExpectOldOrNew(const Tree& older, const Tree& sources, const fs::path& root, bool complete) {
    const Tree now = Snapshot(root);
    for (const auto& [path, node] : older)
        EXPECT_TRUE(now.contains(path)) << "target " << path << " is gone";
    for (const auto& [path, node] : now) {
        SCOPED_TRACE("target " + path);
        EXPECT_NE(fs::path(path).filename().string().rfind("~QV", 0), 0u) << "a temporary file is left";
        const auto old = older.find(path);
        const auto source = sources.find(path);
        if (node.dir) {
            EXPECT_TRUE(old != older.end() || (source != sources.end() && source->second.dir)) << "a new directory";
        } else if (source != sources.end()) {
            const bool kept = old != older.end() && Same(old->second, node, false);
            if (!kept || complete) {
                EXPECT_TRUE(IsCopy(path, node, source->second)) << "neither the old copy nor the new";
            }
        } else if (old != older.end()) {
            EXPECT_TRUE(Same(old->second, node, false)) << "a file with no source was changed";
        } else {
            ADD_FAILURE() << "a name that neither the target nor a source had";
        }
    }
    if (!complete) return;
    for (const auto& [path, node] : sources) EXPECT_TRUE(now.contains(path)) << path << " has no copy";
}

// --- driving the program

// From the title screen to the transfer question, every directory grabbed.
void ToTheTransferQuestion(const TmuxSession& s) {
    ASSERT_NO_FATAL_FAILURE(e2e::OpenMirrorMenu(s));
    ASSERT_TRUE(s.WaitForText(kSourceCount)) << s.Capture();
    s.SendKeys({"g"});
    ASSERT_TRUE(s.WaitForText(kTaggedCount)) << s.Capture();
    s.SendKeys({"m"});
    ASSERT_TRUE(s.WaitForText("TRANSFER FILES FROM TAGGED DIRECTORIES TO TARGET DISK? Y/N", 10s)) << s.Capture();
}

// The rows of the pane, one character a column (a frame glyph becomes '#').
std::vector<std::string> Rows(const std::string& capture) {
    std::vector<std::string> rows(1);
    for (const char c : capture) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\n')
            rows.emplace_back();
        else if ((b & 0xC0) == 0x80)
            continue;
        else
            rows.back() += b < 0x80 ? c : '#';
    }
    return rows;
}

// The Copied figure of the Status Report while it shows the source
// directory dir; -1 when it shows another.
int CopiedIn(const std::string& capture, std::string_view dir) {
    const std::vector<std::string> rows = Rows(capture);
    if (rows.size() < 11 || rows[3].size() < 10 || rows[10].size() < 40) return -1;
    const std::string source = rows[3].substr(9, rows[3].find(' ', 9) - 9);  // from column 10
    if (source != dir) return -1;
    int copied = 0;
    for (size_t i = 39; i < rows[10].size() && rows[10][i] >= '0' && rows[10][i] <= '9'; ++i)  // column 40
        copied = copied * 10 + (rows[10][i] - '0');
    return copied;
}

// Names given in one target directory, as the kernel tells them.
class NameWatch {
public:
    explicit NameWatch(const fs::path& dir) : fd_(inotify_init1(IN_CLOEXEC)) {
        if (fd_ < 0 || inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
            ADD_FAILURE() << "cannot watch " << dir;
    }
    ~NameWatch() {
        if (fd_ >= 0) close(fd_);
    }
    NameWatch(const NameWatch&) = delete;
    NameWatch& operator=(const NameWatch&) = delete;

    // Waits for a name that begins with prefix; false after the timeout.
    bool WaitFor(std::string_view prefix, std::chrono::milliseconds timeout) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0ms || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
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

// Where a run is cut short.
struct KillPoint {
    const char* when;
    const char* shownDir;  // the Status Report shows this source directory...
    int copied;            // ...and at least this many files copied from it
    const char* named;     // or: the target gets a name beginning so (dir/name)
};

const KillPoint kKillPoints[] = {
    {"during the first files", "C:\\DIRA", 5, nullptr},
    {"mid-way", "C:\\DIRB", 60, nullptr},
    {"as the first copies get their names", nullptr, 0, "DIRA/A0001.DAT"},
    {"near the end", "C:\\DIRC", 140, nullptr},
    {"as the last copy gets its name", nullptr, 0, "DIRC/C0149.DAT"},
};

TEST(KillE2E, SigkillAtAnyPointLeavesSourcesAndEveryTargetNameWhole) {
    REQUIRE_TMUX();
    MountedDrives drives;
    const TempDir& src = drives.Mount('C');
    ASSERT_NO_FATAL_FAILURE(MakeSources(src));
    const Tree sources = Snapshot(src.Path());

    const TempDir* dst = nullptr;
    for (const KillPoint& k : kKillPoints) {
        SCOPED_TRACE(std::string("killed ") + k.when);
        dst = &drives.Mount('D');
        ASSERT_NO_FATAL_FAILURE(MakeOlderCopies(*dst));
        const Tree older = Snapshot(dst->Path());

        std::vector<std::string> args = e2e::kFast;
        args.insert(args.end(), {"--drive", "C=" + src.Str(), "--drive", "D=" + dst->Str()});
        TmuxSession s(args);
        ASSERT_NO_FATAL_FAILURE(ToTheTransferQuestion(s));
        if (k.named != nullptr) {
            const fs::path named = k.named;
            const NameWatch watch(*dst / named.parent_path().string());
            s.SendKeys({"y"});
            ASSERT_TRUE(watch.WaitFor(named.filename().string(), 30s)) << s.Capture();
            s.Signal(SIGKILL);
        } else {
            s.SendKeys({"y"});
            ASSERT_TRUE(e2e::WaitUntil([&] { return CopiedIn(s.Capture(), k.shownDir) >= k.copied; }, 30s))
                << s.Capture();
            s.Signal(SIGKILL);
        }
        ASSERT_EQ(s.WaitForExit(), 128 + SIGKILL) << s.Capture();
        SCOPED_TRACE("the screen at the kill:\n" + s.Capture());
        ExpectSourcesAsTheyWere(sources, src.Path());
        ExpectOldOrNew(older, sources, dst->Path(), false);
    }

    // The last target, cut short near its end, mirrored again to the end.
    const Tree older = Snapshot(dst->Path());
    std::vector<std::string> args = e2e::kFast;
    args.insert(args.end(), {"--drive", "C=" + src.Str(), "--drive", "D=" + dst->Str()});
    TmuxSession s(args);
    ASSERT_NO_FATAL_FAILURE(ToTheTransferQuestion(s));
    s.SendKeys({"y"});
    ASSERT_TRUE(s.WaitForText("FILE TRANSFERS COMPLETED", 30s)) << s.Capture();
    EXPECT_EQ(s.Capture().find("NOT COPIED"), std::string::npos) << s.Capture();
    ASSERT_TRUE(s.WaitForText("Mirror Tagged Dirs", 10s)) << s.Capture();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
    e2e::LeaveThroughTheExitQuestion(s);
    ExpectSourcesAsTheyWere(sources, src.Path());
    ExpectOldOrNew(older, sources, dst->Path(), true);
}

}  // namespace
