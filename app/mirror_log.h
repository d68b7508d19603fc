#pragma once
// The record of every mirror, appended to the file --log names: one record
// a line, its fields apart by tabs, so that grep and awk can read it. A
// path or a name never breaks a record: a control byte or a '%' in it, and a
// '\' inside a name, is written as '%' and two hex digits.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mirror/plan.h"
#include "mirror/transfer_report.h"
#include "platform/launch/append_file.h"

namespace qv {

class MirrorLog {
public:
    explicit MirrorLog(std::unique_ptr<dos::AppendFile> file) : file_(std::move(file)) {}

    // The header of the mirror of plan, then the directories the source's
    // full list left out.
    void Start(const MirrorPlan& plan);
    void File(std::string_view sourceDir, std::string_view name, std::string_view targetDir, FileResult result,
              int code);
    void SkippedDirectory(std::string_view dir, DirSkip why, int code);
    // The completion box's figures, and the files copied; made durable.
    void Summary(const TransferCounts& counts);
    void Halted();

    bool Complete() const { return file_->Complete(); }
    const std::string& Trouble() const { return file_->Trouble(); }

private:
    std::unique_ptr<dos::AppendFile> file_;
    uint32_t copied_ = 0;
    uint32_t unchanged_ = 0;
};

std::string LogEscaped(std::string_view text, bool isName);

// The records, each one line without its end.
std::string FileRecord(std::string_view sourceDir, std::string_view name, std::string_view targetDir,
                       FileResult result, int code);
std::string SkippedDirectoryRecord(std::string_view dir, DirSkip why, int code);
// counts: the completion box's figures; copied and unchanged: the files.
std::string SummaryRecord(const TransferCounts& counts, uint32_t copied, uint32_t unchanged);
// What a run ended by a signal had done.
std::string HaltedRecord(uint32_t copied, uint32_t unchanged);

}  // namespace qv
