#pragma once

#include <QLineEdit>
#include <QPointer>
#include <functional>

namespace tilio {

class Scheduler;

// The one-line field a tile shows in place of its name while the name is
// edited. Return commits and Escape cancels, one report each time editing
// begins; keys the input method is composing with stay with the input method.
// The field focuses itself one main-queue turn after it first enters a window
// and selects its whole text then.
class InlineRenameTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit InlineRenameTextField(QWidget* parent = nullptr, Scheduler* scheduler = nullptr);

    // The update of the binding: the text, the bound setter and the two reports.
    // An equal text is left alone, so an edit in progress keeps its caret.
    void update(const QString& text, std::function<void(const QString&)> bindText, std::function<void()> onCommit,
                std::function<void()> onCancel);

    bool didFinish() const { return didFinish_; }
    bool didFocus() const { return didFocus_; }
    bool isComposing() const { return composing_; }
    void focusWhenReady();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void configureFieldEditor();
    void finish(bool commit);

    Scheduler* scheduler_;
    std::function<void(const QString&)> setText_;
    std::function<void()> onCommit_;
    std::function<void()> onCancel_;
    bool didFinish_ = false;
    bool didFocus_ = false;
    bool focusPending_ = false;
    bool composing_ = false;
};

}  // namespace tilio
