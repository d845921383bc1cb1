/*
 * Checks that keys reach the search field both before and after the deferred focus request, again
 * after Escape dismisses the panel and it is summoned, and that keys sent while the panel is
 * hiding do not. Each key is aimed at whichever widget holds focus at that moment, so the test
 * follows focus as it moves.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "PanelWindowFixture.hpp"
#include "Views/ContentView/SearchTextField.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

// Each key goes where the window's keyboard focus is when it comes, as typing does.
void type(TilioPanel& panel, const char* text) {
    // With no focused widget the key goes to the panel itself, so the panel has to forward it to
    // the field for the first assertions to pass.
    for (const char* c = text; *c; ++c) QTest::keyClick(panel.focusWidget() ? panel.focusWidget() : &panel, *c);
}

void press(TilioPanel& panel, Qt::Key key) {
    QTest::keyClick(panel.focusWidget() ? panel.focusWidget() : &panel, key);
}

}  // namespace

// The search field is focused a moment after each presentation; a launcher user
// types at once, on the first summon and on every later one.
TEST(PanelSearchFocus, KeysTypedBeforeTheFocusRequestReachTheSearchField) {
    PanelWindowFixture f;
    f.controller->show();
    TilioPanel& panel = *f.panel();
    SearchTextField& field = f.foreground()->searchField();
    ASSERT_FALSE(field.hasFocus()) << "the focus request is still to come";
    type(panel, "qu");
    EXPECT_EQ(field.text(), "qu");
    EXPECT_EQ(f.store->searchQuery(), "qu");
    // Advancing virtual time lets the scheduled focus request run between the two typed parts.
    f.scheduler.advance(1);
    type(panel, "ill");
    EXPECT_EQ(field.text(), "quill") << "the focus request later keeps what was typed and the caret after it";

    press(panel, Qt::Key_Escape);
    EXPECT_EQ(f.store->searchQuery(), "") << "the first Escape clears";
    // The first Escape only clears the query; this second one hides, and the half-second advance
    // runs that hide before visibility is checked.
    press(panel, Qt::Key_Escape);
    f.scheduler.advance(0.5);
    ASSERT_FALSE(panel.isVisible()) << "the second Escape dismisses";

    f.controller->show();
    // The same panel object is shown again, parked rather than rebuilt, so the earlier references
    // stay valid.
    ASSERT_EQ(f.panel(), &panel);
    QCoreApplication::processEvents();  // the platform's activation
    EXPECT_TRUE(panel.isActiveWindow());
    type(panel, "quill");
    EXPECT_EQ(field.text(), "quill") << "a summon after Escape dismissed the panel takes the keys at once too";
    EXPECT_TRUE(field.hasFocus());
    press(panel, Qt::Key_Return);
    // RecordingLauncher records each bundle it is asked to open, so one entry means exactly one
    // launch.
    ASSERT_EQ(f.launcher->opened.size(), 1u) << "Return in the field opens the best result";
    EXPECT_NE(f.launcher->opened[0].string().find("Quill.app"), std::string::npos) << f.launcher->opened[0];
}

// The panel is hidden before typing; the keys still go to it, but must not change the field or the
// store's query.
TEST(PanelSearchFocus, KeysTypedWhileThePanelIsDismissedDoNotReachTheSearchField) {
    PanelWindowFixture f;
    f.controller->show();
    TilioPanel& panel = *f.panel();
    f.controller->hide();
    type(panel, "x");
    f.scheduler.advance(0.5);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(f.foreground()->searchField().text(), "");
    EXPECT_EQ(f.store->searchQuery(), "");
}
