#pragma once

#include <optional>

#include "Views/Settings/Core/BackupImportModel.hpp"
#include "Views/Settings/SettingsPaneView.hpp"

class QCheckBox;
class QPushButton;

namespace tilio {

// Backup export and import, the debug-logging switch and log export, each
// with a status line under its row. The import and its busy state are the
// program's BackupImportModel: a pane built again during an import keeps
// both backup buttons disabled and shows the outcome when it ends.
class AdvancedPane : public SettingsPaneView {
    Q_OBJECT
public:
    explicit AdvancedPane(SettingsServices services, QWidget* parent = nullptr);

    void exportBackup();
    void importBackup();
    void exportDebugLog();
    bool confirmImport();

    const std::optional<AdvancedTransferMessage>& exportMessage() const { return exportMessage_; }
    const std::optional<AdvancedTransferMessage>& debugMessage() const { return debugMessage_; }
    std::optional<AdvancedTransferMessage> importMessage() const;
    bool isWorking() const;

    QPushButton* exportButton() const { return exportButton_; }
    QPushButton* importButton() const { return importButton_; }
    QPushButton* exportLogButton() const { return exportLogButton_; }
    QCheckBox* debugSwitch() const { return debugSwitch_; }

protected:
    void build(QVBoxLayout* form) override;
    std::string shapeKey() const override;
    void syncValues() override;

private:
    void addStatus(QFrame* section, const std::optional<AdvancedTransferMessage>& message);

    std::optional<AdvancedTransferMessage> exportMessage_;
    std::optional<AdvancedTransferMessage> debugMessage_;
    QPushButton* exportButton_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QPushButton* exportLogButton_ = nullptr;
    QCheckBox* debugSwitch_ = nullptr;
};

}  // namespace tilio
