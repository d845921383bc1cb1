#pragma once

#include <QPushButton>
#include <functional>
#include <optional>

#include "Platform/Input/KeyboardShortcut.hpp"

namespace tilio {

// A button that shows a shortcut and records a new one: click it, then press
// the combination. A key needs a modifier unless it is a function key;
// Escape cancels; Backspace or Delete alone clears the shortcut.
class QtShortcutRecorder : public QPushButton {
    Q_OBJECT
public:
    struct Texts {
        QString recording;  // shown while waiting for keys
        QString none;       // shown without a shortcut
    };

    QtShortcutRecorder(std::optional<KeyboardShortcut> shortcut, Texts texts, QWidget* parent = nullptr);

    const std::optional<KeyboardShortcut>& shortcut() const { return shortcut_; }
    void setShortcut(std::optional<KeyboardShortcut> shortcut);
    bool isRecording() const { return recording_; }
    void startRecording();

signals:
    // The user recorded (or cleared, with none) a shortcut.
    void shortcutRecorded(std::optional<tilio::KeyboardShortcut> shortcut);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void stopRecording();
    void updateText();

    std::optional<KeyboardShortcut> shortcut_;
    Texts texts_;
    bool recording_ = false;
};

}  // namespace tilio
