// A mirror at a real terminal in a process allowed few open files: `ulimit
// -n` lowers the soft and the hard limit, so the program cannot raise it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/flows.h"
#include "tests/e2e/mirror_steps.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using e2e::TmuxSession;
using testing_support::TempDir;
using namespace std::chrono_literals;

size_t Entries(const fs::path& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// The sources opened ahead of their turn and the copies waiting for their
// names give their descriptors back to the copy that needs one: every file
// is copied, more than the limit in each directory.
TEST(FileLimitE2E, EveryFileIsCopiedUnderALowLimitOfOpenFiles) {
    REQUIRE_TMUX();
    const std::vector<std::pair<std::string, size_t>> dirs = {{"A", 160}, {"B", 90}};
    for (const int limit : {16, 20}) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        TempDir src, dst;
        for (const auto& [dir, files] : dirs)
            for (size_t i = 0; i < files; ++i) src.WriteFile(dir + "/F" + std::to_string(i), dir + std::to_string(i));
        std::vector<std::string> args = e2e::kFast;
        args.insert(args.end(), {"--drive", "C=" + src.Str(), "--drive", "D=" + dst.Str()});
        TmuxSession s(args, {}, {}, "ulimit -n " + std::to_string(limit));
        ASSERT_NO_FATAL_FAILURE(e2e::OpenMirrorMenu(s));
        s.SendKeys({"g"});
        ASSERT_TRUE(s.WaitForText("* 2 Dirs Marked *")) << s.Capture();
        s.SendKeys({"m"});
        ASSERT_TRUE(s.WaitForText("TRANSFER FILES FROM TAGGED DIRECTORIES TO TARGET DISK? Y/N")) << s.Capture();
        s.SendKeys({"y"});
        // Each copy is flushed by itself at such a limit: a slow disk takes
        // a while.
        ASSERT_TRUE(s.WaitForText("FILE TRANSFERS COMPLETED", 120s)) << s.Capture();
        EXPECT_EQ(s.Capture().find("NOT COPIED"), std::string::npos) << s.Capture();
        for (const auto& [dir, files] : dirs) {
            EXPECT_EQ(Entries(dst / dir), files) << dir;
            for (size_t i = 0; i < files; ++i) {
                const std::string name = dir + "/F" + std::to_string(i);
                ASSERT_EQ(e2e::Contents(dst / name), dir + std::to_string(i)) << name;
            }
        }
        s.SendKeys({"z"});
        ASSERT_TRUE(s.WaitForText("Mirror Tagged Dirs")) << s.Capture();
        s.SendKeys({"Escape"});
        ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
        e2e::LeaveThroughTheExitQuestion(s);
    }
}

}  // namespace
