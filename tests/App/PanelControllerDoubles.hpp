#pragma once

#include <memory>
#include <string>
#include <vector>

#include "App/TilioPanelEnvironment.hpp"
#include "App/TilioPanelStore.hpp"
#include "App/TilioPanelSurface.hpp"
#include "Platform/Layers/LayerTransaction.hpp"
#include "Platform/Scheduling/Clock.hpp"

namespace tilio::testing {

// Records what the panel controller asks of the store.
struct FakePanelStore : TilioPanelStore {
    // Each counter is raised by exactly one override, so a test can assert how often the
    // controller called it.
    int cachedPreparations = 0, preparingMarks = 0, preparations = 0, refreshes = 0, folderCloses = 0;
    // Counts focus requests; tests compare it before and after advancing time to see whether a
    // delayed request ran or was dropped.
    int searchFocusRequestID = 0;
    void prepareCachedApplicationsForPresentation() override { ++cachedPreparations; }
    void markPreparingForInitialPresentation() override { ++preparingMarks; }
    // Calls done synchronously, so whatever the controller chains after preparation runs before
    // this override returns.
    void prepareForPresentation(std::function<void()> done) override {
        ++preparations;
        done();
    }
    // Like prepareForPresentation, completes at once, so a rescan's continuation runs inside the
    // call.
    void refreshApplications(std::function<void()> done) override {
        ++refreshes;
        done();
    }
    void closeOpenFolder() override { ++folderCloses; }
    void requestSearchFocus() override { ++searchFocusRequestID; }
};

// A panel window without a window: real layers on the test clock.
struct FakePanelSurface : TilioPanelSurface {
    // Both layers read the test clock, so their presentation values follow the scheduler's time.
    // The foreground is anchored at its origin and sized to the frame with implicit animations
    // off, so its starting geometry is in place at once.
    explicit FakePanelSurface(const Clock& clock, Rect frame) : frame_(frame) {
        window_->setClock(&clock);
        foreground_->setClock(&clock);
        LayerTransaction::withoutActions([&] {
            foreground_->setAnchorPoint({0, 0});
            foreground_->setFrame({0, 0, frame.width(), frame.height()});
        });
    }
    bool isVisible() const override { return visible; }
    Rect frame() const override { return frame_; }
    void setFrame(const Rect& frame) override { frame_ = frame; }
    // Keeps the frame for assertions and applies it to the foreground layer without animation, so
    // the layer's geometry changes at once.
    void setContentViewFrame(const Rect& frame) override {
        contentFrame = frame;
        LayerTransaction::withoutActions([&] { foreground_->setFrame(frame); });
    }
    int level() const override { return level_; }
    void setLevel(int level) override { level_ = level; }
    Layer& windowLayer() override { return *window_; }
    // After releaseContent the foreground is reported missing, which makes the fixture print a
    // scale of 0.
    Layer* foregroundLayer() override { return released ? nullptr : foreground_.get(); }
    void makePanelFirstResponder() override { log.push_back("firstResponder"); }
    void makeKeyAndOrderFront() override {
        visible = true;
        log.push_back("key");
    }
    void orderFrontRegardless() override {
        visible = true;
        log.push_back("front");
    }
    void orderOut() override {
        visible = false;
        log.push_back("out");
    }
    void prepareFirstVisibleFrame() override { log.push_back("firstFrame"); }
    void prewarmSearchFieldEditor() override { log.push_back("warmup"); }
    void releaseContent() override {
        released = true;
        log.push_back("release");
    }

    bool visible = false;
    bool released = false;
    Rect contentFrame;
    std::vector<std::string> log;

private:
    Rect frame_;
    int level_ = 0;
    // Each fake owns a fresh pair of layers, so a panel built anew never shares animation state
    // with a released one.
    std::shared_ptr<Layer> window_ = Layer::make();
    std::shared_ptr<Layer> foreground_ = Layer::make();
};

struct FakePanelEnvironment : TilioPanelEnvironment {
    explicit FakePanelEnvironment(const Clock& clock) : clock_(clock) {}

    std::vector<Screen> screens() const override { return screenList; }
    std::optional<Screen> mainScreen() const override { return main; }
    Point mouseLocation() const override { return mouse; }
    std::shared_ptr<TilioPanelSurface> makePanel(const std::optional<Screen>& screen,
                                                 TilioPanelCallbacks callbacks) override {
        // Without a screen the panel gets a fixed 1280 x 800 frame; in both cases it is built 20
        // points taller, so the default 1440 x 900 screen yields 1440 x 920.
        Rect f = screen ? screen->frame : Rect{0, 0, 1280, 800};
        auto panel = std::make_shared<FakePanelSurface>(clock_, Rect{f.minX(), f.minY(), f.width(), f.height() + 20});
        // Only the latest panel's callbacks are kept; tests call them as if the content had asked.
        lastCallbacks = std::move(callbacks);
        built.push_back(panel);
        return panel;
    }
    // Each install raises both monitorInstalls and activeMonitors. Only the last handler is kept.
    MonitorToken installOutsideClickMonitor(const TilioPanelSurface*, std::function<void()> handler) override {
        ++monitorInstalls;
        ++activeMonitors;
        outsideClick = handler;
        // The release callback lowers activeMonitors again, so activeMonitors counts monitors the
        // controller still holds.
        return MonitorToken(nullptr, [this](void*) { --activeMonitors; });
    }
    bool hasVisibleWindowOtherThan(const TilioPanelSurface*) const override { return otherWindowVisible; }
    void hideApplication() override { ++applicationHides; }
    void unhideAndActivateApplication() override { ++activations; }
    void clearImageMemoryCaches() override { ++cacheClears; }

    // By default a single 1440 x 900 screen, which is also returned as the main screen.
    std::vector<Screen> screenList{{Rect{0, 0, 1440, 900}, Rect{0, 25, 1440, 875}, 2, "main"}};
    std::optional<Screen> main = screenList.front();
    Point mouse{100, 100};
    bool otherWindowVisible = false;
    std::vector<std::shared_ptr<FakePanelSurface>> built;
    TilioPanelCallbacks lastCallbacks;
    std::function<void()> outsideClick;
    int monitorInstalls = 0, activeMonitors = 0, applicationHides = 0, activations = 0, cacheClears = 0;

private:
    // Held by reference, so the clock must outlive the environment; PanelFixture passes the clock
    // of a scheduler declared before it.
    const Clock& clock_;
};

}  // namespace tilio::testing
