#pragma once
// A small fixture for the selection tests: hand-built lists, the list areas
// of both panes, a recorder of what the screen showed at each key and each
// pause, and the state invariants checked after every test.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/state.h"
#include "lists/panes.h"
#include "lists/state.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "screen/state.h"
#include "testing/headless.h"
#include "tests/support/run.h"

namespace select_test {

using dos::HeadlessPc;

inline constexpr int kSourceColumn = 4;  // column 1 of the SOURCE list area
inline constexpr int kTargetColumn = 32;
inline constexpr int kListTop = 5;
inline constexpr uint8_t kMarker = 16;
inline constexpr uint8_t kArrow = 26;

// "D07": the name of the i-th numbered directory.
inline std::string DirName(int i) { return (i < 10 ? "D0" : "D") + std::to_string(i); }

// "C:\D01", "C:\D02", ...
inline std::vector<std::string> Numbered(char drive, int count) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) out.push_back(std::string{drive} + ":\\" + DirName(i));
    return out;
}

inline std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// What the screen showed when the program took a key from the script (that
// is, after the previous key was acted on) or during a pause.
struct Moment {
    bool key = false;
    uint64_t pauseMs = 0;
    std::vector<std::string> rows;  // rows[1] to rows[25]
    const std::string& Row(int r) const { return rows[static_cast<size_t>(r)]; }
    std::string Span(int column, int row, int length) const {
        return Row(row).substr(static_cast<size_t>(column - 1), static_cast<size_t>(length));
    }
};

class SelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        qv::ResetProgramState();
        qv::SourceRoot = "C:";
        qv::TargetRoot = "D:";
        dos::StartConsole(pc);
    }

    void TearDown() override {
        ExpectInvariants();
        dos::StopConsole();
    }

    // Entries may carry the tag mark; the counters follow the entries, as
    // the browser and the scanner leave them.
    static void SetSource(const std::vector<std::string>& entries) {
        Fill(qv::SourceList, entries, "~ ");
        qv::SourceNext = static_cast<uint8_t>(entries.size() + 1);
        qv::TaggedCount = static_cast<uint8_t>(TaggedIndices().size());
        qv::DirsTagged = qv::TaggedCount > 0 ? 1 : 0;
    }

    static void SetTarget(const std::vector<std::string>& entries) {
        Fill(qv::TargetList, entries, "~");
        qv::TargetNext = static_cast<uint8_t>(entries.size() + 1);
    }

    // The list page on show, as the panes leave it.
    static void DrawSourcePage() {
        dos::SetWindow(kSourceColumn, kListTop, 24, 22);
        qv::ShowListPage(qv::Side::Source, qv::SourcePos);
        dos::SetWindow(1, 1, 80, 25);
    }
    static void DrawTargetPage() {
        dos::SetWindow(kTargetColumn, kListTop, 52, 22);
        qv::ShowListPage(qv::Side::Target, qv::TargetPos);
        dos::SetWindow(1, 1, 80, 25);
    }

    static std::vector<int> TaggedIndices() {
        std::vector<int> out;
        for (int i = 1; i < qv::SourceNext; ++i)
            if (qv::IsTagged(qv::SourceList[i])) out.push_back(i);
        return out;
    }

    static std::vector<std::string> SourceEntries() {
        std::vector<std::string> out;
        for (int i = 1; i < qv::SourceNext; ++i) out.push_back(qv::SourceList[i]);
        return out;
    }

    // Rows of a list area (1 to 18) that show the cursor marker.
    static std::vector<int> MarkerRows(int areaColumn) {
        std::vector<int> out;
        for (int r = 1; r <= 18; ++r)
            if (HeadlessPc::CharAt(areaColumn, kListTop + r - 1) == kMarker) out.push_back(r);
        return out;
    }

    // Rows of a list area that show the tag arrow in column 3.
    static std::vector<int> ArrowRows(int areaColumn) {
        std::vector<int> out;
        for (int r = 1; r <= 18; ++r)
            if (HeadlessPc::CharAt(areaColumn + 2, kListTop + r - 1) == kArrow) out.push_back(r);
        return out;
    }

    static void WriteAt(int column, int row, const std::string& text) {
        dos::SetWindow(1, 1, 80, 25);
        dos::MoveCursor(column, row);
        dos::Write(text);
    }

    // Plain keys by character; arrows and paging keys by these letters:
    // u d h e p n = Up Down Home End PgUp PgDn, < > = Left Right, f = F1;
    // a backquote makes the next character a plain key ("`u" is u).
    HeadlessPc& Keys(std::string_view keys) {
        for (size_t i = 0; i < keys.size(); ++i) {
            const char c = keys[i];
            if (c == '`' && i + 1 < keys.size()) {
                pc.Key(static_cast<uint8_t>(keys[++i]));
                continue;
            }
            switch (c) {
                case 'u': pc.Extended(dos::scan::Up); break;
                case 'd': pc.Extended(dos::scan::Down); break;
                case 'h': pc.Extended(dos::scan::Home); break;
                case 'e': pc.Extended(dos::scan::End); break;
                case 'p': pc.Extended(dos::scan::PgUp); break;
                case 'n': pc.Extended(dos::scan::PgDn); break;
                case '<': pc.Extended(dos::scan::Left); break;
                case '>': pc.Extended(dos::scan::Right); break;
                case 'f': pc.Extended(dos::scan::F1); break;
                default: pc.Key(static_cast<uint8_t>(c)); break;
            }
        }
        return pc;
    }

    // Runs an operation; a browser still waiting for a key has not left yet.
    testing_support::RunResult Run(const std::function<void()>& body) {
        dirsTaggedBefore = qv::DirsTagged;
        last = testing_support::RunProgramPart(body);
        EXPECT_FALSE(last.exitCode.has_value());
        return last;
    }

    void Record() {
        size_t keysLeft = pc.KeysLeft();
        uint64_t clock = pc.NowMs();
        pc.onEvent = [this, keysLeft, clock](HeadlessPc& p) mutable {
            Moment m;
            m.key = p.KeysLeft() < keysLeft;
            m.pauseMs = p.NowMs() - clock;
            keysLeft = p.KeysLeft();
            clock = p.NowMs();
            m.rows.emplace_back();
            for (int r = 1; r <= 25; ++r) m.rows.push_back(HeadlessPc::Row(r));
            moments.push_back(std::move(m));
        };
    }

    std::vector<Moment> Pauses(uint64_t ms) const {
        std::vector<Moment> out;
        for (const Moment& m : moments)
            if (!m.key && m.pauseMs == ms) out.push_back(m);
        return out;
    }
    std::vector<Moment> KeyMoments() const {
        std::vector<Moment> out;
        for (const Moment& m : moments)
            if (m.key) out.push_back(m);
        return out;
    }

    // TaggedCount counts the tagged source entries; DirsTagged says whether
    // any is tagged once an operation is over (a browser still running has
    // not set it yet); a pick lives in its three places together; every
    // message window is closed.
    void ExpectInvariants() const {
        const auto tagged = TaggedIndices();
        EXPECT_EQ(qv::TaggedCount, tagged.size()) << "TaggedCount";
        if (last.waitingForKey)
            EXPECT_EQ(qv::DirsTagged, dirsTaggedBefore) << "DirsTagged while the browser runs";
        else
            EXPECT_EQ(qv::DirsTagged, tagged.empty() ? 0 : 1) << "DirsTagged";
        int picked = 0;
        std::string bare;
        for (int i = 1; i < qv::TargetNext; ++i) {
            const std::string& e = qv::TargetList[i];
            if (!qv::IsTagged(e)) continue;
            ++picked;
            bare = qv::ReadEntry(e).barePath;
        }
        EXPECT_LE(picked, 1) << "at most one target directory is picked";
        EXPECT_EQ(qv::TargetDirPicked, picked);
        EXPECT_EQ(qv::TargetDir, bare);
        EXPECT_EQ(qv::StackedWindows, 0) << "a message window was left open";
    }

    HeadlessPc pc;
    std::vector<Moment> moments;
    testing_support::RunResult last;
    uint8_t dirsTaggedBefore = 0;

private:
    static void Fill(qv::DirList& list, const std::vector<std::string>& entries, const char* empty) {
        for (int i = 1; i <= list.Size(); ++i) list[i] = empty;
        for (size_t i = 0; i < entries.size(); ++i) list[static_cast<int>(i + 1)] = entries[i];
    }
};

}  // namespace select_test
