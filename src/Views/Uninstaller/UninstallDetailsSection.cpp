/*
 * Lays out a header line (title, optional trailing text, a Details toggle) above a content widget
 * and shows or hides parts of it from a flag the caller owns and passes by pointer. toggle flips
 * that flag and apply redraws everything from it, so the section keeps no copy of the state.
 */
#include "Views/Uninstaller/UninstallDetailsSection.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Views/Uninstaller/UninstallButton.hpp"
#include "Views/Uninstaller/UninstallPopoverStyle.hpp"
#include "Views/Uninstaller/UninstallText.hpp"

namespace tilio {

using S = UninstallPopoverStyle;

UninstallDetailsSection::UninstallDetailsSection(bool* isExpanded, const QString& collapsedTitle,
                                                 const QString& expandedTitle, std::optional<QString> trailingText,
                                                 QWidget* content, QWidget* parent)
    : QWidget(parent),
      isExpanded_(isExpanded),
      collapsedTitle_(collapsedTitle),
      expandedTitle_(expandedTitle),
      content_(content) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(9);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    title_ = new UninstallText(collapsedTitle, S::font(12, QFont::DemiBold), S::primary());
    header->addWidget(title_);
    header->addStretch(1);
    // Without trailing text trailing_ stays null, and apply checks it before use.
    if (trailingText) {
        trailing_ = new UninstallText(*trailingText, S::font(11, QFont::Medium), S::secondary());
        header->addWidget(trailing_);
    }
    toggle_ = new UninstallButton(S::text("Details"), UninstallInlineButtonStyle());
    connect(toggle_, &QAbstractButton::clicked, this, &UninstallDetailsSection::toggle);
    header->addWidget(toggle_);
    stack->addLayout(header);
    stack->addWidget(content_);
    // Applying once here sets the first texts and visibility from the flag's current value, so a
    // section given a true flag starts expanded.
    apply();
}

void UninstallDetailsSection::toggle() {
    *isExpanded_ = !*isExpanded_;
    apply();
}

void UninstallDetailsSection::apply() {
    const bool expanded = *isExpanded_;
    title_->setText(expanded ? expandedTitle_ : collapsedTitle_);
    if (trailing_) trailing_->setVisible(expanded);
    toggle_->setText(expanded ? S::text("Hide Details") : S::text("Details"));
    // The chevron points up while expanded and down while collapsed.
    toggle_->setTrailingSymbol(expanded ? UninstallSymbol::chevronUp : UninstallSymbol::chevronDown);
    content_->setVisible(expanded);
}

}  // namespace tilio
