#pragma once

#include <QIcon>

#include "Platform/TilioDockIconPreference.hpp"

namespace tilio {

// The program's icon in a style, applied as the icon of every window.
class QtDockIcon {
public:
    static QIcon icon(TilioDockIcon style);
    static void apply(TilioDockIcon style);
};

}  // namespace tilio
