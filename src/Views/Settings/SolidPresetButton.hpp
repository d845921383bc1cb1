#pragma once

#include <QAbstractButton>

#include "Models/TilioSolidBackgroundPreset.hpp"

namespace tilio {

// One colour swatch of the solid background presets: the preset's colour
// with a light band along the top, a stronger outline and a check mark when
// it is the chosen one, slightly larger under the pointer. Its name stays
// English in every language.
class SolidPresetButton : public QAbstractButton {
    Q_OBJECT
public:
    SolidPresetButton(TilioSolidBackgroundPreset preset, bool isSelected, QWidget* parent = nullptr);

    TilioSolidBackgroundPreset preset() const { return preset_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    static const char* name(TilioSolidBackgroundPreset preset);
    QSize sizeHint() const override { return {34, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TilioSolidBackgroundPreset preset_;
    bool selected_;
    bool hovered_ = false;
};

}  // namespace tilio
