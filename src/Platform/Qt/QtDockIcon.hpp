#pragma once

#include <QIcon>

#include "Platform/DockIconPreference.hpp"

namespace tilio {

// The program's icon in a style, applied as the icon of every window.
class QtDockIcon {
public:
    static QIcon icon(DockIconStyle style);
    static void apply(DockIconStyle style);
};

}  // namespace tilio
