// Every other input while a carry is under way, through the composed launch
// panel's real window paths. For each way of carrying (a grid tile pressed or
// lifted, a page drag, a two-finger swipe, a search result handed in, a folder
// member handed out and not yet taken up, a member pressed, held or settling
// inside its open folder, a tile flying home after Escape) typing, Backspace,
// Return, Tab, an input method's text, a right or middle press, the
// context-menu key, the wheel and the page keys change nothing: no search, no
// launch, no menu, no page turn, the folder stays as it was; and the release
// then leaves what was carried where the user sees it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QPointingDevice>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "CarryingPanel.hpp"
#include "Views/ContentView/Core/PanelCarry.hpp"
#include "Views/ContentView/PageDots.hpp"

using namespace tilio;
using namespace tilio::testing;

namespace {

struct GatedPanel : CarryingPanel {
    QPoint pointer;  // where the pointer is, in the window
    QPoint otherPlace;  // where the other member of the folder was drawn
    std::optional<Uuid> folder, member, other;
    LaunchItem carried;
    // As the carry began: what the gates must leave alone.
    std::vector<LaunchPage> layoutAtStart, savedAtStart;
    int pageAtStart = 0;
    std::optional<Uuid> selectionAtStart, openFolderAtStart;
    QWidget* focusAtStart = nullptr;
    double folderScrollAtStart = 0;

    void pointerTo(QPoint to, bool runs = true) {
        const QPoint from = pointer;
        for (int i = 1; i <= 10; ++i) {
            QTest::mouseMove(window(), from + (to - from) * i / 10);
            if (runs) scheduler.runUntilIdle();
        }
        pointer = to;
    }
    void pressAt(QPoint p) {
        pointer = p;
        QTest::mousePress(window(), Qt::LeftButton, {}, p);
    }
    // The open folder's first member pressed and carried past the second one's centre.
    void carryTheFirstMemberPastTheSecond() {
        remember();
        const auto children = store->children(*folder);
        member = children[0].id;
        other = children[1].id;
        carried = children[0];
        otherPlace = memberOnScreen(*other);
        pressAt(memberOnScreen(*member));
        pointerTo(otherPlace + QPoint(15, 0));
        scheduler.advance(0.6);
        scheduler.runUntilIdle();
    }
    void noteStart() {
        layoutAtStart = store->pages();
        savedAtStart = storage->pages;
        pageAtStart = layer().currentPage();
        selectionAtStart = layer().keyboardSelectionID();
        openFolderAtStart = store->openFolderID();
        focusAtStart = QApplication::focusWidget();
        folderScrollAtStart = overlay().scrollOffset();
    }
    // The parts of the panel's carry that are set, by name.
    std::string carryParts() const {
        const PanelCarry c = layer().carry();
        std::string parts;
        for (const auto& [set, name] : {std::pair{c.tilePressed, "tilePressed"}, {c.tileCarried, "tileCarried"},
                                        {c.handInPending, "handInPending"}, {c.returningHome, "returningHome"},
                                        {c.pageDragged, "pageDragged"}, {c.swiping, "swiping"},
                                        {c.memberHeld, "memberHeld"}})
            if (set) parts += (parts.empty() ? "" : " ") + std::string(name);
        return parts;
    }
    // Two fingers on the trackpad, with the phases a device reports, under the pointer.
    void scroll(double dx, Qt::ScrollPhase phase) {
        const QPointF where = grid().mapFrom(panel(), QPointF(pointer));
        static const QPointingDevice touchpad("touchpad", 1001, QInputDevice::DeviceType::TouchPad,
                                              QPointingDevice::PointerType::Finger,
                                              QInputDevice::Capability::Position | QInputDevice::Capability::Scroll |
                                                  QInputDevice::Capability::PixelScroll,
                                              2, 0);
        QWheelEvent wheel(where, grid().mapToGlobal(where), QPointF(dx, 0).toPoint(), QPoint(int(dx) * 8, 0),
                          Qt::NoButton, Qt::NoModifier, phase, false, Qt::MouseEventNotSynthesized, &touchpad);
        QCoreApplication::sendEvent(&grid(), &wheel);
    }

    // --- the gates
    void watchForMenu() {
        QTimer::singleShot(0, [this] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                menuOpened = true;
                popup->close();
            }
        });
    }
    void otherButtonHere(Qt::MouseButton button) {
        watchForMenu();
        QTest::mousePress(window(), button, {}, pointer);
        QTest::mouseRelease(window(), button, {}, pointer);
        QCoreApplication::processEvents();
        scheduler.runUntilIdle();
    }
    // The key, and the request for a menu the window system sends with it, to the window.
    void contextMenuKey() {
        watchForMenu();
        QTest::keyPress(window(), Qt::Key_Menu);
        QContextMenuEvent request(QContextMenuEvent::Keyboard, pointer, window()->mapToGlobal(pointer));
        QCoreApplication::sendEvent(window(), &request);
        QTest::keyRelease(window(), Qt::Key_Menu);
        QCoreApplication::processEvents();
        scheduler.runUntilIdle();
    }
    // A notch of a mouse wheel toward the next page, under the pointer.
    void wheel() {
        QWheelEvent notch(QPointF(pointer), QPointF(window()->mapToGlobal(pointer)), QPoint(), QPoint(0, -120),
                          QGuiApplication::mouseButtons(), Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window(), &notch);
        scheduler.runUntilIdle();
    }
    void pageKeys() {
        QTest::keyClick(window(), Qt::Key_Right, Qt::ControlModifier);
        QTest::keyClick(window(), Qt::Key_Down);
        QTest::keyClick(window(), Qt::Key_Right);
        scheduler.runUntilIdle();
    }
};

struct Gate {
    const char* name;
    std::function<void(GatedPanel&)> give;
};

const Gate gates[] = {
    {"a letter", [](GatedPanel& f) { f.keyIntoWindow(Qt::Key_Q); }},
    {"letters and Backspace", [](GatedPanel& f) {
         f.typeIntoWindow("qui");
         f.keyIntoWindow(Qt::Key_Backspace);
     }},
    {"Return", [](GatedPanel& f) { f.keyIntoWindow(Qt::Key_Return); }},
    {"Tab", [](GatedPanel& f) { f.keyIntoWindow(Qt::Key_Tab); }},
    {"an input method's text", [](GatedPanel& f) {
         QInputMethodEvent commit;
         commit.setCommitString("quill");
         QCoreApplication::sendEvent(QApplication::focusWidget(), &commit);
         f.scheduler.runUntilIdle();
     }},
    {"a right press", [](GatedPanel& f) { f.otherButtonHere(Qt::RightButton); }},
    {"a middle press", [](GatedPanel& f) { f.otherButtonHere(Qt::MiddleButton); }},
    {"the context-menu key", [](GatedPanel& f) { f.contextMenuKey(); }},
    {"the wheel", [](GatedPanel& f) { f.wheel(); }},
    {"the page keys", [](GatedPanel& f) { f.pageKeys(); }},
    // The panel's own arrow path, which takes the keys no text field has.
    {"the page keys off the search field", [](GatedPanel& f) {
         QWidget* focus = QApplication::focusWidget();
         f.field().clearFocus();
         QTest::keyClick(&f.layer(), Qt::Key_Right, Qt::ControlModifier);
         QTest::keyClick(&f.layer(), Qt::Key_Down);
         QTest::keyClick(&f.layer(), Qt::Key_Right);
         if (focus) focus->setFocus();
         f.scheduler.runUntilIdle();
     }},
};

struct CarryKind {
    const char* name;
    // Starts the carry (and asserts it is under way).
    std::function<void(GatedPanel&)> start;
    // Still carried after a gate, as at its start.
    std::function<bool(GatedPanel&)> stillCarried;
    // Lets go (or lets the flight end) and checks where the tile is kept, drawn and opened.
    std::function<void(GatedPanel&)> finish;
};

// A page drag or swipe of one page let go: the pages rest on the second page, the dots agree,
// nothing moved, and a click opens what is drawn there.
void expectRestingOnTheSecondPage(GatedPanel& f) {
    f.scheduler.advance(1.0);
    f.scheduler.runUntilIdle();
    EXPECT_EQ(f.grid().currentPage(), 1) << "one page turned";
    EXPECT_EQ(f.layer().currentPage(), 1);
    EXPECT_EQ(f.layer().pageDots().current(), 1) << "the dots agree";
    EXPECT_NEAR(f.grid().containerLayer().presentation().position.x, -f.grid().geometry().pageWidth, 0.5)
        << "resting on the second page";
    f.expectNothingMoved();
    const LaunchItem third = f.layer().pages()[1][2];
    f.expectAClickOpens(2, third);
}

// The picture and the layout agree on `item`, the layout is saved, and a click where it is drawn opens it.
void expectKeptWhereDrawn(GatedPanel& f, const LaunchItem& item) {
    const TilePlace kept = layoutPlace(f.layer(), item.id);
    ASSERT_NE(kept, TilePlace{}) << "on a page of the grid";
    EXPECT_EQ(picturePlace(f.grid(), item.id), kept) << "drawn where it is kept";
    EXPECT_EQ(describe(f.storage->pages), describe(f.store->pages())) << "saved as kept";
    if (f.grid().currentPage() != kept.page) f.turnTo(kept.page);
    f.expectAClickOpens(kept.slot, item);
}

// Members enough that the open folder scrolls: the wheel has something to turn there.
constexpr int tallFolder = 30;

// A pending hand-in has no row of its own: it never stands alone. A search result's comes with its
// press on the grid, a folder member's with the member held, and letting go ends it. Its part of
// the rule is a guard here; PanelCarryTest has the rule's own row for it.
const CarryKind kinds[] = {
    {"a grid tile pressed, not moved",
     [](GatedPanel& f) {
         f.keyIntoWindow(Qt::Key_Down);
         f.remember();
         f.carried = f.layer().pages()[0][2];
         f.pressAt(f.onScreen({f.grid().tileX(2), f.grid().tileY(2) - 10}));
         f.scheduler.runUntilIdle();
         ASSERT_EQ(f.carryParts(), "tilePressed");
     },
     [](GatedPanel& f) { return f.carryParts() == "tilePressed"; },
     [](GatedPanel& f) {
         QTest::mouseRelease(f.window(), Qt::LeftButton, {}, f.pointer);
         f.scheduler.runUntilIdle();
         ASSERT_EQ(f.launcher->opened.size(), 1u) << "the release opens the pressed tile";
         EXPECT_EQ(f.launcher->opened[0], *Url::filePath(f.carried.url));
     }},
    {"a grid tile",
     [](GatedPanel& f) {
         f.keyIntoWindow(Qt::Key_Down);  // a selection Return would open
         f.remember();
         f.carried = f.layer().pages()[0][2];
         f.lift(2);
         // Over the tile of slot 16 until it lights as a folder target.
         const auto& g = f.grid().geometry();
         f.CarryingPanel::pointerTo(f.at, {g.tileX(16), g.tileY(16) - 10});
         f.scheduler.advance(0.5);
         f.scheduler.runUntilIdle();
         f.pointer = f.onScreen(f.at);
     },
     [](GatedPanel& f) { return f.grid().isTileDragging(); },
     [](GatedPanel& f) {
         const TilePlace kept = f.letGoInTheSecondRow(f.carried);
         EXPECT_EQ(kept, (TilePlace{0, 10})) << "it lands under the pointer";
         EXPECT_EQ(f.store->children(f.layer().pages()[0][16].id).size(), 0u) << "no folder was made";
         expectKeptWhereDrawn(f, f.carried);
     }},
    {"a page drag",
     [](GatedPanel& f) {
         ASSERT_GE(f.layer().pageCount(), 2);
         f.keyIntoWindow(Qt::Key_Down);
         f.remember();
         const auto& g = f.grid().geometry();
         f.at = {(g.tileX(11) + g.tileX(12)) / 2, g.tileY(11)};
         ASSERT_FALSE(f.grid().itemAt(f.at)) << "the press lies between tiles";
         f.pressAt(f.onScreen(f.at));
         f.pointerTo(f.onScreen({f.at.x - 600, f.at.y}));
         ASSERT_TRUE(f.grid().isPageDragging());
     },
     [](GatedPanel& f) {
         return f.grid().isPageDragging() &&
                std::abs(f.grid().containerLayer().presentation().position.x + 600) < 1;
     },
     [](GatedPanel& f) {
         QTest::mouseRelease(f.window(), Qt::LeftButton, {}, f.pointer);
         expectRestingOnTheSecondPage(f);
     }},
    {"a two-finger swipe",
     [](GatedPanel& f) {
         ASSERT_GE(f.layer().pageCount(), 2);
         f.keyIntoWindow(Qt::Key_Down);
         f.remember();
         const auto& g = f.grid().geometry();
         f.pointer = f.onScreen({g.tileX(11), g.tileY(11)});
         for (int i = 0; i < 30; ++i) f.scroll(-20, i == 0 ? Qt::ScrollBegin : Qt::ScrollUpdate);
         f.scheduler.runUntilIdle();
         ASSERT_NEAR(f.grid().containerLayer().presentation().position.x, -600, 1) << "the pages follow the fingers";
         ASSERT_EQ(f.carryParts(), "swiping");
     },
     [](GatedPanel& f) {
         return f.carryParts() == "swiping" && std::abs(f.grid().containerLayer().presentation().position.x + 600) < 1;
     },
     [](GatedPanel& f) {
         f.scroll(0, Qt::ScrollEnd);
         expectRestingOnTheSecondPage(f);
     }},
    {"a search result handed in",
     [](GatedPanel& f) {
         f.remember();
         f.typeIntoWindow("quill");
         ASSERT_FALSE(f.layer().pages().empty());
         f.carried = f.layer().pages()[0][0];
         f.pressAt(f.inWindow(f.layer(), f.layer().tileRect(0).center()));
         f.pointerTo(f.inWindow(f.layer(), f.layer().tileRect(9).bottomLeft()));
         ASSERT_TRUE(f.grid().isTileDragging()) << "the grid carries the result";
     },
     [](GatedPanel& f) { return f.grid().isTileDragging(); },
     [](GatedPanel& f) {
         QTest::mouseRelease(f.window(), Qt::LeftButton, {}, f.pointer);
         f.scheduler.advance(1.0);
         f.scheduler.runUntilIdle();
         expectKeptWhereDrawn(f, f.carried);
     }},
    {"a member handed out of its folder, not taken up yet",
     [](GatedPanel& f) {
         f.folder = f.openAFolderOfTwo();
         ASSERT_TRUE(f.overlay().isExpanded());
         f.remember();
         f.member = f.store->children(*f.folder)[0].id;
         for (const auto& item : f.store->children(*f.folder))
             if (item.id == *f.member) f.carried = item;
         f.pressAt(f.memberOnScreen(*f.member));
         // Out past the folder's edge; the grid takes the member up at its next pass, not yet run.
         f.pointerTo(QPoint(f.pointer.x(), f.inWindow(f.layer(), f.layer().tileRect(30).center()).y()), false);
         ASSERT_EQ(f.store->children(*f.folder).size(), 1u) << "the member left its folder";
         ASSERT_FALSE(f.grid().isTileDragging()) << "not taken up yet";
     },
     [](GatedPanel& f) { return f.store->children(*f.folder).size() == 1u; },
     [](GatedPanel& f) {
         f.scheduler.runUntilIdle();
         ASSERT_TRUE(f.grid().isTileDragging()) << "taken up by the grid";
         const auto& g = f.grid().geometry();
         f.pointerTo(f.onScreen({(g.tileX(10) + g.tileX(11)) / 2, g.tileY(10) + 57}));
         QTest::mouseRelease(f.window(), Qt::LeftButton, {}, f.pointer);
         f.scheduler.advance(1.0);
         f.scheduler.runUntilIdle();
         EXPECT_EQ(f.store->children(*f.folder).size(), 1u) << "out of its folder";
         expectKeptWhereDrawn(f, f.carried);
     }},
    // The member's press is known twice (the view's and its drag's), set and cleared together: the
    // row fails with both taken away.
    {"a member pressed in its open folder, not moved",
     [](GatedPanel& f) {
         f.keyIntoWindow(Qt::Key_Down);
         f.folder = f.openAFolderOf(tallFolder);
         ASSERT_TRUE(f.overlay().isExpanded());
         ASSERT_TRUE(f.overlay().geometry().scrolls()) << "the wheel would scroll the folder";
         f.remember();
         f.carried = f.store->children(*f.folder)[0];
         f.member = f.carried.id;
         f.pressAt(f.memberOnScreen(*f.member));
         f.scheduler.runUntilIdle();
         ASSERT_EQ(f.carryParts(), "memberHeld");
     },
     [](GatedPanel& f) { return f.overlay().drag().pressedItem() == f.member && f.carryParts() == "memberHeld"; },
     [](GatedPanel& f) {
         QTest::mouseRelease(f.window(), Qt::LeftButton, {}, f.pointer);
         f.scheduler.runUntilIdle();
         ASSERT_EQ(f.launcher->opened.size(), 1u) << "the release opens the pressed member";
         EXPECT_EQ(f.launcher->opened[0], *Url::filePath(f.carried.url));
     }},
    {"a member held inside its open folder",
     [](GatedPanel& f) {
         f.keyIntoWindow(Qt::Key_Down);
         f.folder = f.openAFolderOfTwo();
         ASSERT_TRUE(f.overlay().isExpanded());
         f.carryTheFirstMemberPastTheSecond();
         ASSERT_EQ(f.overlay().drag().draggingItem(), f.member) << "the member is carried in its folder";
     },
     [](GatedPanel& f) {
         return f.overlay().drag().draggingItem() == f.member && !f.overlay().drag().isCompleting() &&
                f.overlay().isExpanded() && f.store->openFolderID() == f.folder;
     },
     [](GatedPanel& f) {
         const QPoint slot = f.otherPlace;
         QTest::mouseRelease(f.window(), Qt::LeftButton, {}, f.pointer);
         f.scheduler.advance(1.0);
         f.scheduler.runUntilIdle();
         const auto children = f.store->children(*f.folder);
         ASSERT_EQ(children.size(), 2u);
         EXPECT_EQ(children[1].id, *f.member) << "kept in the other member's place";
         EXPECT_EQ(f.memberOnScreen(*f.member), slot) << "drawn there";
         EXPECT_EQ(describe(f.storage->pages), describe(f.store->pages())) << "saved as kept";
         writeScreenshot(f.panel()->grab(), "panel-carry-gates-member-dropped-in-its-folder");
         f.launcher->opened.clear();
         f.click(slot);
         ASSERT_EQ(f.launcher->opened.size(), 1u) << "a click where it is drawn opens it";
         EXPECT_EQ(f.launcher->opened[0], *Url::filePath(f.carried.url));
     }},
    // A settling member is still the drag's member until it rests: the row fails with both that and
    // the settling taken away, and is a guard for each alone.
    {"a member settling in its open folder after its release",
     [](GatedPanel& f) {
         f.keyIntoWindow(Qt::Key_Down);
         f.folder = f.openAFolderOf(tallFolder);
         ASSERT_TRUE(f.overlay().geometry().scrolls()) << "the wheel would scroll the folder";
         f.carryTheFirstMemberPastTheSecond();
         QTest::mouseRelease(f.window(), Qt::LeftButton, {}, f.pointer);
         f.scheduler.runUntilIdle();
         ASSERT_TRUE(f.overlay().drag().isCompleting()) << "on its way into its new place";
         ASSERT_EQ(f.carryParts(), "memberHeld");
     },
     [](GatedPanel& f) { return f.overlay().drag().isCompleting() && f.store->openFolderID() == f.folder; },
     [](GatedPanel& f) {
         f.scheduler.advance(1.0);
         f.scheduler.runUntilIdle();
         EXPECT_EQ(f.carryParts(), "");
         const auto children = f.store->children(*f.folder);
         ASSERT_GE(children.size(), 2u);
         EXPECT_EQ(children[1].id, *f.member) << "kept in the other member's place";
         EXPECT_EQ(f.memberOnScreen(*f.member), f.otherPlace) << "drawn there";
         EXPECT_EQ(describe(f.storage->pages), describe(f.store->pages())) << "saved as kept";
         f.launcher->opened.clear();
         f.click(f.otherPlace);
         ASSERT_EQ(f.launcher->opened.size(), 1u) << "a click where it is drawn opens it";
         EXPECT_EQ(f.launcher->opened[0], *Url::filePath(f.carried.url));
     }},
    {"a tile flying home after Escape",
     [](GatedPanel& f) {
         f.keyIntoWindow(Qt::Key_Down);
         f.remember();
         f.carried = f.layer().pages()[0][2];
         f.lift(2);
         f.carryToTheNextPage();
         f.keyIntoWindow(Qt::Key_Escape);
         f.release(f.at);  // the button is up: nothing is held but the flight
         f.pointer = f.onScreen(f.at);
         ASSERT_TRUE(f.grid().editing().session().isReturningHome()) << "on its way home";
     },
     [](GatedPanel& f) { return f.grid().editing().session().isReturningHome(); },
     [](GatedPanel& f) {
         f.scheduler.advance(1.0);
         f.scheduler.runUntilIdle();
         EXPECT_FALSE(f.carries());
         EXPECT_EQ(f.grid().currentPage(), 0) << "on the page it went home to";
         f.expectNothingMoved();
         f.expectDrawnAsKept(0);
         f.expectAClickOpens(2, f.carried);
     }},
};

int failures() { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

}  // namespace

// One row a way of carrying; each gate is tried on a carry of its own.
TEST(PanelCarryGates, NoOtherInputActsDuringACarryAndTheReleaseLandsWhereSeen) {
    for (const auto& kind : kinds) {
        for (const auto& gate : gates) {
            SCOPED_TRACE(std::string(kind.name) + ", " + gate.name);
            const int failedBefore = failures();
            GatedPanel f;
            kind.start(f);
            if (failures() != failedBefore) continue;
            f.noteStart();
            f.menuOpened = false;
            gate.give(f);
            EXPECT_FALSE(f.menuOpened) << "no menu opens";
            EXPECT_TRUE(f.launcher->opened.empty()) << "nothing opens";
            if (!f.controller->isPanelVisible() || !f.foreground()) {
                ADD_FAILURE() << "the panel went";
                continue;
            }
            EXPECT_EQ(f.store->searchQuery(), "") << "no search starts";
            EXPECT_EQ(f.field().text().toStdString(), "") << "the field keeps its text";
            EXPECT_EQ(f.layer().currentPage(), f.pageAtStart) << "the page shown stays";
            EXPECT_EQ(f.layer().keyboardSelectionID(), f.selectionAtStart) << "the selection stays";
            EXPECT_EQ(f.store->openFolderID(), f.openFolderAtStart) << "the folder stays as it was";
            EXPECT_EQ(f.overlay().scrollOffset(), f.folderScrollAtStart) << "the folder keeps its scroll";
            EXPECT_EQ(QApplication::focusWidget(), f.focusAtStart) << "the keys stay where they were";
            EXPECT_TRUE(f.store->pages() == f.layoutAtStart) << "the arrangement stays";
            EXPECT_TRUE(f.storage->pages == f.savedAtStart) << "nothing is saved";
            EXPECT_TRUE(kind.stillCarried(f)) << "the carry goes on; carried now: " << f.carryParts() << " at "
                                              << f.grid().containerLayer().presentation().position.x;
            if (failures() != failedBefore) continue;  // where it went wrong; the release would say no more
            kind.finish(f);
        }
    }
}
