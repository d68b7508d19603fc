#pragma once
// What directory creation shows, for the engine that compares the lists and
// makes the directories: its message windows and notices.
#include <string>
#include <string_view>

#include "select/engine_report.h"

namespace qv {

class CreationReport : public EngineReport {
public:
    // "Comparing Directories...", with its pause; the window stays open.
    virtual void ShowComparing() = 0;
    virtual void CloseComparing() = 0;
    // Nothing was missing: said in the comparing window, which then closes.
    virtual void ShowNothingNew() = 0;
    // The target drive's root cannot be entered: says so and ends the
    // program; does not return.
    virtual void EndNoTargetRoot() = 0;
    virtual void OpenCreating() = 0;
    virtual void CloseCreating() = 0;
    // The full path of the directory being made, in the creating window.
    virtual void ShowCreating(std::string_view fullPath) = 0;
    // path: TargetDir followed by the bare path, refused for its length.
    virtual void ShowTooLong(std::string_view path) = 0;
    // Made one level higher; closes every window of the directory, the
    // creating one too.
    virtual void ShowGrafted(std::string_view barePath) = 0;
    virtual void ShowGraftFound() = 0;
    virtual void ShowCreateError() = 0;
    // The target drive at root scanned again into its list and its pane,
    // the picked target directory kept while it is still there, then the
    // target directory line and the prompt.
    virtual void RescanTarget(const std::string& root) = 0;
};

}  // namespace qv
