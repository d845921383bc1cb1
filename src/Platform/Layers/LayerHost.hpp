#pragma once

namespace tilio {

// What displays a layer tree: told when anything in the tree changed and when
// an animation was added, so it can repaint and keep repainting while
// animations run. Set on the root layer only.
class LayerHost {
public:
    virtual ~LayerHost() = default;
    virtual void layerTreeNeedsDisplay() = 0;
    // The root layer's own position, opacity or transform changed (what the
    // tree draws inside it did not).
    virtual void layerTreePlacementChanged() { layerTreeNeedsDisplay(); }
    virtual void layerTreeDidAddAnimation() = 0;
};

}  // namespace tilio
