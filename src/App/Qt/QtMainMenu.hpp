#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "Platform/Menu.hpp"

class QMenuBar;
class QWidget;

namespace tilio {

// Installs the main menu. This platform shows no global menu bar for an
// accessory program, so the menu is kept as a menu bar that is never shown,
// and its items with actions become shortcuts of every window of the program.
// The menu bar itself is built when first asked for (it loads image plugins
// for its styled parts).
class QtMainMenu : public QObject {
    Q_OBJECT
public:
    explicit QtMainMenu(const Menu& menu, QObject* parent = nullptr);
    ~QtMainMenu() override;
    QMenuBar* menuBar() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Menu menu_;
    mutable std::unique_ptr<QMenuBar> menuBar_;
    std::vector<std::pair<QKeySequence, MenuItem>> shortcuts_;
};

}  // namespace tilio
