#pragma once

#include <QColor>
#include <QColorDialog>
#include <QPointer>
#include <QPushButton>



namespace tilio {

// A colour swatch button; a click opens the colour panel (no alpha), and
// every colour picked there is applied at once through colorPicked.
class QtColorWell : public QPushButton {
    Q_OBJECT
public:
    explicit QtColorWell(QColor color, QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QColorDialog* panel() const { return panel_; }
    void openPanel();

signals:
    void colorPicked(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    QPointer<QColorDialog> panel_;
};

}  // namespace tilio
