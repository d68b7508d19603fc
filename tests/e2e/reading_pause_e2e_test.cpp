// At --delay-scale 0 at a real terminal, the full-list notice and the
// completion box stay until a key, and the program goes on after it.
#include <gtest/gtest.h>

#include <chrono>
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
    std::vector<std::string> args = e2e::kFast;
    args.insert(args.end(), {"--max-dirs", "2", "--drive", "C=" + src.Str(), "--drive", "D=" + dst.Str()});
    TmuxSession s(args);
    ASSERT_TRUE(s.WaitForText("Press Any Key to Continue")) << s.Capture();
    s.SendKeys({"x", "m"});
    ASSERT_TRUE(s.WaitForText("Select Source Drive")) << s.Capture();
    s.SendKeys({"c"});
    ExpectItStays(s, "LIST FULL");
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
