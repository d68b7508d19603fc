// Directory creation at its limits: target paths too long to make, and a
// target root that cannot be entered.
#include "tests/mirror/create_dirs_fixture.h"

namespace create_dirs_test {
namespace {

// ---- the length limit

TEST_F(CreateDirsTest, TargetPathsUpTo62CharactersAreMadeLongerOnesRefusedWhole) {
    struct Case {
        std::string pick;  // "" or a first-level target directory
        size_t length;     // of TargetDir followed by the bare path
    };
    // 62 is the last length that is made, so 62 and 63 are both tried at the root and under a
    // picked directory; the picked directory's own characters count towards the limit.
    for (const Case& c : std::vector<Case>{{"", 62}, {"", 63}, {"D:\\BACKUP", 62}, {"D:\\BACKUP", 63}, {"", 70}}) {
        SCOPED_TRACE(c.pick + " " + std::to_string(c.length));
        Fresh();
        const std::string targetDir = c.pick.empty() ? "" : c.pick.substr(2);
        // The name fills what the target directory and one backslash leave over: under \BACKUP, 7
        // characters long, a length of 62 gives 62 - 7 - 1 = 54, and at the root it gives 61.
        const std::string name(c.length - targetDir.size() - 1, 'N');
        source->MakeDirs(name);
        // A second, short directory that can be made in every case; because of it DirsMade holds
        // even when the long path is refused.
        source->MakeDirs("S");
        if (!c.pick.empty()) target->MakeDirs(c.pick.substr(3));
        ScanDrives();
        Tag({"C:\\" + name, "C:\\S"});
        if (!c.pick.empty()) Pick(c.pick);
        const auto r = Run();
        ASSERT_FALSE(r.exitCode.has_value());
        const std::string path = targetDir + "\\" + name;
        ASSERT_EQ(path.size(), c.length);
        const std::string hostDir = (c.pick.empty() ? "" : c.pick.substr(3) + "/") + name;
        const std::string hostS = c.pick.empty() ? "S" : c.pick.substr(3) + "/S";
        std::vector<std::string> tree = Tree(*target);
        EXPECT_NE(std::find(tree.begin(), tree.end(), hostS), tree.end()) << "the loop goes on";
        const bool made = std::find(tree.begin(), tree.end(), hostDir) != tree.end();
        EXPECT_EQ(made, c.length <= 62);
        // Outcomes are keyed by the path without drive or target directory, so the key is the same
        // with and without a pick.
        EXPECT_EQ(created.at("\\" + name), made ? qv::DirCreation::Made : qv::DirCreation::TooLong);
        // S, the picked directory if there is one, and the long directory if made; a cut-off name
        // would add one more.
        EXPECT_EQ(tree.size(), (c.pick.empty() ? 1u : 2u) + (made ? 1u : 0u)) << "no shortened name made";
        const auto entries = TargetEntries();
        EXPECT_EQ(std::find(entries.begin(), entries.end(), "D:" + path) != entries.end(), made);
        EXPECT_TRUE(qv::DirsMade(created));
        if (made) {
            EXPECT_EQ(Messages(), (std::vector<Shown>{Msg(500, "", kComparing)}));
            EXPECT_TRUE(pc->Tones().empty());
        } else {
            // The refusal window is seen at two pauses, 50 ms and then 3000 ms.
            EXPECT_EQ(Messages(), (std::vector<Shown>{Msg(500, "", kComparing), Msg(50, kTooLongTitle, path),
                                                      Msg(3000, kTooLongTitle, path)}));
            EXPECT_EQ(pc->Tones(), (std::vector<dos::Tone>{{900, 500, 50}}));
            ASSERT_EQ(pauses.size(), 3u);
            EXPECT_EQ(pauses[2].interior, (dos::Rect{3, 8, 77, 8})) << "the wide window";
            EXPECT_EQ(pauses[2].stacked, 2) << "over the creating window";
        }
        ExpectLeftClean();
    }
}

// ---- the target root

TEST_F(CreateDirsTest, TargetRootThatCannotBeEnteredTwiceHaltsTheProgram) {
    struct Case {
        std::string name;
        std::string targetRoot;
        dos::FaultPlan plan;
        bool halts;
    };
    // FailNth's last argument separates the two faults: with true the second try fails as well and
    // the program halts, with false a single call fails and the retry gets in.
    const std::vector<Case> cases{
        {"drive gone", "X:", {}, true},
        {"root unreadable", "D:", testing_support::FailNth(dos::DriveOp::Stat, 1, dos::DriveError::NotReady, true),
         true},
        {"fails once only", "D:", testing_support::FailNth(dos::DriveOp::Stat, 1, dos::DriveError::NotReady, false),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        source->MakeDirs("S");
        ScanDrives();
        Tag({"C:\\S"});
        // The root is changed and the plan set after the scan, which needs a readable D:. No drive
        // is mounted as X:.
        qv::TargetRoot = c.targetRoot;
        fault->SetPlan(c.plan);
        const auto r = Run();
        EXPECT_EQ(Messages(), (std::vector<Shown>{Msg(500, "", kComparing)}));
        EXPECT_TRUE(pc->Tones().empty());
        if (c.halts) {
            ASSERT_TRUE(r.exitCode.has_value());
            // A halt gives an exit code, where a run that goes on gives none, but the code itself
            // is 0.
            EXPECT_EQ(*r.exitCode, 0);
            EXPECT_EQ(HeadlessPc::Row(1), kHalt + std::string(80 - kHalt.size(), ' '));
            // The halt text has 67 characters, so row 1 is checked from column 68 and the other
            // rows from column 1. Each cell must be a space with a black background, which is the
            // high half of its attribute.
            bool cleared = true;
            for (int y = 1; y <= 25; ++y)
                for (int x = y == 1 ? static_cast<int>(kHalt.size()) + 1 : 1; x <= 80; ++x)
                    cleared = cleared && HeadlessPc::CharAt(x, y) == ' ' && (HeadlessPc::AttrAt(x, y) >> 4) == 0;
            EXPECT_TRUE(cleared) << HeadlessPc::Dump();
            EXPECT_EQ(HeadlessPc::AttrAt(1, 1), 0x0F) << "white on black";
            EXPECT_EQ(HeadlessPc::AttrAt(static_cast<int>(kHalt.size()), 1), 0x0F);
            EXPECT_EQ(dos::Screen().CursorRow(), 1) << "no line end";
            EXPECT_TRUE(Tree(*target).empty());
        } else {
            EXPECT_FALSE(r.exitCode.has_value());
            EXPECT_EQ(Tree(*target), std::vector<std::string>{"S"});
            ExpectLeftClean();
        }
    }
}

}  // namespace
}  // namespace create_dirs_test
