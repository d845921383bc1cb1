/*
 * Builds the Appearance settings pane: a Background section whose rows depend on the stored style,
 * and a Menu Bar section with one switch. build creates only the controls the current style needs
 * and first clears the pointers to the rest, so the colour well, image button and preview are null
 * unless their style is active. Controls write straight to the user defaults when used. syncValues
 * reads the defaults back into the checked style, the selected swatch, the colour, the menu bar
 * switch and its footer, and every slider not being dragged.
 */
#include "Views/Settings/AppearancePane.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "Platform/AlertPresenter.hpp"
#include "Platform/FilePanelPresenter.hpp"
#include "Platform/Qt/QtColorWell.hpp"
#include "Platform/UserDefaults.hpp"
#include "Services/TilioCustomWallpaperStore.hpp"
#include "Support/SettingsKeys.hpp"
#include "Support/TilioNotificationName.hpp"
#include "Views/Settings/Core/AppearanceSettings.hpp"
#include "Views/Settings/CustomWallpaperPreview.hpp"
#include "Views/Settings/EndpointLabeledSlider.hpp"
#include "Views/Settings/SolidPresetButton.hpp"

namespace tilio {

AppearancePane::AppearancePane(SettingsServices services, QWidget* parent)
    : SettingsPaneView(std::move(services), parent) {}

std::string AppearancePane::shapeKey() const {
    const UserDefaults& settings = defaults();
    const TilioBackgroundStyle style = AppearanceSettings::style(settings);
    std::string key = language() + "|" + std::string(rawValue(style));
    // Only the image style appends the path, so choosing or deleting an image changes the key,
    // from one ending in "|" to one ending in "|" followed by the path.
    if (style == TilioBackgroundStyle::image) key += "|" + settings.stringForKey(backgroundKeys::customImagePath, "");
    return key;
}

EndpointLabeledSlider* AppearancePane::slider(const std::string& title) const {
    auto found = sliders_.find(title);
    return found == sliders_.end() ? nullptr : found->second.first;
}

void AppearancePane::addSlider(QFrame* section, const char* title, const char* key, double fallback, double minimum,
                               double maximum, const char* leading, const char* trailing) {
    auto* slider = new EndpointLabeledSlider(minimum, maximum, qtext(leading), qtext(trailing), 160);
    slider->setValue(defaults().numberForKey(key, fallback));
    // The key pointer is captured here and kept in sliders_, so it must outlive the pane; the
    // callers here pass named keys. Every slider change writes its value immediately.
    connect(slider, &EndpointLabeledSlider::valueChanged, this, [this, key](double value) { defaults().set(key, value); });
    // The key and fallback are stored beside the slider so that syncValues can reload the value
    // with the same default.
    sliders_[title] = {slider, {key, fallback}};
    addRow(section, qtext(title), {}, slider);
}

void AppearancePane::build(QVBoxLayout* form) {
    // build can run again on the same pane, so controls left from the last style are dropped here;
    // otherwise syncValues would reach controls of a style that is no longer shown.
    sliders_.clear();
    presetButtons_.clear();
    colorWell_ = nullptr;
    chooseImage_ = nullptr;
    preview_ = nullptr;
    UserDefaults& settings = defaults();
    const TilioBackgroundStyle style = AppearanceSettings::style(settings);
    footer_ = qtext(AppearanceSettings::styleFooterKey(style));
    QFrame* background = addSection(form, qtext("Background"), footer_);

    auto* styles = new QWidget;
    auto* styleLayout = new QHBoxLayout(styles);
    styleLayout->setContentsMargins(0, 0, 0, 0);
    styleLayout->setSpacing(0);
    auto* group = new QButtonGroup(styles);
    // The four buttons follow allBackgroundStyles in order, and styleButton(i) and syncValues use
    // the same index; the exclusive button group keeps only one of them checked at a time.
    for (int i = 0; i < 4; ++i) {
        const TilioBackgroundStyle option = allBackgroundStyles[i];
        auto* button = new QPushButton(qtext(AppearanceSettings::styleTitleKey(option)));
        button->setCheckable(true);
        group->addButton(button);
        styleLayout->addWidget(button);
        styleButtons_[i] = button;
        connect(button, &QPushButton::clicked, this, [this, option] {
            defaults().set(backgroundKeys::style, std::string(rawValue(option)));
        });
    }
    addRow(background, qtext("Style"), {}, styles);

    switch (style) {
    case TilioBackgroundStyle::wallpaper:
        addSlider(background, "Blur", backgroundKeys::wallpaperBlur, backgroundDefaults::wallpaperBlur, 0, 48, "Clear",
                  "Blurred");
        addSlider(background, "Brightness", backgroundKeys::wallpaperDarken, backgroundDefaults::wallpaperDarken, -0.32,
                  0.45, "Brighter", "Darker");
        break;
    case TilioBackgroundStyle::image: {
        const std::string path = settings.stringForKey(backgroundKeys::customImagePath, "");
        // With no image chosen yet there is only a Choose button; once a path is stored, the
        // preview replaces it and offers both selecting another image and deleting this one.
        if (path.empty()) {
            auto* choose = new QPushButton(qtext("Choose Image..."));
            choose->setToolTip(qtext("Choose a custom wallpaper image"));
            connect(choose, &QPushButton::clicked, this, [this] { chooseCustomImage(); });
            chooseImage_ = choose;
            addRow(background, qtext("Image"), {}, choose);
        } else {
            preview_ = new CustomWallpaperPreview(
                QString::fromStdString(path),
                {qtext("Select"), qtext("Delete image"), qtext("Delete custom wallpaper image"),
                 qtext("Move pointer over the image to select another wallpaper")},
                [this] { chooseCustomImage(); }, [this] { deleteCustomImage(); });
            addRow(background, qtext("Image"), {}, preview_);
        }
        addSlider(background, "Blur", backgroundKeys::imageBlur, backgroundDefaults::imageBlur, 0, 48, "Clear",
                  "Blurred");
        addSlider(background, "Brightness", backgroundKeys::imageDarken, backgroundDefaults::imageDarken, -0.32, 0.45,
                  "Brighter", "Darker");
        break;
    }
    case TilioBackgroundStyle::glass:
        addSlider(background, "Strength", backgroundKeys::glassStrength, backgroundDefaults::glassStrength, 0, 1,
                  "Subtle", "Strong");
        break;
    case TilioBackgroundStyle::solid: {
        auto* swatches = new QWidget;
        auto* swatchLayout = new QHBoxLayout(swatches);
        swatchLayout->setContentsMargins(0, 0, 0, 0);
        swatchLayout->setSpacing(8);
        for (TilioSolidBackgroundPreset preset : builtInSolidBackgroundPresets) {
            auto* button = new SolidPresetButton(preset, false);
            connect(button, &SolidPresetButton::clicked, this,
                    [this, preset] { AppearanceSettings::selectPreset(defaults(), preset); });
            presetButtons_.push_back(button);
            swatchLayout->addWidget(button);
        }
        addRow(background, qtext("Preset"), {}, swatches);
        // The colour well starts with an invalid colour, and syncValues sets it to the stored
        // custom colour.
        colorWell_ = new QtColorWell(QColor());
        colorWell_->setToolTip(qtext("Choose a custom solid background color"));
        connect(colorWell_, &QtColorWell::colorPicked, this, [this](const QColor& color) {
            // The picked colour is converted to RGB before its components are read, so a colour
            // picked in another colour model is still stored as red, green and blue fractions.
            const QColor rgb = color.toRgb();
            AppearanceSettings::setCustomColor(defaults(), Color::rgb(rgb.redF(), rgb.greenF(), rgb.blueF()));
        });
        addRow(background, qtext("Custom"), {}, colorWell_);
        break;
    }
    }

    // The footer starts as a single space and the label comes back through menuBarFooterLabel_, so
    // syncValues can later set the text that follows the switch.
    QFrame* menuBar = addSection(form, qtext("Menu Bar"), QStringLiteral(" "), &menuBarFooterLabel_);
    menuBar_ = new QCheckBox;
    connect(menuBar_, &QCheckBox::toggled, this,
            [this](bool on) { defaults().set(SettingsKeys::showMenuBarInLaunchPanel, on); });
    addRow(menuBar, qtext("Show menu bar"), {}, menuBar_);
}

void AppearancePane::syncValues() {
    const UserDefaults& settings = defaults();
    const TilioBackgroundStyle style = AppearanceSettings::style(settings);
    for (int i = 0; i < 4; ++i) styleButtons_[i]->setChecked(allBackgroundStyles[i] == style);
    const TilioSolidBackgroundPreset chosen = AppearanceSettings::solidPreset(settings);
    for (SolidPresetButton* button : presetButtons_) button->setSelected(button->preset() == chosen);
    if (colorWell_) {
        const Color custom = AppearanceSettings::customColor(settings);
        colorWell_->setColor(QColor::fromRgbF(custom.red, custom.green, custom.blue));
    }
    const bool showMenuBar = settings.boolForKey(SettingsKeys::showMenuBarInLaunchPanel, false);
    // The blocker keeps this programmatic change from writing the same value back through toggled.
    if (menuBar_->isChecked() != showMenuBar) {
        QSignalBlocker block(menuBar_);
        menuBar_->setChecked(showMenuBar);
    }
    menuBarFooter_ = qtext(showMenuBar ? "Tilio stays below the menu bar while open."
                                       : "Tilio covers the menu bar while open.");
    menuBarFooterLabel_->setText(menuBarFooter_);
    // A value written elsewhere (a backup import) shows at once; a slider being dragged is left alone.
    for (auto& [title, entry] : sliders_) {
        auto& [slider, key] = entry;
        if (!slider->isDragged()) slider->setValue(defaults().numberForKey(key.first, key.second));
    }
}

void AppearancePane::chooseCustomImage() {
    NotificationCenter::defaultCenter().post(TilioNotificationName::hideLaunchPanelForModalPresentation);
    if (!services_.filePanels) return;
    OpenPanelOptions options;
    options.allowedExtensions = {"png", "jpg", "jpeg", "gif", "bmp", "webp", "tif", "tiff", "heic"};
    auto chosen = services_.filePanels->runOpenPanel(options);
    if (!chosen) return;
    // The chosen file is copied into the wallpaper store first, and the defaults then point at the
    // copy rather than the original.
    auto copied = TilioCustomWallpaperStore::copyImage(*chosen);
    // When the copy fails, the settings stay as they were, and the error is shown only if an alert
    // presenter exists.
    if (!copied) {
        if (services_.alerts) {
            Alert alert;
            alert.messageText = text("Image Import Failed");
            alert.informativeText = copied.error().message;
            alert.buttons = {text("OK")};
            services_.alerts->runModal(alert);
        }
        return;
    }
    AppearanceSettings::useCustomImage(defaults(), *copied);
}

void AppearancePane::deleteCustomImage() {
    // The defaults are cleared first, and then the old path they held is deleted from the store;
    // when no path was stored, an empty string is passed.
    TilioCustomWallpaperStore::deleteImage(AppearanceSettings::forgetCustomImage(defaults()));
}

}  // namespace tilio
