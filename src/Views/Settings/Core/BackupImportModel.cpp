/*
 * Runs one backup import at a time. start() sets the busy flag, clears the old message and
 * notifies, then hands the source to the importer. The importer's callback clears the flag, stores
 * the success summary or the error text, and notifies again.
 */
#include "Views/Settings/Core/BackupImportModel.hpp"

namespace tilio {

BackupImportModel::BackupImportModel(TilioBackupManager::Environment environment)
    : importer_([environment](const std::filesystem::path& source,
                              std::function<void(Result<TilioBackupImportResult>)> done) {
          TilioBackupManager::importBackup(source, std::move(done), environment);
      }) {}

bool BackupImportModel::start(const std::filesystem::path& source) {
    if (working_) return false;
    working_ = true;
    message_.reset();
    if (onChange_) onChange_();
    // The weak handle expires with the model's self_ member, so an answer that arrives after the
    // model is gone is dropped.
    std::weak_ptr<BackupImportModel*> weak = self_;
    importer_(source, [weak](Result<TilioBackupImportResult> result) {
        auto self = weak.lock();
        if (!self) return;
        BackupImportModel& model = **self;
        model.working_ = false;
        model.message_ = result ? AdvancedTransferMessage{result->summary(), AdvancedTransferMessage::Kind::success}
                                : AdvancedTransferMessage{result.error().message, AdvancedTransferMessage::Kind::failure};
        if (model.onChange_) model.onChange_();
    });
    return true;
}

}  // namespace tilio
