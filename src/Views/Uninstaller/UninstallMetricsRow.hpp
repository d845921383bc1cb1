#pragma once

#include <QUuid>
#include <QWidget>
#include <vector>

#include "Views/Uninstaller/UninstallSymbol.hpp"

namespace tilio {

struct UninstallMetric {
    QUuid id = QUuid::createUuid();
    UninstallSymbol symbol;
    QString title;
    QString value;
};

// A row of equal cells, one per metric: a symbol tile, the title above the
// value (which shrinks to 0.75 of its size before it truncates).
class UninstallMetricsRow : public QWidget {
    Q_OBJECT
public:
    explicit UninstallMetricsRow(std::vector<UninstallMetric> metrics, QWidget* parent = nullptr);
    const std::vector<UninstallMetric>& metrics() const { return metrics_; }

private:
    std::vector<UninstallMetric> metrics_;
};

}  // namespace tilio
