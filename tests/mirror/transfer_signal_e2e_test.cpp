// Signals in the middle of a transfer, at a real terminal, one table row a
// signal: each signal that ends a process ends the program with
// 128 + signal once the copies written so far have their names, however
// often it comes; a crash gives the terminal back and dies of its signal; a
// signal about a write (a file grown past its limit, a pipe) changes
// nothing. Every way, the terminal is given back and the source is
// unchanged, with no temporary file left.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/disk/dos.h"
#include "platform/disk/host/host_drive.h"
#include "tests/e2e/flows.h"
#include "tests/mirror/transfer_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::TmuxSession;
using namespace std::chrono_literals;
using testing_support::TempDir;

enum class Outcome { Ends, Ignored, Crashes };

struct SignalCase {
    const char* name;
    std::vector<int> signals;  // sent a millisecond apart
    Outcome outcome;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

// A sanitizer's own handler reports a fault and then aborts. Clang 14 tells
// of its address sanitizer only through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVANE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QUORVANE_ASAN)
constexpr bool kSanitizerOwnsFaults = true;
#else
constexpr bool kSanitizerOwnsFaults = false;
#endif

int ExpectedExit(const SignalCase& c) {
    const int sig = c.signals.front();
    if (c.outcome == Outcome::Ignored) return 0;
    if (c.outcome == Outcome::Crashes && kSanitizerOwnsFaults && (sig == SIGSEGV || sig == SIGBUS))
        return 128 + SIGABRT;
    return 128 + sig;
}

void ExpectNoTemporaryFile(const TempDir& dir) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path()))
        EXPECT_FALSE(dos::host::IsTemporaryName(e.path().filename().string())) << e.path();
}

class TransferSignalE2E : public testing::TestWithParam<SignalCase> {};

TEST_P(TransferSignalE2E, TheTerminalIsGivenBackAndTheDiskKeepsWhatWasDone) {
    REQUIRE_TMUX();
    const SignalCase& c = GetParam();
    TempDir src, dst;
    const std::string content = transfer_test::Content(300000, 7);
    src.WriteFile("A/A.DAT", content);
    src.WriteFile("A/B.DAT", "second");
    dst.MakeDirs("A");
    dos::ResetDisk();
    dos::MountDrive('C', dos::MakeHostDrive(src.Str()));
    dos::SetFileAttributes("C:\\A\\A.DAT", dos::attr::ReadOnly | dos::attr::Hidden);
    ASSERT_EQ(dos::DosError(), 0) << "extended attributes are needed under " << src.Str();

    TmuxSession s({"--sound", "off", "--drive", "C=" + src.Str(), "--drive", "D=" + dst.Str()}, {}, {}, "ulimit -c 0");
    ASSERT_NO_FATAL_FAILURE(e2e::OpenMirrorMenu(s));
    s.SendKeys({"t", "t", "Escape"});
    ASSERT_TRUE(s.WaitForText("* 1 Dirs Marked *")) << s.Capture();
    ASSERT_TRUE(s.WaitForText("Select a menu option.")) << s.Capture();
    s.SendKeys({"m"});
    ASSERT_TRUE(s.WaitForText("TRANSFER FILES FROM TAGGED DIRECTORIES TO TARGET DISK? Y/N", 10s)) << s.Capture();
    // Esc waiting when the first file is done brings the halt question:
    // its copy waits there, written but not yet named. Typed with the Y, in
    // one write, it is waiting long before that: the first file's notes
    // pause for longer than an Esc takes to stand alone.
    s.SendKeys({"y", "Escape"});
    ASSERT_TRUE(s.WaitForText("Do you want to HALT file Transfers?", 10s)) << s.Capture();
    for (size_t i = 0; i < c.signals.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(1ms);
        s.Signal(c.signals[i], i > 0);
    }
    if (c.outcome == Outcome::Ignored) {
        std::this_thread::sleep_for(200ms);
        s.SendKeys({"n"});
        ASSERT_TRUE(s.WaitForText("FILE TRANSFERS COMPLETED", 15s)) << s.Capture();
        ASSERT_TRUE(s.WaitForText("Mirror Tagged Dirs", 10s)) << s.Capture();
        s.SendKeys({"Escape"});
        ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
        ASSERT_NO_FATAL_FAILURE(e2e::LeaveThroughTheExitQuestion(s));
    } else {
        // The copies still waiting are flushed before the program ends.
        EXPECT_EQ(s.WaitForExit(60s), ExpectedExit(c)) << s.Capture() << s.ErrorOutput();
    }
    e2e::ExpectTerminalGivenBack(s);

    EXPECT_EQ(dos::GetFileAttributes("C:\\A\\A.DAT"), dos::attr::ReadOnly | dos::attr::Hidden);
    EXPECT_EQ(transfer_test::ReadHost(src / "A/A.DAT"), content);
    switch (c.outcome) {
        case Outcome::Ends:
            EXPECT_EQ(transfer_test::ReadHost(dst / "A/A.DAT"), content) << "the copy done is in place";
            EXPECT_FALSE(std::filesystem::exists(dst / "A/B.DAT"));
            break;
        case Outcome::Ignored:
            EXPECT_EQ(transfer_test::ReadHost(dst / "A/A.DAT"), content);
            EXPECT_EQ(transfer_test::ReadHost(dst / "A/B.DAT"), "second");
            break;
        case Outcome::Crashes:
            // Nothing cleans up, and nothing needs to: the copy never got
            // its name.
            EXPECT_FALSE(std::filesystem::exists(dst / "A/A.DAT"));
            break;
    }
    ExpectNoTemporaryFile(dst);
    dos::ResetDisk();
}

const SignalCase kSignalCases[] = {
    {"Term", {SIGTERM}, Outcome::Ends},
    {"Hup", {SIGHUP}, Outcome::Ends},
    // A closed terminal window: one from the shell, one from the kernel.
    {"HupTwice", {SIGHUP, SIGHUP}, Outcome::Ends},
    {"TermThrice", {SIGTERM, SIGTERM, SIGTERM}, Outcome::Ends},
    // With the break check off, as it is while files are copied.
    {"Int", {SIGINT}, Outcome::Ends},
    {"Quit", {SIGQUIT}, Outcome::Ends},
    {"Usr1", {SIGUSR1}, Outcome::Ends},
    {"Usr2", {SIGUSR2}, Outcome::Ends},
    {"Alrm", {SIGALRM}, Outcome::Ends},
    {"Vtalrm", {SIGVTALRM}, Outcome::Ends},
    {"Prof", {SIGPROF}, Outcome::Ends},
    {"Xcpu", {SIGXCPU}, Outcome::Ends},
    {"Xfsz", {SIGXFSZ}, Outcome::Ignored},
    {"Pipe", {SIGPIPE}, Outcome::Ignored},
    {"Segv", {SIGSEGV}, Outcome::Crashes},
    {"Bus", {SIGBUS}, Outcome::Crashes},
    {"Abrt", {SIGABRT}, Outcome::Crashes},
};

INSTANTIATE_TEST_SUITE_P(Signals, TransferSignalE2E, testing::ValuesIn(kSignalCases),
                         [](const testing::TestParamInfo<SignalCase>& row) { return std::string(row.param.name); });

// A file size limit below a source file's size: that file fails with the
// write error, and the run goes on with the next directory, and the
// program with it.
TEST(TransferFileSizeLimitE2E, AFileOverTheLimitShowsTheWriteErrorAndTheRunGoesOn) {
    REQUIRE_TMUX();
    TempDir src, dst;
    const std::string big = transfer_test::Content(1 << 20, 3);
    const std::string small(10000, 's');
    src.WriteFile("A/BIG.DAT", big);
    src.WriteFile("B/SMALL.DAT", small);
    dst.MakeDirs("A");
    dst.MakeDirs("B");

    // 200 blocks of 512 bytes.
    TmuxSession s({"--sound", "off", "--drive", "C=" + src.Str(), "--drive", "D=" + dst.Str()}, {}, {},
                  "ulimit -f 200");
    ASSERT_NO_FATAL_FAILURE(e2e::OpenMirrorMenu(s));
    s.SendKeys({"t", "t", "Down", "t", "Escape"});
    ASSERT_TRUE(s.WaitForText("* 2 Dirs Marked *")) << s.Capture();
    ASSERT_TRUE(s.WaitForText("Select a menu option.")) << s.Capture();
    s.SendKeys({"m"});
    ASSERT_TRUE(s.WaitForText("TRANSFER FILES FROM TAGGED DIRECTORIES TO TARGET DISK? Y/N", 10s)) << s.Capture();
    s.SendKeys({"y"});
    ASSERT_TRUE(s.WaitForText("DISK WRITE ERROR", 15s)) << s.Capture();
    ASSERT_TRUE(s.WaitForText("1 NOT COPIED, 0 DIRS SKIPPED", 20s)) << s.Capture();
    ASSERT_TRUE(s.WaitForText("Mirror Tagged Dirs", 10s)) << s.Capture();
    EXPECT_EQ(transfer_test::ReadHost(dst / "B/SMALL.DAT"), small);
    EXPECT_FALSE(std::filesystem::exists(dst / "A/BIG.DAT"));
    EXPECT_EQ(transfer_test::ReadHost(src / "A/BIG.DAT"), big);
    ExpectNoTemporaryFile(dst);
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
    ASSERT_NO_FATAL_FAILURE(e2e::LeaveThroughTheExitQuestion(s));
    e2e::ExpectTerminalGivenBack(s);
}

}  // namespace
