#pragma once

#include <QWidget>

#include "Models/LaunchItem.hpp"

namespace tilio {

class UninstallText;

// The top block of a popover: the application's icon (44), a title of at
// most two lines and a subtitle of at most two, and an optional accessory.
class UninstallHeader : public QWidget {
    Q_OBJECT
public:
    UninstallHeader(const LaunchItem& item, const QString& title, const QString& subtitle, QWidget* accessory = nullptr,
                    QWidget* parent = nullptr);

    UninstallText* titleText() const { return title_; }
    UninstallText* subtitleText() const { return subtitle_; }

private:
    UninstallText* title_;
    UninstallText* subtitle_;
};

// The 36 × 36 tile of a header's accessory: a symbol on its colour at 0.12.
class UninstallAccessoryTile : public QWidget {
    Q_OBJECT
public:
    enum class Kind { warning, success };
    explicit UninstallAccessoryTile(Kind kind, QWidget* parent = nullptr);
    Kind kind() const { return kind_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
};

}  // namespace tilio
