#pragma once

#include <QLineEdit>
#include <functional>
#include <memory>
#include <string>

#include "Views/ContentView/Core/SearchSelectionMove.hpp"

namespace tilio {

class Scheduler;

// The launch panel's search field: a plain line edit in the glass capsule
// whose keys, while it edits, first pass an application-wide monitor
// (see SearchFieldKeyRouting for the order): Escape, composition pass-through,
// Ctrl-Left/Right, Return and keypad Enter, arrows. It reports what the user
// typed, whether it edits and whether an input method composes; text set by
// the model never replaces text under composition.
class SearchTextField : public QLineEdit {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const std::string&)> onTextEdited;
        std::function<void(bool)> onEditingChanged;
        std::function<void(bool)> onComposingChanged;
        std::function<void()> onEscape;
        std::function<bool(SearchSelectionMove)> onMoveSelection;
        std::function<bool(int)> onMovePage;
        std::function<bool()> onCommit;
        // True while a carry is under way: keys but Escape, and input methods, do nothing.
        std::function<bool()> isCarryUnderWay;
    };

    SearchTextField(Scheduler& scheduler, QWidget* parent = nullptr);
    ~SearchTextField() override;

    void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }
    // The model's text; applied unless an input method composes.
    void setBoundText(const std::string& text);
    bool isComposing() const { return composing_; }
    bool hasMarkedText() const { return !preedit_.isEmpty(); }
    bool isEditing() const;

    // Takes the keyboard focus with the caret at the end, when the panel is
    // on screen and fully faded in; false (nothing done) otherwise.
    bool focus();
    // As focus(), without waiting for the fade-in: for a key the user typed
    // before the panel asked for the field's focus.
    bool focusForTyping();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool handleKey(QKeyEvent& event);
    bool isCarryUnderWay() const;
    void setComposing(bool composing);
    void updateCompositionState();

    Scheduler& scheduler_;
    Callbacks callbacks_;
    QString preedit_;
    bool composing_ = false;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace tilio
