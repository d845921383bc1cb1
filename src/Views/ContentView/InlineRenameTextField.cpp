/*
 * A frameless, centred QLineEdit that serves as the rename field. The owner binds the text and two
 * reports through update. Typing goes back through the bound setter, and Return or Escape ends
 * editing with a single report until focus returns. Focus is taken in a posted task once the field
 * is visible in a window. The search field cell's editor setup is applied again after
 * construction, edits, updates, focus and clicks.
 */
#include "Views/ContentView/InlineRenameTextField.hpp"

#include <QFocusEvent>
#include <QFont>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "Platform/Scheduling/Scheduler.hpp"
#include "Views/ContentView/SearchFieldNSTextFieldCell.hpp"

namespace tilio {

namespace {

bool isCommitKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
bool isVerticalArrow(int key) { return key == Qt::Key_Up || key == Qt::Key_Down; }

}  // namespace

InlineRenameTextField::InlineRenameTextField(QWidget* parent, Scheduler* scheduler)
    : QLineEdit(parent), scheduler_(scheduler) {
    setFrame(false);
    setFocusPolicy(Qt::StrongFocus);
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    setFont(font);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_InputMethodEnabled);
    // textEdited fires only for user edits, never for setText, so the bound setter hears typing
    // but not the owner's own updates.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (setText_) setText_(text);
        configureFieldEditor();
    });
    configureFieldEditor();
}

void InlineRenameTextField::update(const QString& text, std::function<void(const QString&)> bindText,
                                   std::function<void()> onCommit, std::function<void()> onCancel) {
    setText_ = std::move(bindText);
    onCommit_ = std::move(onCommit);
    onCancel_ = std::move(onCancel);
    // QLineEdit::setText moves the caret to the end and clears the selection, so it is skipped
    // when the text is equal.
    if (this->text() != text) setText(text);
    configureFieldEditor();
}

void InlineRenameTextField::configureFieldEditor() { SearchFieldNSTextFieldCell::configureFieldEditor(this); }

void InlineRenameTextField::finish(bool commit) {
    // A second Return or Escape does nothing. focusInEvent clears the flag, so each return of
    // focus allows one more report.
    if (didFinish_) return;
    didFinish_ = true;
    auto& report = commit ? onCommit_ : onCancel_;
    if (report) report();
}

void InlineRenameTextField::focusWhenReady() {
    // focusPending_ keeps only one posted task at a time. didFocus_ is never cleared here, so the
    // field focuses itself this way only once.
    if (didFocus_ || focusPending_ || !window() || !isVisible()) return;
    focusPending_ = true;
    // The task may run after the field or its window is gone, so both are held as QPointers.
    // Focusing is also dropped if by then the field sits in another window or is hidden.
    QPointer<InlineRenameTextField> field(this);
    QPointer<QWidget> host(window());
    (scheduler_ ? *scheduler_ : Scheduler::main()).post([field, host] {
        if (!field) return;
        field->focusPending_ = false;
        if (!host || field->didFocus_ || field->window() != host.data() || !field->isVisible()) return;
        field->didFocus_ = true;
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        field->configureFieldEditor();
    });
}

bool InlineRenameTextField::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Keys the field answers itself never become shortcuts of the window.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape || isCommitKey(key->key()) || isVerticalArrow(key->key())) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::Show:
    case QEvent::ParentChange: {
        // The base handles the event first, so window() and isVisible() already reflect the show
        // or the reparenting when focusWhenReady checks them.
        bool handled = QLineEdit::event(event);
        focusWhenReady();
        return handled;
    }
    default:
        break;
    }
    return QLineEdit::event(event);
}

void InlineRenameTextField::keyPressEvent(QKeyEvent* event) {
    if (composing_) {
        // The input method owns the keys it composes with; none of them goes on to the panel.
        QLineEdit::keyPressEvent(event);
        // These keys are accepted whatever the base did with them, so none of them propagates to
        // the parent while composing.
        if (event->key() == Qt::Key_Escape || isCommitKey(event->key()) || isVerticalArrow(event->key())) event->accept();
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        finish(true);
        event->accept();
        return;
    case Qt::Key_Escape:
        finish(false);
        event->accept();
        return;
    // Up and Down jump to the start or the end of the text, and extend the selection when Shift is
    // held.
    case Qt::Key_Up:
        home(extend);
        event->accept();
        return;
    case Qt::Key_Down:
        end(extend);
        event->accept();
        return;
    case Qt::Key_Left:
    // Left and Right are accepted whatever the base did with them, so they never reach the parent.
    case Qt::Key_Right:
        QLineEdit::keyPressEvent(event);
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void InlineRenameTextField::focusInEvent(QFocusEvent* event) {
    didFinish_ = false;
    QLineEdit::focusInEvent(event);
    configureFieldEditor();
}

void InlineRenameTextField::mousePressEvent(QMouseEvent* event) {
    // An unfocused field takes focus before the base handles the press.
    if (!hasFocus()) {
        setFocus(Qt::MouseFocusReason);
        configureFieldEditor();
    }
    QLineEdit::mousePressEvent(event);
    configureFieldEditor();
}

void InlineRenameTextField::inputMethodEvent(QInputMethodEvent* event) {
    // A non-empty preedit means composition is under way; an event with an empty preedit, such as
    // the final commit, clears the flag.
    composing_ = !event->preeditString().isEmpty();
    QLineEdit::inputMethodEvent(event);
}

}  // namespace tilio
