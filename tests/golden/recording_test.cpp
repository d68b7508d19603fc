// The program's whole flows recorded: every screen at every key, tone and
// pause, with the drive operations between them, against the recordings
// under tests/golden/recordings (QUORVANE_UPDATE_GOLDEN=1 writes them anew
// for review). A change in what the screen shows at any of those moments,
// in the moments themselves, or in the drive operations and their order
// changes a recording.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/golden/golden_fixture.h"
#include "tests/support/mounted_drives.h"

namespace golden {
namespace {

using dos::DriveError;
using dos::DriveOp;

struct Fault {
    char drive;
    dos::FaultPlan plan;
};

inline Fault Fails(char drive, DriveOp op, unsigned nth, DriveError error, bool dies = false) {
    return {drive, testing_support::FailNth(op, nth, error, dies)};
}

// Free space for a file or two.
inline Fault Room(char drive, int64_t freeBytes) {
    dos::FaultPlan plan;
    plan.freeBytes = freeBytes;
    return {drive, plan};
}

// Everything grabbed and mirrored, then out through the exit question.
constexpr const char* kMirrorAll = "xmcdgmy{FILE TRANSFERS COMPLETED}<Esc><Esc>y";

struct Flow {
    const char* name;
    // The keys, in the text form of the key storms (<Esc>, <Down>, <Break>...);
    // those after {TEXT} are pressed once the screen shows TEXT, since a
    // transfer takes every key that waits; [keys] are typed ahead, all at
    // once as soon as the keys before them have been read.
    const char* keys;
    Drives drives = Drives::Standard;
    std::optional<Fault> fault = std::nullopt;
    bool skipUnchanged = false;  // --update
    // A storm of this many keys from the seed, after the keys; the program
    // is started again whenever it ends with keys left.
    size_t stormKeys = 0;
    uint64_t seed = 0;
};

// Menu keys: x leaves the title screen; m, r the main menu's; c, d, e, f
// answer the drive prompts; <Esc><Esc>y leaves the mirror or remove menu
// and the program.
const std::vector<Flow>& Flows() {
    static const std::vector<Flow> flows = {
        {"start_exit", "x<Esc>y"},
        {"exit_refused_then_box_corner", "x<Esc>n<Esc><Left><Esc><217>"},
        {"ctrl_break_at_main_menu", "x<Break>"},
        {"title_extended_key", "<Right>dc<Esc><Esc>y"},
        // Drive prompts: a letter of no drive, a drive that refuses access,
        // keys that are no letter, then Select Drives with Esc at a prompt
        // that may keep its drive.
        {"drive_prompt", "xmq1fcfd"
                         "s"
                         "s<Esc>"
                         "tdc<Esc>"
                         "<Esc><Esc>y"},
        // Mirror menu notices before anything is tagged, untag with nothing
        // tagged, grab and untag; then an empty source drive.
        {"mirror_notices", "xmcdmugu"
                           "sse<Esc>tgum"
                           "ste<Esc>p"
                           "<Esc><Esc>y"},
        {"mirror_grab_all", kMirrorAll},
        {"mirror_declined", "xmcdgmn<Esc><Esc>y"},
        // The picker: DEEP refused, WORK picked, BACKUP refused while WORK is
        // picked, WORK unpicked and BACKUP picked; DOCS and GAMES tagged.
        {"mirror_into_picked_target", "xmcdp<Down><Down>t<Up>t<Up>t<Down>u<Up>t<Esc>"
                                      "tt<Down><Down>t<Esc>mY{FILE TRANSFERS COMPLETED}<Esc><Esc>y"},
        {"mirror_same_drive_graft", "xmccp<Down><Down>t<Esc>"
                                    "tt<Down>t<Esc>my{FILE TRANSFERS COMPLETED}<Esc><Esc>y"},
        {"mirror_halt", "xmcdgmy<Esc>y"},
        {"mirror_halt_declined", "xmcdgmy<Esc>n{FILE TRANSFERS COMPLETED}<Esc><Esc>y"},
        {"mirror_copy_error", kMirrorAll, Drives::Standard,
         Fails('D', DriveOp::CopyFrom, 1, DriveError::GeneralFailure)},
        {"mirror_name_error", kMirrorAll, Drives::Standard, Fails('D', DriveOp::Name, 1, DriveError::GeneralFailure)},
        {"mirror_create_error", kMirrorAll, Drives::Standard,
         Fails('D', DriveOp::CreateUnnamed, 1, DriveError::Denied)},
        {"mirror_target_not_ready", kMirrorAll, Drives::Standard, Fails('D', DriveOp::Space, 1, DriveError::NotReady)},
        {"mirror_source_open_error", kMirrorAll, Drives::Standard,
         Fails('C', DriveOp::Open, 1, DriveError::GeneralFailure)},
        // Every operation fails from the first directory made on.
        {"mirror_target_dies_at_make_dir", kMirrorAll, Drives::Standard,
         Fails('D', DriveOp::MakeDir, 1, DriveError::WriteProtected, true)},
        {"mirror_disk_full", kMirrorAll, Drives::Standard, Room('D', 20000)},
        {"mirror_update_unchanged", "xmcdtt<Esc>my{FILE TRANSFERS COMPLETED}<Esc><Esc>y", Drives::CopiedBefore,
         std::nullopt, true},
        {"tag_browser_pages",
         "xmcdt"
         "<Down><Down>t<PgDn>t<End>t<Home><Up><PgUp>t<Down>tt"
         "<Right><PgDn>t<Left><Esc>"
         "mn<Esc><Esc>y",
         Drives::Crowded},
        {"target_picker_pages", "xmcdp<PgDn><Down>t<End><Home>t<Up>u<PgUp><Esc><Esc><Esc>y", Drives::Crowded},
        {"remove_both_confirmed", "xrct<Down>t<Esc>ryy<Esc><Esc>y"},
        {"remove_refused_first", "xrctt<Esc>rn<Esc><Esc>y"},
        {"remove_refused_second", "xrctt<Esc>ryn<Esc><Esc>y"},
        // The rest of a burst that answered the first question does not
        // answer the second.
        {"remove_typed_ahead_burst", "xrctt<Esc>r[yy]n<Esc><Esc>y"},
        {"remove_attribute_files", "xrctt<Esc>ryy<Esc><Esc>y", Drives::Attributed},
        {"mirror_attribute_files", kMirrorAll, Drives::Attributed},
        {"remove_notices", "xrcrusetr"
                           "sc<Esc><Esc>y"},
        {"remove_untag_all", "xrct<Down><Down>t<Esc>urt<Esc><Esc><Esc>y"},
        {"remove_directory_refused", "xrctt<Esc>ryy<Esc><Esc>y", Drives::Standard,
         Fails('C', DriveOp::RemoveDir, 1, DriveError::Denied)},
        {"remove_file_delete_error", "xrctt<Esc>ryy<Esc><Esc>y", Drives::Standard,
         Fails('C', DriveOp::Delete, 1, DriveError::WriteProtected)},
        {"key_storm", "", Drives::Standard, std::nullopt, false, 300, 29},
        {"key_storm_crowded", "", Drives::Crowded, std::nullopt, false, 300, 44},
    };
    return flows;
}

struct Step {
    std::string waitFor;  // empty: at once
    std::vector<dos::KeyEvent> keys;
    std::vector<bool> typedAhead;  // per key
};

void Add(Step& step, std::string_view keys, bool typedAhead) {
    for (const dos::KeyEvent& k : stress::ParseKeys(keys)) {
        step.keys.push_back(k);
        step.typedAhead.push_back(typedAhead);
    }
}

// Keys, [keys typed ahead at once], {text to wait for}: see Flow::keys.
std::vector<Step> Steps(std::string_view script) {
    std::vector<Step> steps(1);
    while (!script.empty()) {
        const size_t mark = script.find_first_of("[{");
        Add(steps.back(), script.substr(0, mark), false);
        if (mark == std::string_view::npos) break;
        const size_t close = script.find(script[mark] == '[' ? ']' : '}', mark);
        const std::string_view inside = script.substr(mark + 1, close - mark - 1);
        if (script[mark] == '[')
            Add(steps.back(), inside, true);
        else
            steps.push_back({std::string(inside), {}, {}});
        script.remove_prefix(close + 1);
    }
    return steps;
}

void Press(dos::HeadlessPc& pc, const Step& step) {
    for (size_t i = 0; i < step.keys.size(); ++i) {
        if (step.typedAhead[i])
            pc.TypeAhead(step.keys[i]);
        else
            pc.Press(step.keys[i]);
    }
}

void PrintTo(const Flow& flow, std::ostream* out) { *out << flow.name; }

class RecordingTest : public ::testing::TestWithParam<Flow> {};

TEST_P(RecordingTest, MatchesItsRecording) {
    const Flow& flow = GetParam();
    GoldenBench bench(flow.drives);
    if (flow.drives == Drives::Attributed && !bench.KeepsAttributes())
        GTEST_SKIP() << "the host keeps no DOS attributes";
    if (flow.fault) bench.Plan(flow.fault->drive, flow.fault->plan);
    dos::HeadlessPc pc;
    std::vector<Step> steps = Steps(flow.keys);
    if (flow.stormKeys > 0) {
        steps.front().keys = stress::MakeStorm(flow.seed, flow.stormKeys);
        steps.front().typedAhead.assign(flow.stormKeys, false);
    }
    Press(pc, steps.front());
    size_t next = 1;
    pc.onEvent = [&](dos::HeadlessPc& p) {
        if (next == steps.size() || !Shows(steps[next].waitFor)) return;
        Press(p, steps[next]);
        ++next;
    };

    testing_support::FlowRecorder recorder(pc, bench.log);
    bool ended = false;
    for (;;) {
        dos::StartConsole(pc);
        const testing_support::RunResult r = RunWholeProgram(flow.skipUnchanged);
        ended = r.exitCode.has_value();
        if (r.exitCode) {
            recorder.Note("ended with exit " + std::to_string(*r.exitCode) + ", " + std::to_string(pc.KeysLeft()) +
                          " keys left");
        } else {
            recorder.Note("waiting for a key");
        }
        dos::StopConsole();
        if (!r.exitCode || pc.KeysLeft() == 0 || flow.stormKeys == 0) break;
    }
    if (flow.stormKeys == 0) {
        EXPECT_EQ(pc.KeysLeft(), 0u) << "the flow ended before its last key";
        EXPECT_EQ(next, steps.size()) << "the screen never showed " << steps[next].waitFor;
        EXPECT_TRUE(ended) << "a flow runs to the program's end";
    }
    const std::string keys = flow.stormKeys > 0 ? stress::FormatKeys(steps.front().keys) : flow.keys;
    const std::string text = "# flow " + std::string(flow.name) + ": " + keys + "\n" + recorder.Text();
    const std::string diff = testing_support::CheckGoldenText(GoldenPath("recordings", flow.name), text, "@");
    if (!diff.empty()) ADD_FAILURE() << diff;
}

INSTANTIATE_TEST_SUITE_P(Flows, RecordingTest, ::testing::ValuesIn(Flows()),
                         [](const ::testing::TestParamInfo<Flow>& flow) { return std::string(flow.param.name); });

}  // namespace
}  // namespace golden
