#pragma once
// The removal tests' fixture: drive C on a fresh host directory, scanned as
// the drive selection does it, a recorder of what the screen and the disk
// showed at every key and pause, and host snapshots to prove what a removal
// left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/menus.h"
#include "app/remove_view.h"
#include "lists/dir_list.h"
#include "lists/panes.h"
#include "lists/scanner.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "platform/disk/dos.h"
#include "remove/state.h"
#include "screen/state.h"
#include "testing/headless.h"
#include "tests/support/mounted_drives.h"
#include "tests/support/pc_fixture.h"
#include "tests/support/run.h"

namespace remove_test {

namespace fs = std::filesystem;
using dos::HeadlessPc;

inline std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The inside of the message windows, as text.
inline std::string WideText() { return Trim(HeadlessPc::Span(3, 8, 75)); }
inline std::string MediumText() { return Trim(HeadlessPc::Span(14, 10, 53)); }
inline std::string SmallText() { return Trim(HeadlessPc::Span(21, 11, 38)); }

// Everything under a host directory, links not followed: for each path its
// kind and permission bits, its stored DOS attributes, and its content or
// link target.
using Snapshot = std::map<std::string, std::string>;

inline Snapshot Snap(const fs::path& root) {
    Snapshot out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path& p = it->path();
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) continue;
        std::ostringstream what;
        what << std::oct << st.st_mode << ' ';
        char value[64];
        const ssize_t n = ::lgetxattr(p.c_str(), "user.DOSATTRIB", value, sizeof value);
        if (n > 0) what << std::string(value, static_cast<size_t>(n)) << ' ';
        if (S_ISLNK(st.st_mode)) {
            what << "-> " << fs::read_symlink(p, ec).string();
        } else if (S_ISREG(st.st_mode)) {
            std::ifstream in(p, std::ios::binary);
            what << std::string(std::istreambuf_iterator<char>(in), {});
        }
        out[fs::relative(p, root).string()] = what.str();
    }
    return out;
}

inline bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// What the screen and the program showed when the program took a key or
// ended a pause.
struct Moment {
    bool key = false;
    uint64_t pauseMs = 0;
    bool silent = false;  // no tone sounded during the pause
    std::string wide, medium, small;
    std::string row7;   // the wide window's top frame with its title
    std::string row9;   // the medium window's top frame with its title
    std::string row10;  // the small window's top frame with its title
    uint8_t nameAttr = 0, noteAttr = 0;
    std::string fileRow;  // the medium window's row from column 14
    int16_t windows = 0;
    uint8_t dirsRemoved = 0;
};

class RemoveTest : public testing_support::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        c = &drives.Mount('C');
        qv::SourceRoot = "C:";
        qv::SourceChosen = 1;
    }

    // The source drive scanned into the source list and shown, as a drive
    // selection leaves it.
    static void ScanSource() {
        qv::ClearList(qv::Side::Source);
        qv::ShowPaneHeader(qv::Side::Source, qv::WorkBox);
        qv::ScanDirectories(qv::SourceRoot, qv::Side::Source, qv::WriteScanLine);
        qv::SourcePos = 1;
        qv::ShowListPage(qv::Side::Source, 1);
        qv::ShowEntryCount(qv::Side::Source);
        dos::SetWindow(1, 1, 80, 25);
    }

    static int IndexOf(const std::string& entry) {
        for (int i = 1; i < qv::SourceNext; ++i)
            if (qv::Untagged(qv::SourceList[i]) == entry) return i;
        ADD_FAILURE() << "no entry " << entry;
        return 0;
    }

    // Tags the named entries ("C:\A") as the tag browser leaves them.
    static void Tag(const std::vector<std::string>& entries) {
        for (const std::string& e : entries) {
            const int i = IndexOf(e);
            if (i == 0 || qv::IsTagged(qv::SourceList[i])) continue;
            qv::AddTag(qv::SourceList[i]);
            ++qv::TaggedCount;
        }
        qv::DirsTagged = qv::TaggedCount > 0 ? 1 : 0;
    }

    static std::vector<std::string> SourceEntries() {
        std::vector<std::string> out;
        for (int i = 1; i < qv::SourceNext; ++i) out.push_back(qv::SourceList[i]);
        return out;
    }

    // Sets DOS attributes through the disk services; skips the test where
    // the host directory cannot keep them.
    static bool SetAttributes(const std::string& dosName, uint8_t attributes) {
        dos::SetFileAttributes(dosName, attributes);
        return dos::DosError() == dos::status::Ok;
    }

    // Every pause of the program is longer than 0 ms, so a moment without
    // time passing is a key taken.
    void Record() {
        uint64_t clock = pc.NowMs();
        pc.onEvent = [this, clock](HeadlessPc& p) mutable {
            Moment m;
            m.pauseMs = p.NowMs() - clock;
            m.key = m.pauseMs == 0;
            const auto tones = p.Tones();
            m.silent = !m.key && (tones.empty() || tones.back().startMs + tones.back().durationMs <= clock);
            clock = p.NowMs();
            m.wide = WideText();
            m.medium = MediumText();
            m.small = SmallText();
            m.row7 = HeadlessPc::Span(2, 7, 77);
            m.row9 = HeadlessPc::Span(13, 9, 55);
            m.row10 = HeadlessPc::Span(20, 10, 40);
            m.fileRow = HeadlessPc::Span(14, 10, 53);
            m.nameAttr = HeadlessPc::AttrAt(15, 10);
            m.noteAttr = HeadlessPc::AttrAt(29, 10);
            m.windows = qv::StackedWindows;
            m.dirsRemoved = qv::DirsRemoved;
            if (hook) hook(m);
            moments.push_back(std::move(m));
        };
    }

    // Pauses without a tone: the tones' own lengths are not pauses.
    std::vector<Moment> Pauses(uint64_t ms) const {
        std::vector<Moment> out;
        for (const Moment& m : moments)
            if (m.silent && m.pauseMs == ms) out.push_back(m);
        return out;
    }
    size_t SilentPauseCount() const {
        size_t n = 0;
        for (const Moment& m : moments) n += m.silent ? 1 : 0;
        return n;
    }
    std::vector<Moment> KeyMoments() const {
        std::vector<Moment> out;
        for (const Moment& m : moments)
            if (m.key) out.push_back(m);
        return out;
    }

    // Runs an operation that must end without wanting more keys.
    static void Run(const std::function<void()>& body) {
        const auto r = testing_support::RunProgramPart(body);
        ASSERT_FALSE(r.waitingForKey) << "it wanted another key\n" << HeadlessPc::Dump();
        ASSERT_FALSE(r.exitCode.has_value());
    }

    // A removal of the tagged source directories answered with keys.
    void Remove(std::string_view keys) {
        pc.Type(keys);
        Run([] {
            qv::RemoveScreen report;
            qv::RemoveTaggedSource(report);
        });
    }

    // The notices of failed removals, in the order shown.
    std::vector<Moment> ErrorNotices() const {
        std::vector<Moment> out;
        for (const Moment& m : Pauses(2000))
            if (m.small == "UNABLE TO REMOVE DIRECTORY") out.push_back(m);
        return out;
    }

    // Every tone from the clock time `from` on, as (hz, duration).
    std::vector<std::pair<unsigned, uint64_t>> TonesFrom(uint64_t from) const {
        std::vector<std::pair<unsigned, uint64_t>> out;
        for (const dos::Tone& t : pc.Tones())
            if (t.startMs >= from) out.emplace_back(t.hz, t.durationMs);
        return out;
    }

    testing_support::MountedDrives drives;
    const testing_support::TempDir* c = nullptr;
    std::vector<Moment> moments;
    std::function<void(Moment&)> hook;  // runs at each moment, before it is kept
};

}  // namespace remove_test
