#pragma once

#include <QVBoxLayout>
#include <QWidget>

#include "Views/Uninstaller/UninstallPopoverStyle.hpp"

namespace tilio {

// The frame of every uninstall popover: 420 wide (wider only when a line of
// buttons cannot fit otherwise), 18 of margin on every side, as tall as its
// content. It draws nothing itself.
class UninstallPopoverChrome : public QWidget {
    Q_OBJECT
public:
    explicit UninstallPopoverChrome(QWidget* parent = nullptr) : QWidget(parent) {
        auto* outer = new QVBoxLayout(this);
        const int margin = static_cast<int>(UninstallPopoverStyle::padding);
        outer->setContentsMargins(margin, margin, margin, margin);
        outer->setSpacing(0);
        content_ = new QVBoxLayout;
        content_->setContentsMargins(0, 0, 0, 0);
        outer->addLayout(content_);
    }

    // The popover's own stack.
    QVBoxLayout* stack() const { return content_; }

private:
    QVBoxLayout* content_;
};

}  // namespace tilio
