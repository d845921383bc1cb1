#pragma once

#include <QIcon>
#include <filesystem>

#include "Platform/TilioDockIconPreference.hpp"

namespace tilio {

// The program's icon in a style, applied as the icon of every window. The
// pictures are read from "Icons" in the resource folder; a drawn tile stands
// in for a missing one.
class QtDockIcon {
public:
    static QIcon icon(TilioDockIcon style, const std::filesystem::path& resourceDirectory);
    static void apply(TilioDockIcon style, const std::filesystem::path& resourceDirectory);
};

}  // namespace tilio
