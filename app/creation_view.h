#pragma once
// The message windows and notices of directory creation, drawn for the
// mirror engine.
#include "app/engine_console.h"
#include "mirror/creation_report.h"

namespace qv {

class CreationScreen final : public OnConsole<CreationReport> {
public:
    void ShowComparing() override;
    void CloseComparing() override;
    void ShowNothingNew() override;
    void EndNoTargetRoot() override;
    void OpenCreating() override;
    void CloseCreating() override;
    void ShowCreating(std::string_view fullPath) override;
    void ShowTooLong(std::string_view path) override;
    void ShowGrafted(std::string_view barePath) override;
    void ShowGraftFound() override;
    void ShowCreateError() override;
    void RescanTarget(const std::string& root) override;
};

}  // namespace qv
