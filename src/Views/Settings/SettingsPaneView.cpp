/*
 * Base of the settings panes: a form inside a scroll area. The form is rebuilt only when shapeKey
 * changes; otherwise syncValues updates the controls in place. Any change to the user defaults
 * queues a refresh, and scheduleRefresh merges the requests made within one event-loop turn.
 * Subclasses fill the form in build using addSection, addRow, addWideRow and captionLabel. Texts
 * are translated into the language stored in the defaults.
 */
#include "Views/Settings/SettingsPaneView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "Platform/UserDefaults.hpp"
#include "Support/SettingsKeys.hpp"
#include "Support/TilioL10n.hpp"

namespace tilio {

SettingsPaneView::SettingsPaneView(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), scroll_(new QScrollArea(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The observer can outlive this pane, so the QPointer turns a late notification into a no-op.
    QPointer<SettingsPaneView> guarded = this;
    defaultsObserver_ = NotificationCenter::defaultCenter().addObserver(
        UserDefaults::didChangeNotification, &defaults(), [guarded](const Notification&) {
            if (guarded) guarded->scheduleRefresh();
        });
}

SettingsPaneView::~SettingsPaneView() = default;

UserDefaults& SettingsPaneView::defaults() const {
    // Falls back to the standard defaults when none were supplied.
    return services_.defaults ? *services_.defaults : UserDefaults::standard();
}

std::string SettingsPaneView::language() const {
    return defaults().stringForKey(SettingsKeys::appLanguage, SettingsKeys::appLanguageDefault);
}

std::string SettingsPaneView::text(const char* key) const { return TilioL10n::localizedString(key, language()); }

QString SettingsPaneView::qtext(const char* key) const { return QString::fromStdString(text(key)); }

std::string SettingsPaneView::shapeKey() const { return language(); }

void SettingsPaneView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show builds; later updates come from scheduled refreshes.
    if (!built_) refresh();
}

void SettingsPaneView::scheduleRefresh() {
    // Merges requests: three setting writes in one handler give a single refresh.
    if (refreshQueued_) return;
    refreshQueued_ = true;
    // With this as the context, the queued call is dropped if the pane is destroyed first.
    QTimer::singleShot(0, this, [this] {
        refreshQueued_ = false;
        refresh();
    });
}

void SettingsPaneView::refresh() {
    const std::string key = shapeKey();
    // Same shape: the controls keep their focus and state, and only their values change.
    if (built_ && key == builtKey_) {
        syncValues();
        return;
    }
    built_ = true;
    builtKey_ = key;
    auto* content = new QWidget;
    content->setObjectName("settingsForm");
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(28, 4, 20, 20);
    form->setSpacing(6);
    build(form);
    form->addStretch(1);
    // Read before the content is swapped and restored after adjustSize has sized the new form; the
    // scroll bar clamps the value to its new range.
    const int scrolled = scroll_->verticalScrollBar()->value();
    // The old form may be the sender of the signal that led here: let it go later.
    if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
    scroll_->setWidget(content);
    // Runs before sizing, so the controls hold their current values when the form is measured.
    syncValues();
    content->adjustSize();
    scroll_->verticalScrollBar()->setValue(scrolled);
}

QFrame* SettingsPaneView::addSection(QVBoxLayout* form, const QString& header, const QString& footer,
                                     QLabel** footerOut) {
    if (!header.isEmpty()) {
        auto* title = new QLabel(header);
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
        title->setContentsMargins(4, 10, 0, 2);
        form->addWidget(title);
    } else {
        // With no header, a 10-pixel gap separates the section instead.
        form->addSpacing(10);
    }
    auto* section = new QFrame;
    section->setObjectName("settingsSection");
    section->setStyleSheet("#settingsSection { background: palette(base); border: 1px solid palette(midlight);"
                           " border-radius: 8px; }");
    auto* rows = new QVBoxLayout(section);
    rows->setContentsMargins(12, 6, 12, 6);
    rows->setSpacing(4);
    form->addWidget(section);
    if (!footer.isEmpty()) {
        auto* note = captionLabel(footer);
        note->setContentsMargins(4, 2, 4, 0);
        form->addWidget(note);
        // Set only when a footer was made; with an empty footer, *footerOut is left untouched.
        if (footerOut) *footerOut = note;
    }
    return section;
}

// The static_cast relies on addSection giving every section a QVBoxLayout.
QVBoxLayout* SettingsPaneView::sectionRows(QFrame* section) { return static_cast<QVBoxLayout*>(section->layout()); }

QLabel* SettingsPaneView::captionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    // Captions are 85% of the font size, e.g. 13 pt becomes 11.05 pt.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QWidget* SettingsPaneView::addRow(QFrame* section, const QString& title, const QString& caption, QWidget* control,
                                  QLabel** captionOut) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(2);
    auto* titleLabel = new QLabel(title);
    titleLabel->setWordWrap(true);
    labels->addWidget(titleLabel);
    // When captionOut is asked for, the label is made even with empty text, so the caller can fill
    // it later.
    if (!caption.isEmpty() || captionOut) {
        QLabel* captionText = captionLabel(caption);
        labels->addWidget(captionText);
        if (captionOut) *captionOut = captionText;
    }
    layout->addLayout(labels, 1);
    // The control is optional and sits at the right edge, vertically centred.
    if (control) layout->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    sectionRows(section)->addWidget(row);
    return row;
}

QWidget* SettingsPaneView::addWideRow(QFrame* section, QWidget* content) {
    sectionRows(section)->addWidget(content);
    return content;
}

}  // namespace tilio
