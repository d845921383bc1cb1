#pragma once

#include "Platform/AlertPresenter.hpp"
#include "Platform/FilePanelPresenter.hpp"

namespace tilio {

// Alerts as QMessageBox.
class QtAlertPresenter final : public AlertPresenter {
public:
    int runModal(const Alert& alert) override;
};

// Open and save panels as QFileDialog.
class QtFilePanelPresenter final : public FilePanelPresenter {
public:
    std::optional<std::filesystem::path> runOpenPanel(const OpenPanelOptions& options) override;
    std::optional<std::filesystem::path> runSavePanel(const SavePanelOptions& options) override;
    // Bundles are folders: with canChooseDirectories the panel lists folders
    // and lets several be picked at once.
    std::vector<std::filesystem::path> runOpenPanelForMultipleItems(const OpenPanelOptions& options) override;
};

}  // namespace tilio
