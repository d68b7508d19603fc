// SIGTERM and SIGHUP in the middle of a transfer, at a real terminal: the
// program ends with 128 + the signal, and the source file made plain for its
// copy has its attributes back, with no temporary file left.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host_drive.h"
#include "tests/e2e/flows.h"
#include "tests/mirror/transfer_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::TmuxSession;
using namespace std::chrono_literals;
using testing_support::TempDir;

TEST(TransferSignalE2E, EndingSignalGivesTheSourceItsAttributesBack) {
    REQUIRE_TMUX();
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        TempDir src, dst;
        const std::string content = transfer_test::Content(300000, 7);
        src.WriteFile("A/A.DAT", content);
        src.WriteFile("A/B.DAT", "second");
        dst.MakeDirs("A");
        dos::ResetDisk();
        dos::MountDrive('C', dos::MakeHostDrive(src.Str()));
        dos::SetFileAttributes("C:\\A\\A.DAT", dos::attr::ReadOnly | dos::attr::Hidden);
        ASSERT_EQ(dos::DosError(), 0) << "extended attributes are needed under " << src.Str();

        TmuxSession s({"--sound", "off", "--drive", "C=" + src.Str(), "--drive", "D=" + dst.Str()});
        ASSERT_NO_FATAL_FAILURE(e2e::OpenMirrorMenu(s));
        s.SendKeys({"t", "t", "Escape"});
        ASSERT_TRUE(s.WaitForText("* 1 Dirs Marked *")) << s.Capture();
        ASSERT_TRUE(s.WaitForText("Select a menu option.")) << s.Capture();
        s.SendKeys({"m"});
        ASSERT_TRUE(s.WaitForText("TRANSFER FILES FROM TAGGED DIRECTORIES TO TARGET DISK? Y/N", 10s)) << s.Capture();
        // Esc waiting when the first file is done brings the halt question.
        s.SendKeys({"y"});
        s.SendKeys({"Escape"});
        ASSERT_TRUE(s.WaitForText("Do you want to HALT file Transfers?", 10s)) << s.Capture();
        s.Signal(sig);
        EXPECT_EQ(s.WaitForExit(), 128 + sig);

        EXPECT_EQ(dos::GetFileAttributes("C:\\A\\A.DAT"), dos::attr::ReadOnly | dos::attr::Hidden);
        EXPECT_EQ(transfer_test::ReadHost(dst / "A/A.DAT"), content) << "the copy done is in place";
        EXPECT_FALSE(std::filesystem::exists(dst / "A/B.DAT"));
        for (const auto& e : std::filesystem::recursive_directory_iterator(dst.Path()))
            EXPECT_FALSE(e.path().filename().string().starts_with("~QV")) << e.path();
        dos::ResetDisk();
    }
}

}  // namespace
