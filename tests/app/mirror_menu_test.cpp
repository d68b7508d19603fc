#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menus.h"
#include "app/state.h"
#include "lists/state.h"
#include "testing/headless.h"
#include "tests/support/mounted_drives.h"
#include "tests/support/pc_fixture.h"
#include "tests/support/run.h"

namespace {

using dos::HeadlessPc;

class MirrorMenuTest : public testing_support::HeadlessTest {};

// N at the transfer question rewrites the tag-count line; its trailing
// blanks end in column 29, before the target directory line, for a count
// of any width.
TEST_F(MirrorMenuTest, TagCountLineAfterTheTransferQuestionStopsBeforeTheTargetLine) {
    struct Case {
        int dirs;
        std::string line;  // columns 1 to 30 of row 24
    };
    for (const Case& c :
         std::vector<Case>{{9, "     * 9 Dirs Marked *       T"}, {100, "     * 100 Dirs Marked *     T"}}) {
        SCOPED_TRACE(c.dirs);
        qv::ResetProgramState();
        testing_support::MountedDrives drives;
        const testing_support::TempDir& source = drives.Mount('C');
        for (int i = 0; i < c.dirs; ++i) source.MakeDirs("D" + std::to_string(i));
        drives.Mount('D');
        pc.Type("cdgmn");
        ASSERT_TRUE(testing_support::RunProgramPart([] { qv::MirrorMenu(); }).waitingForKey);
        EXPECT_EQ(qv::TaggedCount, c.dirs);
        EXPECT_EQ(HeadlessPc::Span(1, 24, 30), c.line) << HeadlessPc::Dump();
        EXPECT_EQ(HeadlessPc::Span(30, 24, 26), "Target Directory = D:\\ROOT");
    }
}

}  // namespace
