/*
 * Paints a rounded square in the fill colour over the whole widget, then draws the chosen symbol
 * centred on it at its own size. The constructor fixes the widget at side by side pixels,
 * truncating any fractional side.
 */
#pragma once

#include <QPainter>
#include <QWidget>

#include "Views/Uninstaller/UninstallSymbol.hpp"

namespace tilio {

// A symbol centred on a filled rounded square.
class UninstallSymbolTile : public QWidget {
public:
    UninstallSymbolTile(UninstallSymbol symbol, QColor fill, QColor colour, double side, double radius,
                        double symbolSize, QWidget* parent = nullptr)
        : QWidget(parent), symbol_(symbol), fill_(fill), colour_(colour), radius_(radius), symbolSize_(symbolSize) {
        setFixedSize(static_cast<int>(side), static_cast<int>(side));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        // The square is drawn first so the symbol lands on top of it.
        painter.drawRoundedRect(rect(), radius_, radius_);
        paintUninstallSymbol(painter, symbol_, rect(), symbolSize_, colour_);
    }

private:
    UninstallSymbol symbol_;
    QColor fill_, colour_;
    double radius_, symbolSize_;
};

}  // namespace tilio
