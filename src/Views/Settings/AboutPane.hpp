#pragma once

#include "Platform/Text/PropertyList.hpp"
#include "Views/Settings/SettingsPaneView.hpp"

class QLabel;
class QPushButton;

namespace tilio {

// The program's icon, name, version and build, an update check, and the
// support and website links.
class AboutPane : public SettingsPaneView {
    Q_OBJECT
public:
    // `info`: the program's information dictionary.
    AboutPane(SettingsServices services, PlistDictionary info, QWidget* parent = nullptr);

    QString versionLine() const;
    QPushButton* button(int index) const { return buttons_[index]; }

protected:
    void build(QVBoxLayout* form) override;

private:
    PlistDictionary info_;
    QPushButton* buttons_[3] = {};
};

}  // namespace tilio
