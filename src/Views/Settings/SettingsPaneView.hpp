#pragma once

#include <QFrame>
#include <QWidget>
#include <functional>
#include <string>

#include "Platform/NotificationCenter.hpp"
#include "Views/Settings/SettingsServices.hpp"

class QLabel;
class QVBoxLayout;
class QScrollArea;

namespace tilio {

// Base of the settings panes: a scrolling form of sections drawn from the
// settings. The form is built again only when what shapes it (language,
// chosen style...) changes, keeping its scroll position; otherwise
// syncValues() updates the controls in place, so a setting changed elsewhere
// shows at once while the focus, an open dialog or a drag stays where it is.
class SettingsPaneView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPaneView(SettingsServices services, QWidget* parent = nullptr);
    ~SettingsPaneView() override;

    // Builds the form now (also done when the pane is first shown).
    void refresh();
    // Asks for refresh() on the next turn of the event loop.
    void scheduleRefresh();

    // Texts of the pane in its language.
    std::string text(const char* key) const;
    QString qtext(const char* key) const;
    std::string language() const;

protected:
    // Fills the form; called with an empty form.
    virtual void build(QVBoxLayout* form) = 0;
    // Everything the form's shape depends on; a change rebuilds it.
    virtual std::string shapeKey() const;
    virtual void syncValues() {}

    void showEvent(QShowEvent* event) override;

    // Form parts.
    QFrame* addSection(QVBoxLayout* form, const QString& header, const QString& footer = {},
                       QLabel** footerOut = nullptr);
    static QVBoxLayout* sectionRows(QFrame* section);
    // A row: title (with a caption under it when given) on the left, the control on the right.
    QWidget* addRow(QFrame* section, const QString& title, const QString& caption, QWidget* control,
                    QLabel** captionOut = nullptr);
    QWidget* addWideRow(QFrame* section, QWidget* content);
    static QLabel* captionLabel(const QString& text, QWidget* parent = nullptr);

    SettingsServices services_;
    UserDefaults& defaults() const;

private:
    QScrollArea* scroll_;
    std::string builtKey_;
    bool built_ = false;
    bool refreshQueued_ = false;
    ObserverToken defaultsObserver_;
};

}  // namespace tilio
