#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/AffineTransform.hpp"
#include "Platform/Color.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Images/Image.hpp"
#include "Platform/Layers/LayerAnimation.hpp"

namespace tilio {

class Clock;
class LayerHost;

// Per property key: no entry runs the default implicit animation, an empty
// entry (the null action) runs none, an animation entry is the template
// (duration, timing, fill) for implicit changes of that key.
using LayerActions = std::map<std::string, std::optional<LayerAnimation>>;

// The values of a layer's properties at one moment.
struct LayerState {
    Point position;
    Rect bounds;
    Point anchorPoint{0.5, 0.5};
    AffineTransform transform;
    double opacity = 1;
    Color backgroundColor;
    bool hidden = false;

    // The bounding box, in the superlayer's coordinates, of the transformed bounds.
    Rect frame() const;
};

// A node of the toolkit-free layer model: geometry, opacity, a transform, an
// image as contents and sublayers, each with a model value (what was set) and
// a presented value (what is on screen at a time, with animations applied).
//
// Geometry: a layer's frame lies in its superlayer's coordinate space; the
// transform applies about the anchor point (a fraction of the bounds, by
// default the centre). A host draws its root layer's space with y growing
// downwards; a layer with flipped geometry runs its own space (where its
// sublayers and contents lie) the other way up from its superlayer's.
// Contents images are always drawn upright.
//
// Implicit actions: changing position, bounds, opacity, transform or the
// background colour of a layer that is in a tree (it has a superlayer or a
// host) animates from the presented value to the new one, unless the current
// LayerTransaction disables actions or the layer's action for the key is the
// null action. Explicit animations are added under a key; a new one under a
// used key replaces the old, and later animations of a property override
// earlier ones. Time comes from the layer's clock (its own, else its
// superlayer's, else the process scheduler's). Main thread only.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    static std::shared_ptr<Layer> make() { return std::shared_ptr<Layer>(new Layer()); }
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Model values.
    Point position() const { return model_.position; }
    void setPosition(Point position);
    Rect bounds() const { return model_.bounds; }
    void setBounds(Rect bounds);
    Point anchorPoint() const { return model_.anchorPoint; }
    void setAnchorPoint(Point anchor);
    Rect frame() const { return model_.frame(); }
    // Sets the position and the bounds size so the untransformed layer covers `frame`.
    void setFrame(Rect frame);
    const AffineTransform& transform() const { return model_.transform; }
    void setTransform(const AffineTransform& transform);
    double opacity() const { return model_.opacity; }
    void setOpacity(double opacity);
    bool isHidden() const { return model_.hidden; }
    void setHidden(bool hidden);
    Color backgroundColor() const { return model_.backgroundColor; }
    void setBackgroundColor(Color color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks);
    bool isGeometryFlipped() const { return geometryFlipped_; }
    void setGeometryFlipped(bool flipped);
    const Image& contents() const { return contents_; }
    void setContents(Image image);
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double scale);
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // Tree. A layer added elsewhere first leaves its old superlayer.
    Layer* superlayer() const { return superlayer_; }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayer(std::shared_ptr<Layer> layer, std::size_t index);
    void removeFromSuperlayer();
    void removeAllSublayers();

    // Actions.
    const LayerActions& actions() const { return actions_; }
    void setActions(LayerActions actions) { actions_ = std::move(actions); }
    static LayerActions nullActions(std::initializer_list<const char*> keys);

    // Explicit animations. A begin time of 0 becomes the current time.
    void addAnimation(LayerAnimation animation, const std::string& key);
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    const LayerAnimation* animation(const std::string& key) const;
    std::vector<std::string> animationKeys() const;

    // Presented values.
    const LayerState& modelState() const { return model_; }
    LayerState presentation(double time) const;
    LayerState presentation() const { return presentation(now()); }
    LayerValue presentedValue(const std::string& key, double time) const;
    // True while an animation of this layer (or, with the flag, of a sublayer)
    // has not reached its end at `time`.
    bool isAnimating(double time, bool includeSublayers = true) const;
    // Drops animations that ended by `time` and are removed on completion,
    // calling their completions.
    void removeFinishedAnimations(double time, bool includeSublayers = true);

    void setClock(const Clock* clock) { clock_ = clock; }
    const Clock& clock() const;
    double now() const;

    // Only on a root layer.
    void setHost(LayerHost* host) { host_ = host; }
    LayerHost* host() const { return host_; }
    // Tells the tree's host to repaint.
    void setNeedsDisplay();

private:
    Layer() = default;
    LayerValue modelValue(const std::string& key) const;
    void assignModelValue(const std::string& key, const LayerValue& value);
    // Sets a model value, running the implicit action when there is one.
    void change(const char* key, const LayerValue& value);
    // Tells the host of a change of `key` (a property key path).
    void keyChanged(const std::string& key);
    bool isInTree() const { return superlayer_ || host_; }
    Layer& root();

    LayerState model_;
    double cornerRadius_ = 0;
    bool masksToBounds_ = false;
    bool geometryFlipped_ = false;
    Image contents_;
    double contentsScale_ = 1;
    std::string name_;
    Layer* superlayer_ = nullptr;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    LayerActions actions_;
    std::vector<std::pair<std::string, LayerAnimation>> animations_;  // in the order added
    const Clock* clock_ = nullptr;
    LayerHost* host_ = nullptr;
};

}  // namespace tilio
