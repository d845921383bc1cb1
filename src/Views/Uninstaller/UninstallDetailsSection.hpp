#pragma once

#include <QWidget>
#include <optional>

namespace tilio {

class UninstallButton;
class UninstallText;

// A collapsible section: a header line (title, trailing text while expanded,
// "Details"/"Hide Details" toggle) above `content`, which shows only while
// expanded. The expanded flag belongs to the popover and is flipped through it.
class UninstallDetailsSection : public QWidget {
    Q_OBJECT
public:
    UninstallDetailsSection(bool* isExpanded, const QString& collapsedTitle, const QString& expandedTitle,
                            std::optional<QString> trailingText, QWidget* content, QWidget* parent = nullptr);

    void toggle();
    UninstallButton* toggleButton() const { return toggle_; }
    UninstallText* titleText() const { return title_; }
    UninstallText* trailingText() const { return trailing_; }
    QWidget* content() const { return content_; }

private:
    void apply();

    bool* isExpanded_;
    QString collapsedTitle_;
    QString expandedTitle_;
    UninstallText* title_;
    UninstallText* trailing_ = nullptr;
    UninstallButton* toggle_;
    QWidget* content_;
};

}  // namespace tilio
