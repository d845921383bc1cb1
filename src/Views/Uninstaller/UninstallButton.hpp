#pragma once

#include <QAbstractButton>
#include <optional>

#include "Platform/Scheduling/Scheduler.hpp"
#include "Views/Uninstaller/UninstallButtonStyle.hpp"
#include "Views/Uninstaller/UninstallSymbol.hpp"

namespace tilio {

// A button of the uninstall popovers in one of the four styles. Its label may
// carry a spinner before the text (while busy) or a symbol after it.
class UninstallButton : public QAbstractButton {
    Q_OBJECT
public:
    UninstallButton(const QString& text, UninstallButtonStyle style, QWidget* parent = nullptr);
    ~UninstallButton() override;

    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    void setTrailingSymbol(std::optional<UninstallSymbol> symbol);
    // The label text is centred in a frame at least this wide.
    void setMinimumLabelWidth(double width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double labelWidth() const;
    void tick();

    UninstallButtonStyle style_;
    bool busy_ = false;
    std::optional<UninstallSymbol> trailing_;
    double minimumLabelWidth_ = 0;
    CancelHandle tick_;
};

}  // namespace tilio
