#pragma once

#include <QIcon>
#include <filesystem>

#include "Platform/TilioDockIconPreference.hpp"

namespace tilio {

// The program's icon in a style, applied as the icon of every window. The
// pictures are "Icons/AppIcon.svg" and "Icons/AppIconMinimal.svg" of the
// resource folder; the standard one is also what the icon theme gets when the
// program is installed, and what a Dock entry names without an installed theme icon.
class QtDockIcon {
public:
    static std::filesystem::path file(TilioDockIcon style, const std::filesystem::path& resourceDirectory);
    // Empty when the picture cannot be read.
    static QIcon icon(TilioDockIcon style, const std::filesystem::path& resourceDirectory);
    static void apply(TilioDockIcon style, const std::filesystem::path& resourceDirectory);
};

}  // namespace tilio
