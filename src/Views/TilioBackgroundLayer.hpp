#pragma once

#include <QWidget>

namespace tilio {

// The panel's background behind its content: a solid graphite fill with a
// soft vertical shade.
class TilioBackgroundLayer : public QWidget {
    Q_OBJECT
public:
    explicit TilioBackgroundLayer(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tilio
