#pragma once

#include <QString>
#include <filesystem>
#include <vector>

#include "Models/LaunchItem.hpp"
#include "Stores/ObservationRegistrar.hpp"
#include "Views/Settings/SettingsPaneView.hpp"

class QPushButton;

namespace tilio {

// The applications hidden from the grid, folder members included, in name
// order; each can be restored, and chosen bundles can be hidden. Every change
// goes through the launcher's store, which saves it in order with its own
// changes; a failed save shows as an error line.
class HiddenAppsPane : public SettingsPaneView {
    Q_OBJECT
public:
    explicit HiddenAppsPane(SettingsServices services, QWidget* parent = nullptr);

    std::vector<LaunchItem> hiddenApps() const;
    bool isLoading() const { return loading_; }
    const QString& errorText() const { return error_; }
    QPushButton* addButton() const { return addButton_; }
    // The row's Restore button of the item, or null.
    QPushButton* restoreButton(const Uuid& itemID) const;

    // Runs the open panel and hides what was chosen.
    void addApps();
    // Where the open panel starts: ~/Applications, else the first application folder that exists.
    static std::filesystem::path startFolder();
    void addApplications(const std::vector<std::filesystem::path>& bundles);
    void restore(const LaunchItem& item);

protected:
    void build(QVBoxLayout* form) override;
    std::string shapeKey() const override;
    void showEvent(QShowEvent* event) override;

private:
    TilioStore* store() const;
    void reload();
    QWidget* makeRow(const LaunchItem& item);

    bool loading_ = false;
    bool loaded_ = false;
    QString error_;
    QPushButton* addButton_ = nullptr;
    std::vector<std::pair<Uuid, QPushButton*>> restoreButtons_;
    ObservationToken pagesObservation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tilio
