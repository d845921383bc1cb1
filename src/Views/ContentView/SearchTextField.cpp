/*
 * A QLineEdit that turns its own key presses into panel actions through SearchFieldKeyRouting
 * before the line edit sees them. It does this with an application-wide event filter that acts
 * only on events addressed to this field. Edits, focus changes and input-method events update the
 * composing state, which is reported once per change. The callbacks come from setCallbacks, and
 * each is checked before it is called, so unset ones do nothing.
 */
#include "Views/ContentView/SearchTextField.hpp"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include "Platform/Scheduling/Scheduler.hpp"
#include "Views/ContentView/SearchFieldNSTextFieldCell.hpp"
#include "Views/ContentView/Core/SearchFieldKeyRouting.hpp"

namespace tilio {

namespace {

// Return and keypad Enter map to separate keys; Tab and Backtab share one, as do Backspace and
// Delete.
SearchFieldKeyRouting::Key routingKey(int key) {
    using K = SearchFieldKeyRouting::Key;
    switch (key) {
        case Qt::Key_Escape: return K::escape;
        case Qt::Key_Return: return K::returnKey;
        case Qt::Key_Enter: return K::keypadEnter;
        case Qt::Key_Left: return K::left;
        case Qt::Key_Right: return K::right;
        case Qt::Key_Up: return K::up;
        case Qt::Key_Down: return K::down;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return K::tab;
        case Qt::Key_Backspace:
        case Qt::Key_Delete: return K::backspace;
        default: return K::other;
    }
}

SearchFieldKeyRouting::Modifiers routingModifiers(Qt::KeyboardModifiers modifiers) {
    // On macOS, Qt reports Command as ControlModifier and Control as MetaModifier, hence this
    // mapping.
    return {.command = modifiers.testFlag(Qt::ControlModifier),
            .option = modifiers.testFlag(Qt::AltModifier),
            .control = modifiers.testFlag(Qt::MetaModifier),
            .shift = modifiers.testFlag(Qt::ShiftModifier)};
}

}  // namespace

SearchTextField::SearchTextField(Scheduler& scheduler, QWidget* parent) : QLineEdit(parent), scheduler_(scheduler) {
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    QFont font = this->font();
    font.setPixelSize(18);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Highlight, QColor(255, 255, 255, 70));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(palette);
    SearchFieldNSTextFieldCell::configureFieldEditor(this);
    // textEdited fires only for the user's edits, not for setText, so text set from the model does
    // not echo back through onTextEdited.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (callbacks_.onTextEdited) callbacks_.onTextEdited(text.toStdString());
        updateCompositionState();
        SearchFieldNSTextFieldCell::configureFieldEditor(this);
    });
    // A filter on the application runs before the field's own key handling; the destructor removes
    // it.
    qApp->installEventFilter(this);
}

SearchTextField::~SearchTextField() { qApp->removeEventFilter(this); }

bool SearchTextField::isEditing() const { return hasFocus(); }

void SearchTextField::setBoundText(const std::string& text) {
    // While an input method holds preedit text, the model's text is ignored, so the composition is
    // not lost.
    if (hasMarkedText()) return;
    const QString value = QString::fromStdString(text);
    // Unchanged text is not set again, because setText would reset the caret and the selection.
    if (value != this->text()) setText(value);
}

// Opacity 0.99 or more counts as fully faded in.
bool SearchTextField::focus() { return window()->windowOpacity() >= 0.99 && focusForTyping(); }

bool SearchTextField::focusForTyping() {
    QWidget* panel = window();
    // Focus is refused while the panel is hidden, the field has no size, or the field is hidden
    // within the panel.
    if (!panel->isVisible() || width() <= 0 || height() <= 0 || !isVisibleTo(panel)) return false;
    panel->activateWindow();
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
    SearchFieldNSTextFieldCell::configureFieldEditor(this);
    deselect();
    setCursorPosition(static_cast<int>(text().size()));
    return true;
}

bool SearchTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched != this) return false;
    // Input-method events are swallowed while a carry is under way and passed on otherwise.
    if (event->type() == QEvent::InputMethod) return isCarryUnderWay();
    // Keys are routed only while the field has focus.
    if (event->type() != QEvent::KeyPress || !isEditing()) return false;
    return handleKey(*static_cast<QKeyEvent*>(event));
}

bool SearchTextField::isCarryUnderWay() const { return callbacks_.isCarryUnderWay && callbacks_.isCarryUnderWay(); }

bool SearchTextField::handleKey(QKeyEvent& event) {
    using A = SearchFieldKeyRouting::Action;
    const auto key = routingKey(event.key());
    const auto modifiers = routingModifiers(event.modifiers());
    const auto route = SearchFieldKeyRouting::route(key, modifiers, hasMarkedText(), isCarryUnderWay());
    // The callbacks may close the panel and delete this field.
    std::weak_ptr<char> alive = alive_;
    // The copy keeps the std::function objects alive even when a call destroys the field and its
    // callbacks_, and alive then expires.
    const Callbacks callbacks = callbacks_;
    switch (route.action) {
        case A::escape:
            if (callbacks.onEscape) callbacks.onEscape();
            return true;
        case A::nextPage:
        case A::previousPage:
            // The direction is 1 for the next page and -1 for the previous one. A callback that
            // returns false lets the key fall through to the field.
            if (callbacks.onMovePage && callbacks.onMovePage(route.action == A::nextPage ? 1 : -1)) return true;
            break;
        case A::commit:
            if (callbacks.onCommit && callbacks.onCommit()) return true;
            break;
        case A::moveSelection:
            if (callbacks.onMoveSelection && callbacks.onMoveSelection(*route.move)) return true;
            break;
        // hold swallows the key and does nothing with it.
        case A::hold: return true;
        case A::passToField: break;
    }
    // If a callback destroyed the field, the key is reported as handled and no member is touched.
    if (alive.expired()) return true;
    // When the key would put the first character into an empty field, composing is set at once so
    // the placeholder hides before the text arrives. 0.08 s later the state is recomputed from the
    // real focus and preedit.
    if (SearchFieldKeyRouting::hidesPlaceholderFirst(key, modifiers, event.text().toStdString(), text().isEmpty())) {
        setComposing(true);
        scheduler_.postAfter(0.08, [this, alive] {
            if (!alive.expired()) updateCompositionState();
        });
    }
    // false lets the line edit handle the key itself.
    return false;
}

void SearchTextField::inputMethodEvent(QInputMethodEvent* event) {
    QLineEdit::inputMethodEvent(event);
    // The preedit is stored after the base class handles the event, so hasMarkedText reflects the
    // latest composition.
    preedit_ = event->preeditString();
    updateCompositionState();
}

void SearchTextField::updateCompositionState() { setComposing(hasFocus() && hasMarkedText()); }

void SearchTextField::setComposing(bool composing) {
    if (composing == composing_) return;
    composing_ = composing;
    if (callbacks_.onComposingChanged) callbacks_.onComposingChanged(composing);
}

void SearchTextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    updateCompositionState();
    SearchFieldNSTextFieldCell::configureFieldEditor(this);
    if (callbacks_.onEditingChanged) callbacks_.onEditingChanged(true);
}

void SearchTextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Losing focus drops the preedit, so the composition ends at once.
    preedit_.clear();
    setComposing(false);
    if (callbacks_.onEditingChanged) callbacks_.onEditingChanged(false);
}

}  // namespace tilio
