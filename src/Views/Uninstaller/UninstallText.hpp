#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace tilio {

// A text of the uninstall popovers: wraps up to `maxLines` (0: no limit) and
// elides the last line; a one-line text may first shrink its font down to
// `minimumScaleFactor` of its size before it truncates.
class UninstallText : public QWidget {
    Q_OBJECT
public:
    UninstallText(const QString& text, const QFont& font, const QColor& colour, int maxLines = 1,
                  QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setMinimumScaleFactor(double factor) { minimumScaleFactor_ = factor; }
    void setAlignment(Qt::Alignment alignment) { alignment_ = alignment; }
    void setElideMode(Qt::TextElideMode mode) { elideMode_ = mode; }
    // The font after shrinking for the current width (one-line texts).
    QFont fittedFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maxLines_ != 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList lines(int width, const QFont& font) const;

    QString text_;
    QFont font_;
    QColor colour_;
    int maxLines_;
    double minimumScaleFactor_ = 1.0;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    Qt::TextElideMode elideMode_ = Qt::ElideRight;
};

}  // namespace tilio
