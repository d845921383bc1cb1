/*
 * Builds the About settings pane: a centred column with the program icon, its name in a larger
 * demi-bold font, a dimmed version line, and a row of three buttons. The name, version and build
 * come from the information dictionary given at construction, read through AboutInfo each time
 * they are needed. The buttons reach the updater and the URL opener through the shared services,
 * and a click does nothing when its service is absent.
 */
#include "Views/Settings/AboutPane.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Platform/Qt/QtDockIcon.hpp"
#include "Platform/TilioDockIconPreference.hpp"
#include "Services/TilioUpdaterController.hpp"
#include "Support/TilioAppConfiguration.hpp"
#include "Support/TilioL10n.hpp"
#include "Views/Settings/Core/AboutInfo.hpp"

namespace tilio {

AboutPane::AboutPane(SettingsServices services, PlistDictionary info, QWidget* parent)
    : SettingsPaneView(std::move(services), parent), info_(std::move(info)) {}

QString AboutPane::versionLine() const {
    const AboutInfo about = AboutInfo::from(info_);
    return QString::fromStdString(
        TilioL10n::localizedFormat("Version %@ (%@)", {about.appVersion, about.buildNumber}, language()));
}

void AboutPane::build(QVBoxLayout* form) {
    const AboutInfo about = AboutInfo::from(info_);
    form->addSpacing(28);
    auto* icon = new QLabel;
    QIcon image = QApplication::windowIcon();
    // When the application has no window icon, the Dock icon for the stored Dock icon preference
    // is used instead.
    if (image.isNull())
        image = QtDockIcon::icon(TilioDockIconPreference::current(defaults()), TilioL10n::resourceDirectory());
    icon->setPixmap(image.pixmap(96, 96));
    icon->setFixedSize(96, 96);
    icon->setScaledContents(true);
    form->addWidget(icon, 0, Qt::AlignHCenter);
    form->addSpacing(12);
    auto* name = new QLabel(QString::fromStdString(about.appName));
    QFont font = name->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    font.setWeight(QFont::DemiBold);
    name->setFont(font);
    form->addWidget(name, 0, Qt::AlignHCenter);
    auto* version = new QLabel(versionLine());
    version->setForegroundRole(QPalette::PlaceholderText);
    form->addWidget(version, 0, Qt::AlignHCenter);
    form->addSpacing(24);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    // buttons_ keeps this order, so button(0) is the update check, button(1) support and button(2)
    // website, and the three connections below depend on it.
    const char* titles[] = {"Check for Update", "Support", "Website"};
    for (int i = 0; i < 3; ++i) {
        buttons_[i] = new QPushButton(qtext(titles[i]));
        buttons_[i]->setMinimumHeight(30);
        buttons->addWidget(buttons_[i]);
    }
    buttons->addStretch(1);
    form->addLayout(buttons);
    connect(buttons_[0], &QPushButton::clicked, this, [this] {
        if (services_.updater) services_.updater->checkForUpdates(false);
    });
    connect(buttons_[1], &QPushButton::clicked, this, [this] {
        if (services_.openURL) services_.openURL(TilioAppConfiguration::supportURL());
    });
    connect(buttons_[2], &QPushButton::clicked, this, [this] {
        if (services_.openURL) services_.openURL(TilioAppConfiguration::websiteURL());
    });
}

}  // namespace tilio
