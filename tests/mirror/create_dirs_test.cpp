#include "app/creation_view.h"
#include "app/state.h"
#include "lists/dir_list.h"
#include "lists/panes.h"
#include "lists/scanner.h"
#include "lists/state.h"
#include "mirror/create_dirs.h"
#include "mirror/state.h"
#include "platform/console/console.h"
#include "platform/disk/dos.h"
#include "platform/disk/host_drive.h"
#include "screen/state.h"
#include "testing/fault_drive.h"
#include "testing/headless.h"
#include "tests/support/mounted_drives.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>


namespace {

using dos::HeadlessPc;
using testing_support::RunProgramPart;
using testing_support::RunResult;

constexpr uint8_t kSourceList = 1, kTargetList = 0;
constexpr uint8_t kSourcePane = 0, kTargetPane = 1;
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

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

bool IsFrameChar(char c) {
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

void PrintTo(const Shown& s, std::ostream* os) {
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
std::string Centred(const std::string& text, size_t width) {
    const size_t lead = (width - 1 - text.size()) / 2 + 1;
    return std::string(lead, ' ') + text + std::string(width - lead - text.size(), ' ');
}

dos::FaultPlan FreeBytes(int64_t bytes) {
    dos::FaultPlan plan;
    plan.freeBytes = bytes;
    return plan;
}

Shown Msg(uint64_t ms, const std::string& title, const std::string& text) { return {ms, title, text}; }

std::vector<dos::Cell> ScreenCells() {
    std::vector<dos::Cell> cells(static_cast<size_t>(dos::kColumns * dos::kRows));
    dos::ReadCells(dos::Rect{}, cells.data());
    return cells;
}

// The directories of a host tree, relative, sorted.
std::vector<std::string> Tree(const testing_support::TempDir& dir) {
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
        for (const uint8_t pane : {kSourcePane, kTargetPane}) {
            const uint8_t list = pane == kTargetPane ? kTargetList : kSourceList;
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
        return RunProgramPart(
            [this] {
                qv::CreationScreen creation;
                created = qv::CompareAndCreateDirs(qv::TargetRoot, qv::SourceList, qv::TargetList, creation);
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

// ---- nothing missing

TEST_F(CreateDirsTest, NothingMissingShowsTheNoticeAndLeavesTheTargetAlone) {
    const std::string longA(40, 'L'), longB(30, 'M');
    struct Case {
        std::string name;
        std::vector<std::string> sourceDirs, targetDirs, tagged;
        std::string pick;
    };
    const std::vector<Case> cases{
        {"same tree at the root", {"A/B", "Z"}, {"A/B"}, {"C:\\A", "C:\\A\\B"}, ""},
        {"under the picked directory", {"A/B"}, {"BACKUP/A/B", "A"}, {"C:\\A\\B", "C:\\A"}, "D:\\BACKUP"},
        {"a path of more than 65 characters, compared whole",
         {longA + "/" + longB},
         {longA + "/" + longB},
         {"C:\\" + longA + "\\" + longB},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Arrange(c.sourceDirs, c.targetDirs, c.tagged, c.pick));
        const std::vector<std::string> listBefore = TargetEntries();
        const std::string dirBefore = qv::TargetDir;
        target->MakeDirs("NEW");  // a rescan would list it
        const std::vector<std::string> treeBefore = Tree(*target);
        qv::TargetPos = 2;
        qv::DirsCreated = 1;
        const auto screenBefore = ScreenCells();

        const RunResult r = Run();
        ASSERT_FALSE(r.exitCode.has_value());
        ASSERT_FALSE(r.waitingForKey);
        EXPECT_EQ(Messages(), (std::vector<Shown>{Msg(500, "", kComparing), Msg(2000, "", kNothingNew)}));
        ASSERT_EQ(pauses.size(), 2u);
        EXPECT_EQ(pauses[1].interior, (dos::Rect{21, 11, 58, 11})) << "the small window";
        EXPECT_EQ(pauses[1].textAttr, 0x0E) << "yellow on black";
        EXPECT_EQ(pauses[1].rows[0], Centred(kNothingNew, 38)) << "centred";
        EXPECT_TRUE(pc->Tones().empty());
        EXPECT_EQ(pc->NowMs(), 2500u);
        EXPECT_EQ(qv::DirsCreated, 0);
        EXPECT_EQ(TargetEntries(), listBefore) << "the target list is not scanned again";
        EXPECT_EQ(qv::TargetPos, 2);
        EXPECT_EQ(qv::TargetDir, dirBefore);
        EXPECT_EQ(Tree(*target), treeBefore) << "nothing made on the target";
        EXPECT_TRUE(ScreenCells() == screenBefore) << "the screen is as it was\n" << HeadlessPc::Dump();
        ExpectLeftClean();
    }
}

// ---- creation in list order, and the rescan

TEST_F(CreateDirsTest, ParentIsCreatedBeforeItsChildAndTheTargetPaneIsScannedAgain) {
    source->MakeDirs("A/B");
    source->MakeDirs("Z");
    ScanDrives();
    Tag({"C:\\A", "C:\\A\\B"});
    qv::TargetPos = 2;
    const auto r = Run();
    ASSERT_FALSE(r.exitCode.has_value());
    // Had \A\B come first, it would have been grafted to \B.
    EXPECT_EQ(Tree(*target), (std::vector<std::string>{"A", "A/B"}));
    EXPECT_EQ(Messages(), (std::vector<Shown>{Msg(500, "", kComparing)})) << "no graft, no error";
    EXPECT_TRUE(pc->Tones().empty());
    EXPECT_EQ(qv::DirsCreated, 1);
    EXPECT_EQ(TargetEntries(), (std::vector<std::string>{"D:\\A", "D:\\A\\B"}));
    EXPECT_EQ(qv::TargetNext, 3);
    EXPECT_EQ(qv::TargetPos, 1);
    EXPECT_EQ(HeadlessPc::Span(30, 3, 10), " TARGET D:");
    EXPECT_EQ(HeadlessPc::Span(41, 3, 11), "= 2 Entries");
    EXPECT_EQ(HeadlessPc::Span(32, 5, 6), "   A  ") << "page 1 from entry 1";
    EXPECT_EQ(HeadlessPc::Span(32, 6, 6), "    B ");
    EXPECT_EQ(HeadlessPc::Span(30, 24, 26), "Target Directory = D:\\ROOT");
    EXPECT_EQ(HeadlessPc::Span(9, 25, 21), "Select a menu option.");
    EXPECT_EQ(qv::TargetDir, "");
    EXPECT_EQ(qv::TargetDirPicked, 0);
    EXPECT_EQ(MarkedTargetEntries(), 0);
    ExpectLeftClean();
}

TEST_F(CreateDirsTest, PickedDirectoryIsMarkedAgainAtItsIndexAfterTheRescan) {
    target->MakeDirs("AAA");
    target->MakeDirs("BACKUP/OLD");
    target->MakeDirs("ZZZ");
    source->MakeDirs("A/B");
    ScanDrives();
    Tag({"C:\\A", "C:\\A\\B"});
    const int picked = Pick("D:\\BACKUP");
    ASSERT_GT(picked, 0);
    const auto r = Run();
    ASSERT_FALSE(r.exitCode.has_value());
    EXPECT_EQ(Tree(*target), (std::vector<std::string>{"AAA", "BACKUP", "BACKUP/A", "BACKUP/A/B", "BACKUP/OLD", "ZZZ"}));
    EXPECT_EQ(qv::DirsCreated, 1);
    EXPECT_EQ(qv::TargetNext, 7);
    EXPECT_EQ(qv::TargetList[picked], "*D:\\BACKUP");
    EXPECT_EQ(MarkedTargetEntries(), 1);
    EXPECT_EQ(qv::TargetDir, "\\BACKUP");
    EXPECT_EQ(qv::TargetDirPicked, 1);
    const auto entries = TargetEntries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "D:\\BACKUP\\A\\B"), entries.end());
    EXPECT_EQ(HeadlessPc::CharAt(34, 4 + picked), kArrow) << "the pane shows the mark\n" << HeadlessPc::Dump();
    EXPECT_EQ(HeadlessPc::Span(30, 24, 18), "Target = D:\\BACKUP");
    ExpectLeftClean();
}

TEST_F(CreateDirsTest, PickedDirectoryGoneBeforeTheRescanLeavesNothingPicked) {
    target->MakeDirs("BACKUP");
    source->MakeDirs("A/B/C");
    ScanDrives();
    Tag({"C:\\A", "C:\\A\\B\\C"});  // \BACKUP\A\B is missing: an error after \A is made
    Pick("D:\\BACKUP");
    const auto r = Run([this](const Pause& p) {
        if (p.shown.ms == 2000) std::filesystem::remove_all(*target / "BACKUP");
    });
    ASSERT_FALSE(r.exitCode.has_value());
    EXPECT_EQ(Messages(), (std::vector<Shown>{Msg(500, "", kComparing), Msg(120, kErrorTitle, kCreateError),
                                              Msg(2000, kErrorTitle, kCreateError)}));
    EXPECT_EQ(qv::DirsCreated, 1);
    EXPECT_TRUE(TargetEntries().empty());
    EXPECT_EQ(MarkedTargetEntries(), 0);
    EXPECT_EQ(qv::TargetDir, "") << "no other directory takes the pick's place";
    EXPECT_EQ(qv::TargetDirPicked, 0);
    EXPECT_EQ(HeadlessPc::Span(30, 24, 26), "Target Directory = D:\\ROOT");
    ExpectLeftClean();
}

TEST_F(CreateDirsTest, CreateTargetDirsCountsEveryMissingDirectoryMadeOrNot) {
    const std::string tooLong(62, 'N');
    for (const std::string& d : {std::string("A"), std::string("B"), tooLong}) source->MakeDirs(d);
    target->MakeDirs("A");
    ScanDrives();
    Tag({"C:\\A", "C:\\B", "C:\\" + tooLong});
    const std::vector<std::string> listBefore = TargetEntries();
    qv::CreatedDirs outcomes;
    const auto r = RunProgramPart([&] {
        qv::CreationScreen creation;
        outcomes = qv::CreateTargetDirs(qv::SourceList, qv::TargetList, creation);
    });
    ASSERT_FALSE(r.exitCode.has_value());
    EXPECT_EQ(outcomes, (qv::CreatedDirs{{"\\B", qv::DirCreation::Made}, {"\\" + tooLong, qv::DirCreation::TooLong}}));
    EXPECT_EQ(Tree(*target), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(qv::DirsCreated, 1);
    EXPECT_EQ(TargetEntries(), listBefore) << "the rescan is the caller's";
    ExpectLeftClean();
}

// ---- a missing parent: graft, existing graft target, error

TEST_F(CreateDirsTest, MissingParentIsGraftedOnlyWhenNoTargetDirectoryIsPicked) {
    const Shown comparing = Msg(500, "", kComparing);
    const std::vector<Shown> grafted{comparing, Msg(50, kGraftTitle, "GRAFT- \\B|TO-    ROOT"),
                                     Msg(50, "", "Graft O.K..")};
    const std::vector<Shown> failed{comparing, Msg(120, kErrorTitle, kCreateError), Msg(2000, kErrorTitle, kCreateError)};
    const std::vector<dos::Tone> errorTone{{1000, 500, 120}};
    struct Case {
        std::string name;
        std::vector<std::string> sourceDirs, targetDirs;
        std::string tagged, pick;
        dos::FaultPlan plan;
        std::vector<Shown> messages;
        std::vector<dos::Tone> tones;
        std::vector<std::string> treeAfter;
        uint8_t dirsCreated;
        unsigned makeDirCalls;
        std::string creating;  // the full target path the creating window shows
        qv::DirCreation outcome;
    };
    using enum qv::DirCreation;
    const std::string ab = "D:\\A\\B", abc = "D:\\A\\B\\C";
    const std::vector<Case> cases{
        {"grafted to the root", {"A/B"}, {}, "C:\\A\\B", "", {}, grafted, {}, {"B"}, 1, 3, ab, Grafted},
        {"graft target exists already", {"A/B"}, {"B"}, "C:\\A\\B", "",
         {}, {comparing, Msg(100, "", kExists)}, {}, {"B"}, 0, 4, ab, GraftFound},
        {"a picked target directory: no graft", {"A/B"}, {"BACKUP"}, "C:\\A\\B", "D:\\BACKUP",
         {}, failed, errorTone, {"BACKUP"}, 0, 2, "D:\\BACKUP\\A\\B", NotMade},
        {"one component removed per graft", {"A/B/C"}, {"B"}, "C:\\A\\B\\C", "",
         {}, {comparing, Msg(50, kGraftTitle, "GRAFT- \\B\\C|TO-    ROOT"), Msg(50, "", "Graft O.K..")},
         {}, {"B", "B/C"}, 1, 3, abc, Grafted},
        {"graft whose own parent is missing", {"A/B/C"}, {}, "C:\\A\\B\\C", "",
         {}, failed, errorTone, {}, 0, 6, abc, NotMade},
        {"40 bytes free: no graft", {"A/B"}, {}, "C:\\A\\B", "",
         FreeBytes(40), failed, errorTone, {}, 0, 2, ab, NotMade},
        {"41 bytes free", {"A/B"}, {}, "C:\\A\\B", "", FreeBytes(41), grafted, {}, {"B"}, 1, 3, ab, Grafted},
        {"graft failing: four attempts", {"A/B"}, {}, "C:\\A\\B", "",
         testing_support::FailNth(dos::DriveOp::MakeDir, 3, dos::DriveError::GeneralFailure, true),
         failed, errorTone, {}, 0, 6, ab, NotMade},
        {"graft failing once", {"A/B"}, {}, "C:\\A\\B", "",
         testing_support::FailNth(dos::DriveOp::MakeDir, 3, dos::DriveError::NotReady, false), grafted, {}, {"B"}, 1, 4, ab, Grafted},
        {"a line feed in the name is its glyph", {"A/L\nF"}, {}, "C:\\A\\L\nF", "",
         {}, {comparing, Msg(50, kGraftTitle, "GRAFT- \\L\nF|TO-    ROOT"), Msg(50, "", "Graft O.K..")},
         {}, {"L\nF"}, 1, 3, "D:\\A\\L\nF", Grafted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Arrange(c.sourceDirs, c.targetDirs, {c.tagged}, c.pick));
        fault->SetPlan(c.plan);
        const auto r = Run();
        ASSERT_FALSE(r.exitCode.has_value());
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(pc->Tones(), c.tones);
        EXPECT_EQ(Tree(*target), c.treeAfter);
        EXPECT_EQ(qv::DirsCreated, c.dirsCreated);
        EXPECT_EQ(fault->Count(dos::DriveOp::MakeDir), c.makeDirCalls);
        EXPECT_EQ(created, (qv::CreatedDirs{{c.tagged.substr(2), c.outcome}})) << "what the transfer is told";
        // The creating window stays visible above the window of the outcome.
        ASSERT_GE(pauses.size(), 2u);
        EXPECT_NE(pauses[1].screen[7].find(kCreatingTitle), std::string::npos) << pauses[1].screen[7];
        EXPECT_EQ(pauses[1].screen[8].substr(2, 75), Centred(c.creating, 75)) << "the full target path";
        if (c.messages == grafted) {
            const Pause& graft = pauses[1];
            EXPECT_EQ(graft.interior, (dos::Rect{4, 11, 76, 12})) << "the tall window";
            EXPECT_EQ(graft.rows[0].substr(0, 10), " GRAFT- \\B");
            EXPECT_EQ(graft.rows[1].substr(0, 12), " TO-    ROOT");
            EXPECT_EQ(graft.stacked, 2) << "over the creating window";
            EXPECT_EQ(pauses[2].stacked, 3);
        }
        if (c.messages == failed) {
            EXPECT_EQ(pauses[1].interior, (dos::Rect{14, 10, 66, 10})) << "the medium window";
        }
        if (c.dirsCreated == 1) {
            std::vector<std::string> scanned;
            for (std::string d : c.treeAfter) {
                std::replace(d.begin(), d.end(), '/', '\\');
                scanned.push_back("D:\\" + d);
            }
            EXPECT_EQ(TargetEntries(), scanned) << "the target list is scanned again";
        }
        ExpectLeftClean();
    }
}

TEST_F(CreateDirsTest, AfterAGraftTheNextDirectoryGetsAFreshCreatingWindow) {
    source->MakeDirs("A/B");
    source->MakeDirs("A/C");
    ScanDrives();
    Tag({"C:\\A\\B", "C:\\A\\C"});
    const auto r = Run();
    ASSERT_FALSE(r.exitCode.has_value());
    EXPECT_EQ(Tree(*target), (std::vector<std::string>{"B", "C"}));
    ASSERT_EQ(pauses.size(), 5u);
    for (const size_t i : {size_t{1}, size_t{3}}) {
        EXPECT_EQ(pauses[i].shown.title, kGraftTitle);
        EXPECT_EQ(pauses[i].stacked, 2) << "the creating window was opened again beneath it";
    }
    EXPECT_EQ(qv::DirsCreated, 1);
    ExpectLeftClean();
}

// Code 3 for a directory directly under the root: with no level above it,
// no graft is considered and the error is shown.
TEST_F(CreateDirsTest, DirectoryOfOneComponentGivingPathNotFoundIsAnError) {
    source->MakeDirs("S");
    ScanDrives();
    Tag({"C:\\S"});
    fault->SetPlan(testing_support::FailNth(dos::DriveOp::MakeDir, 1, dos::DriveError::PathNotFound, true));
    const auto r = Run();
    ASSERT_FALSE(r.exitCode.has_value());
    EXPECT_EQ(Messages(), (std::vector<Shown>{Msg(500, "", kComparing), Msg(120, kErrorTitle, kCreateError),
                                              Msg(2000, kErrorTitle, kCreateError)}));
    EXPECT_EQ(fault->Count(dos::DriveOp::MakeDir), 2u);
    EXPECT_EQ(fault->Count(dos::DriveOp::Space), 0u) << "no graft was considered";
    EXPECT_TRUE(Tree(*target).empty());
    EXPECT_EQ(qv::DirsCreated, 0);
    ExpectLeftClean();
}

// ---- failures of making a directory

TEST_F(CreateDirsTest, MakingADirectoryIsTriedTwiceBeforeTheError) {
    struct Case {
        std::string name;
        dos::FaultPlan plan;
        bool created;
    };
    const std::vector<Case> cases{
        {"write-protected target",
         testing_support::FailNth(dos::DriveOp::MakeDir, 1, dos::DriveError::WriteProtected, true),
         false},
        {"one failure, then made", testing_support::FailNth(dos::DriveOp::MakeDir, 1, dos::DriveError::NotReady, false), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        source->MakeDirs("S");
        ScanDrives();
        Tag({"C:\\S"});
        fault->SetPlan(c.plan);
        const auto r = Run();
        ASSERT_FALSE(r.exitCode.has_value());
        EXPECT_EQ(fault->Count(dos::DriveOp::MakeDir), 2u);
        EXPECT_EQ(Tree(*target), c.created ? std::vector<std::string>{"S"} : std::vector<std::string>{});
        EXPECT_EQ(qv::DirsCreated, c.created ? 1 : 0);
        if (c.created) {
            EXPECT_EQ(Messages(), (std::vector<Shown>{Msg(500, "", kComparing)}));
            EXPECT_TRUE(pc->Tones().empty());
        } else {
            EXPECT_EQ(Messages(), (std::vector<Shown>{Msg(500, "", kComparing), Msg(120, kErrorTitle, kCreateError),
                                                      Msg(2000, kErrorTitle, kCreateError)}));
            EXPECT_EQ(pc->Tones(), (std::vector<dos::Tone>{{1000, 500, 120}}));
            EXPECT_EQ(pc->NowMs(), 2620u);
        }
        ExpectLeftClean();
    }
}

// ---- the length limit

TEST_F(CreateDirsTest, TargetPathsUpTo62CharactersAreMadeLongerOnesRefusedWhole) {
    struct Case {
        std::string pick;  // "" or a first-level target directory
        size_t length;     // of TargetDir followed by the bare path
    };
    for (const Case& c : std::vector<Case>{{"", 62}, {"", 63}, {"D:\\BACKUP", 62}, {"D:\\BACKUP", 63}, {"", 70}}) {
        SCOPED_TRACE(c.pick + " " + std::to_string(c.length));
        Fresh();
        const std::string targetDir = c.pick.empty() ? "" : c.pick.substr(2);
        const std::string name(c.length - targetDir.size() - 1, 'N');
        source->MakeDirs(name);
        source->MakeDirs("S");
        if (!c.pick.empty()) target->MakeDirs(c.pick.substr(3));
        ScanDrives();
        Tag({"C:\\" + name, "C:\\S"});
        if (!c.pick.empty()) Pick(c.pick);
        const auto r = Run();
        ASSERT_FALSE(r.exitCode.has_value());
        const std::string path = targetDir + "\\" + name;
        ASSERT_EQ(path.size(), c.length);
        const std::string hostDir = (c.pick.empty() ? "" : c.pick.substr(3) + "/") + name;
        const std::string hostS = c.pick.empty() ? "S" : c.pick.substr(3) + "/S";
        std::vector<std::string> tree = Tree(*target);
        EXPECT_NE(std::find(tree.begin(), tree.end(), hostS), tree.end()) << "the loop goes on";
        const bool made = std::find(tree.begin(), tree.end(), hostDir) != tree.end();
        EXPECT_EQ(made, c.length <= 62);
        EXPECT_EQ(created.at("\\" + name), made ? qv::DirCreation::Made : qv::DirCreation::TooLong);
        EXPECT_EQ(tree.size(), (c.pick.empty() ? 1u : 2u) + (made ? 1u : 0u)) << "no shortened name made";
        const auto entries = TargetEntries();
        EXPECT_EQ(std::find(entries.begin(), entries.end(), "D:" + path) != entries.end(), made);
        EXPECT_EQ(qv::DirsCreated, 1);
        if (made) {
            EXPECT_EQ(Messages(), (std::vector<Shown>{Msg(500, "", kComparing)}));
            EXPECT_TRUE(pc->Tones().empty());
        } else {
            EXPECT_EQ(Messages(), (std::vector<Shown>{Msg(500, "", kComparing), Msg(50, kTooLongTitle, path),
                                                      Msg(3000, kTooLongTitle, path)}));
            EXPECT_EQ(pc->Tones(), (std::vector<dos::Tone>{{900, 500, 50}}));
            ASSERT_EQ(pauses.size(), 3u);
            EXPECT_EQ(pauses[2].interior, (dos::Rect{3, 8, 77, 8})) << "the wide window";
            EXPECT_EQ(pauses[2].stacked, 2) << "over the creating window";
        }
        ExpectLeftClean();
    }
}

// ---- the target root

TEST_F(CreateDirsTest, TargetRootThatCannotBeEnteredTwiceHaltsTheProgram) {
    struct Case {
        std::string name;
        std::string targetRoot;
        dos::FaultPlan plan;
        bool halts;
    };
    const std::vector<Case> cases{
        {"drive gone", "X:", {}, true},
        {"root unreadable", "D:", testing_support::FailNth(dos::DriveOp::Stat, 1, dos::DriveError::NotReady, true),
         true},
        {"fails once only", "D:", testing_support::FailNth(dos::DriveOp::Stat, 1, dos::DriveError::NotReady, false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        source->MakeDirs("S");
        ScanDrives();
        Tag({"C:\\S"});
        qv::TargetRoot = c.targetRoot;
        fault->SetPlan(c.plan);
        const auto r = Run();
        EXPECT_EQ(Messages(), (std::vector<Shown>{Msg(500, "", kComparing)}));
        EXPECT_TRUE(pc->Tones().empty());
        if (c.halts) {
            ASSERT_TRUE(r.exitCode.has_value());
            EXPECT_EQ(*r.exitCode, 0);
            EXPECT_EQ(HeadlessPc::Row(1), kHalt + std::string(80 - kHalt.size(), ' '));
            bool cleared = true;
            for (int y = 1; y <= 25; ++y)
                for (int x = y == 1 ? static_cast<int>(kHalt.size()) + 1 : 1; x <= 80; ++x)
                    cleared = cleared && HeadlessPc::CharAt(x, y) == ' ' && (HeadlessPc::AttrAt(x, y) >> 4) == 0;
            EXPECT_TRUE(cleared) << HeadlessPc::Dump();
            EXPECT_EQ(HeadlessPc::AttrAt(1, 1), 0x0F) << "white on black";
            EXPECT_EQ(HeadlessPc::AttrAt(static_cast<int>(kHalt.size()), 1), 0x0F);
            EXPECT_EQ(dos::Screen().CursorRow(), 1) << "no line end";
            EXPECT_TRUE(Tree(*target).empty());
        } else {
            EXPECT_FALSE(r.exitCode.has_value());
            EXPECT_EQ(Tree(*target), std::vector<std::string>{"S"});
            ExpectLeftClean();
        }
    }
}

}  // namespace
