#pragma once
// What a removal shows and asks, for the engine that deletes the files and
// removes the directories: its questions, windows and notices.
#include <cstdint>
#include <string>
#include <string_view>

#include "select/engine_report.h"

namespace qv {

class RemoveReport : public EngineReport {
public:
    virtual void ShowNothingTagged() = 0;
    // Both questions; true only for a yes to both.
    virtual bool RemovalConfirmed() = 0;
    virtual void OpenDirectoryWindow() = 0;
    virtual void CloseDirectoryWindow() = 0;
    // The directory in hand, before it is entered.
    virtual void ShowDirectory(std::string_view path) = 0;
    // Entered: its files are about to go.
    virtual void ShowEmptying() = 0;
    virtual void OpenFileWindow() = 0;
    virtual void CloseFileWindow() = 0;
    // A file about to be deleted, with a note for each of its read-only,
    // hidden and system bits.
    virtual void ShowFile(std::string_view name, uint8_t attributes) = 0;
    virtual void ShowFilesDone() = 0;
    virtual void ShowRemoveError() = 0;
    // The tag-count and target-directory lines cleared, then the source
    // drive at root scanned again into its list and its pane.
    virtual void RescanSource(const std::string& root) = 0;
};

}  // namespace qv
