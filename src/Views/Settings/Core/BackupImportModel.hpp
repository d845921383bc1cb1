#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Services/TilioBackupManager.hpp"

namespace tilio {

// A status line of the Advanced pane: the text as shown, and its kind.
struct AdvancedTransferMessage {
    enum class Kind { success, failure };
    std::string text;
    Kind kind = Kind::success;
    bool operator==(const AdvancedTransferMessage&) const = default;
};

// Backup import for the settings window, kept for the program: while one
// runs, no pane (also one built again) can start another, and its outcome
// is shown when it ends whichever pane is on screen.
class BackupImportModel {
public:
    using Importer = std::function<void(const std::filesystem::path&,
                                        std::function<void(Result<TilioBackupImportResult>)>)>;

    // The program's: TilioBackupManager::importBackup with `environment`.
    explicit BackupImportModel(TilioBackupManager::Environment environment = {});
    explicit BackupImportModel(Importer importer) : importer_(std::move(importer)) {}

    bool isWorking() const { return working_; }
    const std::optional<AdvancedTransferMessage>& importMessage() const { return message_; }

    // False (and nothing happens) while an import runs.
    bool start(const std::filesystem::path& source);

    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    Importer importer_;
    bool working_ = false;
    std::optional<AdvancedTransferMessage> message_;
    std::function<void()> onChange_;
    std::shared_ptr<BackupImportModel*> self_ = std::make_shared<BackupImportModel*>(this);
};

}  // namespace tilio
