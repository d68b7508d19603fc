#include <gtest/gtest.h>

#include <algorithm>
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

// A key typed during a transfer that has no file to copy, so that no halt
// check runs between files, is still the transfer's when it ends: an Esc
// asks about the halt, anything else is dropped, and neither reaches the
// menu after it.
TEST_F(MirrorMenuTest, KeysTypedDuringTheTransferAreItsOwnWhenItEnds) {
    struct Case {
        const char* typed;
        const char* then;  // pressed afterwards
        bool haltAsked;
    };
    for (const Case& c : std::vector<Case>{{"g", "", false}, {"\x1b", "n", true}}) {
        SCOPED_TRACE(c.typed);
        qv::ResetProgramState();
        testing_support::MountedDrives drives;
        const testing_support::TempDir& source = drives.Mount('C');
        source.MakeDirs("A");
        source.MakeDirs("B");
        drives.Mount('D').MakeDirs("A");
        pc.Type("cdtt\x1bmy").TypeAhead(c.typed).Type(c.then);
        ASSERT_TRUE(testing_support::RunProgramPart([] { qv::MirrorMenu(); }).waitingForKey) << HeadlessPc::Dump();
        EXPECT_EQ(qv::TaggedCount, 1) << "no Grab All";
        // The halt question's first tone: 3000 Hz for 250 ms.
        const auto tones = pc.Tones();
        EXPECT_EQ(std::any_of(tones.begin(), tones.end(),
                              [](const dos::Tone& t) { return t.hz == 3000 && t.durationMs == 250; }),
                  c.haltAsked);
        EXPECT_NE(HeadlessPc::Dump().find("Mirror Tagged Dirs"), std::string::npos) << HeadlessPc::Dump();
    }
}

}  // namespace
