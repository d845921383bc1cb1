#pragma once

#include <QString>

#include "Platform/AlertPresenter.hpp"
#include "Platform/FilePanelPresenter.hpp"

class QFileDialog;

namespace tilio {

// Alerts as QMessageBox.
class QtAlertPresenter final : public AlertPresenter {
public:
    int runModal(const Alert& alert) override;
};

// Open and save panels as QFileDialog. Without a folder asked for, a panel
// starts where the last one was confirmed, else in the home folder.
class QtFilePanelPresenter final : public FilePanelPresenter {
public:
    std::optional<std::filesystem::path> runOpenPanel(const OpenPanelOptions& options) override;
    std::optional<std::filesystem::path> runSavePanel(const SavePanelOptions& options) override;
    // Bundles are folders: with canChooseDirectories the panel lists folders
    // and lets several be picked at once; with allowedExtensions too, opening
    // a folder of such an extension chooses it.
    std::vector<std::filesystem::path> runOpenPanelForMultipleItems(const OpenPanelOptions& options) override;

    // What a panel is set to before it runs.
    void prepare(QFileDialog& dialog, const OpenPanelOptions& options) const;
    void prepare(QFileDialog& dialog, const SavePanelOptions& options) const;

private:
    QString startDirectory(const std::filesystem::path& asked) const;
    std::vector<std::filesystem::path> run(QFileDialog& dialog);

    QString lastDirectory_;
};

}  // namespace tilio
