#pragma once

#include <QWidget>
#include <functional>

namespace tilio {

// "Some sandbox data may require Full Disk Access." with a "Grant Permission"
// button, on an orange-tinted rounded panel.
class UninstallPermissionNotice : public QWidget {
    Q_OBJECT
public:
    explicit UninstallPermissionNotice(std::function<void()> onOpenPrivacySettings, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tilio
