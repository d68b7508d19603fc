// An Esc typed during a copy, however short, at a real terminal: typed with
// the Y that starts the transfer, it always reaches the halt question and
// never the menu after the copies.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/flows.h"
#include "tests/e2e/mirror_steps.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::TmuxSession;
using namespace std::chrono_literals;
using testing_support::TempDir;

constexpr int kFiles = 5;

std::string FileName(int i) { return "A/F" + std::to_string(i) + ".DAT"; }

// A handful of files in A and a directory B beside it, both on the target,
// the program in the mirror menu with A tagged and the transfer question up.
struct HaltBench {
    TempDir src, dst;
    TmuxSession s;

    explicit HaltBench(const std::vector<std::string>& env) : s(Args(src, dst), {}, env) {}

    static std::vector<std::string> Args(TempDir& src, TempDir& dst) {
        for (int i = 0; i < kFiles; ++i) src.WriteFile(FileName(i), std::string(3000, static_cast<char>('a' + i)));
        src.MakeDirs("B");
        dst.MakeDirs("A");
        dst.MakeDirs("B");
        std::vector<std::string> args = e2e::kFast;
        for (const std::string& drive : {"C=" + src.Str(), "D=" + dst.Str()}) {
            args.push_back("--drive");
            args.push_back(drive);
        }
        return args;
    }

    void AskForTheTransfer() {
        ASSERT_NO_FATAL_FAILURE(e2e::OpenMirrorMenu(s));
        ASSERT_NO_FATAL_FAILURE(e2e::TagOneAndAskForTheTransfer(s));
    }

    // The mirror menu back after the transfer, waiting for a key.
    void WaitForTheMenuAfterTheCopies() const {
        ASSERT_TRUE(e2e::WaitUntil([&] {
            const std::string screen = s.Capture();
            return screen.find("TRANSFER FILES FROM") == std::string::npos &&
                   screen.find("FILE TRANSFER") == std::string::npos &&
                   screen.find("Select a menu option.") != std::string::npos;
        })) << s.Capture();
    }

    // Every copy there is whole; how many there are.
    int WholeCopies() const {
        int copies = 0;
        for (int i = 0; i < kFiles; ++i) {
            if (!std::filesystem::exists(dst / FileName(i))) continue;
            EXPECT_EQ(e2e::Contents(dst / FileName(i)), e2e::Contents(src / FileName(i))) << FileName(i);
            ++copies;
        }
        return copies;
    }
};

struct HaltCase {
    const char* name;
    std::vector<std::string> env;  // ESCDELAY unset: a lone Esc is a key only after 25 ms
    const char* answer;
};

void PrintTo(const HaltCase& c, std::ostream* out) { *out << c.name; }

class EscapeWithTheYes : public testing::TestWithParam<HaltCase> {};

TEST_P(EscapeWithTheYes, AlwaysAsksAboutTheHaltAndNeverActsOnTheMenu) {
    REQUIRE_TMUX();
    HaltBench b(GetParam().env);
    ASSERT_NO_FATAL_FAILURE(b.AskForTheTransfer());
    b.s.SendKeys({"y", "Escape"});
    ASSERT_TRUE(b.s.WaitForText("Do you want to HALT file Transfers?")) << b.s.Capture();
    b.s.SendKeys({GetParam().answer});
    if (GetParam().answer == std::string("y")) {
        EXPECT_EQ(b.s.WaitForExit(), 0) << b.s.Capture();
        EXPECT_NE(b.s.Capture().find("Quorvane Halted by User"), std::string::npos) << b.s.Capture();
        b.WholeCopies();
    } else {
        ASSERT_NO_FATAL_FAILURE(e2e::PastTheCompletionBox(b.s));
        ASSERT_NO_FATAL_FAILURE(b.WaitForTheMenuAfterTheCopies());
        EXPECT_NE(b.s.Capture().find("Mirror Tagged Dirs"), std::string::npos) << b.s.Capture();
        EXPECT_EQ(b.s.Capture().find("MAIN MENU"), std::string::npos) << b.s.Capture();
        EXPECT_EQ(b.WholeCopies(), kFiles);
    }
}

INSTANTIATE_TEST_SUITE_P(HaltE2E, EscapeWithTheYes,
                         testing::Values(HaltCase{"EscDecidedLate_No", {}, "n"},
                                         HaltCase{"EscAtOnce_Yes", {"ESCDELAY=0"}, "y"}),
                         [](const auto& halt) { return std::string(halt.param.name); });

}  // namespace
