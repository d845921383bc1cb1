/*
 * Implements the layer tree's model values, its implicit and explicit animations and its host
 * notifications. Setters of animatable properties go through change(). It builds an implicit
 * animation from the presented value to the new one, unless the transaction or the layer's actions
 * rule it out, writes the model value, and then adds the animation or reports the key change.
 * Animations live in animations_ in the order added, and presentation() folds them over the model,
 * later ones winning. Notifications go to the root layer's host, and time comes from clock(),
 * which walks up the superlayers.
 */
#include "Platform/Layers/Layer.hpp"

#include <algorithm>

#include "Platform/Layers/LayerHost.hpp"
#include "Platform/Layers/LayerTransaction.hpp"
#include "Platform/Scheduling/Clock.hpp"
#include "Platform/Scheduling/Scheduler.hpp"

namespace tilio {

// With bounds of 100x50, anchor (0.5,0.5) and position (200,100), the anchor offset is (50,25) and
// the frame is (150,75,100,50).
Rect LayerState::frame() const {
    const Size size = bounds.size;
    const Point anchor{anchorPoint.x * size.width, anchorPoint.y * size.height};
    if (transform.isIdentity()) return {position.x - anchor.x, position.y - anchor.y, size.width, size.height};
    // Bounds placed with the anchor at the origin, transformed, then moved to the position.
    Rect local = transform.apply(Rect{-anchor.x, -anchor.y, size.width, size.height});
    return local.offsetBy(position.x, position.y);
}

Layer::~Layer() {
    // Sublayers are shared and may outlive this layer, so their back-pointers are cleared.
    for (auto& sublayer : sublayers_) sublayer->superlayer_ = nullptr;
    // Animations still attached are reported as unfinished.
    for (auto& [key, animation] : animations_)
        if (animation.completion) animation.completion(false);
}

void Layer::setPosition(Point position) { change(LayerKey::position, position); }

void Layer::setBounds(Rect bounds) { change(LayerKey::bounds, bounds); }

void Layer::setAnchorPoint(Point anchor) {
    // The anchor point is set without change(), so it never animates, and the frame shifts at
    // once.
    model_.anchorPoint = anchor;
    setNeedsDisplay();
}

void Layer::setFrame(Rect frame) {
    const Point anchor = model_.anchorPoint;
    // Frame (10,20,100,50) with anchor (0.5,0.5) gives position (60,45) and a 100x50 size with the
    // old bounds origin. These are two change() calls, so a layer in a tree may get two implicit
    // animations.
    setPosition({frame.minX() + anchor.x * frame.width(), frame.minY() + anchor.y * frame.height()});
    setBounds({model_.bounds.origin, frame.size});
}

void Layer::setTransform(const AffineTransform& transform) { change(LayerKey::transform, transform); }

void Layer::setOpacity(double opacity) { change(LayerKey::opacity, opacity); }

void Layer::setBackgroundColor(Color color) { change(LayerKey::backgroundColor, color); }

void Layer::setHidden(bool hidden) {
    // Hidden is never animated; an unchanged value skips the repaint request.
    if (model_.hidden == hidden) return;
    model_.hidden = hidden;
    setNeedsDisplay();
}

void Layer::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    setNeedsDisplay();
}

void Layer::setMasksToBounds(bool masks) {
    masksToBounds_ = masks;
    setNeedsDisplay();
}

void Layer::setGeometryFlipped(bool flipped) {
    geometryFlipped_ = flipped;
    setNeedsDisplay();
}

void Layer::setContents(Image image) {
    contents_ = std::move(image);
    setNeedsDisplay();
}

void Layer::setContentsScale(double scale) {
    // A zero or negative scale becomes 1.
    contentsScale_ = scale > 0 ? scale : 1;
    setNeedsDisplay();
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) { insertSublayer(std::move(layer), sublayers_.size()); }

void Layer::insertSublayer(std::shared_ptr<Layer> layer, std::size_t index) {
    if (!layer || layer.get() == this) return;
    // Leaves the old superlayer first. An index past the end is clamped, so the layer is appended.
    layer->removeFromSuperlayer();
    layer->superlayer_ = this;
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(std::min(index, sublayers_.size())),
                      std::move(layer));
    setNeedsDisplay();
}

void Layer::removeFromSuperlayer() {
    Layer* parent = superlayer_;
    if (!parent) return;
    // The parent's vector may hold the last reference to this layer, so without this copy the
    // erase below could destroy it mid-call.
    auto self = shared_from_this();  // keeps this alive until the parent has let go
    superlayer_ = nullptr;
    auto& list = parent->sublayers_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    parent->setNeedsDisplay();
}

void Layer::removeAllSublayers() {
    // The vector is moved out, then cleared so that it is empty; animations of the removed
    // sublayers are left running.
    auto old = std::move(sublayers_);
    sublayers_.clear();
    for (auto& sublayer : old) sublayer->superlayer_ = nullptr;
    setNeedsDisplay();
}

LayerActions Layer::nullActions(std::initializer_list<const char*> keys) {
    LayerActions actions;
    // An empty entry is the null action: change() skips the implicit animation for that key.
    for (const char* key : keys) actions[key] = std::nullopt;
    return actions;
}

void Layer::addAnimation(LayerAnimation animation, const std::string& key) {
    // A begin time of 0 is stamped with the current time before the animation is stored.
    if (animation.beginTime == 0) animation.beginTime = now();
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](const auto& entry) { return entry.first == key; });
    std::function<void(bool)> replacedCompletion;
    if (it != animations_.end()) {
        replacedCompletion = std::move(it->second.completion);
        animations_.erase(it);
    }
    const std::string keyPath = animation.keyPath;
    animations_.emplace_back(key, std::move(animation));
    // The replaced animation's completion runs only after the new one is stored, so code in that
    // completion sees the new animation.
    if (replacedCompletion) replacedCompletion(false);
    keyChanged(keyPath);
    // Only the root layer's host is told, and a tree without a host is not told at all.
    if (auto* host = root().host_) host->layerTreeDidAddAnimation();
}

void Layer::removeAnimation(const std::string& key) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](const auto& entry) { return entry.first == key; });
    if (it == animations_.end()) return;
    auto completion = std::move(it->second.completion);
    const std::string keyPath = it->second.keyPath;
    animations_.erase(it);
    if (completion) completion(false);
    keyChanged(keyPath);
}

void Layer::removeAllAnimations() {
    // Completions run after the list is emptied, so an animation that a completion adds is kept.
    auto old = std::move(animations_);
    animations_.clear();
    for (auto& [key, animation] : old)
        if (animation.completion) animation.completion(false);
    if (!old.empty()) setNeedsDisplay();
}

const LayerAnimation* Layer::animation(const std::string& key) const {
    for (const auto& [k, animation] : animations_)
        if (k == key) return &animation;
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& entry : animations_) keys.push_back(entry.first);
    return keys;
}

LayerValue Layer::modelValue(const std::string& key) const {
    if (key == LayerKey::position) return model_.position;
    if (key == LayerKey::bounds) return model_.bounds;
    if (key == LayerKey::opacity) return model_.opacity;
    if (key == LayerKey::transform) return model_.transform;
    // Any other key falls through to the background colour.
    return model_.backgroundColor;
}

void Layer::assignModelValue(const std::string& key, const LayerValue& value) {
    if (key == LayerKey::position) {
        // A value of the wrong type for the key is ignored.
        if (auto* v = std::get_if<Point>(&value)) model_.position = *v;
    } else if (key == LayerKey::bounds) {
        if (auto* v = std::get_if<Rect>(&value)) model_.bounds = *v;
    } else if (key == LayerKey::opacity) {
        if (auto* v = std::get_if<double>(&value)) model_.opacity = *v;
    } else if (key == LayerKey::transform) {
        if (auto* v = std::get_if<AffineTransform>(&value)) model_.transform = *v;
    } else if (key == LayerKey::backgroundColor) {
        if (auto* v = std::get_if<Color>(&value)) model_.backgroundColor = *v;
    }
}

LayerValue Layer::presentedValue(const std::string& key, double time) const {
    LayerValue model = modelValue(key);
    LayerValue value = model;
    for (const auto& [k, animation] : animations_) {
        if (animation.keyPath != key) continue;
        // Each matching animation sees the model value, not the previous animated one; the last
        // one that yields a value wins.
        if (auto animated = animation.valueAt(time, model)) value = *animated;
    }
    return value;
}

LayerState Layer::presentation(double time) const {
    LayerState state = model_;
    for (const auto& [k, animation] : animations_) {
        const std::string& key = animation.keyPath;
        auto animated = animation.valueAt(time, modelValue(key));
        if (!animated) continue;
        if (key == LayerKey::position) {
            if (auto* v = std::get_if<Point>(&*animated)) state.position = *v;
        } else if (key == LayerKey::bounds) {
            if (auto* v = std::get_if<Rect>(&*animated)) state.bounds = *v;
        } else if (key == LayerKey::opacity) {
            if (auto* v = std::get_if<double>(&*animated)) state.opacity = *v;
        } else if (key == LayerKey::transform) {
            if (auto* v = std::get_if<AffineTransform>(&*animated)) state.transform = *v;
        } else if (key == LayerKey::backgroundColor) {
            if (auto* v = std::get_if<Color>(&*animated)) state.backgroundColor = *v;
        }
    }
    return state;
}

bool Layer::isAnimating(double time, bool includeSublayers) const {
    for (const auto& entry : animations_)
        if (!entry.second.hasEnded(time)) return true;
    if (includeSublayers)
        for (const auto& sublayer : sublayers_)
            if (sublayer->isAnimating(time, true)) return true;
    return false;
}

void Layer::removeFinishedAnimations(double time, bool includeSublayers) {
    std::vector<std::function<void(bool)>> completions;
    // Only animations that have ended and are removed on completion go; the others keep presenting
    // their value.
    auto finished = [time](const auto& entry) { return entry.second.removedOnCompletion && entry.second.hasEnded(time); };
    std::vector<std::string> keyPaths;
    for (auto& entry : animations_) {
        if (!finished(entry)) continue;
        if (entry.second.completion) completions.push_back(std::move(entry.second.completion));
        // Each key path is collected once, so a property with several finished animations is
        // reported once.
        if (std::find(keyPaths.begin(), keyPaths.end(), entry.second.keyPath) == keyPaths.end())
            keyPaths.push_back(entry.second.keyPath);
    }
    animations_.erase(std::remove_if(animations_.begin(), animations_.end(), finished), animations_.end());
    if (includeSublayers) {
        // Iterates a copy, since a completion may change the tree.
        auto children = sublayers_;  // a completion may change the tree
        for (auto& sublayer : children) sublayer->removeFinishedAnimations(time, true);
    }
    // Key changes, then completions with true, run only after the whole subtree is pruned.
    for (const auto& keyPath : keyPaths) keyChanged(keyPath);
    for (auto& completion : completions) completion(true);
}

const Clock& Layer::clock() const {
    for (const Layer* layer = this; layer; layer = layer->superlayer_)
        if (layer->clock_) return *layer->clock_;
    return Scheduler::main().clock();
}

double Layer::now() const { return clock().now(); }

void Layer::setNeedsDisplay() {
    if (auto* host = root().host_) host->layerTreeNeedsDisplay();
}

void Layer::keyChanged(const std::string& key) {
    // Position, opacity and transform changes on a root with a host go to
    // layerTreePlacementChanged; every other change asks for a repaint.
    const bool placement = key == LayerKey::position || key == LayerKey::opacity || key == LayerKey::transform;
    if (placement && host_ && !superlayer_) host_->layerTreePlacementChanged();
    else setNeedsDisplay();
}

Layer& Layer::root() {
    Layer* layer = this;
    while (layer->superlayer_) layer = layer->superlayer_;
    return *layer;
}

void Layer::change(const char* key, const LayerValue& value) {
    std::optional<LayerAnimation> action;
    // Implicit actions run only in a tree and when the transaction allows them.
    if (isInTree() && !LayerTransaction::actionsDisabled()) {
        auto entry = actions_.find(key);
        if (entry == actions_.end()) {
            // With no entry for the key, the default animation takes the transaction's duration
            // and curve; from and to are filled in below.
            action = LayerAnimation::basic(key, std::nullopt, std::nullopt, LayerTransaction::animationDuration(),
                                           LayerTransaction::timingCurve());
        } else if (entry->second) {
            // The template is copied; keyPath is forced to the key and beginTime to 0, so
            // addAnimation() stamps the current time.
            action = *entry->second;
            action->keyPath = key;
            action->beginTime = 0;
        }
    }
    if (action) {
        LayerValue from = presentedValue(key, now());
        // Setting opacity to 1 on a layer already presented at 1, with no animation under that
        // key, skips the animation.
        if (from == value && !animation(key)) action.reset();
        else {
            action->from = from;
            action->to = value;
        }
    }
    // The model value is written before the animation is added, so the animation ends at the new
    // model value.
    assignModelValue(key, value);
    // A zero-duration action counts as no animation, and the change is reported directly.
    if (action && action->duration > 0) addAnimation(std::move(*action), key);
    else keyChanged(key);
}

}  // namespace tilio
