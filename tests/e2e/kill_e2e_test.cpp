// A mirror at a real terminal, ended by SIGKILL at chosen moments: whenever
// the program dies, every source is as it was (bytes, times, mode, stored
// attributes) and every target name holds its old copy exactly or the
// complete new one with its source's date, time and attributes. Nothing
// else appears but, at most, the one temporary file of a copy that was
// being put in place of an older one, and nothing carries an attribute of
// the program's. A mirror run to its end afterwards leaves a full mirror
// and no temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirror/copy_batch.h"
#include "platform/disk/dos.h"
#include "platform/disk/host/host_file.h"
#include "tests/e2e/flows.h"
#include "tests/e2e/watch.h"
#include "tests/support/mounted_drives.h"
#include "tests/support/program_xattrs.h"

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
    std::vector<std::string> programXattrs;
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
            n.data.resize(static_cast<size_t>(st.st_size));
            std::ifstream in(e.path(), std::ios::binary);
            if (!in.read(n.data.data(), st.st_size)) ADD_FAILURE() << "cannot read " << e.path();
        }
        n.programXattrs = testing_support::ProgramXattrs(e.path());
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

// --- the fixture

struct SourceDir {
    const char* path;
    char prefix;  // of its file names: A0000.DAT, A0001.DAT, ...
    int files;
    size_t maxSize;  // 0: files of 3 MB and more
    bool inTarget;   // holds older copies of every third file
};

// Copies a batch holds under the limit of open files the program is given
// here (a quarter of what is left after 64): fewer than the tree has.
constexpr size_t kBatchFiles = 512;
static_assert(kBatchFiles <= qv::CopyBatch::kMaxFiles);

// 656 files, 49 MB: more than one batch of copies.
constexpr SourceDir kSourceDirs[] = {
    {"DIRA", 'A', 260, 8 << 10, true}, {"DIRA/SUB", 'S', 40, 8 << 10, false}, {"DIRB", 'B', 200, 120 << 10, true},
    {"DIRB/BIG", 'G', 6, 0, true},     {"DIRC", 'C', 150, 16 << 10, false},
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
    for (size_t at = 0; at < size; at += sizeof x) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(s.data() + at, &x, std::min(sizeof x, size - at));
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
    const struct utimbuf t { mtime, mtime };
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

// What DOS shows of the files of every source directory's name on a drive:
// date and time, attributes.
using DosView = std::map<std::string, std::pair<uint32_t, uint8_t>>;

DosView ViewOf(char drive) {
    DosView view;
    for (const SourceDir& d : kSourceDirs) {
        dos::SearchRec rec;
        for (dos::FindFirst(DosName(drive, std::string(d.path) + "/*.*"), kAnyFile, rec); dos::DosError() == 0;
             dos::FindNext(rec))
            view[std::string(d.path) + "/" + rec.name] = {rec.time, rec.attr};
    }
    return view;
}

// The source's bytes, with its DOS date and time and attributes.
testing::AssertionResult IsCopy(const std::string& path, const Node& copy, const Node& source, const DosView& copies,
                                const DosView& sources) {
    if (copy.data != source.data)
        return testing::AssertionFailure()
               << "other contents (" << copy.data.size() << " bytes, source " << source.data.size() << ")";
    const auto to = copies.find(path), from = sources.find(path);
    if (to == copies.end() || from == sources.end()) return testing::AssertionFailure() << "not seen by DOS";
    if (to->second.first != from->second.first)
        return testing::AssertionFailure() << "DOS time " << to->second.first << ", source " << from->second.first;
    if (to->second.second != from->second.second)
        return testing::AssertionFailure()
               << "attributes " << int{to->second.second} << ", source " << int{from->second.second};
    return testing::AssertionSuccess();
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
    for (const auto& [path, node] : now) EXPECT_TRUE(before.contains(path)) << "the source drive got " << path;
}

bool TemporaryName(const std::string& path) { return dos::host::IsTemporaryName(fs::path(path).filename().string()); }

enum class Ending { Killed, Completed };

// Each target name holds what it held before or the whole new copy of its
// source; a directory is one the target had or one the mirror made for a
// source directory. After a completed run every source has its copy and no
// temporary file is left. A copy that replaces an older one is linked
// under a fresh name and renamed over it: a kill between the two leaves
// that one temporary file, which the next run into the directory removes.
void ExpectOldOrNew(const Tree& older, const Tree& sources, const fs::path& root, Ending ending) {
    const bool complete = ending == Ending::Completed;
    int leftovers = 0;
    const Tree now = Snapshot(root);
    const DosView copies = ViewOf('D'), sourceView = ViewOf('C');
    for (const auto& [path, node] : older)
        EXPECT_TRUE(now.contains(path) || TemporaryName(path)) << "target " << path << " is gone";
    for (const auto& [path, node] : now) {
        SCOPED_TRACE("target " + path);
        const auto old = older.find(path);
        const auto source = sources.find(path);
        EXPECT_TRUE(node.programXattrs.empty()) << "an attribute of the program's stays";
        if (TemporaryName(path)) {
            EXPECT_FALSE(complete) << "a temporary file is left after a completed run";
            ++leftovers;
        } else if (node.dir) {
            EXPECT_TRUE(old != older.end() || (source != sources.end() && source->second.dir)) << "a new directory";
        } else if (source != sources.end()) {
            const bool kept = old != older.end() && Same(old->second, node, false);
            if (!kept || complete) {
                EXPECT_TRUE(IsCopy(path, node, source->second, copies, sourceView))
                    << "neither the old copy nor the new";
            }
        } else if (old != older.end()) {
            EXPECT_TRUE(Same(old->second, node, false)) << "a file with no source was changed";
        } else {
            ADD_FAILURE() << "a name that neither the target nor a source had";
        }
    }
    EXPECT_LE(leftovers, 1) << "temporary files of more than the one copy being named";
    if (!complete) return;
    for (const auto& [path, node] : sources) EXPECT_TRUE(now.contains(path)) << path << " has no copy";
}

// --- driving the program

// The nth file in the order of the copies: directories in list order, files
// by name.
std::string NthCopied(size_t n) {
    for (const SourceDir& d : kSourceDirs) {
        if (n <= static_cast<size_t>(d.files)) return FileName(d, static_cast<int>(n) - 1);
        n -= static_cast<size_t>(d.files);
    }
    const SourceDir& last = kSourceDirs[std::size(kSourceDirs) - 1];
    return FileName(last, last.files - 1);
}

// Where a run is cut short: at the first event of a kind on a name that
// begins so (directory/name).
struct KillPoint {
    const char* when;
    char drive;  // C: the source, D: the target
    uint32_t event;
    std::string name;
};

const KillPoint kKillPoints[] = {
    {"during the first files", 'C', IN_OPEN, "DIRA/A0003.DAT"},
    {"while a large file is copied", 'C', IN_OPEN, "DIRB/BIG/G0003.DAT"},
    // The batch is full: the flush that makes it durable starts.
    {"as the first batch is flushed", 'C', IN_CLOSE_NOWRITE, NthCopied(kBatchFiles)},
    {"as the first copies get their names", 'D', IN_CREATE, "DIRA/A0001.DAT"},
    {"between two batches", 'C', IN_OPEN, "DIRC/C0100.DAT"},
    {"as the last copy gets its name", 'D', IN_CREATE | IN_MOVED_TO, "DIRC/C0149.DAT"},
    // Last, as the run that follows completes its target: a copy that
    // replaces an older one gets a fresh name first, then the old one's.
    // Of the names made in the directory, only the temporary ones are hidden.
    {"as a copy is linked to replace an older one", 'D', IN_CREATE, "DIRB/."},
};

// The program on the two drives, at the transfer question with every
// directory grabbed; the missing directories have been made.
void ToTheTransferQuestion(const TempDir& src, const TempDir& dst, std::optional<TmuxSession>& s) {
    std::vector<std::string> args = e2e::kFast;
    args.insert(args.end(), {"--drive", "C=" + src.Str(), "--drive", "D=" + dst.Str()});
    // A limit of open files that makes batches of kBatchFiles, so that the
    // first one is full where the kill points expect it, whatever limit the
    // tests run under.
    s.emplace(args, e2e::PaneSize{}, std::vector<std::string>{},
              "ulimit -Sn " + std::to_string(4 * kBatchFiles + 64) + " 2>/dev/null");
    ASSERT_NO_FATAL_FAILURE(e2e::OpenMirrorMenu(*s));
    ASSERT_TRUE(s->WaitForText(kSourceCount)) << s->Capture();
    s->SendKeys({"g"});
    ASSERT_TRUE(s->WaitForText(kTaggedCount)) << s->Capture();
    s->SendKeys({"m"});
    ASSERT_TRUE(s->WaitForText("TRANSFER FILES FROM TAGGED DIRECTORIES TO TARGET DISK? Y/N", 10s)) << s->Capture();
}

TEST(KillE2E, SigkillAtAnyPointLeavesSourcesAndEveryTargetNameWhole) {
    REQUIRE_TMUX();
    MountedDrives drives;
    const TempDir& src = drives.Mount('C');
    ASSERT_NO_FATAL_FAILURE(MakeSources(src));
    const Tree sources = Snapshot(src.Path());

    const TempDir* dst = nullptr;
    for (const KillPoint& k : kKillPoints) {
        SCOPED_TRACE(std::string("killed ") + k.when + " (" + k.name + ")");
        dst = &drives.Mount('D');
        ASSERT_NO_FATAL_FAILURE(MakeOlderCopies(*dst));
        const Tree older = Snapshot(dst->Path());
        std::optional<TmuxSession> s;
        ASSERT_NO_FATAL_FAILURE(ToTheTransferQuestion(src, *dst, s));
        const fs::path name = k.name;
        const e2e::Watch watch((k.drive == 'C' ? src : *dst) / name.parent_path().string(), k.event);
        s->SendKeys({"y"});
        ASSERT_TRUE(watch.WaitFor(name.filename().string(), 30s)) << s->Capture();
        s->Signal(SIGKILL);
        // A kill that finds the program inside a flush ends it only when the
        // flush returns, which on a busy disk can take many seconds.
        ASSERT_EQ(s->WaitForExit(60s), 128 + SIGKILL) << s->Capture();
        ExpectSourcesAsTheyWere(sources, src.Path());
        ExpectOldOrNew(older, sources, dst->Path(), Ending::Killed);
    }

    // The last target, cut short, mirrored again to the end.
    const Tree older = Snapshot(dst->Path());
    std::optional<TmuxSession> s;
    ASSERT_NO_FATAL_FAILURE(ToTheTransferQuestion(src, *dst, s));
    // The last copy getting its name: the Status Report has been drawn, and
    // the mirror menu that shows without it now is the one after the run.
    const SourceDir& last = kSourceDirs[std::size(kSourceDirs) - 1];
    const fs::path lastCopy = FileName(last, last.files - 1);
    const e2e::Watch named(*dst / lastCopy.parent_path().string(), IN_CREATE | IN_MOVED_TO);
    s->SendKeys({"y"});
    ASSERT_TRUE(named.WaitFor(lastCopy.filename().string(), 60s)) << s->Capture();
    ASSERT_NO_FATAL_FAILURE(e2e::PastTheCompletionBox(*s));
    ASSERT_TRUE(e2e::WaitUntil(
        [&] {
            const std::string screen = s->Capture();
            return screen.find("FILE TRANSFER IN PROGRESS") == std::string::npos &&
                   screen.find("Mirror Tagged Dirs") != std::string::npos;
        },
        30s))
        << s->Capture();
    s->SendKeys({"Escape"});
    ASSERT_TRUE(s->WaitForText("MAIN MENU")) << s->Capture();
    e2e::LeaveThroughTheExitQuestion(*s);
    ExpectSourcesAsTheyWere(sources, src.Path());
    ExpectOldOrNew(older, sources, dst->Path(), Ending::Completed);
}

}  // namespace
