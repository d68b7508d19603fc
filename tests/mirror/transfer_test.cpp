#include "mirror/transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/mirror/transfer_fixture.h"

namespace transfer_test {
namespace {

const std::string kTitle = " QUORVANE FILE TRANSFER IN PROGRESS ";
const std::string kPathError = "UNADJUSTABLE PATH ERROR";
const std::string kCompleted = "FILE TRANSFERS COMPLETED";
const std::string kFinished = "FINISHED THIS DIRECTORY";
const std::string kNoFiles = "NO FILES IN DIRECTORY";

using Counters = std::pair<int, int>;  // remaining, copied

// The directory counters on row 22, once the Status Report shows them.
bool CountersOf(const Moment& m, Counters& out) {
    if (m.Span(12, 22, 25) != "Directories Remaining =  " || m.Span(45, 22, 22) != "Directories Copied =  ")
        return false;
    out = {std::stoi(m.Span(37, 22, 4)), std::stoi(m.Span(67, 22, 4))};
    return true;
}

class RunTest : public TransferTest {
protected:
    const Moment* Completion() const {
        for (const Moment& m : moments)
            if (m.pauseMs == 2000 && m.Shows(kCompleted)) return &m;
        return nullptr;
    }
};

TEST_F(RunTest, CountersFromDirectoryToDirectory) {
    for (const char* dir : {"A", "B", "C"}) {
        Put(c, std::string(dir) + "/F.DAT", dir);
        d.MakeDirs(dir);
    }
    List({"*\\A", "*\\B", "*\\C"});
    TransferToEnd();
    std::vector<Counters> seen;
    Counters now;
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
    bool titleChecked = false;
    hook = [&](const Moment& m) {
        if (titleChecked || !m.Shows(kTitle)) return;
        titleChecked = true;
        EXPECT_EQ(HeadlessPc::AttrAt(23, 1), 0x3F);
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
    const std::vector<dos::Tone> tones = TonesAfter(done->atMs - 2600);
    EXPECT_EQ(tones, (std::vector<dos::Tone>{{1000, done->atMs - 2600, 100},
                                             {2000, done->atMs - 2400, 100},
                                             {3000, done->atMs - 2200, 100}}));
    EXPECT_EQ(dos::ActiveWindow(), dos::Rect{});
    EXPECT_EQ(pc.NowMs(), done->atMs);
}

TEST_F(RunTest, UnadjustablePathFirstOrLast) {
    struct Case { std::string name; std::vector<std::string> list; bool lastFailed; };
    for (const Case& k : std::vector<Case>{{"first", {"*\\X", "*\\A"}, false}, {"last", {"*\\A", "*\\X"}, true}}) {
        SCOPED_TRACE(k.name);
        TempDir freshC, freshD;
        dos::ResetDisk();
        Mount('C', freshC);
        Mount('D', freshD);
        Put(freshC, "A/F.DAT", "a");
        Put(freshC, "X/F.DAT", "x");
        freshD.MakeDirs("A");
        qv::g.SourceList[1] = "*C:" + k.list[0].substr(1);
        qv::g.SourceList[2] = "*C:" + k.list[1].substr(1);
        qv::g.SourceNext = 3;
        qv::g.TaggedCount = 2;
        moments.clear();
        ASSERT_NO_FATAL_FAILURE(TransferToEnd());

        const Moment* error = FirstShowing(kPathError);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->Shows(kTitle), false);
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
        EXPECT_FALSE(std::filesystem::exists(freshD / "X"));
        Counters counters;
        bool sawA = false;
        for (const Moment& m : moments)
            if (CountersOf(m, counters) && m.Span(10, 4, 4) == "C:\\A") {
                sawA = true;
                EXPECT_EQ(counters, (k.lastFailed ? Counters{1, 1} : Counters{0, 2})) << "a skipped one counts";
            }
        EXPECT_TRUE(sawA);
        const Moment* done = Completion();
        ASSERT_NE(done, nullptr);
        EXPECT_EQ(done->Shows("Destination Disk Statistics"), k.lastFailed) << "cleared unless the last failed";
    }
}

TEST_F(RunTest, TargetDirectoryFoundOneLevelHigherOnlyWithoutAPickedOne) {
    struct Case { std::string name, targetDir; std::vector<std::string> targetDirs; std::string tagged, landsIn; };
    for (const Case& k : std::vector<Case>{
             {"grafted", "", {"B"}, "\\A\\B", "B"},
             {"picked", "\\BK", {"BK", "A/B"}, "\\A\\B", ""},
             {"single component", "", {"B"}, "\\X", ""},
             {"picked and present", "\\BK", {"BK/A/B", "A/B"}, "\\A\\B", "BK/A/B"}}) {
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
        qv::g.TargetDir = k.targetDir;
        List({"*" + k.tagged});
        moments.clear();
        ASSERT_NO_FATAL_FAILURE(TransferToEnd());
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
            plan.op = dos::DriveOp::CreateNew;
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
        for (const Moment& m : moments)
            if (m.pauseMs == 500 && m.Shows("C:\\A")) closingStart = m.atMs;
        const Moment* done = Completion();
        ASSERT_NE(done, nullptr);
        std::vector<unsigned> closing;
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
    struct Case { std::string name, raiseAt; bool ends; };
    for (const Case& k : std::vector<Case>{{"during a copy", "-Converting", false},
                                           {"at a path error", kPathError, true}}) {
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
            if (!raised && m.Shows(k.raiseAt)) {
                raised = true;
                pc.RaiseBreak();
            }
        };
        const RunResult r = Transfer();
        hook = nullptr;
        EXPECT_TRUE(raised);
        EXPECT_FALSE(r.waitingForKey);
        EXPECT_EQ(ReadHost(freshD / "A/A1.DAT"), "one");
        EXPECT_EQ(ReadHost(freshD / "A/A2.DAT"), "two");
        if (k.ends) {
            EXPECT_EQ(r.exitCode, 255);
        } else {
            EXPECT_FALSE(r.exitCode.has_value());
            EXPECT_NE(Completion(), nullptr);
        }
        moments.clear();
        dos::SetBreakCheck(true);
    }
}

}  // namespace
}  // namespace transfer_test
