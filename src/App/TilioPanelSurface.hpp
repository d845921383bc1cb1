#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/Layers/Layer.hpp"

namespace tilio {

// One built launch panel window, as the panel controller drives it.
// The window layer's opacity is the window's alpha; the foreground layer is
// the layer of the view that hosts the panel's content and carries the
// panel's scale animations. Frames are in screen coordinates (origin top left).
class TilioPanelSurface {
public:
    virtual ~TilioPanelSurface() = default;

    virtual bool isVisible() const = 0;
    virtual Rect frame() const = 0;
    virtual void setFrame(const Rect& frame) = 0;
    virtual void setContentViewFrame(const Rect& frame) = 0;
    virtual int level() const = 0;
    virtual void setLevel(int level) = 0;

    virtual Layer& windowLayer() = 0;
    // None once the content has been released.
    virtual Layer* foregroundLayer() = 0;

    // The panel itself takes the keyboard focus, so no view of it keeps it.
    virtual void makePanelFirstResponder() = 0;
    virtual void makeKeyAndOrderFront() = 0;
    virtual void orderFrontRegardless() = 0;
    virtual void orderOut() = 0;

    // Lays out and draws the first frame before the panel is ordered in.
    virtual void prepareFirstVisibleFrame() = 0;
    // Creates and configures the text editor the search field will use.
    virtual void prewarmSearchFieldEditor() = 0;
    // Drops the content view with every view and all view state in it.
    virtual void releaseContent() = 0;
    // A tile carried in the panel goes back home and a page swipe settles: the panel is about to go.
    virtual void endPointerInteraction() {}
};

}  // namespace tilio
