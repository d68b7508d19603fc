// At --delay-scale 0 at a real terminal, the full-list notice and the
// completion box stay until a key, and the program goes on after it; the
// box and the log account for every object of the drive below its root.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/flows.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::TmuxSession;
using testing_support::TempDir;

// The program waits for a key here, so no pace of the machine ends the
// wait: 3 s later the text must still be on the screen.
void ExpectItStays(const TmuxSession& s, const std::string& text) {
    ASSERT_TRUE(s.WaitForText(text)) << s.Capture();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_NE(s.Capture().find(text), std::string::npos) << s.Capture();
}

TEST(ReadingPauseE2E, TheFullListAndTheCompletionBoxWaitForAKeyAtScale0) {
    REQUIRE_TMUX();
    TempDir src, dst;
    for (const char* dir : {"A", "B", "C"}) src.WriteFile(std::string(dir) + "/F.TXT", dir);
    // Never mirrored: the root's file. Copied: A\LINKIN with the F.TXT of A
    // and B. Not copied: A\LINKOUT, A\FIFO and A\a:b. Not in the list of
    // two: C, with its file.
    src.WriteFile("ROOT.TXT", "root");
    std::filesystem::create_symlink("F.TXT", src / "A/LINKIN");
    std::filesystem::create_symlink("/etc/hostname", src / "A/LINKOUT");
    ASSERT_EQ(::mkfifo((src / "A/FIFO").c_str(), 0600), 0);
    src.WriteFile("A/a:b", "colon");
    const TempDir logs;
    const std::string log = (logs / "mirror.log").string();
    std::vector<std::string> args = e2e::kFast;
    args.insert(args.end(),
                {"--max-dirs", "2", "--log", log, "--drive", "C=" + src.Str(), "--drive", "D=" + dst.Str()});
    TmuxSession s(args);
    ASSERT_TRUE(s.WaitForText("Press Any Key to Continue")) << s.Capture();
    s.SendKeys({"x", "m"});
    ASSERT_TRUE(s.WaitForText("Select Source Drive")) << s.Capture();
    s.SendKeys({"c"});
    ExpectItStays(s, "LIST FULL: 2 OF 3 DIRECTORIES");
    s.SendKeys({"z"});
    ASSERT_TRUE(s.WaitForText("Select Target Drive")) << s.Capture();
    EXPECT_EQ(s.Capture().find("LIST FULL"), std::string::npos) << s.Capture();
    s.SendKeys({"d"});
    ASSERT_TRUE(s.WaitForText("Mirror Tagged Dirs")) << s.Capture();
    s.SendKeys({"g"});
    ASSERT_TRUE(s.WaitForText("2 Dirs Marked")) << s.Capture();
    s.SendKeys({"m"});
    ASSERT_TRUE(s.WaitForText("TRANSFER FILES FROM")) << s.Capture();
    s.SendKeys({"y"});
    ExpectItStays(s, "FILE TRANSFERS COMPLETED");
    EXPECT_NE(s.Capture().find("3 NOT COPIED, 0 DIRS SKIPPED"), std::string::npos) << s.Capture();
    EXPECT_NE(s.Capture().find("NOT IN LIST: 1 DIRS, 1 FILES"), std::string::npos) << s.Capture();
    std::string summary;
    for (std::ifstream in(log); std::getline(in, summary) && !summary.starts_with("SUMMARY");) {
    }
    EXPECT_EQ(summary,
              "SUMMARY\t3 COPIED\t0 UNCHANGED\t3 NOT COPIED\t0 DIRS SKIPPED\t1 DIRS NOT IN LIST\t1 FILES NOT IN LIST");
    s.SendKeys({"z"});
    ASSERT_TRUE(e2e::WaitUntil([&] {
        const std::string screen = s.Capture();
        return screen.find("FILE TRANSFERS COMPLETED") == std::string::npos &&
               screen.find("Mirror Tagged Dirs") != std::string::npos;
    })) << s.Capture();
    std::string copied;
    std::getline(std::ifstream(dst / "A/F.TXT"), copied);
    EXPECT_EQ(copied, "A");
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
    e2e::LeaveThroughTheExitQuestion(s);
}

}  // namespace
