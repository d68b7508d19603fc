// Drives holding what real disks hold, driven through the real menus: link
// loops, links out of the drive, very long paths, odd names, files and
// directories that change between the scan and the work, unreadable
// directories and a FIFO. Every run must end, list what it can, keep off
// everything outside the drives and report what it cannot do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/program.h"
#include "lists/dir_list.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "platform/disk/dos.h"
#include "testing/fault_drive.h"
#include "testing/headless.h"
#include "tests/stress/storm.h"
#include "tests/support/mounted_drives.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;
using dos::HeadlessPc;

// A run never pauses this often without a key.
constexpr unsigned kMaxPausesPerKey = 100000;

void WriteFile(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A directory's birth time as the host keeps it, in nanoseconds; 0 where
// it keeps none.
uint64_t Birth(const fs::path& p) {
    struct statx stx {};
    if (::statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx) != 0 || !(stx.stx_mask & STATX_BTIME))
        return 0;
    return uint64_t{static_cast<uint64_t>(stx.stx_btime.tv_sec)} * 1000000000u + stx.stx_btime.tv_nsec;
}

bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// The names in a host directory, links and all.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> SourceEntries() {
    std::vector<std::string> out;
    for (int i = 1; i < qv::SourceNext; ++i) out.emplace_back(qv::Untagged(qv::SourceList[i]));
    return out;
}

// The tag browser's keys that toggle the named entries, from the first
// entry of the first page on.
std::string Toggles(const std::vector<std::string>& entries) {
    std::vector<int> indices;
    for (const std::string& e : entries) {
        int found = 0;
        for (int i = 1; i < qv::SourceNext; ++i)
            if (qv::Untagged(qv::SourceList[i]) == e) found = i;
        if (found == 0)
            ADD_FAILURE() << "no entry " << e;
        else
            indices.push_back(found);
    }
    std::sort(indices.begin(), indices.end());
    std::string keys;
    int at = 1;
    for (int i : indices) {
        for (; at < i; ++at) keys += "<Down>";
        keys += "T";
    }
    return keys;
}

class HostileTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(bench.Outside() / "SECRET.TXT", "outside the drives");
        WriteFile(bench.Outside() / "LOCKED.TXT", "outside and read-only");
        fs::permissions(bench.Outside() / "LOCKED.TXT", fs::perms::owner_read | fs::perms::group_read);
        WriteFile(bench.Outside() / "DIR" / "INNER.TXT", "deeper outside");
    }

    fs::path C(const std::string& rel = "") const { return rel.empty() ? bench.Root('C') : bench.Root('C') / rel; }
    fs::path D(const std::string& rel = "") const { return rel.empty() ? bench.Root('D') : bench.Root('D') / rel; }

    // The script: keys now, keys computed once the keys before them are all
    // taken, and keys given once the transfer's completion box shows (keys
    // waiting during a transfer would be read as its halt check).
    enum class When { Start, Drained, TransferDone };
    struct Step {
        When when;
        std::function<std::string()> keys;
    };
    void Keys(const std::string& keys) {
        steps.push_back({When::Start, [keys] { return keys; }});
    }
    void Then(std::function<std::string()> keys) { steps.push_back({When::Drained, std::move(keys)}); }
    void Then(const std::string& keys) {
        Then([keys] { return keys; });
    }
    void AfterTransfer(const std::string& keys) {
        steps.push_back({When::TransferDone, [keys] { return keys; }});
    }

    // Choose C: and D:, grab everything and mirror it; then in the remove
    // menu tag the trees named and remove them; then leave.
    void MirrorAllThenRemove(const std::vector<std::string>& trees) {
        Keys("xMCDGMY");
        AfterTransfer("<Esc>RT");
        Then([trees] { return Toggles(trees) + "<Esc>RYY<Esc><Esc>Y"; });
    }

    // Runs the program over the script. It must end through the exit
    // question, with the program state sound at every key, nothing outside
    // the drives changed and no temporary copy left.
    void Run() {
        const stress::TreeSnapshot outside = bench.OutsideSnapshot();
        size_t next = 0;
        const auto push = [&](When now) {
            while (next < steps.size() && (steps[next].when == When::Start || steps[next].when == now)) {
                for (const dos::KeyEvent& k : stress::ParseKeys(steps[next].keys())) pc.Press(k);
                ++next;
                if (now != When::Start) break;
            }
        };
        push(When::Start);
        size_t keysLeft = pc.KeysLeft();
        unsigned pauses = 0;
        pc.onEvent = [&](HeadlessPc& p) {
            const bool key = p.KeysLeft() < keysLeft;
            keysLeft = p.KeysLeft();
            std::string screen = HeadlessPc::Dump();
            if (screens.empty() || screens.back() != screen) screens.push_back(std::move(screen));
            if (hook) hook(key);
            if (key) {
                pauses = 0;
                if (auto broken = stress::CheckProgramState()) throw *broken;
                if (auto broken = stress::CheckWait(stress::WaitName())) throw *broken;
                if (p.KeysLeft() == 0) push(When::Drained);
            } else {
                if (++pauses > kMaxPausesPerKey) throw stress::Broken{"no end", "pauses without a key"};
                if (HeadlessPc::Row(11).find("FILE TRANSFERS COMPLETED") != std::string::npos)
                    push(When::TransferDone);
            }
            keysLeft = p.KeysLeft();
        };
        dos::StartConsole(pc);
        std::optional<stress::Broken> broken;
        testing_support::RunResult r;
        try {
            r = testing_support::RunProgramPart([] { app::RunProgram(); });
        } catch (const stress::Broken& b) {
            broken = b;
        }
        dos::StopConsole();
        ASSERT_FALSE(broken) << broken->kind << "\n" << broken->detail << "\n" << screens.back();
        EXPECT_EQ(next, steps.size()) << "the script did not get through\n" << screens.back();
        ASSERT_TRUE(r.exitCode.has_value()) << "wanted another key\n" << screens.back();
        EXPECT_EQ(*r.exitCode, 0);
        EXPECT_EQ(stress::Difference(outside, bench.OutsideSnapshot()), "");
        EXPECT_EQ(bench.TemporaryFilesLeft(), std::vector<std::string>{});
    }

    // Whether one screen of the run showed all the texts.
    bool Seen(const std::vector<std::string>& texts) const {
        return std::any_of(screens.begin(), screens.end(), [&](const std::string& s) {
            return std::all_of(texts.begin(), texts.end(), [&](const std::string& t) { return s.find(t) != s.npos; });
        });
    }
    // The source entries as they were when the transfer question was asked.
    std::vector<std::string> ScannedEntries() const { return scanned; }
    void NoteEntriesAtTheTransferQuestion() {
        hook = [this](bool key) {
            if (key && stress::WaitName() == "window: PREPARE FOR FILE TRANSFER") scanned = SourceEntries();
        };
    }

    stress::Bench bench;
    HeadlessPc pc;
    std::vector<Step> steps;
    std::function<void(bool key)> hook;  // at every key and pause, before the checks
    std::vector<std::string> screens;
    std::vector<std::string> scanned;
};

TEST_F(HostileTreeTest, LinkLoopsAreNeitherListedNorFollowedAndKeepTheirDirectory) {
    WriteFile(C("LOOPS/A.TXT"), "a");
    fs::create_directories(C("LOOPS/DEEP"));
    fs::create_directory_symlink(".", C("LOOPS/SELF"));
    fs::create_directory_symlink("..", C("LOOPS/UP"));
    fs::create_directory_symlink("../..", C("LOOPS/DEEP/BACK"));
    fs::create_symlink("RING2", C("LOOPS/RING1"));
    fs::create_symlink("RING1", C("LOOPS/RING2"));
    NoteEntriesAtTheTransferQuestion();
    MirrorAllThenRemove({"C:\\LOOPS"});
    Run();

    EXPECT_EQ(ScannedEntries(), (std::vector<std::string>{"C:\\LOOPS", "C:\\LOOPS\\DEEP"}));
    EXPECT_EQ(Names(D("LOOPS")), (std::vector<std::string>{"A.TXT", "DEEP"}));
    EXPECT_EQ(ReadFile(D("LOOPS/A.TXT")), "a");
    EXPECT_EQ(Names(D("LOOPS/DEEP")), std::vector<std::string>{});
    // The links cannot be deleted through DOS, so the tree is refused
    // before anything in it goes.
    EXPECT_TRUE(Seen({"UNABLE TO REMOVE DIRECTORY"}));
    EXPECT_EQ(Names(C("LOOPS")), (std::vector<std::string>{"A.TXT", "DEEP", "RING1", "RING2", "SELF", "UP"}));
    EXPECT_EQ(Names(C("LOOPS/DEEP")), std::vector<std::string>{"BACK"});
}

TEST_F(HostileTreeTest, LinksOutOfTheDriveReachNothingOutside) {
    WriteFile(C("OUT/OWN.TXT"), "own");
    fs::create_symlink("OWN.TXT", C("OUT/INNER.TXT"));
    fs::create_directory_symlink(bench.Outside(), C("OUT/ESCAPE"));
    fs::create_symlink(bench.Outside() / "SECRET.TXT", C("OUT/SECRET.TXT"));
    fs::create_symlink("../../outside/LOCKED.TXT", C("OUT/LOCKED.TXT"));
    fs::create_directories(C("OUT/SUB"));
    fs::create_directory_symlink("../../../outside/DIR", C("OUT/SUB/THERE"));
    // A second name of a read-only file outside: it is copied, only read,
    // and the removal must not change its attributes.
    fs::create_directories(C("OUT/HARD"));
    fs::create_hard_link(bench.Outside() / "LOCKED.TXT", C("OUT/HARD/LOCKED.TXT"));
    NoteEntriesAtTheTransferQuestion();
    MirrorAllThenRemove({"C:\\OUT"});
    Run();

    EXPECT_EQ(ScannedEntries(), (std::vector<std::string>{"C:\\OUT", "C:\\OUT\\HARD", "C:\\OUT\\SUB"}));
    // A link to a file of the drive is copied as that file; links out are not
    // followed.
    EXPECT_EQ(Names(D("OUT")), (std::vector<std::string>{"HARD", "INNER.TXT", "OWN.TXT", "SUB"}));
    EXPECT_EQ(ReadFile(D("OUT/INNER.TXT")), "own");
    EXPECT_FALSE(fs::is_symlink(D("OUT/INNER.TXT")));
    EXPECT_EQ(Names(D("OUT/SUB")), std::vector<std::string>{});
    EXPECT_EQ(Names(D("OUT/HARD")), std::vector<std::string>{"LOCKED.TXT"});
    EXPECT_EQ(ReadFile(D("OUT/HARD/LOCKED.TXT")), ReadFile(bench.Outside() / "LOCKED.TXT"));
    EXPECT_FALSE(Seen({"ACCESS DENIED"})) << "a source is opened for reading only";
    // The links out would stay, so the tree is refused whole.
    EXPECT_TRUE(Seen({"UNABLE TO REMOVE DIRECTORY"}));
    EXPECT_EQ(Names(C("OUT")),
              (std::vector<std::string>{"ESCAPE", "HARD", "INNER.TXT", "LOCKED.TXT", "OWN.TXT", "SECRET.TXT", "SUB"}));
    EXPECT_EQ(Names(C("OUT/SUB")), std::vector<std::string>{"THERE"});
    EXPECT_EQ(Names(C("OUT/HARD")), std::vector<std::string>{"LOCKED.TXT"});
    EXPECT_EQ(Names(bench.Outside()), (std::vector<std::string>{"DIR", "LOCKED.TXT", "SECRET.TXT"}));
}

TEST_F(HostileTreeTest, PathsLongerThan255CharactersAreListedWholeRefusedForCreationAndRemoved) {
    const std::string part(60, 'L');
    std::string rel = "LONG";
    std::vector<std::string> expected = {"C:\\LONG"};
    for (int level = 1; level <= 5; ++level) {
        rel += "/" + part + std::to_string(level);
        expected.push_back(expected.back() + "\\" + part + std::to_string(level));
    }
    ASSERT_GT(expected.back().size(), 255u);
    WriteFile(C(rel + "/DEEP.TXT"), "deep");
    WriteFile(C("LONG/TOP.TXT"), "top");
    NoteEntriesAtTheTransferQuestion();
    MirrorAllThenRemove({"C:\\LONG"});
    Run();

    EXPECT_EQ(ScannedEntries(), expected);
    EXPECT_TRUE(Seen({"SELECTED PATH IS TO LONG! DIRECTORY NOT CREATED", "\\LONG\\" + part + "1"}));
    EXPECT_TRUE(Seen({"UNADJUSTABLE PATH ERROR"}));
    EXPECT_EQ(Names(D("LONG")), std::vector<std::string>{"TOP.TXT"}) << "only what fits the target paths";
    EXPECT_FALSE(Seen({"UNABLE TO REMOVE DIRECTORY"}));
    EXPECT_FALSE(Exists(C("LONG"))) << "the whole tree removed, deepest first";
}

TEST_F(HostileTreeTest, OddNamesPassThroughWholeAndNamesNoDosPathCanReachStay) {
    struct Name {
        std::string host;
        bool listed;  // a DOS path can name it
    };
    const std::vector<Name> names = {
        {"MY DIR", true},       {"ctl\x01\x07\x1b", true}, {"nl\nname", true}, {"caf\xe9", true},
        {"\xff\xfe\x80", true}, {"back\\slash", false},    {"a:b", false},
    };
    for (const Name& n : names) WriteFile(C("NAMES/" + n.host + "/file " + n.host + ".txt"), "in " + n.host);
    NoteEntriesAtTheTransferQuestion();
    MirrorAllThenRemove({"C:\\NAMES"});
    Run();

    std::vector<std::string> expected = {"C:\\NAMES"};
    for (const Name& n : names)
        if (n.listed) expected.push_back("C:\\NAMES\\" + n.host);
    std::sort(expected.begin() + 1, expected.end());
    EXPECT_EQ(ScannedEntries(), expected);
    for (const Name& n : names) {
        const fs::path copy = D("NAMES/" + n.host + "/file " + n.host + ".txt");
        EXPECT_EQ(Exists(copy), n.listed) << n.host;
        if (n.listed) {
            EXPECT_EQ(ReadFile(copy), "in " + n.host) << n.host;
        }
        EXPECT_TRUE(Exists(C("NAMES/" + n.host))) << n.host << ": the tree holds what no DOS path names";
    }
    EXPECT_TRUE(Seen({"MY DIR"})) << "shown in the pane";
    EXPECT_TRUE(Seen({"nl\nname"})) << "a line feed in a name is shown as its glyph";
    EXPECT_TRUE(Seen({"UNABLE TO REMOVE DIRECTORY"})) << "NAMES keeps the directories no DOS path names";
}

TEST_F(HostileTreeTest, AFileThatVanishesDuringTheTransferIsReportedAndTheRunGoesOn) {
    // A.TXT is read-only, so its copy pauses: B.TXT is deleted then, after
    // the directory's files were found.
    WriteFile(C("VANISH/A.TXT"), "a");
    fs::permissions(C("VANISH/A.TXT"), fs::perms::owner_read);
    WriteFile(C("VANISH/B.TXT"), "b");
    WriteFile(C("VANISH/C.TXT"), "c");
    WriteFile(C("VANISH2/E.TXT"), "e");
    hook = [this](bool key) {
        if (!key && Exists(C("VANISH/B.TXT")) && HeadlessPc::Row(5).find("A.TXT") != std::string::npos)
            fs::remove(C("VANISH/B.TXT"));
    };
    Keys("xMCDGMY");
    AfterTransfer("<Esc><Esc>Y");
    Run();

    EXPECT_TRUE(Seen({"B.TXT", "NO FILES FOUND"})) << "the vanished file with its error";
    EXPECT_EQ(Names(D("VANISH")), std::vector<std::string>{"A.TXT"}) << "the rest of that directory is skipped";
    EXPECT_EQ(ReadFile(D("VANISH2/E.TXT")), "e") << "the next directory is copied";
    EXPECT_TRUE(Seen({"FILE TRANSFERS COMPLETED"}));
}

TEST_F(HostileTreeTest, ADirectoryThatVanishesBeforeTheTransferIsReported) {
    WriteFile(C("GONE/G.TXT"), "g");
    WriteFile(C("STAYS/S.TXT"), "s");
    hook = [this](bool key) {
        if (key && stress::WaitName() == "window: PREPARE FOR FILE TRANSFER") fs::remove_all(C("GONE"));
    };
    Keys("xMCDGMY");
    AfterTransfer("<Esc><Esc>Y");
    Run();

    EXPECT_TRUE(Seen({"C:\\GONE", "PATH NOT FOUND"}));
    EXPECT_EQ(Names(D("GONE")), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(D("STAYS/S.TXT")), "s");
}

TEST_F(HostileTreeTest, ADirectoryVanishedOrReplacedSinceTheScanIsNotRemoved) {
    WriteFile(C("GONE/G.TXT"), "g");
    WriteFile(C("SWAP/OLD.TXT"), "old");
    WriteFile(C("PLAIN/P.TXT"), "p");
    // When the removal is confirmed, GONE has gone and SWAP is another
    // directory of the same name, holding a file the scan never saw; the
    // scanned SWAP lives on as PARKED.
    hook = [this](bool key) {
        if (key && stress::WaitName() == "window: PREPARE FOR DIRECTORY REMOVAL" && Exists(C("GONE"))) {
            fs::remove_all(C("GONE"));
            fs::rename(C("SWAP"), C("PARKED"));
            WriteFile(C("SWAP/PRECIOUS.TXT"), "new");
        }
    };
    Keys("xRCT");
    Then([] { return Toggles({"C:\\GONE", "C:\\PLAIN", "C:\\SWAP"}) + "<Esc>RYY<Esc><Esc>Y"; });
    Run();

    EXPECT_TRUE(Seen({"UNABLE TO REMOVE DIRECTORY", "SWAP"}));
    EXPECT_TRUE(Seen({"UNABLE TO REMOVE DIRECTORY", "GONE"}));
    EXPECT_EQ(ReadFile(C("SWAP/PRECIOUS.TXT")), "new") << "the new directory is not touched";
    EXPECT_EQ(ReadFile(C("PARKED/OLD.TXT")), "old") << "nor the scanned one under its new name";
    EXPECT_FALSE(Exists(C("PLAIN")));
}

TEST_F(HostileTreeTest, ADirectoryReplacedUnderTheSameInodeNumberIsNotRemoved) {
    WriteFile(C("SWAP/OLD.TXT"), "old");
    struct stat original {};
    ASSERT_EQ(::lstat(C("SWAP").c_str(), &original), 0);
    const uint64_t born = Birth(C("SWAP"));
    if (born == 0) GTEST_SKIP() << "the file system keeps no birth times";
    // A file system that hands a freed inode number to the next directory
    // made: C: reports the new SWAP under the scanned one's number.
    dos::FaultDrive* drive = nullptr;
    bench.Remount('C', [&](std::unique_ptr<dos::Drive> inner) -> std::unique_ptr<dos::Drive> {
        auto faults = std::make_unique<dos::FaultDrive>(std::move(inner));
        drive = faults.get();
        return faults;
    });
    hook = [&](bool key) {
        if (!key || stress::WaitName() != "window: PREPARE FOR DIRECTORY REMOVAL" || !Exists(C("SWAP/OLD.TXT")))
            return;
        // Made again until its birth time is another: the clock that stamps
        // it moves in steps of a few milliseconds.
        do {
            fs::remove_all(C("SWAP"));
            fs::create_directory(C("SWAP"));
        } while (Birth(C("SWAP")) == born);
        WriteFile(C("SWAP/PRECIOUS.TXT"), "new");
        struct stat now {};
        ASSERT_EQ(::lstat(C("SWAP").c_str(), &now), 0);
        dos::FaultPlan reuse;
        reuse.reusedInode = {now.st_ino, original.st_ino};
        drive->SetPlan(reuse);
    };
    Keys("xRCT");
    Then([] { return Toggles({"C:\\SWAP"}) + "<Esc>RYY<Esc><Esc>Y"; });
    Run();

    // The inode number alone would take the new directory for the scanned
    // one; its birth time tells them apart.
    EXPECT_TRUE(Seen({"UNABLE TO REMOVE DIRECTORY", "SWAP"}));
    EXPECT_EQ(ReadFile(C("SWAP/PRECIOUS.TXT")), "new");
}

TEST_F(HostileTreeTest, AnUnreadableDirectoryIsListedWithoutWhatItHolds) {
    for (const char* dir : {"A/SUB", "B/SUB2"}) fs::create_directories(C(dir));
    dos::FaultDrive* faults = nullptr;
    // The scan lists the root first, then A: A's listing fails.
    bench.Remount('C', [&](std::unique_ptr<dos::Drive> inner) -> std::unique_ptr<dos::Drive> {
        auto drive = std::make_unique<dos::FaultDrive>(
            std::move(inner), testing_support::FailNth(dos::DriveOp::List, 2, dos::DriveError::Denied));
        faults = drive.get();
        return drive;
    });
    Keys("xMCD<Esc><Esc>Y");
    hook = [&](bool key) {
        if (key && stress::WaitName() == "mirror menu") scanned = SourceEntries();
    };
    Run();

    ASSERT_TRUE(faults->Fired());
    EXPECT_EQ(scanned, (std::vector<std::string>{"C:\\A", "C:\\B", "C:\\B\\SUB2"}));
    EXPECT_TRUE(Seen({" SOURCE C:", "= 3 Entries"}));
}

struct ListingFault {
    const char* name;
    dos::DriveError error;
    const char* text;  // the error text shown for it
};

void PrintTo(const ListingFault& fault, std::ostream* out) { *out << fault.name; }

class UnreadableAtTransferTest : public HostileTreeTest, public ::testing::WithParamInterface<ListingFault> {};

TEST_P(UnreadableAtTransferTest, IsReportedWithItsErrorNotCalledEmpty) {
    const auto [name, error, text] = GetParam();
    WriteFile(C("LOCKED/L.TXT"), "l");
    WriteFile(C("OPEN/O.TXT"), "o");
    dos::FaultDrive* faults = nullptr;
    bench.Remount('C', [&](std::unique_ptr<dos::Drive> inner) -> std::unique_ptr<dos::Drive> {
        auto drive = std::make_unique<dos::FaultDrive>(std::move(inner));
        faults = drive.get();
        return drive;
    });
    // From the Y on, the next listing on C: fails: LOCKED's files.
    hook = [&, error = error](bool key) {
        if (key && stress::WaitName() == "window: PREPARE FOR FILE TRANSFER")
            faults->SetPlan(testing_support::FailNth(dos::DriveOp::List, 1, error));
    };
    Keys("xMCDGMY");
    AfterTransfer("<Esc><Esc>Y");
    Run();

    ASSERT_TRUE(faults->Fired());
    EXPECT_EQ(Names(D("LOCKED")), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(D("OPEN/O.TXT")), "o") << "the next directory is copied";
    EXPECT_FALSE(Seen({"C:\\LOCKED", "NO FILES IN DIRECTORY"})) << "a refused listing is not an empty directory";
    EXPECT_TRUE(Seen({"C:\\LOCKED", text})) << "the unreadable directory's error";
}

INSTANTIATE_TEST_SUITE_P(Errors, UnreadableAtTransferTest,
                         ::testing::Values(ListingFault{"Denied", dos::DriveError::Denied, "ACCESS DENIED"},
                                           ListingFault{"GeneralFailure", dos::DriveError::GeneralFailure,
                                                        "HARDWARE FAILURE"},
                                           ListingFault{"NotReady", dos::DriveError::NotReady, "DRIVE NOT READY"}),
                         [](const ::testing::TestParamInfo<ListingFault>& param) { return param.param.name; });

TEST_F(HostileTreeTest, ADirectoryUnreadableAtTheRemovalKeepsItsFilesAndIsReported) {
    WriteFile(C("KEEP/K.TXT"), "k");
    WriteFile(C("KEEP/INNER/I.TXT"), "i");
    dos::FaultDrive* faults = nullptr;
    bench.Remount('C', [&](std::unique_ptr<dos::Drive> inner) -> std::unique_ptr<dos::Drive> {
        auto drive = std::make_unique<dos::FaultDrive>(std::move(inner));
        faults = drive.get();
        return drive;
    });
    // From the second Y on, the next listing fails: INNER's, the deepest.
    unsigned removalKeys = 0;
    hook = [&](bool key) {
        if (key && stress::WaitName() == "window: PREPARE FOR DIRECTORY REMOVAL" && ++removalKeys == 2)
            faults->SetPlan(testing_support::FailNth(dos::DriveOp::List, 1, dos::DriveError::Denied));
    };
    Keys("xRCT");
    Then([] { return Toggles({"C:\\KEEP"}) + "<Esc>RYY<Esc><Esc>Y"; });
    Run();

    ASSERT_TRUE(faults->Fired());
    EXPECT_TRUE(Seen({"UNABLE TO REMOVE DIRECTORY", "KEEP\\INNER"}));
    EXPECT_EQ(ReadFile(C("KEEP/INNER/I.TXT")), "i");
    EXPECT_EQ(Names(C("KEEP")), (std::vector<std::string>{"INNER", "K.TXT"})) << "a tree not read whole loses nothing";
}

TEST_F(HostileTreeTest, AFifoIsNeitherCopiedNorOpenedAndKeepsItsDirectory) {
    WriteFile(C("PIPES/A.TXT"), "a");
    ASSERT_EQ(::mkfifo(C("PIPES/FIFO").c_str(), 0644), 0);
    NoteEntriesAtTheTransferQuestion();
    MirrorAllThenRemove({"C:\\PIPES"});
    Run();

    EXPECT_EQ(ScannedEntries(), std::vector<std::string>{"C:\\PIPES"});
    EXPECT_EQ(Names(D("PIPES")), std::vector<std::string>{"A.TXT"});
    EXPECT_TRUE(Seen({"UNABLE TO REMOVE DIRECTORY"}));
    EXPECT_EQ(Names(C("PIPES")), (std::vector<std::string>{"A.TXT", "FIFO"})) << "the tree is refused whole";
    struct stat st {};
    ASSERT_EQ(::lstat(C("PIPES/FIFO").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
