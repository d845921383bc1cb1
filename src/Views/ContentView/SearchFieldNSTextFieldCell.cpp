/*
 * Strips a line edit of its frame, background, completion, drag and drop and text prediction, and
 * makes its text white so it reads over the glass. The function is run again after edits and focus
 * changes, so each step checks the current state before writing.
 */
#include "Views/ContentView/SearchFieldNSTextFieldCell.hpp"

#include <QLineEdit>
#include <QPalette>

namespace tilio {

void SearchFieldNSTextFieldCell::configureFieldEditor(QWidget* editor) {
    auto* field = qobject_cast<QLineEdit*>(editor);
    if (!field) return;
    field->setFrame(false);
    field->setAutoFillBackground(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = field->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Window, Qt::transparent);
        palette.setColor(group, QPalette::Text, Qt::white);
    }
    // The palette is set only when it differs, so a repeated call sends no palette change and
    // causes no repaint.
    if (palette != field->palette()) field->setPalette(palette);
    if (field->completer()) field->setCompleter(nullptr);
    field->setDragEnabled(false);
    field->setAcceptDrops(false);
    const Qt::InputMethodHints hints = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    if ((field->inputMethodHints() & hints) != hints) field->setInputMethodHints(field->inputMethodHints() | hints);
}

}  // namespace tilio
