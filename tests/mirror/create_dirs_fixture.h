#pragma once
// The fixture of the directory creation tests: a fresh headless PC, program
// state and pair of drives for each test, and what the message windows showed.
#include "mirror/create_dirs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/creation_view.h"
#include "app/menus.h"
#include "app/state.h"
#include "lists/dir_list.h"
#include "lists/panes.h"
#include "lists/scanner.h"
#include "lists/state.h"
#include "mirror/state.h"
#include "platform/console/console.h"
#include "platform/disk/dos.h"
#include "platform/disk/host/host_drive.h"
#include "screen/prompts.h"
#include "screen/state.h"
#include "testing/fault_drive.h"
#include "testing/headless.h"
#include "tests/support/mounted_drives.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace create_dirs_test {

using dos::HeadlessPc;
using testing_support::RunProgramPart;
using testing_support::RunResult;

constexpr qv::Side kSourceList = qv::Side::Source, kTargetList = qv::Side::Target;
constexpr qv::Side kSourcePane = qv::Side::Source, kTargetPane = qv::Side::Target;
constexpr uint8_t kArrow = 26;

const std::string kCreatingTitle = " CREATING DIRECTORY ";
const std::string kTooLongTitle = " SELECTED PATH IS TO LONG! DIRECTORY NOT CREATED ";
const std::string kErrorTitle = " ! E R R O R ! ";
const std::string kGraftTitle = " GRAFTING DIRECTORY ";
const std::string kComparing = "Comparing Directories...";
const std::string kNothingNew = "NO NEW DIRECTORIES WERE CREATED!";
const std::string kCreateError = "ERROR CREATING DIRECTORY";
const std::string kExists = "Directory Exists, No Graft Performed.";
const std::string kHalt = "ERROR CHANGING TO TARGET DRIVE'S ROOT DIRECTORY. QUORVA.EXE HALTED!";

inline std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

inline bool IsFrameChar(char c) {
    const auto u = static_cast<uint8_t>(c);
    return u == 201 || u == 205 || u == 187 || u == 218 || u == 196 || u == 191;
}

// A message window as it stood during one pause: the top window's title
// (its top side without the frame), its text rows and how long it stayed.
struct Shown {
    uint64_t ms = 0;
    std::string title;
    std::string text;  // the rows, trimmed, joined by "|"
    bool operator==(const Shown&) const = default;
};

inline void PrintTo(const Shown& s, std::ostream* os) {
    *os << "{" << s.ms << " ms, title \"" << s.title << "\", \"" << s.text << "\"}";
}

struct Pause {
    Shown shown;
    std::vector<std::string> rows;  // the window's interior rows, untrimmed
    dos::Rect interior;
    uint8_t textAttr = 0;  // of the first character written on row 1
    int stacked = 0;
    std::vector<std::string> screen;  // rows 1 to 25 at [1] to [25]
};

// A text as WriteCentered puts it on a row of a window width columns wide.
inline std::string Centred(const std::string& text, size_t width) {
    const size_t lead = (width - 1 - text.size()) / 2 + 1;
    return std::string(lead, ' ') + text + std::string(width - lead - text.size(), ' ');
}

inline dos::FaultPlan FreeBytes(int64_t bytes) {
    dos::FaultPlan plan;
    plan.freeBytes = bytes;
    return plan;
}

inline Shown Msg(uint64_t ms, const std::string& title, const std::string& text) { return {ms, title, text}; }

inline std::vector<dos::Cell> ScreenCells() {
    std::vector<dos::Cell> cells(static_cast<size_t>(dos::kColumns * dos::kRows));
    dos::ReadCells(dos::Rect{}, cells.data());
    return cells;
}

// The directories of a host tree, relative, sorted.
inline std::vector<std::string> Tree(const testing_support::TempDir& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path()))
        if (e.is_directory()) out.push_back(std::filesystem::relative(e.path(), dir.Path()).string());
    std::sort(out.begin(), out.end());
    return out;
}

// A fresh headless PC, program state and pair of drives for each test or
// table case: C: a host drive, D: a host drive behind a fault drive.
class CreateDirsTest : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    void TearDown() override {
        dos::StopConsole();
        dos::ResetDisk();
    }

    void Fresh() {
        dos::StopConsole();
        dos::ResetDisk();
        qv::ResetProgramState();
        pc = std::make_unique<HeadlessPc>();
        dos::StartConsole(*pc);
        source = std::make_unique<testing_support::TempDir>();
        target = std::make_unique<testing_support::TempDir>();
        dos::MountDrive('C', dos::MakeHostDrive(source->Str()));
        auto drive = std::make_unique<dos::FaultDrive>(dos::MakeHostDrive(target->Str()));
        fault = drive.get();
        dos::MountDrive('D', std::move(drive));
        qv::SourceRoot = "C:";
        qv::TargetRoot = "D:";
        pauses.clear();
    }

    // Both drives scanned and shown in their panes, the source drive
    // current: as drive selection leaves them.
    static void ScanDrives() {
        for (const qv::Side pane : {kSourcePane, kTargetPane}) {
            const qv::Side list = pane == kTargetPane ? kTargetList : kSourceList;
            qv::ClearList(list);
            qv::ShowPaneHeader(pane, qv::WorkBox);
            qv::ScanDirectories(pane == kTargetPane ? qv::TargetRoot : qv::SourceRoot, list, qv::WriteScanLine);
            qv::ShowListPage(list, 1);
            qv::ShowEntryCount(pane);
        }
        qv::ShowTargetDirLine(qv::TargetDir);
        qv::PromptMenuOption();
        dos::ChangeDirectory("C:");
        ASSERT_EQ(dos::IoResult(), 0);
    }

    static int IndexOf(const qv::DirList& list, int next, const std::string& entry) {
        for (int i = 1; i < next; ++i)
            if (list[i] == entry) return i;
        return 0;
    }

    static void Tag(const std::vector<std::string>& entries) {
        for (const std::string& e : entries) {
            const int i = IndexOf(qv::SourceList, qv::SourceNext, e);
            ASSERT_GT(i, 0) << e << " is not in the source list";
            qv::AddTag(qv::SourceList[i]);
            ++qv::TaggedCount;
        }
        qv::DirsTagged = 1;
    }

    // Fresh drives holding these directories, scanned, with the entries
    // tagged and, unless pick is empty, that target directory picked.
    void Arrange(const std::vector<std::string>& sourceDirs, const std::vector<std::string>& targetDirs,
                 const std::vector<std::string>& tagged, const std::string& pick) {
        Fresh();
        for (const auto& d : sourceDirs) source->MakeDirs(d);
        for (const auto& d : targetDirs) target->MakeDirs(d);
        ScanDrives();
        Tag(tagged);
        if (!pick.empty()) Pick(pick);
    }

    // Picks a first-level target directory as the picker does; its index.
    static int Pick(const std::string& entry) {
        const int i = IndexOf(qv::TargetList, qv::TargetNext, entry);
        EXPECT_GT(i, 0) << entry << " is not in the target list";
        if (i == 0) return 0;
        qv::AddTag(qv::TargetList[i]);
        qv::TargetDir = entry.substr(2);
        qv::TargetDirPicked = 1;
        qv::ShowTargetDirLine(qv::TargetDir);
        return i;
    }

    RunResult Run(const std::function<void(const Pause&)>& during = {}) {
        uint64_t clock = pc->NowMs();
        pc->onEvent = [this, clock, during](HeadlessPc& p) mutable {
            pauses.push_back(Capture(p.NowMs() - clock));
            clock = p.NowMs();
            if (during) during(pauses.back());
        };
        return RunProgramPart([this] {
            qv::CreationScreen creation;
            created = qv::CompareAndCreateDirs(qv::PlanFromLists(), creation);
        });
    }

    static Pause Capture(uint64_t ms) {
        Pause p;
        p.interior = dos::ActiveWindow();
        p.stacked = qv::StackedWindows;
        p.shown.ms = ms;
        p.screen.emplace_back();
        for (int y = 1; y <= dos::kRows; ++y) p.screen.push_back(HeadlessPc::Row(y));
        std::string top = HeadlessPc::Span(p.interior.x1 - 1, p.interior.y1 - 1, p.interior.Width() + 2);
        while (!top.empty() && IsFrameChar(top.front())) top.erase(top.begin());
        while (!top.empty() && IsFrameChar(top.back())) top.pop_back();
        p.shown.title = top;
        for (int y = p.interior.y1; y <= p.interior.y2; ++y) {
            p.rows.push_back(HeadlessPc::Span(p.interior.x1, y, p.interior.Width()));
            if (!p.shown.text.empty()) p.shown.text += "|";
            p.shown.text += Trim(p.rows.back());
        }
        const auto first = p.rows.front().find_first_not_of(' ');
        if (first != std::string::npos)
            p.textAttr = HeadlessPc::AttrAt(p.interior.x1 + static_cast<int>(first), p.interior.y1);
        return p;
    }

    std::vector<Shown> Messages() const {
        std::vector<Shown> out;
        for (const Pause& p : pauses) out.push_back(p.shown);
        return out;
    }

    static std::vector<std::string> TargetEntries() {
        std::vector<std::string> out;
        for (int i = 1; i < qv::TargetNext; ++i) out.push_back(qv::TargetList[i]);
        return out;
    }

    static int MarkedTargetEntries() {
        int marked = 0;
        for (int i = 1; i < qv::TargetNext; ++i) marked += qv::IsTagged(qv::TargetList[i]) ? 1 : 0;
        return marked;
    }

    // Every run ends with the windows closed and the source drive current.
    static void ExpectLeftClean() {
        EXPECT_EQ(qv::StackedWindows, 0) << "a message window was left open";
        EXPECT_EQ(dos::CurrentDirectory(0).substr(0, 2), "C:") << "the source drive is current again";
    }

    std::unique_ptr<HeadlessPc> pc;
    std::unique_ptr<testing_support::TempDir> source, target;
    dos::FaultDrive* fault = nullptr;
    std::vector<Pause> pauses;
    qv::CreatedDirs created;  // what the last run handed on
};

}  // namespace create_dirs_test
