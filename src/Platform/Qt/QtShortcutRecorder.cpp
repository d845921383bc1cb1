/*
 * A push button that shows the current shortcut and, once clicked, records a new one. Recording
 * takes the focus and grabs the keyboard so every key press reaches keyPressEvent. It ends at the
 * first acceptable combination, at Escape, at a clear, or when focus is lost. Only recording or
 * clearing by the user emits shortcutRecorded; setShortcut only changes the text.
 */
#include "Platform/Qt/QtShortcutRecorder.hpp"

#include <QKeyEvent>

#include "Platform/Qt/QtKeyboardShortcut.hpp"

namespace tilio {

QtShortcutRecorder::QtShortcutRecorder(std::optional<KeyboardShortcut> shortcut, Texts texts, QWidget* parent)
    : QPushButton(parent), shortcut_(shortcut), texts_(std::move(texts)) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumWidth(130);
    connect(this, &QPushButton::clicked, this, [this] {
        if (!recording_) startRecording();
    });
    updateText();
}

void QtShortcutRecorder::setShortcut(std::optional<KeyboardShortcut> shortcut) {
    shortcut_ = shortcut;
    updateText();
}

void QtShortcutRecorder::startRecording() {
    recording_ = true;
    setFocus(Qt::OtherFocusReason);
    // The grab sends all key events here until releaseKeyboard, so every way out of recording has
    // to go through stopRecording.
    grabKeyboard();
    updateText();
}

void QtShortcutRecorder::stopRecording() {
    // The guard makes a second call harmless, for instance focusOutEvent after a key press already
    // ended recording.
    if (!recording_) return;
    recording_ = false;
    releaseKeyboard();
    updateText();
}

void QtShortcutRecorder::updateText() {
    // The pressed look marks recording.
    setDown(recording_);
    if (recording_) setText(texts_.recording);
    else setText(shortcut_ ? QtKeyboardShortcut::displayText(*shortcut_) : texts_.none);
}

bool QtShortcutRecorder::event(QEvent* event) {
    // Tab and Backtab would move the focus before reaching keyPressEvent.
    if (recording_ && event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QPushButton::event(event);
}

void QtShortcutRecorder::keyPressEvent(QKeyEvent* event) {
    if (!recording_) {
        QPushButton::keyPressEvent(event);
        return;
    }
    event->accept();
    const int key = event->key();
    // Only the four stored modifiers are kept, so the keypad flag and similar bits never reach the
    // shortcut.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    switch (key) {
    case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Shift: case Qt::Key_Meta:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_AltGr:
        return;  // waiting for the key that goes with them
    // With a modifier held, Escape, Backspace and Delete fall through to be recorded as ordinary
    // keys, such as Ctrl+Escape.
    case Qt::Key_Escape:
        if (!modifiers) {
            stopRecording();
            return;
        }
        break;
    case Qt::Key_Backspace: case Qt::Key_Delete:
        if (!modifiers) {
            shortcut_.reset();
            stopRecording();
            emit shortcutRecorded(std::nullopt);
            return;
        }
        break;
    default: break;
    }
    const bool functionKey = key >= Qt::Key_F1 && key <= Qt::Key_F20;
    // Shift alone would take a plain character from every text field.
    const bool enoughModifiers = modifiers & ~Qt::KeyboardModifiers(Qt::ShiftModifier);
    if (!functionKey && !enoughModifiers) return;
    auto recorded = QtKeyboardShortcut::fromKey(key, modifiers);
    // A key the stored form cannot hold leaves recording on, waiting for another press.
    if (!recorded) return;
    shortcut_ = recorded;
    stopRecording();
    emit shortcutRecorded(shortcut_);
}

// Losing focus, for example by clicking elsewhere, ends recording without changing the shortcut or
// emitting the signal.
void QtShortcutRecorder::focusOutEvent(QFocusEvent* event) {
    stopRecording();
    QPushButton::focusOutEvent(event);
}

}  // namespace tilio
