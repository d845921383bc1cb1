/*
 * Tests the inline rename field, the field-editor setup helper and the glass capsule background,
 * using real Qt widgets driven by QTest events. RenameHarness builds a window holding one field
 * bound to a QString and records the commit and cancel callbacks as strings. It drains the manual
 * scheduler so the field's deferred focus has run before a test acts. composeText sends input
 * method events, so composition states can be mixed with Return and Escape. Checks read back the
 * bound text, the reports and any key that reached the window behind the field.
 */
#include <gtest/gtest.h>

#include <QCompleter>
#include <QInputMethodEvent>
#include <QPainter>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <string>
#include <vector>

#include "Platform/Scheduling/ManualScheduler.hpp"
#include "Views/ContentView/InlineRenameTextField.hpp"
#include "Views/ContentView/SearchFieldGlassBackground.hpp"
#include "Views/ContentView/SearchFieldNSTextFieldCell.hpp"
#include "fixtures/QtTestApplication.hpp"

using namespace tilio;

namespace {

// A window that records the keys reaching it past the field.
class KeyRecordingWindow : public QWidget {
public:
    // Key codes in arrival order; tests expect it to stay empty when the field consumes every key.
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

// Members initialise in declaration order, so scheduler and window exist before the constructor
// creates the field with both of them.
struct RenameHarness {
    ManualScheduler scheduler;
    KeyRecordingWindow window;
    InlineRenameTextField* field = nullptr;
    // The setter callback writes edits back here, so typing shows up as a changed value.
    QString bound = "Old Name";
    // One "commit" or "cancel" per callback, in the order they fire.
    std::vector<std::string> reports;

    RenameHarness() {
        window.resize(240, 60);
        field = new InlineRenameTextField(&window, &scheduler);
        field->setGeometry(20, 16, 200, 24);
        // Bound before the window is shown, so the field has its text when it enters the window.
        bind();
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Runs the focus step the field queued on entering the window; without it didFocus stays
        // false and no text is selected.
        scheduler.drainMainQueue();
    }
    // Each call passes the current bound text with fresh callbacks; calling it again is how the
    // tests re-bind with the same or a new text.
    void bind() {
        field->update(
            bound, [this](const QString& text) { bound = text; }, [this] { reports.push_back("commit"); },
            [this] { reports.push_back("cancel"); });
    }
};

// A non-empty preedit starts or continues composition; a commit string ends it, as 'K' does with
// an empty preedit and "你".
void composeText(QWidget* field, const QString& preedit, const QString& commit = {}) {
    QInputMethodEvent event(preedit, {});
    if (!commit.isEmpty()) event.setCommitString(commit);
    QCoreApplication::sendEvent(field, &event);
}

}  // namespace

TEST(InlineRenameTextField, TakesFocusOneTurnAfterEnteringAWindowWithItsWholeTextSelected) {
    RenameHarness h;
    EXPECT_TRUE(h.field->didFocus());
    EXPECT_TRUE(h.field->hasFocus());
    // With the whole text selected, typing replaces it: "New" leaves bound at "New", not "Old
    // NameNew".
    EXPECT_EQ(h.field->selectedText(), "Old Name");
    QTest::keyClicks(h.field, "New");
    EXPECT_EQ(h.bound, "New");
}

TEST(InlineRenameTextField, DoesNotTakeFocusInAWindowItWasMovedToBeforeItsTurn) {
    ManualScheduler scheduler;
    QWidget first, second;
    auto* field = new InlineRenameTextField(&first, &scheduler);
    first.show();
    second.show();
    // The queued focus was for the first window, so once the field has moved it must not take
    // focus in the second.
    field->setParent(&second);  // before the deferred focus runs
    field->show();
    scheduler.drainMainQueue();
    EXPECT_FALSE(field->didFocus());
}

// Each row: keys (R Return, E Escape, F focus out and in again, C composing
// "ni", K composition committed) and the reports they give.
TEST(InlineRenameTextField, ReportsCommitAndCancelOnceEachTimeEditingBegins) {
    struct Row {
        std::string keys;
        std::vector<std::string> reports;
    } rows[] = {
        {"R", {"commit"}},
        {"E", {"cancel"}},
        {"RE", {"commit"}},
        {"EE", {"cancel"}},
        {"ER", {"cancel"}},
        {"RFR", {"commit", "commit"}},
        {"EFE", {"cancel", "cancel"}},
        {"CR", {}},        // Return while composing belongs to the input method
        {"CE", {}},        // so does Escape
        {"CKR", {"commit"}},
    };
    // A fresh harness per row keeps one row's reports out of the next.
    for (const auto& row : rows) {
        RenameHarness h;
        for (char key : row.keys) {
            switch (key) {
            case 'R': QTest::keyClick(h.field, Qt::Key_Return); break;
            case 'E': QTest::keyClick(h.field, Qt::Key_Escape); break;
            case 'C': composeText(h.field, "ni"); break;
            case 'K': composeText(h.field, {}, QString::fromUtf8("你")); break;
            // Losing and regaining focus begins a new edit, so "RFR" reports commit twice while
            // "RE" reports only once.
            case 'F':
                h.field->clearFocus();
                h.field->setFocus();
                break;
            }
        }
        EXPECT_EQ(h.reports, row.reports) << row.keys;
        // Return and Escape must be consumed in every row, even when nothing is reported; the
        // message names the first stray key.
        EXPECT_TRUE(h.window.keys.empty()) << row.keys << ": a key reached the window: " << (h.window.keys.empty() ? 0 : h.window.keys[0]);
    }
}

TEST(InlineRenameTextField, EscapeIsNeverAShortcutOfTheWindowWhileTheFieldEdits) {
    RenameHarness h;
    int shortcutFired = 0;
    // A window shortcut on Escape; the field must take the key before shortcut matching, so the
    // count stays 0 while the cancel is still reported.
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), &h.window);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcutFired; });
    QTest::keyClick(h.field, Qt::Key_Escape);
    EXPECT_EQ(shortcutFired, 0);
    EXPECT_EQ(h.reports, std::vector<std::string>{"cancel"});
}

TEST(InlineRenameTextField, EscapeInAnotherFieldPassesOn) {
    RenameHarness h;
    // A second line edit in the same window; Escape typed there is expected to reach the window
    // and leave the rename field silent.
    auto* other = new QLineEdit(&h.window);
    other->show();
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Escape);
    EXPECT_TRUE(h.reports.empty());
    EXPECT_EQ(h.window.keys, std::vector<int>{Qt::Key_Escape});
}

TEST(InlineRenameTextField, ArrowKeysMoveTheCaretInsideTheFieldOnly) {
    RenameHarness h;
    // Caret at 3; Up goes to the start, then Shift+Down selects to the end, giving the whole text.
    h.field->setCursorPosition(3);
    QTest::keyClick(h.field, Qt::Key_Up);
    EXPECT_EQ(h.field->cursorPosition(), 0);
    QTest::keyClick(h.field, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(h.field->selectedText(), "Old Name");
    QTest::keyClick(h.field, Qt::Key_Left);
    QTest::keyClick(h.field, Qt::Key_Right);
    // Only the Shift key itself goes on.
    EXPECT_EQ(h.window.keys, std::vector<int>{Qt::Key_Shift});
    EXPECT_TRUE(h.reports.empty());
}

TEST(InlineRenameTextField, AnUpdateWithTheSameTextKeepsCaretAndSelection) {
    RenameHarness h;
    // Characters 1 to 3 of "Old Name" are "ld "; re-binding the same text must keep that
    // selection.
    h.field->setSelection(1, 3);
    h.bind();
    EXPECT_EQ(h.field->selectedText(), "ld ");
    h.bound = "Other";
    h.bind();
    EXPECT_EQ(h.field->text(), "Other");
}

TEST(SearchFieldNSTextFieldCell, GivesEveryEditedTextThePlainWhiteCaretLook) {
    QLineEdit field;
    field.setCompleter(new QCompleter(QStringList{"--"}, &field));
    field.setDragEnabled(true);
    // Strips the frame, completer and dragging, turns off predictive text, makes the base
    // transparent and the text white.
    SearchFieldNSTextFieldCell::configureFieldEditor(&field);
    EXPECT_FALSE(field.hasFrame());
    EXPECT_EQ(field.completer(), nullptr);
    EXPECT_FALSE(field.dragEnabled());
    EXPECT_TRUE(field.inputMethodHints() & Qt::ImhNoPredictiveText);
    EXPECT_EQ(field.palette().color(QPalette::Base).alpha(), 0);
    EXPECT_EQ(field.palette().color(QPalette::Text), QColor(Qt::white));  // the caret's colour
    // Dashes and quotes come through unchanged.
    QTest::keyClicks(&field, "--\"a\"");
    EXPECT_EQ(field.text(), "--\"a\"");

    QWidget notAField;
    QPalette before = notAField.palette();
    // A widget that is not a line edit, and a null pointer, are accepted without changing
    // anything.
    SearchFieldNSTextFieldCell::configureFieldEditor(&notAField);
    SearchFieldNSTextFieldCell::configureFieldEditor(nullptr);
    EXPECT_EQ(notAField.palette(), before);
}

namespace {
// Solid red paint lets pixel checks tell content from what is drawn over or behind it.
class RedContent : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
};
}  // namespace

TEST(SearchFieldGlassBackground, FillsBehindTheContentAndStrokesOverIt) {
    QWidget backdrop;
    backdrop.resize(220, 60);
    backdrop.setStyleSheet("background: #203040;");
    auto* content = new RedContent;
    content->setParent(&backdrop);
    content->setGeometry(10, 14, 200, 32);
    SearchFieldGlassBackground::apply(content);
    // A second apply returns the background already among the content's children instead of adding
    // another.
    EXPECT_EQ(SearchFieldGlassBackground::apply(content), content->findChild<SearchFieldGlassBackground*>());
    QImage image = content->grab().toImage();
    // The content covers the fill in the middle; the outer stroke lies over the content at the top edge.
    EXPECT_EQ(image.pixelColor(100, 16), QColor(Qt::red));
    // Row 0 is the top edge: not red and with a strong green channel, so the stroke is drawn over
    // the content there.
    QColor edge = image.pixelColor(100, 0);
    EXPECT_NE(edge, QColor(Qt::red));
    EXPECT_GT(edge.green(), 100);

    // A rename field on its capsule, as a tile shows it.
    ManualScheduler scheduler;
    QWidget panel;
    panel.resize(160, 48);
    panel.setStyleSheet("background: #2a4a6a;");
    auto* field = new InlineRenameTextField(&panel, &scheduler);
    field->setGeometry(10, 12, 140, 24);
    field->setText("Calculator");
    SearchFieldGlassBackground::apply(field);
    panel.show();
    // Saves the panel's image for visual checking; nothing here asserts on it.
    tilio::testing::writeScreenshot(panel.grab(), "inline-rename-field-on-glass");
}
