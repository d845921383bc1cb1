#pragma once

#include <QWidget>
#include <functional>
#include <optional>

namespace tilio {

// The row of page dots under the grid: one 7-point dot per page (at least
// one), the current page's brighter. A click on a dot other than the current
// page's reports it; clicks elsewhere go on to the panel.
class PageDots : public QWidget {
    Q_OBJECT
public:
    explicit PageDots(QWidget* parent = nullptr);

    std::function<void(int page)> onTap;

    void setPages(int count, int current);
    int count() const { return count_; }
    int current() const { return current_; }
    // The row's size for the current count (the dots and their inset).
    QSize rowSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<int> dotAt(QPointF point) const;

    int count_ = 1;
    int current_ = 0;
    std::optional<int> pressed_;
};

}  // namespace tilio
