/*
 * Implements the launch panel window on Qt widgets. The constructor makes a frameless tool window
 * around a window layer and installs the panel as an event filter on the whole application. That
 * filter is how it sees its native window's Expose events, and the focus-ins, key presses and
 * mouse events of its own widgets, before any widget handles them. makeKeyAndOrderFront and
 * orderOut set the flags searchFocusDue_, activationDue_ and pressEnded_, which the filter then
 * reads and clears. A rest task posted at each hide shrinks the kept foreground picture. Window
 * opacity follows the window layer's presented opacity and is reapplied on every animation frame.
 */
#include "App/Qt/TilioPanel.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include "App/TilioPanelMotion.hpp"
#include "Platform/Layers/LayerTransaction.hpp"
#include "Platform/Logger.hpp"
#include "Platform/Memory/ProcessMemory.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Qt/LayerAnimationDriver.hpp"
#include "Platform/Qt/LayerWidget.hpp"
#include "Platform/Qt/QtGeometry.hpp"
#include "Platform/Qt/QtWindowHints.hpp"
#include "Support/TilioNotificationName.hpp"
#include "Views/ContentView/SearchFieldNSTextFieldCell.hpp"
#include "Views/ContentView/SearchTextField.hpp"
#include "Views/TilioBackgroundLayer.hpp"
#include "Views/TilioForegroundLayer.hpp"

namespace tilio {

namespace {

// A function-local static, so one configurator is shared by every panel of the process and
// setFieldEditorConfigurator changes it for all of them; it is built on first use.
TilioPanel::FieldEditorConfigurator& configurator() {
    static TilioPanel::FieldEditorConfigurator current = [](QLineEdit& field) {
        SearchFieldNSTextFieldCell::configureFieldEditor(&field);
    };
    return current;
}

}  // namespace

// Qt::Tool keeps the window out of the taskbar, and the other flags make it frameless, on top and
// without a drop shadow.
TilioPanel::TilioPanel(const Rect& contentRect)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint),
      windowLayer_(Layer::make()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle("Tilio");
    setGeometry(qt::toQt(contentRect).toRect());
    windowLayer_->setHost(this);
    // The filter is on qApp rather than on this widget, so events for child widgets and for the
    // QWindow handle pass through eventFilter too.
    qApp->installEventFilter(this);
}

TilioPanel::~TilioPanel() {
    // Cancels a pending rest so it cannot fire after destruction, and drops the filter so qApp
    // stops calling into this object.
    restWork_.cancel();
    qApp->removeEventFilter(this);
    windowLayer_->setHost(nullptr);
}

// Child widgets stack in creation order, so the background lies below the hosting view and the
// foreground sits inside it; each takes a parent here, so Qt deletes it with the panel.
void TilioPanel::setContent(QWidget* background, QWidget* foreground) {
    auto* content = new QWidget(this);
    content->setGeometry(rect());
    background->setParent(content);
    background->setGeometry(content->rect());
    auto* hosting = new LayerWidget(content);
    hosting->setGeometry(content->rect());
    // Parked, the panel keeps the picture its presentation starts from.
    hosting->setKeepsPictureAtRest(true);
    foreground->setParent(hosting);
    foreground->setGeometry(hosting->rect());
    // The warm-up field sits far off screen at 1×1 and takes focus only by click, so Tab never
    // reaches it; prewarmSearchFieldEditor focuses it directly.
    auto* warmup = new QLineEdit(content);
    warmup->setGeometry(-10000, -10000, 1, 1);
    warmup->setFrame(false);
    warmup->setFocusPolicy(Qt::ClickFocus);
    content->show();
    background_ = background;
    content_ = content;
    // Runs once background_ is set, because it reads the background to choose translucency.
    matchWindowToBackground();
    foregroundHosting_ = hosting;
    warmupField_ = warmup;
}

void TilioPanel::matchWindowToBackground() {
    auto* background = qobject_cast<TilioBackgroundLayer*>(background_.data());
    // Translucent unless the background is a TilioBackgroundLayer that covers every pixel. For
    // example, an opaque covering background while the attribute is still set gives
    // translucent=false, which differs from true, so the attribute is cleared.
    const bool translucent = !background || !background->coversEveryPixel();
    // A shown window keeps its format, and a matching attribute needs no change.
    if (isVisible() || testAttribute(Qt::WA_TranslucentBackground) == translucent) return;
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setAttribute(Qt::WA_NoSystemBackground);
    // The window's pixel format is chosen as its native window is made: the next show makes it anew.
    if (testAttribute(Qt::WA_WState_Created)) destroy();
}

void TilioPanel::setFieldEditorConfigurator(FieldEditorConfigurator c) { configurator() = std::move(c); }

void TilioPanel::configureFieldEditor(QLineEdit& field) {
    if (configurator()) configurator()(field);
}

Rect TilioPanel::frame() const { return qt::fromQt(geometry()); }

void TilioPanel::setFrame(const Rect& frame) { setGeometry(qt::toQt(frame).toRect()); }

void TilioPanel::setContentViewFrame(const Rect& frame) {
    if (!content_) return;
    const QRect area = qt::toQt(frame).toRect();
    content_->setGeometry(area);
    // Every direct child except the warm-up field is stretched over the new area, and that
    // includes the hosting view; the hosting view's own children then follow its new rect.
    for (QWidget* child : content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != warmupField_) child->setGeometry(0, 0, area.width(), area.height());
    if (foregroundHosting_)
        for (QWidget* child : foregroundHosting_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->setGeometry(foregroundHosting_->rect());
}

void TilioPanel::setLevel(int level) {
    level_ = level;
    // The hints differ for levels at or above statusWindowLevel; showEvent applies them again from
    // level_.
    QtWindowHints::applyPanelHints(*this, level >= TilioPanelMotion::statusWindowLevel);
}

Layer* TilioPanel::foregroundLayer() { return foregroundHosting_ ? &foregroundHosting_->layer() : nullptr; }

void TilioPanel::makePanelFirstResponder() {
    // A focus asked for explicitly ends the redirect of typed keys to the search field.
    searchFocusDue_ = false;
    setFocus(Qt::OtherFocusReason);
}

void TilioPanel::makeKeyAndOrderFront() {
    TILIO_LOG_DEBUG("Panel", std::string("Ordering the panel in") + (isVisible() ? " (already shown)" : ""));
    searchFocusDue_ = true;
    const bool appearing = !isVisible();
    // Stays set until the next exposed Expose event consumes it or orderOut clears it, so several
    // calls before the map still activate only once.
    activationDue_ = activationDue_ || appearing;
    if (appearing) matchWindowToBackground();
    // A pending rest would shrink the picture this presentation is about to use.
    restWork_.cancel();
    // The frames of the presentation composite this picture from the first on. The first
    // presentation draws it in its first frame instead, so that the program's start maps its
    // window without waiting for it.
    if (appearing && foregroundHosting_ && presentedBefore_) foregroundHosting_->preparePicture();
    presentedBefore_ = presentedBefore_ || appearing;
    show();
    raise();
    activateWindow();
    if (appearing) QtWindowHints::requestInputFocus(*this);
}

void TilioPanel::orderFrontRegardless() {
    show();
    raise();
}

void TilioPanel::orderOut() {
    TILIO_LOG_DEBUG("Panel", std::string("Ordering the panel out") + (isVisible() ? "" : " (already hidden)"));
    searchFocusDue_ = false;
    activationDue_ = false;
    hide();
    restWork_.cancel();
    // The QPointer lets the task do nothing if the panel was deleted, and rest checks isVisible
    // again in case the panel was shown before the task ran.
    restWork_ = Scheduler::main().postAfter(picturesKeptAfterHide, [panel = QPointer<TilioPanel>(this)] {
        if (panel) panel->rest();
    });
}

void TilioPanel::rest() {
    if (isVisible()) return;
    if (foregroundHosting_) foregroundHosting_->compactPicture();
    ProcessMemory::returnFreeMemory();
}

void TilioPanel::prepareFirstVisibleFrame() {
    if (!content_) return;
    LayerTransaction::withoutActions([&] {
        // Flushes pending layout requests so the off-screen grab below draws the final geometry.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        content_->ensurePolished();
        // Drawing once off screen settles layouts, fonts and image caches before the panel appears.
        (void)content_->grab(QRect(0, 0, 1, 1));
    });
}

void TilioPanel::prewarmSearchFieldEditor() {
    // Does nothing after releaseContent, or once the warm-up field has been moved into another
    // window.
    if (!warmupField_ || warmupField_->window() != this) return;
    QPointer<QWidget> previous = focusWidget();
    warmupField_->setText(QString());
    // Focusing the field before configuring it matches the order eventFilter uses on FocusIn, so
    // the first real edit finds the editor already set up.
    warmupField_->setFocus(Qt::OtherFocusReason);
    configureFieldEditor(*warmupField_);
    warmupField_->setText(QString());
    warmupField_->setCursorPosition(0);
    // Gives focus back to the widget that had it, or to the panel itself when nothing else held
    // it.
    if (previous && previous != warmupField_) previous->setFocus(Qt::OtherFocusReason);
    else setFocus(Qt::OtherFocusReason);
}

void TilioPanel::releaseContent() {
    if (!content_) return;
    QWidget* content = content_;
    // The members are cleared before the hide so that any call made during the hide, or before the
    // deferred delete, sees no content.
    content_ = nullptr;
    foregroundHosting_ = nullptr;
    warmupField_ = nullptr;
    content->hide();
    content->deleteLater();  // a view of it may be on the stack, handling the click that led here
}

void TilioPanel::endPointerInteraction() {
    // Only a press that is still held needs blocking; with no button down, the flag keeps whatever
    // value it had.
    pressEnded_ = pressEnded_ || QGuiApplication::mouseButtons() != Qt::NoButton;
    if (!content_) return;
    for (auto* layer : content_->findChildren<TilioForegroundLayer*>()) layer->endPointerInteraction();
}

void TilioPanel::layerTreeNeedsDisplay() { applyWindowOpacity(); }

void TilioPanel::layerTreeDidAddAnimation() {
    // The watch callback returns whether the window layer is still animating; on the frame it
    // stops, the finished animations are removed and the final opacity is applied.
    LayerAnimationDriver::shared().watch(this, [this] {
        const double now = windowLayer_->now();
        const bool running = windowLayer_->isAnimating(now);
        if (!running) windowLayer_->removeFinishedAnimations(now);
        applyWindowOpacity();
        return running;
    });
    // Applies the animation's starting value at once rather than on the first watched frame.
    applyWindowOpacity();
}

void TilioPanel::applyWindowOpacity() {
    const double opacity = std::clamp(windowLayer_->presentation().opacity, 0.0, 1.0);
    // appliedOpacity_ starts at -1, outside the clamped range, so the first call always sets the
    // opacity.
    if (opacity == appliedOpacity_) return;
    appliedOpacity_ = opacity;
    setWindowOpacity(opacity);
}

void TilioPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QtWindowHints::applyPanelHints(*this, level_ >= TilioPanelMotion::statusWindowLevel);
    auto* background = qobject_cast<TilioBackgroundLayer*>(background_.data());
    // The blur behind the window is requested only for the glass background style and is switched
    // off for every other style.
    const bool glass = background && background->settings().backgroundStyle() == TilioBackgroundStyle::glass;
    QtWindowHints::setBlurBehind(*this, glass);
}

void TilioPanel::hideEvent(QHideEvent* event) {
    pressEnded_ = pressEnded_ || QGuiApplication::mouseButtons() != Qt::NoButton;
    QWidget::hideEvent(event);
}

bool TilioPanel::isEditingText() const {
    QWidget* focus = focusWidget();
    // A focused editor that is read-only does not count as text editing, so Escape and typed keys
    // still reach the panel's own handling.
    if (auto* line = qobject_cast<QLineEdit*>(focus)) return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(focus)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) return !plain->isReadOnly();
    return false;
}

bool TilioPanel::handTypedKeyToSearchField(const QKeyEvent& key) {
    const QString text = key.text();
    // Only printable text without Ctrl, Alt or Meta is passed on; Shift is allowed. For example,
    // "a" or "A" goes to the field, while Ctrl+A, an arrow key or Escape returns false.
    if (text.isEmpty() || !text.front().isPrint()) return false;
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    auto* field = content_ ? content_->findChild<SearchTextField*>() : nullptr;
    if (!field || !field->focusForTyping()) return false;
    // A copy is sent so the field gets the key while the caller still swallows the original, which
    // would otherwise be delivered twice.
    std::unique_ptr<QEvent> copy(key.clone());
    QCoreApplication::sendEvent(field, copy.get());
    return true;
}

void TilioPanel::completeActivation() {
    const bool focused = QtWindowHints::takeInputFocus(*this);
    TILIO_LOG_DEBUG("Panel", std::string("Exposed: ") + (focused ? "took the input focus" : "the input focus was refused") +
                                 (QApplication::activeWindow() == this ? ", active" : ", not active"));
    if (!focused) return;
    // Shown again within moments of being hidden, the window is still Qt's focus window (the
    // loss is reported late), so the focus it takes now is no change to Qt and the panel is
    // never activated: no widget of it would have the keyboard focus.
    if (windowHandle() && QGuiApplication::focusWindow() == windowHandle() && QApplication::activeWindow() != this)
        QApplication::setActiveWindow(this);
}

bool TilioPanel::eventFilter(QObject* watched, QEvent* event) {
    // std::exchange clears activationDue_ in the same test, so completeActivation runs once for
    // each appearance even if the window is exposed again.
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed() &&
        std::exchange(activationDue_, false))
        completeActivation();
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
        // Function-static, so the log line is written once per process across every panel.
        static bool logged = false;
        // The window draws its frame while it handles this event; log once that is done.
        if (!logged) QTimer::singleShot(0, [] { Logger::shared().info("Panel", "Panel first frame composed"); });
        logged = true;
    }
    // Everything below applies only to widgets inside this panel; other windows' events pass
    // through untouched.
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this) return false;
    if (pressEnded_ && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
                        event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseMove)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A press with no other button down starts anew.
        if (event->type() == QEvent::MouseButtonPress && mouse->buttons() == mouse->button()) {
            pressEnded_ = false;
            return false;
        }
        // Moves, double clicks and extra presses are swallowed; the release that leaves no button
        // down clears the flag and is swallowed too. For example, holding left through a hide
        // swallows the moves and the left release, and the next left press passes.
        if (event->type() == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton) pressEnded_ = false;
        return true;
    }
    if (event->type() == QEvent::FocusIn) {
        // Any line edit taking focus, including the search field, gets configured and ends the
        // pending redirect of typed keys.
        if (auto* field = qobject_cast<QLineEdit*>(watched)) {
            configureFieldEditor(*field);
            searchFocusDue_ = false;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (searchFocusDue_ && !isEditingText() && handTypedKeyToSearchField(*key)) return true;
    if (key->key() != Qt::Key_Escape || isEditingText()) return false;
    // Seen once per key press: at its first receiver, before any widget handles it.
    NotificationCenter::defaultCenter().post(TilioNotificationName::panelEscapeRequested,
                                             static_cast<const QWidget*>(this));
    return true;
}

}  // namespace tilio
