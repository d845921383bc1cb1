#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Qt/KeptPicture.hpp"
#include "Views/ContentView/Core/SettingsMenuModel.hpp"

namespace tilio {

class MenuPresenter;

// The round gear button at the right of the header. A click in its 44-point
// circle pops up the settings menu (SettingsMenuModel) just below the
// button's left edge; the menu is built anew from `model` for each click.
// Clicks outside the circle (its shadow) go on to the panel.
class SettingsButton : public QWidget {
    Q_OBJECT
public:
    static constexpr double diameter = 44;
    static constexpr double shadowMargin = 16;

    explicit SettingsButton(std::shared_ptr<MenuPresenter> presenter, QWidget* parent = nullptr);

    // Replaced on every update of the panel so a click sees the current order and callbacks.
    void setModel(SettingsMenuModel model, std::string language);
    const SettingsMenuModel& model() const { return model_; }
    QRectF circle() const;
    // Where the menu's top left corner goes, in global coordinates.
    QPoint menuLocation() const;
    void showMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintButton(QPainter& painter) const;

    std::shared_ptr<MenuPresenter> presenter_;
    KeptPicture picture_;
    SettingsMenuModel model_;
    std::string language_;
    bool pressed_ = false;
};

}  // namespace tilio
