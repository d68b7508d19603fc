// A race at a real terminal: after the drives were chosen, and so their
// roots checked and held, the directory holding both roots is renamed aside
// between two keys and a link to a decoy copy put at its path. The mirror
// and the removal that follow work on the held roots, the decoy stays as it
// was, and a drive prompt afterwards refuses the drive rather than take the
// decoy: the root's path now passes a link, which the check does not follow.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/flows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_snapshot.h"

namespace {

namespace fs = std::filesystem;
using e2e::TmuxSession;
using testing_support::TempDir;

std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(HostSwapE2E, AParentSwappedForALinkBetweenKeysLeavesTheHeldRootsInUseAndTheDecoyAlone) {
    REQUIRE_TMUX();
    TempDir base;
    const fs::path parent = base / "P", aside = base / "P.aside", decoy = base / "decoy";
    base.WriteFile("P/C/DOCS/a.txt", "mirrored");
    base.WriteFile("P/C/DOCS/b.txt", "mirrored too");
    base.WriteFile("P/C/OLD/o.txt", "removed");
    base.WriteFile("P/C/OLD/SUB/s.txt", "removed too");
    base.MakeDirs("P/D");
    fs::copy(parent, decoy, fs::copy_options::recursive);
    const testing_support::TreeSnapshot decoyBefore = testing_support::Snapshot(decoy);

    // Pauses short but long enough for a notice to be seen.
    TmuxSession s({"--delay-scale", "0.25", "--sound", "off", "--drive", "C=" + (parent / "C").string(), "--drive",
                   "D=" + (parent / "D").string()});
    ASSERT_NO_FATAL_FAILURE(e2e::OpenMirrorMenu(s));
    ASSERT_TRUE(s.WaitForText("SOURCE C: = 3 Entries")) << s.Capture();

    fs::rename(parent, aside);
    fs::create_directory_symlink(decoy, parent);

    // DOCS mirrored to D:.
    s.SendKeys({"t", "t", "Escape"});
    ASSERT_TRUE(s.WaitForText("* 1 Dirs Marked *")) << s.Capture();
    ASSERT_TRUE(s.WaitForText("Select a menu option.")) << s.Capture();
    s.SendKeys({"m"});
    ASSERT_TRUE(s.WaitForText("TRANSFER FILES FROM TAGGED DIRECTORIES TO TARGET DISK? Y/N")) << s.Capture();
    ASSERT_NO_FATAL_FAILURE(e2e::AnswerYesToTheTransfer(s));
    EXPECT_TRUE(s.WaitForText("TARGET D: = 1 Entries")) << "D: scanned again from its held root\n" << s.Capture();

    // OLD and its subtree removed from C:; the remove menu starts untagged.
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
    s.SendKeys({"r"});
    ASSERT_TRUE(s.WaitForText("Remove Dirs")) << s.Capture();
    s.SendKeys({"t", "Down", "t"});
    ASSERT_TRUE(s.WaitForText("* 2 Dirs Marked *")) << s.Capture();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("Select a menu option.")) << s.Capture();
    ASSERT_NO_FATAL_FAILURE(e2e::RemoveTheTaggedDirectories(s));
    ASSERT_TRUE(s.WaitForText("SOURCE C: = 1 Entries")) << "C: scanned again from its held root\n" << s.Capture();

    // A fresh check of C: finds a link on the way to its root and refuses
    // it; Esc keeps the drive held as it was.
    s.SendKeys({"s"});
    ASSERT_TRUE(s.WaitForText("Select Source Drive")) << s.Capture();
    s.SendKeys({"c"});
    EXPECT_TRUE(s.WaitForText("Drive not available!")) << s.Capture();
    ASSERT_TRUE(e2e::WaitUntil([&] { return s.Capture().find("Drive not available!") == std::string::npos; }))
        << s.Capture();
    EXPECT_NE(s.Capture().find("Select Source Drive."), std::string::npos) << "the prompt asks again\n" << s.Capture();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("Select a menu option.")) << s.Capture();
    EXPECT_NE(s.Capture().find("SOURCE C: = 1 Entries"), std::string::npos) << s.Capture();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
    e2e::LeaveThroughTheExitQuestion(s);

    EXPECT_EQ(Contents(aside / "D/DOCS/a.txt"), "mirrored");
    EXPECT_EQ(Contents(aside / "D/DOCS/b.txt"), "mirrored too");
    EXPECT_EQ(Contents(aside / "C/DOCS/a.txt"), "mirrored") << "the source stays";
    EXPECT_FALSE(fs::exists(aside / "C/OLD"));
    EXPECT_EQ(testing_support::Difference(decoyBefore, testing_support::Snapshot(decoy)), "");
}

}  // namespace
