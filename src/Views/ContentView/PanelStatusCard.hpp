#pragma once

#include <QWidget>
#include <memory>

#include "Platform/Scheduling/Scheduler.hpp"

namespace tilio {

// The card that stands in for the grid: "Scanning Applications" under a
// spinning progress indicator while the first scan runs, or a grid symbol
// over "No applications found" / "No matching apps". A translucent rounded
// card (radius 18, 22-point inset) sized to its content and centred in this
// widget; clicks on the card are taken, clicks beside it go on to the panel.
class PanelStatusCard : public QWidget {
    Q_OBJECT
public:
    enum class Kind { loading, noApplications, noMatches };

    PanelStatusCard(Scheduler& scheduler, QWidget* parent = nullptr);

    void present(Kind kind, const std::string& language);
    Kind kind() const { return kind_; }
    const QString& text() const { return text_; }
    QRectF card() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void scheduleSpin();
    QFont headline() const;

    Scheduler& scheduler_;
    Kind kind_ = Kind::loading;
    QString text_;
    CancelHandle spin_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace tilio
