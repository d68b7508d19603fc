/*
 * Runs file transfers between temporary directories mounted as drives C and D on a simulated PC,
 * then checks the files on the host, the recorded screens, the tones and the colours. A test lays
 * out files, lists the tagged directories, and calls either the transfer alone or the whole
 * mirror, which makes the target directories first. The screens are recorded as moments and
 * searched afterwards, while a hook sees each one live. Moments, mounted drives and the tagging
 * globals outlive a table row, so each looping test mounts fresh directories and clears the
 * moments for every row. Faults are planned on the drive before the run starts.
 */
#include "mirror/transfer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/disk/drive.h"
#include "tests/mirror/transfer_fixture.h"
#include "tests/support/mounted_drives.h"

namespace transfer_test {
namespace {

// The blanks at both ends belong to the title: with them it is 36 characters, the width the tests
// read from column 23 of row 1.
const std::string kTitle = " QUORVANE FILE TRANSFER IN PROGRESS ";
const std::string kPathError = "UNADJUSTABLE PATH ERROR";
const std::string kCompleted = "FILE TRANSFERS COMPLETED";
const std::string kFinished = "FINISHED THIS DIRECTORY";
const std::string kNoFiles = "NO FILES IN DIRECTORY";

// The host directory holding these files, relative, with their contents.
std::map<std::string, std::string> FilesUnder(const fs::path& root) {
    // Keyed by relative path, so whole trees compare with one equality. Only regular files get an
    // entry: an empty directory left on the target does not show up here and needs a check of its
    // own.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = ReadHost(e.path());
    return out;
}

// The screen at the end of a run whose last directory was entered: black,
// with the completion box and, under its text, the summary rows.
std::vector<std::string> CompletionScreen(const std::vector<std::string>& summary) {
    // Rows are counted from 1 as on the screen, so there are 26 and row 0 stays unused.
    std::vector<std::string> rows(26, std::string(80, ' '));
    const auto inside = [](const std::string& text) {
        // The text must be at most 39 characters, as the subtraction is unsigned and would wrap.
        // The 24 of the completion text give (39 - 24) / 2 + 1 = 8 leading blanks; after 19 blanks
        // outside and the frame in column 20, the text starts in column 29.
        const size_t lead = (39 - text.size()) / 2 + 1;
        return std::string(19, ' ') + "\xBA" + std::string(lead, ' ') + text +
               std::string(40 - lead - text.size(), ' ') + "\xBA" + std::string(19, ' ');
    };
    const std::string bar(40, '\xCD');
    // The box grows downwards with the summary: its lower edge is on row 12 when there is none, on
    // row 13 with one summary row and on row 14 with two.
    const size_t bottom = 12 + summary.size();
    rows[10] = std::string(19, ' ') + "\xC9" + bar + "\xBB" + std::string(19, ' ');
    rows[11] = inside(kCompleted);
    for (size_t i = 0; i < summary.size(); ++i) rows[12 + i] = inside(summary[i]);
    rows[bottom] = std::string(19, ' ') + "\xC8" + bar + "\xBC" + std::string(19, ' ');
    return rows;
}

using Counters = std::pair<int, int>;  // remaining, copied

// A drive whose names are one whatever their case, as on a FAT or NTFS
// disk: each component of a path is taken as the entry that has its name in
// any case, where there is one.
class FoldingDrive final : public dos::Drive {
public:
    // Takes over the wrapped drive. Calls without a path go straight through to it; every path is
    // folded first, so two spellings of one name reach the same entry underneath.
    explicit FoldingDrive(std::unique_ptr<dos::Drive> inner) : inner_(std::move(inner)) {}

    dos::DriveError Check() override { return inner_->Check(); }
    dos::DriveError OpenDir(const dos::DriveAt& at, std::shared_ptr<const dos::DriveDir>& dir) override {
        return inner_->OpenDir(Fold(at), dir);
    }
    dos::DriveError Stat(const dos::DriveAt& at, dos::DriveEntry& entry) override {
        return inner_->Stat(Fold(at), entry);
    }
    dos::DriveError List(const dos::DriveAt& dir, std::vector<dos::DriveEntry>& entries,
                         std::vector<std::string>& unreachable) override {
        return inner_->List(Fold(dir), entries, unreachable);
    }
    dos::DriveError MakeDir(const dos::DriveAt& at) override { return inner_->MakeDir(Fold(at)); }
    dos::DriveError RemoveDir(const dos::DriveAt& at) override { return inner_->RemoveDir(Fold(at)); }
    dos::DriveError Delete(const dos::DriveAt& at) override { return inner_->Delete(Fold(at)); }
    dos::DriveError CheckDelete(const dos::DriveAt& at) override { return inner_->CheckDelete(Fold(at)); }
    dos::DriveError SetAttributes(const dos::DriveAt& at, uint8_t attributes) override {
        return inner_->SetAttributes(Fold(at), attributes);
    }
    dos::DriveError Open(const dos::DriveAt& at, dos::OpenMode mode, std::unique_ptr<dos::DriveFile>& file) override {
        return inner_->Open(Fold(at), mode, file);
    }
    dos::DriveError Create(const dos::DriveAt& at, std::unique_ptr<dos::DriveFile>& file) override {
        return inner_->Create(Fold(at), file);
    }
    dos::DriveError CreateUnnamed(const dos::DriveAt& dir, std::unique_ptr<dos::DriveFile>& file) override {
        return inner_->CreateUnnamed(Fold(dir), file);
    }
    // The file can be handed on as it is, because CreateUnnamed gives out the inner drive's own
    // file and not a wrapper. Folding the new name is what makes two spellings meet: naming Readme
    // where README exists becomes naming README, and the naming mode then decides.
    dos::DriveError Name(dos::DriveFile& file, const dos::DriveAt& at, dos::Naming naming) override {
        return inner_->Name(file, Fold(at), naming);
    }
    dos::DriveError Sync() override { return inner_->Sync(); }
    dos::DriveError RemoveLeftovers(const dos::DriveAt& dir, unsigned& removed) override {
        return inner_->RemoveLeftovers(Fold(dir), removed);
    }
    dos::DriveError Space(int64_t& freeBytes, int64_t& totalBytes) override {
        return inner_->Space(freeBytes, totalBytes);
    }

private:
    // Names of different lengths are unequal, as both ranges are given with their ends. The casts
    // are needed because toupper is undefined for negative values, which a plain char above 127
    // can have.
    static bool SameName(const std::string& a, const std::string& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
        });
    }
    // Walks the path from its base, listing the part already folded to find the next component.
    // With Docs on the disk, docs\F becomes Docs\F. Each lookup depends on the one before, so the
    // components must be taken in order.
    dos::DriveAt Fold(const dos::DriveAt& at) {
        dos::DriveAt folded(at.base, {});
        for (const std::string& name : at.path) {
            std::vector<dos::DriveEntry> entries;
            std::vector<std::string> unreachable;
            // The name as given is the fallback, both when nothing matches and when the listing
            // fails. A new entry therefore gets the case it was asked for, and a missing parent is
            // left for the inner drive to report.
            std::string found = name;
            if (inner_->List(folded, entries, unreachable) == dos::DriveError::Ok)
                for (const dos::DriveEntry& e : entries)
                    if (SameName(e.name, name)) found = e.name;
            folded.path.push_back(found);
        }
        return folded;
    }

    std::unique_ptr<dos::Drive> inner_;
};

// The directory counters on row 22, once the Status Report shows them.
bool CountersOf(const Moment& m, Counters& out) {
    // The labels must match to the character, because the numbers are read right behind them: 12 +
    // 25 is column 37 and 45 + 22 is column 67. When they do not match, the output is left as it
    // was, so a caller has to look at the result first.
    if (m.Span(12, 22, 25) != "Directories Remaining =  " || m.Span(45, 22, 22) != "Directories Copied =  ")
        return false;
    // stoi skips the blanks in front of a right-aligned number, but throws when there is no digit
    // at all.
    out = {std::stoi(m.Span(37, 22, 4)), std::stoi(m.Span(67, 22, 4))};
    return true;
}

// Adds the search for the end of a run to the common fixture, for the tests that measure times and
// screens from the completion box.
class RunTest : public TransferTest {
protected:
    // The box is known by its text together with its pause of 2000 ms. Returns null when the run
    // did not get that far, so callers assert on it first. The pointer leads into the recorded
    // moments and is lost once they are cleared.
    const Moment* Completion() const {
        for (const Moment& m : moments)
            if (m.pauseMs == 2000 && m.Shows(kCompleted)) return &m;
        return nullptr;
    }
};

TEST_F(RunTest, CountersFromDirectoryToDirectory) {
    for (const char* dir : {"A", "B", "C"}) {
        // Each file holds its directory's name, so a file that landed in the wrong directory would
        // show in its contents.
        Put(c, std::string(dir) + "/F.DAT", dir);
        d.MakeDirs(dir);
    }
    List({"*\\A", "*\\B", "*\\C"});
    TransferToEnd();
    std::vector<Counters> seen;
    Counters now;
    // Many moments show the same counters, so a pair is kept only when it differs from the last
    // one kept. The directory in progress already counts as copied: the first of three shows 2
    // remaining and 1 copied, not 3 and 0.
    for (const Moment& m : moments)
        if (CountersOf(m, now) && (seen.empty() || seen.back() != now)) seen.push_back(now);
    EXPECT_EQ(seen, (std::vector<Counters>{{2, 1}, {1, 2}, {0, 3}}));
    for (const char* dir : {"A", "B", "C"}) EXPECT_EQ(ReadHost(d / (std::string(dir) + "/F.DAT")), dir);
    const Moment* report = FirstShowing(kTitle);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->Span(23, 1, 36), kTitle);
    EXPECT_EQ(report->Span(10, 4, 4), "C:\\A");
    EXPECT_EQ(report->Span(10, 6, 4), "D:\\A");
    EXPECT_TRUE(dos::BreakCheck()) << "the break check is on again";
}

TEST_F(RunTest, StatusReportTitleAndCompletionBox) {
    Put(c, "A/F.DAT", "x");
    d.MakeDirs("A");
    List({"*\\A"});
    // Keeps the check to the first moment with the title, and proves at the end that there was
    // such a moment; without it, a title that was not drawn would pass unnoticed.
    bool titleChecked = false;
    // Colours are read from the live screen, and by the end of the run the completion box has
    // replaced the Status Report, so they have to be looked at from inside the run.
    hook = [&](const Moment& m) {
        if (titleChecked || !m.Shows(kTitle)) return;
        titleChecked = true;
        EXPECT_EQ(HeadlessPc::AttrAt(23, 1), 0x3F);
        // The upper four bits of an attribute are the background, here 1 for blue.
        EXPECT_EQ(HeadlessPc::AttrAt(1, 2) >> 4, 1) << "blue around the boxes";
    };
    TransferToEnd();
    EXPECT_TRUE(titleChecked);
    const Moment* done = Completion();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->Span(29, 11, 24), kCompleted);
    EXPECT_EQ(HeadlessPc::CharAt(20, 10), 201);
    EXPECT_EQ(HeadlessPc::CharAt(61, 12), 188);
    EXPECT_EQ(HeadlessPc::AttrAt(20, 10), 0x30) << "black frame on cyan";
    EXPECT_EQ(HeadlessPc::AttrAt(29, 11), 0x3E) << "yellow on cyan";
    EXPECT_EQ(HeadlessPc::AttrAt(19, 11) >> 4, 0) << "black around it";
    EXPECT_EQ(HeadlessPc::Row(21), std::string(80, ' ')) << "the Status Report was cleared";
    // Three rising tones of 100 ms start 200 ms apart. The last one ends 2100 ms before the
    // recorded time, which leaves 100 ms of silence and then the pause of 2000 ms. With the moment
    // at 5000, they start at 2400, 2600 and 2800.
    const std::vector<dos::Tone> tones = TonesAfter(done->atMs - 2600);
    EXPECT_EQ(tones, (std::vector<dos::Tone>{{1000, done->atMs - 2600, 100},
                                             {2000, done->atMs - 2400, 100},
                                             {3000, done->atMs - 2200, 100}}));
    EXPECT_EQ(dos::ActiveWindow(), dos::Rect{});
    // The clock has not moved since the box's moment: the run ends with that pause and waits for
    // nothing after it.
    EXPECT_EQ(pc.NowMs(), done->atMs);
}

TEST_F(RunTest, UnadjustablePathFirstOrLast) {
    struct Case {
        std::string name;
        std::vector<std::string> list;
        // Whether the directory without a target comes last, which decides what is still on the
        // screen when the completion box is drawn.
        bool lastFailed;
    };
    for (const Case& k : std::vector<Case>{{"first", {"*\\X", "*\\A"}, false}, {"last", {"*\\A", "*\\X"}, true}}) {
        SCOPED_TRACE(k.name);
        TempDir freshC, freshD;
        dos::ResetDisk();
        Mount('C', freshC);
        Mount('D', freshD);
        Put(freshC, "A/F.DAT", "a");
        Put(freshC, "X/F.DAT", "x");
        freshD.MakeDirs("A");
        // These entries carry the drive letter, unlike those of the other tests: "*\X" becomes
        // "*C:\X". Entries are filled from index 1 and SourceNext is one past the last, so two of
        // them need 3.
        qv::SourceList[1] = "*C:" + k.list[0].substr(1);
        qv::SourceList[2] = "*C:" + k.list[1].substr(1);
        qv::SourceNext = 3;
        qv::TaggedCount = 2;
        moments.clear();
        ASSERT_NO_FATAL_FAILURE(TransferToEnd());

        const Moment* error = FirstShowing(kPathError);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->Shows(kTitle), false);
        // The first tone is over exactly when the error is recorded, 65 ms after it began; the
        // second starts 20 ms later. Only a minimum number of tones is asked for, as those of the
        // completion follow.
        const std::vector<dos::Tone> tones = TonesAfter(error->atMs - 65);
        ASSERT_GE(tones.size(), 2u);
        EXPECT_EQ(tones[0], (dos::Tone{1200, error->atMs - 65, 65}));
        EXPECT_EQ(tones[1], (dos::Tone{1020, error->atMs + 20, 155}));
        if (k.lastFailed) {
            EXPECT_EQ(error->Span(30, 1, 23), kPathError) << "on the title row of the Status Report";
            EXPECT_TRUE(error->Shows("Destination Disk Statistics"));
        } else {
            EXPECT_FALSE(error->Shows("Destination Disk Statistics")) << "no Status Report before a transfer";
        }
        EXPECT_EQ(ReadHost(freshD / "A/F.DAT"), "a");
        // The transfer on its own makes no target directories: X is skipped, not created.
        EXPECT_FALSE(std::filesystem::exists(freshD / "X"));
        Counters counters;
        bool sawA = false;
        for (const Moment& m : moments)
            if (CountersOf(m, counters) && m.Span(10, 4, 4) == "C:\\A") {
                sawA = true;
                // With X first, it has been counted by the time A is copied, giving 0 remaining
                // and 2 copied; with X last, A shows 1 and 1.
                EXPECT_EQ(counters, (k.lastFailed ? Counters{1, 1} : Counters{0, 2})) << "a skipped one counts";
            }
        EXPECT_TRUE(sawA);
        const Moment* done = Completion();
        ASSERT_NE(done, nullptr);
        EXPECT_EQ(done->Shows("Destination Disk Statistics"), k.lastFailed) << "cleared unless the last failed";
    }
}

TEST_F(RunTest, TargetDirectoryFoundOneLevelHigherOnlyWhenGraftedInThisMirror) {
    struct Case {
        std::string name, targetDir;
        std::vector<std::string> targetDirs;
        std::string tagged, landsIn;
        // What the creation step would have reported for each tagged directory. Handing it in
        // directly lets a row claim a graft or leave it out whatever is on the disk.
        qv::CreatedDirs created;
    };
    // One level higher means without the first component, so \A\B is looked for as \B. Under the
    // picked \BK the same step would lead from \BK\A\B to \A\B, outside the picked directory,
    // which is why that directory exists in the row. A single component has nothing left but the
    // root, so even a graft ends in the path error. Where the full path exists, it is taken.
    for (const Case& k :
         std::vector<Case>{{"grafted", "", {"B"}, "\\A\\B", "B", {{"\\A\\B", qv::DirCreation::Grafted}}},
                           {"not grafted in this mirror", "", {"B"}, "\\A\\B", "", {}},
                           {"picked", "\\BK", {"BK", "A/B"}, "\\A\\B", "", {}},
                           {"single component", "", {"B"}, "\\X", "", {{"\\X", qv::DirCreation::Grafted}}},
                           {"picked and present", "\\BK", {"BK/A/B", "A/B"}, "\\A\\B", "BK/A/B", {}}}) {
        SCOPED_TRACE(k.name);
        TempDir freshC, freshD;
        dos::ResetDisk();
        Mount('C', freshC);
        Mount('D', freshD);
        const std::string rel = k.tagged.substr(1);
        std::string hostRel = rel;
        std::replace(hostRel.begin(), hostRel.end(), '\\', '/');
        Put(freshC, hostRel + "/F.DAT", "data");
        for (const std::string& dir : k.targetDirs) freshD.MakeDirs(dir);
        qv::TargetDir = k.targetDir;
        List({"*" + k.tagged});
        moments.clear();
        ASSERT_NO_FATAL_FAILURE(TransferToEnd(k.created));
        std::vector<std::string> written;
        for (const auto& e : std::filesystem::recursive_directory_iterator(freshD.Path()))
            if (e.is_regular_file()) written.push_back(std::filesystem::relative(e.path(), freshD.Path()).string());
        if (k.landsIn.empty()) {
            EXPECT_TRUE(EverShown(kPathError));
            EXPECT_TRUE(written.empty());
        } else {
            EXPECT_FALSE(EverShown(kPathError));
            EXPECT_EQ(written, std::vector<std::string>{k.landsIn + "/F.DAT"});
            std::string shown = "D:\\" + k.landsIn;
            std::replace(shown.begin(), shown.end(), '/', '\\');
            // The path is padded to the 69 columns of its field, so a longer path that merely
            // begins the same way does not match. D:\B gets 65 blanks.
            EXPECT_TRUE(EverShown(shown + std::string(69 - shown.size(), ' '))) << "the target directory shown";
        }
    }
}

TEST_F(RunTest, ClosingMessageOfADirectory) {
    struct Case {
        std::string name;
        int files;
        bool fails;
        bool finished, noFiles;
        std::vector<unsigned> closingTones;  // between the last directory's pause of 500 ms and the completion
    };
    // The closing text depends on the number of files: two end with the finished message, none
    // with the message for an empty directory, and a single file with neither, whether it is
    // copied or fails.
    for (const Case& k : std::vector<Case>{{"two files", 2, false, true, false, {1200, 2400}},
                                           {"one file", 1, false, false, false, {}},
                                           {"no file", 0, false, false, true, {1200}},
                                           {"one file that fails", 1, true, false, false, {}}}) {
        SCOPED_TRACE(k.name);
        TempDir freshC, freshD;
        dos::ResetDisk();
        Mount('C', freshC);
        dos::FaultDrive* t = Mount('D', freshD);
        freshC.MakeDirs("A");
        for (int i = 0; i < k.files; ++i) Put(freshC, "A/F" + std::to_string(i), "data");
        freshD.MakeDirs("A");
        if (k.fails) {
            dos::FaultPlan plan;
            // Copies are written to an unnamed file first, so failing the first such creation
            // stops the only file before anything is on the target.
            plan.op = dos::DriveOp::CreateUnnamed;
            plan.nth = 1;
            plan.error = dos::DriveError::GeneralFailure;
            t->SetPlan(plan);
        }
        List({"*\\A"});
        moments.clear();
        ASSERT_NO_FATAL_FAILURE(TransferToEnd());
        EXPECT_EQ(EverShown(kFinished), k.finished);
        EXPECT_EQ(EverShown(kNoFiles), k.noFiles);
        EXPECT_EQ(EverShown("HARDWARE FAILURE"), k.fails);
        uint64_t closingStart = 0;
        // Runs on to the last match on purpose: the closing tones come after the final 500 ms
        // pause of the directory.
        for (const Moment& m : moments)
            if (m.pauseMs == 500 && m.Shows("C:\\A")) closingStart = m.atMs;
        const Moment* done = Completion();
        ASSERT_NE(done, nullptr);
        std::vector<unsigned> closing;
        // The completion's own tones begin 2600 ms before its moment, so anything from there on
        // does not belong to the directory.
        for (const dos::Tone& tone : TonesAfter(closingStart))
            if (tone.startMs < done->atMs - 2600) closing.push_back(tone.hz);
        EXPECT_EQ(closing, k.closingTones);
        for (const dos::Tone& tone : TonesAfter(closingStart)) {
            if (tone.startMs < done->atMs - 2600) {
                EXPECT_EQ(tone.durationMs, k.noFiles ? 30u : 100u);
            }
        }
        if (k.finished) {
            EXPECT_EQ(FirstShowing(kFinished)->Span(29, 17, 23), kFinished) << "centred";
        }
    }
}

TEST_F(RunTest, CtrlBreakIsIgnoredOnlyWhileFilesAreCopied) {
    struct Case {
        std::string name, raiseAt;
        bool ends;
    };
    // Directory X has no target, so both rows reach the path error after A is done. A break
    // pressed during the copy must be dropped and not kept: were it remembered, it could end the
    // run at that later error.
    for (const Case& k :
         std::vector<Case>{{"during a copy", "-Converting", false}, {"at a path error", kPathError, true}}) {
        SCOPED_TRACE(k.name);
        TempDir freshC, freshD;
        dos::ResetDisk();
        Mount('C', freshC);
        Mount('D', freshD);
        Put(freshC, "A/A1.DAT", "one");
        Put(freshC, "A/A2.DAT", "two");
        freshC.MakeDirs("X");
        dos::SetFileAttributes("C:\\A\\A1.DAT", dos::attr::ReadOnly | dos::attr::Archive);
        freshD.MakeDirs("A");
        List({"*\\A", "*\\X"});
        bool raised = false;
        hook = [&](const Moment& m) {
            // One press only; the text may stay up over several moments, and a second press would
            // blur which one had the effect.
            if (!raised && m.Shows(k.raiseAt)) {
                raised = true;
                pc.RaiseBreak();
            }
        };
        const RunResult r = Transfer();
        // The hook refers to variables of this loop pass, so it has to go before they do.
        hook = nullptr;
        EXPECT_TRUE(raised);
        EXPECT_FALSE(r.waitingForKey);
        EXPECT_EQ(ReadHost(freshD / "A/A1.DAT"), "one");
        EXPECT_EQ(ReadHost(freshD / "A/A2.DAT"), "two");
        // A is listed before X, so its two files are complete in both rows, even where the break
        // ends the program.
        if (k.ends) {
            EXPECT_EQ(r.exitCode, 255);
        } else {
            EXPECT_FALSE(r.exitCode.has_value());
            EXPECT_NE(Completion(), nullptr);
        }
        moments.clear();
        // The next row must start with the check on, however this run ended.
        dos::SetBreakCheck(true);
    }
}

// A directory that creation refused is never taken for one that was
// grafted: the one-component adjustment would reach an unrelated directory.
TEST_F(RunTest, OnlyADirectoryGraftedInThisMirrorIsLookedForOneLevelHigher) {
    const std::string n60(60, 'N');
    struct Case {
        std::string name;
        std::string tagged;                    // bare
        std::vector<std::string> targetDirs;   // made before the mirror
        std::vector<std::string> targetFiles;  // the host's, "unrelated" each
        std::map<std::string, std::string> after;
        bool pathError;
    };
    // In the first two rows creation fails while a directory of the right name waits one level
    // higher, so a wrong adjustment would add to it or overwrite its REPORT.TXT. In the last two A
    // is missing from the target and B is the graft, whether it was just made or already there.
    for (const Case& k : std::vector<Case>{
             {"too long", "\\A\\" + n60, {}, {n60 + "/REPORT.TXT"}, {{n60 + "/REPORT.TXT", "unrelated"}}, true},
             {"a file in the way",
              "\\A\\B",
              {"A"},
              {"A/B", "B/REPORT.TXT"},
              {{"A/B", "unrelated"}, {"B/REPORT.TXT", "unrelated"}},
              true},
             {"grafted", "\\A\\B", {}, {}, {{"B/REPORT.TXT", "new"}}, false},
             {"graft found existing", "\\A\\B", {"B"}, {}, {{"B/REPORT.TXT", "new"}}, false}}) {
        SCOPED_TRACE(k.name);
        TempDir freshC, freshD;
        dos::ResetDisk();
        Mount('C', freshC);
        Mount('D', freshD);
        std::string rel = k.tagged.substr(1);
        std::replace(rel.begin(), rel.end(), '\\', '/');
        Put(freshC, rel + "/REPORT.TXT", "new");
        for (const std::string& dir : k.targetDirs) freshD.MakeDirs(dir);
        for (const std::string& file : k.targetFiles) Put(freshD, file, "unrelated");
        List({"*" + k.tagged});
        // The two rows that expect no path error come after two that show it, and text left on the
        // screen would be recorded again as part of the new run.
        dos::SetWindow(1, 1, dos::kColumns, dos::kRows);
        dos::ClearWindow();  // nothing left of the case before
        moments.clear();
        ASSERT_NO_FATAL_FAILURE(MirrorToEnd());
        EXPECT_EQ(FilesUnder(freshD.Path()), k.after);
        EXPECT_EQ(EverShown(kPathError), k.pathError);
    }
}

// Two tagged directories grafted to one name: the first fills it, the
// second is skipped rather than copied over the first one's files, which
// count as not copied.
TEST_F(RunTest, OneTargetDirectoryTakesTheFilesOfOneTaggedDirectory) {
    Put(c, "X/B/F.DAT", "from X");
    Put(c, "Y/B/F.DAT", "from Y");
    Put(c, "Y/B/G.DAT", "from Y");
    List({"*\\X\\B", "*\\Y\\B"});
    MirrorToEnd();
    // G.DAT is missing too, though nothing of that name was in the way: the directory is skipped
    // as a whole, and both of its files count.
    EXPECT_EQ(FilesUnder(d.Path()), (std::map<std::string, std::string>{{"B/F.DAT", "from X"}}));
    EXPECT_TRUE(EverShown(kPathError));
    // Columns 21 to 60 are the inside of the box, and row 12 is its first summary row.
    EXPECT_EQ(Trim(HeadlessPc::Span(21, 12, 40)), "2 NOT COPIED, 1 DIRS SKIPPED");
}

// On one drive the source and the target share the drive's one current
// directory: every file still lands in the picked directory, and the
// source stays as it was.
TEST_F(RunTest, MirrorOnTheSourcesOwnDriveLandsInThePickedDirectory) {
    Put(c, "DOCS/NOTES.TXT", "notes");
    Put(c, "DOCS/OLD/A.TXT", "old a");
    c.MakeDirs("GAMES");
    qv::TargetRoot = "C:";
    List({"*\\DOCS", "*\\DOCS\\OLD"});
    // The target list and directory as the picker leaves them: GAMES.
    qv::TargetDir = "\\GAMES";
    MirrorToEnd("C:\\GAMES");
    // Source and target are one tree here, so the map holds the originals as well as the copies; a
    // file written beside its source or into the wrong directory would appear as an extra entry.
    EXPECT_EQ(FilesUnder(c.Path()), (std::map<std::string, std::string>{{"DOCS/NOTES.TXT", "notes"},
                                                                        {"DOCS/OLD/A.TXT", "old a"},
                                                                        {"GAMES/DOCS/NOTES.TXT", "notes"},
                                                                        {"GAMES/DOCS/OLD/A.TXT", "old a"}}));
    EXPECT_FALSE(EverShown("ACCESS DENIED"));
    EXPECT_TRUE(TempFiles(c).empty());
}

// On a target that folds case, two source names can reach one target file
// or directory; what this run wrote there is never overwritten.
TEST_F(RunTest, NothingWrittenInThisRunIsOverwrittenOnATargetThatFoldsCase) {
    struct Case {
        std::string name;
        std::vector<std::string> sourceFiles;  // content: the name
        std::vector<std::string> tagged;
        std::vector<std::string> targetDirs;
        std::map<std::string, std::string> after;
        std::string error, summary;
    };
    // Each file's content is its own source path, so the map tells which of the two spellings got
    // there first. A clash of files costs that one file; a clash of directories costs the whole
    // second directory, and its one file counts as not copied besides.
    for (const Case& k : std::vector<Case>{{"files README and Readme",
                                            {"A/README", "A/Readme"},
                                            {"*\\A"},
                                            {"A"},
                                            {{"A/README", "A/README"}},
                                            "ACCESS DENIED",
                                            "1 NOT COPIED, 0 DIRS SKIPPED"},
                                           {"directories Docs and docs",
                                            {"Docs/F", "docs/F"},
                                            {"*\\Docs", "*\\docs"},
                                            {},
                                            {{"Docs/F", "Docs/F"}},
                                            kPathError,
                                            "1 NOT COPIED, 1 DIRS SKIPPED"}}) {
        SCOPED_TRACE(k.name);
        TempDir freshC, freshD;
        dos::ResetDisk();
        Mount('C', freshC);
        // Only the target folds case. The source must keep README and Readme apart, so the
        // temporary directory has to be on a host file system that does.
        dos::MountDrive('D', std::make_unique<FoldingDrive>(dos::MakeHostDrive(freshD.Str())));
        for (const std::string& f : k.sourceFiles) Put(freshC, f, f);
        for (const std::string& dir : k.targetDirs) freshD.MakeDirs(dir);
        List(k.tagged);
        moments.clear();
        ASSERT_NO_FATAL_FAILURE(MirrorToEnd());
        EXPECT_EQ(FilesUnder(freshD.Path()), k.after);
        EXPECT_TRUE(EverShown(k.error));
        EXPECT_EQ(Trim(HeadlessPc::Span(21, 12, 40)), k.summary);
    }
}

// The completion box tells of every file not copied and every directory
// skipped, and is as it always was when nothing went wrong.
TEST_F(RunTest, CompletionBoxCountsWhatWasNotCopied) {
    using Arrange = std::function<void(const TempDir& from, const TempDir& to, dos::FaultDrive& fromDrive,
                                       dos::FaultDrive& toDrive)>;
    struct Case {
        std::string name;
        Arrange arrange;
        std::vector<std::string> summary;
        bool skipUnchanged = false;
    };
    const auto none = [](const TempDir&, const TempDir&, dos::FaultDrive&, dos::FaultDrive&) {};
    // The target holds copies of F1 and F2 as they are.
    const auto sameCopies = [](const TempDir& from, const TempDir& to) {
        for (const char* f : {"A/F1", "A/F2"}) Put(to, f, ReadHost(from / f));
    };
    // Version 14 of the formatter takes these lambdas' & for an operator.
    // clang-format off
    for (const Case& k : std::vector<Case>{
             {"all well", none, {}},
             {"second of three files fails",
              [](const TempDir&, const TempDir&, dos::FaultDrive&, dos::FaultDrive& toDrive) {
                  toDrive.SetPlan(testing_support::FailNth(dos::DriveOp::CreateUnnamed, 2, dos::DriveError::GeneralFailure));
              },
              {"2 NOT COPIED, 0 DIRS SKIPPED"}},
             {"the batch cannot be flushed",
              [](const TempDir&, const TempDir&, dos::FaultDrive&, dos::FaultDrive& toDrive) {
                  toDrive.SetPlan(testing_support::FailNth(dos::DriveOp::Sync, 1, dos::DriveError::GeneralFailure));
              },
              {"3 NOT COPIED, 0 DIRS SKIPPED"}},
             {"the names cannot be flushed",
              [](const TempDir&, const TempDir&, dos::FaultDrive&, dos::FaultDrive& toDrive) {
                  toDrive.SetPlan(testing_support::FailNth(dos::DriveOp::Sync, 2, dos::DriveError::GeneralFailure));
              },
              {"3 NOT COPIED, 0 DIRS SKIPPED"}},
             {"two unchanged",
              [&](const TempDir& from, const TempDir& to, dos::FaultDrive&, dos::FaultDrive&) { sameCopies(from, to); },
              {"2 FILES UNCHANGED"},
              true},
             {"two unchanged, the third fails",
              [&](const TempDir& from, const TempDir& to, dos::FaultDrive&, dos::FaultDrive& toDrive) {
                  sameCopies(from, to);
                  // The unchanged F1 and F2 create nothing on the target, so the first creation is
                  // that of F3.
                  toDrive.SetPlan(testing_support::FailNth(dos::DriveOp::CreateUnnamed, 1, dos::DriveError::GeneralFailure));
              },
              {"1 NOT COPIED, 0 DIRS SKIPPED", "2 FILES UNCHANGED"},
              true},
             {"a target directory missing",
              [](const TempDir& from, const TempDir&, dos::FaultDrive&, dos::FaultDrive&) { from.MakeDirs("X"); },
              {"0 NOT COPIED, 1 DIRS SKIPPED"}},
             {"names no DOS path can address",
              [](const TempDir& from, const TempDir&, dos::FaultDrive&, dos::FaultDrive&) {
                  Put(from, "A/what?", "x");
                  Put(from, "A/star*", "x");
                  from.MakeDirs("A/dir*");
              },
              {"2 NOT COPIED, 1 DIRS SKIPPED"}},
             {"source directory cannot be listed",
              [](const TempDir&, const TempDir&, dos::FaultDrive& fromDrive, dos::FaultDrive&) {
                  // Without a listing the number of files is unknown, so the directory counts as
                  // skipped with 0 files. When the disk size is what fails, the three files are
                  // already known and all count.
                  fromDrive.SetPlan(testing_support::FailNth(dos::DriveOp::List, 1, dos::DriveError::NotReady));
              },
              {"0 NOT COPIED, 1 DIRS SKIPPED"}},
             {"out of file handles listing the source",
              [](const TempDir&, const TempDir&, dos::FaultDrive& fromDrive, dos::FaultDrive&) {
                  fromDrive.SetPlan(testing_support::FailNth(dos::DriveOp::List, 1, dos::DriveError::TooManyFiles));
              },
              {"0 NOT COPIED, 1 DIRS SKIPPED"}},
             {"disk size cannot be read",
              [](const TempDir&, const TempDir&, dos::FaultDrive&, dos::FaultDrive& toDrive) {
                  toDrive.SetPlan(testing_support::FailNth(dos::DriveOp::Space, 1, dos::DriveError::NotReady, true));
              },
              {"3 NOT COPIED, 1 DIRS SKIPPED"}},
             {"what the target cannot hold, and a directory never listed",
              [](const TempDir& from, const TempDir&, dos::FaultDrive&, dos::FaultDrive&) {
                  from.MakeDirs("B");
                  // The two links, the dangling link and the pipe make the 4 not copied, and
                  // ARCHIVED is the 1 skipped. B itself is not tagged and does not count; it is
                  // there for the link to point to.
                  fs::create_directory_symlink("../B", from / "A/TOB");
                  fs::create_symlink("/", from / "A/OUT");
                  fs::create_symlink("NOWHERE", from / "A/DANGLING");
                  ASSERT_EQ(::mkfifo((from / "A/FIFO").c_str(), 0600), 0);
                  from.MakeDirs("A/ARCHIVED");
                  // A directory with the archive bit is neither listed nor entered.
                  dos::SetFileAttributes("C:\\A\\ARCHIVED", dos::attr::Archive);
                  ASSERT_EQ(dos::DosError(), 0);
              },
              {"4 NOT COPIED, 1 DIRS SKIPPED"}}}) {
        // clang-format on
        SCOPED_TRACE(k.name);
        TempDir freshC, freshD;
        dos::ResetDisk();
        dos::FaultDrive* s = Mount('C', freshC);
        dos::FaultDrive* t = Mount('D', freshD);
        for (const char* f : {"A/F1", "A/F2", "A/F3"}) Put(freshC, f, f);
        freshD.MakeDirs("A");
        // Comes after mounting and filling, because some rows copy the source files or set
        // attributes through drive C, and before listing, because the list depends on whether the
        // row made X.
        k.arrange(freshC, freshD, *s, *t);
        // X goes first so that the last directory is one that was entered. Otherwise the Status
        // Report would stay up around the box and the screen would not match the expected one.
        List(fs::exists(freshC / "X") ? std::vector<std::string>{"*\\X", "*\\A"} : std::vector<std::string>{"*\\A"});
        moments.clear();
        ASSERT_NO_FATAL_FAILURE(TransferToEnd({}, k.skipUnchanged));
        const Moment* done = Completion();
        ASSERT_NE(done, nullptr);
        const std::vector<std::string> golden = CompletionScreen(k.summary);
        for (int row = 1; row <= 25; ++row)
            EXPECT_EQ(done->rows[static_cast<size_t>(row)], golden[static_cast<size_t>(row)]) << "row " << row;
        const int bottom = 12 + static_cast<int>(k.summary.size());
        for (int x = 20; x <= 61; ++x) {
            EXPECT_EQ(HeadlessPc::AttrAt(x, 10), 0x30) << x;
            EXPECT_EQ(HeadlessPc::AttrAt(x, bottom), 0x30) << x;
            EXPECT_EQ(HeadlessPc::BackgroundAt(x, bottom + 1), 0) << "black under the box " << x;
            for (int row = 11; row < bottom; ++row) {
                const bool frame = x == 20 || x == 61;
                // The text colour is checked only where there is a character, as a blank shows
                // none; the cyan background is checked in every column.
                const bool text = !frame && HeadlessPc::CharAt(x, row) != ' ';
                if (frame || text) {
                    EXPECT_EQ(HeadlessPc::AttrAt(x, row), frame ? 0x30 : 0x3E) << x << "," << row;
                }
                EXPECT_EQ(HeadlessPc::BackgroundAt(x, row), 3) << x << "," << row;
            }
        }
        EXPECT_EQ(dos::ActiveWindow(), dos::Rect{});
    }
}

}  // namespace
}  // namespace transfer_test
