#pragma once
// The questions, windows and notices of a removal, drawn for the removal
// engine.
#include "app/engine_console.h"
#include "remove/remove_report.h"

namespace qv {

class RemoveScreen final : public OnConsole<RemoveReport> {
public:
    void ShowNothingTagged() override;
    bool RemovalConfirmed() override;
    void OpenDirectoryWindow() override;
    void CloseDirectoryWindow() override;
    void ShowDirectory(std::string_view path) override;
    void ShowEmptying() override;
    void OpenFileWindow() override;
    void CloseFileWindow() override;
    void ShowFile(std::string_view name, uint8_t attributes) override;
    void ShowFilesDone() override;
    void ShowRemoveError() override;
    void RescanSource(const std::string& root) override;
};

}  // namespace qv
