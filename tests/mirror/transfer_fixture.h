#pragma once
// The transfer tests' fixture: C: (source) and D: (target), each a fresh
// host directory behind a fault drive; the source list built by hand; and
// the screen as it stood at every pause and key of a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/creation_view.h"
#include "app/menus.h"
#include "app/status_report_view.h"
#include "lists/dir_list.h"
#include "lists/panes.h"
#include "lists/scanner.h"
#include "lists/state.h"
#include "mirror/create_dirs.h"
#include "mirror/transfer.h"
#include "platform/console/console.h"
#include "platform/disk/dos.h"
#include "platform/disk/host/host_drive.h"
#include "platform/disk/host/host_file.h"
#include "screen/state.h"
#include "screen/window_stack.h"
#include "testing/fault_drive.h"
#include "testing/headless.h"
#include "tests/support/pc_fixture.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace transfer_test {

namespace fs = std::filesystem;
using dos::HeadlessPc;
using testing_support::RunProgramPart;
using testing_support::RunResult;
using testing_support::TempDir;

inline constexpr int64_t kOldTime = 981173106;  // 2001-02-03 04:05:06 UTC

// Bytes that differ from block to block, so a misplaced block shows.
inline std::string Content(size_t size, unsigned seed) {
    std::string s(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

inline std::string ReadHost(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The screen at the end of one pause (or at a key): the time, the pause's
// length (0 for a key), the rows.
struct Moment {
    uint64_t atMs = 0;
    uint64_t pauseMs = 0;
    std::vector<std::string> rows;  // rows[1] to rows[25]
    std::string Span(int column, int row, int length) const {
        return rows[static_cast<size_t>(row)].substr(static_cast<size_t>(column - 1), static_cast<size_t>(length));
    }
    bool Shows(const std::string& text) const {
        for (const std::string& r : rows)
            if (r.find(text) != std::string::npos) return true;
        return false;
    }
};

class TransferTest : public testing_support::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        dos::ResetDisk();
        source = Mount('C', c);
        target = Mount('D', d);
        qv::SourceRoot = "C:";
        qv::TargetRoot = "D:";
        pc.onEvent = [this](HeadlessPc& p) {
            Moment m;
            m.atMs = p.NowMs();
            m.pauseMs = m.atMs - lastEventMs;
            lastEventMs = m.atMs;
            m.rows.resize(26);
            for (int r = 1; r <= 25; ++r) m.rows[static_cast<size_t>(r)] = HeadlessPc::Row(r);
            moments.push_back(std::move(m));
            if (hook) hook(moments.back());
        };
    }
    void TearDown() override {
        dos::ResetDisk();
        HeadlessTest::TearDown();
    }

    static dos::FaultDrive* Mount(char letter, const TempDir& dir) {
        auto drive = std::make_unique<dos::FaultDrive>(dos::MakeHostDrive(dir.Str()));
        dos::FaultDrive* raw = drive.get();
        dos::MountDrive(letter, std::move(drive));
        return raw;
    }

    // The source list: bare paths in list order, "*" in front for a tagged
    // one ("*\A", "\A\B").
    static void List(const std::vector<std::string>& entries) {
        int i = 1;
        qv::TaggedCount = 0;
        for (const std::string& e : entries) {
            const bool tagged = e.front() == '*';
            qv::SourceList[i] = (tagged ? "*C:" : "C:") + e.substr(tagged ? 1 : 0);
            qv::TaggedCount = static_cast<uint8_t>(qv::TaggedCount + (tagged ? 1 : 0));
            ++i;
        }
        qv::SourceNext = static_cast<uint8_t>(i);
        qv::DirsTagged = qv::TaggedCount > 0 ? 1 : 0;
    }

    // The confirmation window the mirror menu leaves open, then the run.
    static RunResult Transfer(const qv::CreatedDirs& created = {}, bool skipUnchanged = false) {
        qv::OpenWideMessage(" PREPARE FOR FILE TRANSFER ");
        return RunProgramPart([&] {
            qv::StatusReportScreen report;
            qv::RunTransfer(Plan(skipUnchanged), created, report);
        });
    }
    static qv::MirrorPlan Plan(bool skipUnchanged) {
        qv::MirrorPlan plan = qv::PlanFromLists();
        plan.update = skipUnchanged;
        return plan;
    }
    // The mirror as the menu runs it: the target drive scanned into its
    // list, the missing directories created, the question's window, then
    // the transfer. picked: the target list's entry the picker marked.
    static RunResult Mirror(bool skipUnchanged = false, const std::string& picked = {}) {
        return RunProgramPart([&] {
            qv::ClearList(qv::Side::Target);
            qv::ScanDirectories(qv::TargetRoot, qv::Side::Target, qv::WriteScanLine);
            for (int i = 1; i < qv::TargetNext && !picked.empty(); ++i)
                if (qv::TargetList[i] == picked) qv::AddTag(qv::TargetList[i]);
            qv::CreationScreen creation;
            const qv::MirrorPlan plan = Plan(skipUnchanged);
            const qv::CreatedDirs created = qv::CompareAndCreateDirs(plan, creation);
            qv::OpenWideMessage(" PREPARE FOR FILE TRANSFER ");
            qv::StatusReportScreen report;
            qv::RunTransfer(plan, created, report);
        });
    }
    // A run that must come to its end by itself.
    void TransferToEnd(const qv::CreatedDirs& created = {}, bool skipUnchanged = false) {
        ExpectEnded(Transfer(created, skipUnchanged));
    }
    void MirrorToEnd(const std::string& picked = {}) { ExpectEnded(Mirror(false, picked)); }
    static void ExpectEnded(const RunResult& r) {
        ASSERT_FALSE(r.waitingForKey) << HeadlessPc::Dump();
        ASSERT_FALSE(r.exitCode.has_value()) << *r.exitCode << "\n" << HeadlessPc::Dump();
    }

    // A host file with the old date, made through the host.
    static void Put(const TempDir& dir, const std::string& rel, const std::string& content, int64_t mtime = kOldTime) {
        dir.WriteFile(rel, content);
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir / rel).c_str(), times, 0), 0);
    }
    static void SetAttributes(const std::string& dosPath, uint8_t attributes) {
        dos::SetFileAttributes(dosPath, attributes);
        ASSERT_EQ(dos::DosError(), 0) << dosPath;
    }
    static uint8_t Attributes(const std::string& dosPath) {
        const uint8_t a = dos::GetFileAttributes(dosPath);
        EXPECT_EQ(dos::DosError(), 0) << dosPath;
        return a;
    }
    // The packed date and time a directory search reports for a file.
    static uint32_t StampOf(const std::string& dosPath) {
        dos::SearchRec rec;
        dos::FindFirst(dosPath, 0x27, rec);
        EXPECT_EQ(dos::DosError(), 0) << dosPath;
        return rec.time;
    }
    // Names of temporary copies anywhere under a host directory.
    static std::vector<std::string> TempFiles(const TempDir& dir) {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(dir.Path()))
            if (dos::host::IsTemporaryName(e.path().filename().string())) found.push_back(e.path().string());
        return found;
    }

    bool EverShown(const std::string& text) const {
        for (const Moment& m : moments)
            if (m.Shows(text)) return true;
        return false;
    }
    // The first moment whose screen shows text, or null.
    const Moment* FirstShowing(const std::string& text) const {
        for (const Moment& m : moments)
            if (m.Shows(text)) return &m;
        return nullptr;
    }
    // The message line (row 17 inside its box), trimmed, at the end of
    // every pause of ms where it is not empty.
    std::vector<std::string> MessagesAtPauses(uint64_t ms) const {
        std::vector<std::string> out;
        for (const Moment& m : moments)
            if (m.pauseMs == ms && !Trim(m.Span(11, 17, 60)).empty()) out.push_back(Trim(m.Span(11, 17, 60)));
        return out;
    }
    std::vector<dos::Tone> TonesAfter(uint64_t ms) const {
        std::vector<dos::Tone> out;
        for (const dos::Tone& t : pc.Tones())
            if (t.startMs >= ms) out.push_back(t);
        return out;
    }

    TempDir c, d;
    dos::FaultDrive* source = nullptr;
    dos::FaultDrive* target = nullptr;
    std::vector<Moment> moments;
    uint64_t lastEventMs = 0;
    std::function<void(const Moment&)> hook;
};

}  // namespace transfer_test
