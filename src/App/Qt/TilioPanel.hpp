#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "App/TilioPanelSurface.hpp"
#include "Platform/Layers/LayerHost.hpp"
#include "Platform/Scheduling/Scheduler.hpp"
#include "Platform/Qt/LayerWidget.hpp"

namespace tilio {

// The launch panel window: frameless, above other windows, on every desktop,
// without a taskbar entry; its alpha is the window layer's presented opacity,
// applied as window opacity. It is translucent unless its background covers
// every pixel: then it is opaque and not cleared before each frame (which it
// follows from one presentation to the next). Content, from back to front:
// the background view, the foreground hosting view (whose layer carries the
// panel's scale animations) and an off-screen field that warms up text
// editing. Escape pressed while no text field is being edited posts
// "TilioPanelEscapeRequested" (object: this window as a QWidget) and goes no
// further; every other key, and Escape in a text field, is delivered as usual.
// Appearing, the window asks for the keyboard right behind its map, so keys typed
// from then on are its own. The search field is asked for the focus a moment after
// each presentation; text typed before that goes to the search field, which takes
// the focus for it.
// A hide ends every press: what is left of a press held when the hide began reaches no view.
// Hidden, the window keeps the picture its next presentation starts from. After
// `picturesKeptAfterHide` seconds it keeps of it only what is drawn, where that is a
// small part of it, and the freed memory goes back to the system.
// The first presentation draws its picture in its first frame, after the map;
// a later one draws it before the map when it is not kept.
// The first frame any panel of the process draws on screen is logged once, at
// info level, as "Panel first frame composed" (start-up is measured by it).
class TilioPanel final : public QWidget, public TilioPanelSurface, public LayerHost {
    Q_OBJECT
public:
    // Prepares each text field of the panel when it is about to be edited.
    using FieldEditorConfigurator = std::function<void(QLineEdit&)>;

    static constexpr double picturesKeptAfterHide = 3;

    explicit TilioPanel(const Rect& contentRect);
    ~TilioPanel() override;

    // Builds the content: `background` and `foreground` fill it; the panel owns both.
    void setContent(QWidget* background, QWidget* foreground);
    QWidget* contentView() const { return content_; }
    LayerWidget* foregroundHostingView() const { return foregroundHosting_; }
    QLineEdit* fieldEditorWarmupTextField() const { return warmupField_; }

    static void setFieldEditorConfigurator(FieldEditorConfigurator configurator);
    static void configureFieldEditor(QLineEdit& field);

    // TilioPanelSurface
    bool isVisible() const override { return QWidget::isVisible(); }
    Rect frame() const override;
    void setFrame(const Rect& frame) override;
    void setContentViewFrame(const Rect& frame) override;
    int level() const override { return level_; }
    void setLevel(int level) override;
    Layer& windowLayer() override { return *windowLayer_; }
    Layer* foregroundLayer() override;
    void makePanelFirstResponder() override;
    void makeKeyAndOrderFront() override;
    void orderFrontRegardless() override;
    void orderOut() override;
    void prepareFirstVisibleFrame() override;
    void prewarmSearchFieldEditor() override;
    void releaseContent() override;
    void endPointerInteraction() override;

    // LayerHost (the window layer)
    void layerTreeNeedsDisplay() override;
    void layerTreeDidAddAnimation() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void applyWindowOpacity();
    // Translucent or not as the background needs; while hidden only.
    void matchWindowToBackground();
    bool isEditingText() const;
    bool handTypedKeyToSearchField(const QKeyEvent& key);
    // Once the window shows after makeKeyAndOrderFront: it has the input focus and is active.
    void completeActivation();
    // Parked a while: of what is drawn, only the picture's drawn pieces are kept.
    void rest();

    std::shared_ptr<Layer> windowLayer_;
    QPointer<QWidget> content_;
    QPointer<QWidget> background_;
    QPointer<LayerWidget> foregroundHosting_;
    QPointer<QLineEdit> warmupField_;
    int level_ = 0;
    double appliedOpacity_ = -1;
    // Presented, and no text field of the panel took the focus since.
    bool searchFocusDue_ = false;
    bool activationDue_ = false;
    bool presentedBefore_ = false;
    // A hide began while a button was down: the rest of that press, its moves, other buttons and its
    // release, reaches no view of the panel, so it opens nothing.
    bool pressEnded_ = false;
    CancelHandle restWork_;
};

}  // namespace tilio
