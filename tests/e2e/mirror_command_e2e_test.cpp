// The mirror without the screens as a user, cron or a timer starts it: a
// progress line on a terminal's standard error and none elsewhere, and a
// run with no terminal at all that ends with its code.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/flows.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using e2e::TmuxSession;

std::string Quote(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class MirrorCommandE2E : public testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 40; ++i) c.WriteFile("DOCS/SUB/F" + std::to_string(i), std::string(1000, 'x'));
    }
    // The command line of a mirror of C:\DOCS onto D:.
    std::vector<std::string> Args() const {
        return {"--drive", "C=" + c.Str(), "--drive", "D=" + d.Str(), "--mirror", "C:\\DOCS", "--to", "D:"};
    }
    std::string ShellLine() const {
        std::string line = "env XDG_CONFIG_HOME=" + Quote(config.Str()) + " " + Quote(e2e::ProgramUnderTest());
        for (const std::string& a : Args()) line += " " + Quote(a);
        return line;
    }

    testing_support::TempDir c, d, config;
};

TEST_F(MirrorCommandE2E, AProgressLineIsShownOnATerminalOnlyAndErasedAtTheEnd) {
    REQUIRE_TMUX();
    {
        // Standard error on the pane: the shell runs the command itself.
        TmuxSession s({}, {}, {}, ShellLine() + "; exit $?");
        ASSERT_EQ(s.WaitForExit(), 0) << s.Capture();
        ASSERT_TRUE(s.WaitForText("SUMMARY 40 COPIED")) << s.Capture();
        const std::string bytes = s.TerminalOutput();
        EXPECT_NE(bytes.find("/40 files  "), std::string::npos) << bytes;
        EXPECT_NE(bytes.find("\r\x1b[K"), std::string::npos) << "erased";
        EXPECT_EQ(s.Capture().find(" files  "), std::string::npos) << s.Capture();
        EXPECT_EQ(Read(d.Path() / "DOCS/SUB/F39"), std::string(1000, 'x'));
    }
    fs::remove_all(d.Path() / "DOCS");
    // Standard error in a file.
    TmuxSession s(Args());
    ASSERT_EQ(s.WaitForExit(), 0) << s.Capture();
    EXPECT_EQ(s.ErrorOutput(), "");
    EXPECT_EQ(s.TerminalOutput().find(" files  "), std::string::npos);
    EXPECT_EQ(Read(d.Path() / "DOCS/SUB/F39"), std::string(1000, 'x'));
}

// As cron runs it: its own session, no terminal, standard input empty.
TEST_F(MirrorCommandE2E, ARunWithoutATerminalEndsWithItsCode) {
    ASSERT_EQ(::mkfifo((c.Path() / "DOCS/FIFO").c_str(), 0600), 0);
    const testing_support::TempDir out;
    const std::string command = "setsid -w " + ShellLine() + " < /dev/null > " + Quote((out / "out").string()) +
                                " 2> " + Quote((out / "err").string());
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 23) << Read(out / "err");
    EXPECT_EQ(Read(out / "err"), "");
    const std::string records = Read(out / "out");
    EXPECT_NE(records.find("NOT COPIED\tC:\\DOCS\\FIFO\t-\tNOT A FILE\n"), std::string::npos) << records;
    EXPECT_NE(records.find("SUMMARY\t40 COPIED\t0 UNCHANGED\t1 NOT COPIED\t"), std::string::npos) << records;
    EXPECT_EQ(Read(d.Path() / "DOCS/SUB/F0"), std::string(1000, 'x'));
}

}  // namespace
