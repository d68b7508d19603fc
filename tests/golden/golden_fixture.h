#pragma once
// Fixed drives for whole-screen and recorded tests: every file's content,
// name and date the same on every run and host, free space reported as a
// fixed figure, no clones whatever the host's file system, flushes done at
// once (the program beats a working line while it waits for one), local
// time UTC;
// each drive behind a recording drive that logs to one shared log.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/console/console.h"
#include "platform/disk/dos.h"
#include "platform/disk/host/host_drive.h"
#include "testing/fault_drive.h"
#include "testing/flow_recorder.h"
#include "testing/headless.h"
#include "testing/recording_drive.h"
#include "tests/stress/storm.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace golden {

namespace fs = std::filesystem;

inline constexpr int64_t kFileTime = 981173106;  // 2001-02-03 04:05:06 UTC
inline constexpr int64_t kFreeBytes = 123456789;
inline constexpr int64_t kTotalBytes = 987654321;

// Where the golden files of a kind live in the source tree.
inline std::string GoldenPath(const std::string& kind, const std::string& name) {
    return std::string(QUORVANE_SOURCE_DIR) + "/tests/golden/" + kind + "/" + name + ".txt";
}

// Text that reads differently from line to line, so that a misplaced block
// shows in a copy's checksum.
inline std::string Lines(const std::string& name, size_t size) {
    std::string s;
    for (unsigned n = 1; s.size() < size; ++n) s += name + " line " + std::to_string(n) + "\r\n";
    s.resize(size);
    return s;
}

// The drive sets the flows run over.
enum class Drives {
    // C: DOCS with OLD below, GAMES with a file of three blocks and an empty
    // SAVE, TOOLS; D: BACKUP with a file and WORK\DEEP; E: empty; F: refuses
    // access at its check.
    Standard,
    // As Standard, with D:\DOCS\README.TXT already the same as C:'s.
    CopiedBefore,
    // C: two pages and more of directories, some nested; D: two pages of
    // first-level directories.
    Crowded,
    // As Standard, with a read-only file, a hidden system file and an
    // archived one in C:\DOCS.
    Attributed,
};

struct File {
    const char* path;
    size_t size;
};

inline void Build(const testing_support::TempDir& root, const std::vector<const char*>& dirs,
                  const std::vector<File>& files) {
    for (const char* d : dirs) root.MakeDirs(d);
    for (const File& f : files) root.WriteFile(f.path, Lines(fs::path(f.path).filename().string(), f.size));
}

// Every file and directory under root dated kFileTime.
inline void FixTimes(const fs::path& root) {
    const auto when = fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(kFileTime)));
    for (const auto& e : fs::recursive_directory_iterator(root)) fs::last_write_time(e.path(), when);
}

class GoldenBench {
public:
    explicit GoldenBench(Drives drives) : log(std::make_shared<testing_support::DriveLog>()) {
        // Dates are shown and copied in local time.
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        dos::ResetDisk();
        switch (drives) {
            case Drives::Standard:
            case Drives::CopiedBefore:
            case Drives::Attributed:
                Build(dirs_['C'], {"DOCS/OLD", "GAMES/SAVE", "TOOLS"},
                      {{"DOCS/README.TXT", 1200},
                       {"DOCS/NOTES.TXT", 300},
                       {"DOCS/OLD/A.TXT", 10},
                       {"GAMES/GAME.EXE", 130000},
                       {"TOOLS/T.COM", 5000}});
                Build(dirs_['D'], {"BACKUP", "WORK/DEEP"}, {{"BACKUP/OLD.TXT", 50}});
                if (drives == Drives::CopiedBefore) Build(dirs_['D'], {}, {{"DOCS/README.TXT", 1200}});
                if (drives == Drives::Attributed)
                    Build(dirs_['C'], {}, {{"DOCS/RO.TXT", 700}, {"DOCS/HID.SYS", 90}, {"DOCS/ARC.DAT", 64}});
                break;
            case Drives::Crowded:
                for (int i = 1; i <= 24; ++i) {
                    const std::string name = "DIR" + std::string(i < 10 ? "0" : "") + std::to_string(i);
                    dirs_['C'].MakeDirs(name);
                    if (i % 5 == 0) dirs_['C'].MakeDirs(name + "/SUB/LEAF");
                    dirs_['C'].WriteFile(name + "/F.TXT", Lines(name, 100 + static_cast<size_t>(i)));
                }
                for (int i = 1; i <= 20; ++i)
                    dirs_['D'].MakeDirs("T" + std::string(i < 10 ? "0" : "") + std::to_string(i));
                dirs_['D'].MakeDirs("T05/INNER");
                break;
        }
        dirs_['E'];
        dirs_['F'];
        for (auto& [letter, dir] : dirs_) FixTimes(dir.Path());
        dos::FaultPlan denied;
        denied.op = dos::DriveOp::Check;
        denied.nth = 1;
        denied.error = dos::DriveError::Denied;
        denied.dies = true;
        Mount('C');
        Mount('D');
        Mount('E');
        Mount('F', denied);
        if (drives == Drives::Attributed) {
            // Before any recording starts: the log has them, a recorder does not.
            keepsAttributes_ = SetAttributes("C:\\DOCS\\RO.TXT", dos::attr::ReadOnly | dos::attr::Archive) &&
                               SetAttributes("C:\\DOCS\\HID.SYS", dos::attr::Hidden | dos::attr::System) &&
                               SetAttributes("C:\\DOCS\\ARC.DAT", dos::attr::Archive);
        }
    }
    ~GoldenBench() { dos::ResetDisk(); }
    GoldenBench(const GoldenBench&) = delete;
    GoldenBench& operator=(const GoldenBench&) = delete;

    // A new fault plan for a drive (the fixed figures stay unless it has its own).
    void Plan(char letter, dos::FaultPlan plan) { faults_.at(letter)->SetPlan(Fixed(plan)); }
    const testing_support::TempDir& Dir(char letter) const { return dirs_.at(letter); }
    // Whether the host kept the attributes of the Attributed drives.
    bool KeepsAttributes() const { return keepsAttributes_; }

    std::shared_ptr<testing_support::DriveLog> log;

private:
    static dos::FaultPlan Fixed(dos::FaultPlan plan) {
        if (!plan.freeBytes) plan.freeBytes = kFreeBytes;
        if (!plan.totalBytes) plan.totalBytes = kTotalBytes;
        plan.noClones = true;
        plan.syncAtOnce = true;
        return plan;
    }
    static bool SetAttributes(const std::string& dosName, uint8_t attributes) {
        dos::SetFileAttributes(dosName, attributes);
        return dos::DosError() == dos::status::Ok;
    }
    void Mount(char letter, const dos::FaultPlan& plan = {}) {
        auto faults = std::make_unique<dos::FaultDrive>(dos::MakeHostDrive(dirs_[letter].Str()), Fixed(plan));
        faults_[letter] = faults.get();
        dos::MountDrive(letter, std::make_unique<testing_support::RecordingDrive>(std::move(faults), letter, log));
    }

    std::map<char, testing_support::TempDir> dirs_;
    std::map<char, dos::FaultDrive*> faults_;
    bool keepsAttributes_ = true;
};

// Whether a row of the screen shows text.
inline bool Shows(const std::string& text) {
    for (int row = 1; row <= dos::kRows; ++row)
        if (dos::HeadlessPc::Row(row).find(text) != std::string::npos) return true;
    return false;
}

// The program from its start on the installed console, over the script.
inline testing_support::RunResult RunWholeProgram(bool skipUnchanged = false) {
    return testing_support::RunProgramPart([&] { app::RunProgram(qv::kDefaultMaxDirs, skipUnchanged); });
}

}  // namespace golden
