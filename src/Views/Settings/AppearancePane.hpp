#pragma once

#include <map>

#include "Views/Settings/SettingsPaneView.hpp"

class QAbstractButton;
class QCheckBox;
class QLabel;

namespace tilio {

class CustomWallpaperPreview;
class EndpointLabeledSlider;
class QtColorWell;
class SolidPresetButton;

// The launch panel's background (style, blur and brightness, glass strength,
// solid presets and a custom colour, the custom image) and whether the menu
// bar stays above the panel. Each control writes its key as the user acts;
// the panel's background follows live.
class AppearancePane : public SettingsPaneView {
    Q_OBJECT
public:
    explicit AppearancePane(SettingsServices services, QWidget* parent = nullptr);

    void chooseCustomImage();
    void deleteCustomImage();

    QAbstractButton* styleButton(int index) const { return styleButtons_[index]; }
    // By the row's English title ("Blur", "Brightness", "Strength").
    EndpointLabeledSlider* slider(const std::string& title) const;
    const std::vector<SolidPresetButton*>& presetButtons() const { return presetButtons_; }
    QtColorWell* colorWell() const { return colorWell_; }
    QAbstractButton* chooseImageButton() const { return chooseImage_; }
    CustomWallpaperPreview* preview() const { return preview_; }
    QCheckBox* menuBarSwitch() const { return menuBar_; }
    QString footer() const { return footer_; }
    QString menuBarFooter() const { return menuBarFooter_; }

protected:
    void build(QVBoxLayout* form) override;
    std::string shapeKey() const override;
    void syncValues() override;

private:
    void addSlider(QFrame* section, const char* title, const char* key, double fallback, double minimum, double maximum,
                   const char* leading, const char* trailing);

    QAbstractButton* styleButtons_[4] = {};
    std::map<std::string, std::pair<EndpointLabeledSlider*, std::pair<const char*, double>>> sliders_;
    std::vector<SolidPresetButton*> presetButtons_;
    QtColorWell* colorWell_ = nullptr;
    QAbstractButton* chooseImage_ = nullptr;
    CustomWallpaperPreview* preview_ = nullptr;
    QCheckBox* menuBar_ = nullptr;
    QString footer_, menuBarFooter_;
    QLabel* menuBarFooterLabel_ = nullptr;
};

}  // namespace tilio
