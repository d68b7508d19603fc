/*
 * Turns the events of a mirror into lines of tab-separated fields and appends them to the log
 * file. The free functions only build a record's text; the MirrorLog members count, append and
 * flush. Start has to come first in each mirror, since it zeroes the two counts that File raises
 * and that Summary and Halted write out. Paths and names pass through LogEscaped before Fields
 * joins them, so a tab inside a name cannot split a field.
 */
#include "app/mirror_log.h"

#include <cstdio>
#include <ctime>

#include "app/status_report_view.h"

namespace qv {
namespace {

// The joining backslash goes in after the escaping, so the last plain one in the result parts
// directory from name: "A:\X" and "b\c" give "A:\X\b%5Cc".
std::string Path(std::string_view dir, std::string_view name) {
    return LogEscaped(dir, false) + "\\" + LogEscaped(name, true);
}

// Local time with no zone offset; a four-digit year makes 19 characters, well within the buffer.
std::string Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

std::string Figure(uint32_t count, std::string_view what) { return std::to_string(count) + " " + std::string(what); }

// A code and its text, or "-" and why, for what no code stands for.
std::pair<std::string, std::string> Reason(int code, std::string_view otherwise) {
    // Both fields are filled either way, which keeps the number of fields in a record the same
    // with or without a code.
    if (code == 0) return {"-", std::string(otherwise)};
    return {std::to_string(code), std::string(DosErrorText(code))};
}

std::string Fields(std::initializer_list<std::string_view> fields) {
    std::string line;
    for (const std::string_view field : fields) {
        // The test is on the line so far, so an empty first field would get no tab after it. Every
        // caller here starts with a fixed word.
        if (!line.empty()) line += '\t';
        line += field;
    }
    return line;
}

}  // namespace

std::string LogEscaped(std::string_view text, bool isName) {
    std::string out;
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative, pass the test below 0x20
        // and print as more than two digits. Unsigned, it is copied as it is.
        const auto byte = static_cast<unsigned char>(c);
        // '%' has to be escaped too, or a name holding "%09" would read the same as one holding a
        // tab; it becomes "%2509".
        if (byte < 0x20 || byte == 0x7F || c == '%' || (isName && c == '\\')) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

void MirrorLog::Start(const MirrorPlan& plan) {
    // One log object can serve several mirrors in a run, so each starts from zero.
    copied_ = unchanged_ = 0;
    const std::string options = "max-dirs=" + std::to_string(plan.maxDirs) + (plan.update ? " update" : "");
    const auto tagged = static_cast<uint32_t>(plan.tagged.size());
    file_->Append(Fields({"MIRROR", Now(), LogEscaped(plan.sourceRoot, false),
                          LogEscaped(plan.targetRoot + plan.targetDir, false), Figure(tagged, "TAGGED"), options}));
    for (const DirList::LeftOut& tree : plan.notInList)
        file_->Append(Fields({"NOT IN LIST", LogEscaped(tree.path, false), Figure(tree.figures.dirs, "DIRS"),
                              Figure(tree.figures.files, "FILES")}));
}

std::string FileRecord(std::string_view sourceDir, std::string_view name, std::string_view targetDir,
                       FileResult result, int code) {
    // Only NotCopied uses code; the other results carry their whole meaning in the fixed texts.
    // Failures name the source path alone, as nothing arrived at a target.
    switch (result) {
        case FileResult::Copied: return Fields({"COPIED", Path(sourceDir, name), Path(targetDir, name)});
        case FileResult::Unchanged: return Fields({"UNCHANGED", Path(sourceDir, name), Path(targetDir, name)});
        case FileResult::NotCopied: {
            const auto [number, text] = Reason(code, "NOT COPIED");
            return Fields({"NOT COPIED", Path(sourceDir, name), number, text});
        }
        case FileResult::NoDosName: return Fields({"NOT COPIED", Path(sourceDir, name), "-", "NO DOS NAME"});
        case FileResult::NotAFile: return Fields({"NOT COPIED", Path(sourceDir, name), "-", "NOT A FILE"});
    }
    return {};
}

std::string SkippedDirectoryRecord(std::string_view dir, DirSkip why, int code) {
    // The text chosen here shows only when code is 0; any other code brings its own number and DOS
    // error text.
    const auto [number, text] = Reason(code, why == DirSkip::NoDosName   ? "NO DOS NAME"
                                             : why == DirSkip::NotListed ? "NOT LISTED"
                                                                         : "SKIPPED");
    return Fields({"DIR SKIPPED", LogEscaped(dir, false), number, text});
}

std::string SummaryRecord(const TransferCounts& counts, uint32_t copied, uint32_t unchanged) {
    // The first two figures come from the log's own counts, the rest from the transfer's.
    return Fields({"SUMMARY", Figure(copied, "COPIED"), Figure(unchanged, "UNCHANGED"),
                   Figure(counts.filesNotCopied, "NOT COPIED"), Figure(counts.dirsSkipped, "DIRS SKIPPED"),
                   Figure(counts.notInList.dirs, "DIRS NOT IN LIST"),
                   Figure(counts.notInList.files, "FILES NOT IN LIST")});
}

void MirrorLog::File(std::string_view sourceDir, std::string_view name, std::string_view targetDir, FileResult result,
                     int code) {
    // Failures are not counted here: Summary takes their number from TransferCounts.
    if (result == FileResult::Copied) ++copied_;
    if (result == FileResult::Unchanged) ++unchanged_;
    file_->Append(FileRecord(sourceDir, name, targetDir, result, code));
}

void MirrorLog::SkippedDirectory(std::string_view dir, DirSkip why, int code) {
    file_->Append(SkippedDirectoryRecord(dir, why, code));
}

void MirrorLog::Summary(const TransferCounts& counts) {
    file_->Append(SummaryRecord(counts, copied_, unchanged_));
    file_->Flush();
}

std::string HaltedRecord(uint32_t copied, uint32_t unchanged) {
    return Fields({"HALTED", Figure(copied, "COPIED"), Figure(unchanged, "UNCHANGED")});
}

void MirrorLog::Halted() {
    file_->Append(HaltedRecord(copied_, unchanged_));
    // Flushed at once, as in Summary, because this record closes a run that was cut short.
    file_->Flush();
}

}  // namespace qv
