/*
 * Lays out metric cells side by side with equal stretch, each a rounded faint-black card holding a
 * symbol tile beside a small title over a larger value. The row keeps its metrics vector, while
 * each cell only reads its metric while building its labels.
 */
#include "Views/Uninstaller/UninstallMetricsRow.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Views/Uninstaller/UninstallPopoverStyle.hpp"
#include "Views/Uninstaller/UninstallSymbolTile.hpp"
#include "Views/Uninstaller/UninstallText.hpp"

namespace tilio {

namespace {

using S = UninstallPopoverStyle;

class MetricCell : public QWidget {
public:
    explicit MetricCell(const UninstallMetric& metric) {
        // Expanding width together with stretch 1 in the row gives every cell the same share;
        // fixed height keeps each cell at its content's height.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 11, 10, 11);
        row->setSpacing(9);
        row->addWidget(new UninstallSymbolTile(metric.symbol, S::black(0.045), S::secondary(), 28, 8, 15));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new UninstallText(metric.title, S::font(11, QFont::Medium), S::secondary());
        auto* value = new UninstallText(metric.value, S::font(14, QFont::DemiBold), S::primary());
        // The 14-point value may shrink down to 10.5 points before it truncates.
        value->setMinimumScaleFactor(0.75);
        // Ignored horizontal policy keeps a long title or value from widening its cell past its
        // share; the text shrinks or truncates instead.
        for (auto* text : {title, value}) text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        texts->addWidget(title);
        texts->addWidget(value);
        row->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(S::black(0.035));
        painter.drawRoundedRect(rect(), 10, 10);
    }
};

}  // namespace

UninstallMetricsRow::UninstallMetricsRow(std::vector<UninstallMetric> metrics, QWidget* parent)
    : QWidget(parent), metrics_(std::move(metrics)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const auto& metric : metrics_) row->addWidget(new MetricCell(metric), 1);
}

}  // namespace tilio
