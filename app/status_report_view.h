#pragma once
// The Status Report screen of a transfer: its boxes and labels, its fields,
// the message line with its error texts, the halt question and the
// completion box, drawn for the transfer engine.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/engine_console.h"
#include "mirror/transfer_report.h"

namespace qv {

// The boxes and labels.
void DrawStatusReport();
// The text for the code on the message line; an error with a tone and a
// pause. Leaves the whole screen as the window.
void ShowDosError(int errorCode);
std::string_view DosErrorText(int errorCode);

// "<count> <unit><tail>" in the smallest of bytesWord, KB, MB, GB and TB
// (counts truncated) that keeps it within room characters.
std::string SizeFigure(int64_t bytes, std::string_view bytesWord, std::string_view tail, size_t room);

class MirrorLog;  // mirror_log.h

class StatusReportScreen final : public OnConsole<TransferReport> {
public:
    // log: where the run's records go too, if anywhere.
    explicit StatusReportScreen(MirrorLog* log = nullptr) : log_(log) {}

    void CloseQuestion() override;
    void ShowStatusReport() override;
    void ShowDirectories(std::string_view source, std::string_view target) override;
    void ShowCurrentFile(std::string_view name, int64_t size) override;
    void ShowFileNote(FileNote note) override;
    void ShowFilesCopied(uint32_t count) override;
    void ShowBytesTransferred(int64_t bytes) override;
    void ShowWorking(unsigned beat) override;
    void ShowDirectoryCounters(unsigned remaining, unsigned copied) override;
    void ShowFreeSpace(int64_t freeK, int64_t diskSizeK) override;
    void ShowDosError(int code) override;
    void ShowPathError() override;
    void ShowDirectoryEnd(DirectoryEnd end) override;
    void RecordFile(std::string_view sourceDir, std::string_view name, std::string_view targetDir, FileResult result,
                    int code) override;
    void RecordSkippedDirectory(std::string_view dir, DirSkip why, int code) override;
    void ShowCompletion(const TransferCounts& counts, bool clearScreen) override;
    bool HaltRequested() override;
    bool HaltRequestedAtEnd() override;
    void EndHalted() override;
    void SetBreakCheck(bool on) override;

private:
    // The halt question on the message line, answered by one key.
    bool HaltConfirmed();

    MirrorLog* log_;
};

}  // namespace qv
