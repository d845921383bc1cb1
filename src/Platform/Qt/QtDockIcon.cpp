/*
 * Maps an icon style to an SVG inside the resource folder, loads it only if it exists and renders,
 * and installs it as the application window icon.
 */
#include "Platform/Qt/QtDockIcon.hpp"

#include <QApplication>
#include <QFile>

namespace tilio {

std::filesystem::path QtDockIcon::file(TilioDockIcon style, const std::filesystem::path& resourceDirectory) {
    return resourceDirectory / "Icons" / (style == TilioDockIcon::minimal ? "AppIconMinimal.svg" : "AppIcon.svg");
}

QIcon QtDockIcon::icon(TilioDockIcon style, const std::filesystem::path& resourceDirectory) {
    const QString path = QString::fromStdString(file(style, resourceDirectory).string());
    if (!QFile::exists(path)) return {};
    QIcon icon(path);
    // A file that exists but renders nothing at 64×64 gives an empty icon, not a blank one.
    return icon.pixmap(64, 64).isNull() ? QIcon() : icon;
}

void QtDockIcon::apply(TilioDockIcon style, const std::filesystem::path& resourceDirectory) {
    QApplication::setWindowIcon(icon(style, resourceDirectory));
}

}  // namespace tilio
