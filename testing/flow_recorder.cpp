/*
 * Builds one growing text out of two sources: the moments the headless PC reports and the entries
 * the recording drive logs. The callback set in the constructor, and Note, both end in Record,
 * which writes the pending drive operations first, then the header, then the changed screen rows.
 * Two things carry over between records: the number of log entries already written and the screen
 * as last compared. Operations logged after the last record reach the text with the next one, so a
 * run that ends in drive work needs a closing Note.
 */
#include "testing/flow_recorder.h"

#include <algorithm>
#include <cstdio>

namespace testing_support {

namespace {

std::string Hash(const std::string& bytes) {
    uint32_t h = 2166136261u;
    // The cast keeps bytes of 0x80 and up from being sign-extended into the upper bits of h. Empty
    // data gives the starting value, 811c9dc5.
    for (const char c : bytes) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    char out[16];
    std::snprintf(out, sizeof out, "%08x", h);
    return out;
}

std::string KeyText(const dos::KeyEvent& k) {
    if (k.ctrlBreak) return "key Ctrl-Break";
    if (k.scan != 0) return "key ext " + std::to_string(k.scan);
    // The blank, the quote and anything outside printable ASCII go by number, so a quoted key
    // can't be misread: a gives key 'a', the blank gives key chr 32.
    if (k.ch > ' ' && k.ch < 127 && k.ch != '\'') return std::string("key '") + static_cast<char>(k.ch) + "'";
    return "key chr " + std::to_string(k.ch);
}

std::string MomentText(const dos::ConsoleMoment& m) {
    std::string s = "@" + std::to_string(m.atMs) + " ";
    switch (m.kind) {
        case dos::ConsoleMoment::Kind::Key: return s + KeyText(m.key);
        case dos::ConsoleMoment::Kind::Tone: return s + "tone " + std::to_string(m.value) + " Hz";
        case dos::ConsoleMoment::Kind::Pause: return s + "pause " + std::to_string(m.value) + " ms";
    }
    return s;
}

}  // namespace

std::string DescribeOperation(size_t index, const LogEntry& e) {
    std::string s = Describe(index, e);
    switch (e.op) {
        case LogOp::Write:
        case LogOp::CopyFrom:
        case LogOp::CloneFrom: s += e.bytesKnown ? " bytes " + Hash(e.bytes) : " bytes unknown"; break;
        case LogOp::RemoveLeftovers:
            for (const std::string& path : e.removed) s += " removed " + path;
            break;
        default: break;
    }
    return s;
}

FlowRecorder::FlowRecorder(dos::HeadlessPc& pc, std::shared_ptr<DriveLog> log)
    : pc_(pc), log_(std::move(log)), logged_(log_->entries.size()) {
    // What the screen model starts as: blanks in light grey on black.
    for (dos::Cell& c : last_.cells) c = dos::Cell{};
    // The callback holds this and the destructor clears it through pc_, so the PC must outlive the
    // recorder. It replaces any onMoment set before.
    pc_.onMoment = [this](const dos::ConsoleMoment& m) { Record(MomentText(m)); };
}

FlowRecorder::~FlowRecorder() { pc_.onMoment = nullptr; }

void FlowRecorder::Note(const std::string& text) { Record("== " + text); }

void FlowRecorder::Operations() {
    for (; logged_ < log_->entries.size(); ++logged_)
        text_ += "op " + DescribeOperation(logged_, log_->entries[logged_]) + "\n";
}

void FlowRecorder::Record(const std::string& header) {
    Operations();
    text_ += header + "\n";
    const ScreenCells now = CurrentCells();
    for (int y = 1; y <= dos::kRows; ++y) {
        const auto row = [y](const ScreenCells& s) { return s.cells.begin() + (y - 1) * dos::kColumns; };
        if (std::equal(row(now), row(now) + dos::kColumns, row(last_))) continue;
        const std::string glyphs = GlyphRow(now, y), fg = ForegroundRow(now, y), bg = BackgroundRow(now, y);
        // Cells can differ and still print alike, as byte 0 and the blank do; such a row is no
        // change to the user.
        if (glyphs == GlyphRow(last_, y) && fg == ForegroundRow(last_, y) && bg == BackgroundRow(last_, y)) continue;
        char label[8];
        std::snprintf(label, sizeof label, "r%02d |", y);
        text_ += label + glyphs + "|\n     fg " + fg + "\n     bg " + bg + "\n";
    }
    last_ = now;
}

}  // namespace testing_support
