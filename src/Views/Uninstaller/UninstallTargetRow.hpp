#pragma once

#include <QWidget>

#include "Views/Uninstaller/Core/UninstallDisplayTarget.hpp"

class QLabel;

namespace tilio {

// One item of an uninstall list: icon, name with the optional "Requires
// Permission" badge, size, and the path below (wrapping at its slashes).
class UninstallTargetRow : public QWidget {
    Q_OBJECT
public:
    UninstallTargetRow(const UninstallDisplayTarget& target, bool showsPermissionBadge, QWidget* parent = nullptr);
    bool showsBadge() const { return badge_ != nullptr; }
    QLabel* pathLabel() const { return path_; }

private:
    QWidget* badge_ = nullptr;
    QLabel* path_;
};

}  // namespace tilio
