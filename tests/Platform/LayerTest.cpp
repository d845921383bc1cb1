/*
 * Tests the layer tree. Setting a property changes the model value at once, while animations
 * stored under string keys decide what presentation(t) shows at an absolute clock time. Implicit
 * actions are created only for layers in a tree whose transaction allows them. The Tree fixture
 * gives a root with a counting host and a ManualClock at 50 s, which sublayers read through the
 * root. TimingCurve is checked against an independent bisection, and Spring against its overshoot,
 * settling and coefficient rules.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/Layers/Layer.hpp"
#include "Platform/Layers/LayerHost.hpp"
#include "Platform/Layers/LayerTransaction.hpp"
#include "Platform/Layers/Spring.hpp"
#include "Platform/Layers/TimingCurve.hpp"
#include "Platform/Scheduling/Clock.hpp"

using namespace tilio;

namespace {

// Reference solution of a cubic Bézier timing curve by plain bisection on the
// curve parameter, independent of the Newton solver under test.
double referenceCurve(double x1, double y1, double x2, double y2, double x) {
    // One coordinate of a cubic Bézier whose end points are 0 and 1, at parameter t.
    auto bezier = [](double p1, double p2, double t) {
        double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    double lo = 0, hi = 1;
    // After 200 halvings the interval is far below double precision. Bisection works because x(t)
    // increases whenever both x control values lie in [0, 1].
    for (int i = 0; i < 200; ++i) {
        double mid = (lo + hi) / 2;
        (bezier(x1, x2, mid) < x ? lo : hi) = mid;
    }
    // The y coordinate at the parameter where x(t) reaches x.
    return bezier(y1, y2, (lo + hi) / 2);
}

// Counts the two notifications so tests can check that tree changes reach the host.
struct CountingHost : LayerHost {
    int displays = 0;
    int animationsAdded = 0;
    void layerTreeNeedsDisplay() override { ++displays; }
    void layerTreeDidAddAnimation() override { ++animationsAdded; }
};

// A root with a host and one sublayer, on a manual clock.
struct Tree {
    ManualClock clock{50.0};
    CountingHost host;
    std::shared_ptr<Layer> root = Layer::make();
    std::shared_ptr<Layer> layer = Layer::make();
    // The clock and host are set before the setup runs without actions, so the fixture starts with
    // no animations.
    Tree() {
        root->setClock(&clock);
        root->setHost(&host);
        LayerTransaction::withoutActions([&] {
            root->setFrame({0, 0, 400, 300});
            root->addSublayer(layer);
            layer->setFrame({10, 20, 100, 50});
        });
    }
};

}  // namespace

TEST(TimingCurve, MatchesTheCurveThroughItsControlPoints) {
    struct Case {
        TimingCurve curve;
        double x;
    };
    const std::vector<Case> cases = {
        {{0.22, 1.0, 0.36, 1.0}, 0.05}, {{0.22, 1.0, 0.36, 1.0}, 0.25}, {{0.22, 1.0, 0.36, 1.0}, 0.6},
        {{0.22, 0, 0.2, 1}, 0.1},        {{0.22, 0, 0.2, 1}, 0.5},        {{0.36, 0, 1, 1}, 0.3},
        {{0.36, 0, 1, 1}, 0.9},          {TimingCurve::standard(), 0.42}, {TimingCurve::easeInEaseOut(), 0.5},
    };
    for (const auto& c : cases) {
        const auto& k = c.curve;
        // 1e-6 allows for the Newton solver's convergence error against the bisection.
        EXPECT_NEAR(k.value(c.x), referenceCurve(k.x1(), k.y1(), k.x2(), k.y2(), c.x), 1e-6)
            << "curve (" << k.x1() << ", " << k.y1() << ", " << k.x2() << ", " << k.y2() << ") at " << c.x;
    }
    const TimingCurve curve(0.22, 1.0, 0.36, 1.0);
    EXPECT_DOUBLE_EQ(curve.value(0), 0);
    EXPECT_NEAR(curve.value(1), 1, 1e-9);
    // Inputs above 1 are clamped to the end of the curve.
    EXPECT_NEAR(curve.value(1.7), 1, 1e-9) << "inputs past the end are clamped";
    EXPECT_DOUBLE_EQ(TimingCurve::linear().value(0.37), 0.37);
}

TEST(Layer, PresentedPositionFollowsTheCurveAndSettlesOnTheModelValue) {
    Tree tree;
    const TimingCurve curve(0.22, 1.0, 0.36, 1.0);
    const Point from{60, 45}, to{460, 45};
    // The model value goes straight to `to`, so an explicit animation alone moves the presented
    // value.
    LayerTransaction::withoutActions([&] { tree.layer->setPosition(to); });
    tree.layer->addAnimation(LayerAnimation::basic(LayerKey::position, from, to, 0.52, curve), "tileReorderPosition");
    EXPECT_EQ(tree.host.animationsAdded, 1);

    for (double t : {0.0, 0.05, 0.13, 0.26, 0.4, 0.51}) {
        // The animation began at the clock's 50 s, so progress is t / 0.52. At t = 0.26 the curve
        // gives over 0.8, which puts x past 60 + 320.
        Point shown = tree.layer->presentation(50.0 + t).position;
        EXPECT_NEAR(shown.x, 60 + 400 * referenceCurve(0.22, 1.0, 0.36, 1.0, t / 0.52), 1e-4) << "at " << t << " s";
        EXPECT_DOUBLE_EQ(shown.y, 45);
    }
    // The curve shoots ahead early: over 80 % of the way at half the duration.
    EXPECT_GT(tree.layer->presentation(50.26).position.x, 60 + 0.8 * 400);

    EXPECT_TRUE(tree.layer->isAnimating(50.51));
    // The end is exclusive: at begin plus duration the layer no longer counts as animating.
    EXPECT_FALSE(tree.layer->isAnimating(50.52));
    EXPECT_EQ(tree.layer->presentation(50.6).position, to);
    // Called on the root, it also removes the finished animation from the sublayer.
    tree.root->removeFinishedAnimations(50.6);
    EXPECT_EQ(tree.layer->animation("tileReorderPosition"), nullptr);
}

TEST(Layer, ReplacedAnimationContinuesFromWhereTheLayerIsSeen) {
    Tree tree;
    const TimingCurve curve(0.22, 1.0, 0.36, 1.0);
    std::vector<bool> completions;
    auto first = LayerAnimation::basic(LayerKey::position, Point{0, 0}, Point{300, 0}, 0.52, curve);
    first.completion = [&](bool finished) { completions.push_back(finished); };
    LayerTransaction::withoutActions([&] { tree.layer->setPosition({300, 0}); });
    tree.layer->addAnimation(first, "tileReorderPosition");

    // presentation() with no argument reads the clock, which is now 50.1.
    tree.clock.advance(0.1);
    const Point seen = tree.layer->presentation().position;
    ASSERT_GT(seen.x, 0);
    ASSERT_LT(seen.x, 300);

    // Retarget as a tile move does: new model value, an animation from what is on screen.
    LayerTransaction::withoutActions([&] { tree.layer->setPosition({0, 200}); });
    // Adding under the same key replaces the first animation, whose completion runs with false.
    tree.layer->addAnimation(LayerAnimation::basic(LayerKey::position, seen, Point{0, 200}, 0.52, curve),
                             "tileReorderPosition");
    EXPECT_EQ(tree.layer->animationKeys(), std::vector<std::string>{"tileReorderPosition"});
    EXPECT_EQ(completions, std::vector<bool>{false}) << "the replaced animation reports it did not finish";

    // The new animation starts from the value on screen, so the presented position does not move
    // at the switch.
    EXPECT_EQ(tree.layer->presentation().position, seen) << "no jump at the moment of replacement";
    const Point later = tree.layer->presentation(tree.clock.now() + 0.05).position;
    // Halfway along, x is heading back toward 0 while y is heading toward 200.
    EXPECT_LT(later.x, seen.x);
    EXPECT_GT(later.y, 0);
    EXPECT_EQ(tree.layer->presentation(tree.clock.now() + 0.52).position, (Point{0, 200}));
}

TEST(Layer, ImplicitActionsRunOnlyWhereNothingDisablesThem) {
    {
        Tree tree;  // default action: 0.25 s on the standard curve, from the presented value
        tree.layer->setOpacity(0.2);
        ASSERT_NE(tree.layer->animation(LayerKey::opacity), nullptr);
        EXPECT_DOUBLE_EQ(tree.layer->opacity(), 0.2) << "the model value changes at once";
        EXPECT_DOUBLE_EQ(tree.layer->presentation().opacity, 1.0) << "the screen still shows the old value";
        // 0.125 s is half of 0.25 s, so opacity falls 0.8 from 1 by the standard curve's value at
        // 0.5.
        EXPECT_NEAR(tree.layer->presentation(50.125).opacity, 1 - 0.8 * TimingCurve::standard().value(0.5), 1e-9);
        EXPECT_DOUBLE_EQ(tree.layer->presentation(50.25).opacity, 0.2);
    }
    {
        Tree tree;  // duration and curve of the enclosing transaction
        // The transaction's duration and curve apply to implicit actions until it is destroyed at
        // the end of the block.
        LayerTransaction transaction;
        transaction.setAnimationDuration(1.0);
        transaction.setTimingCurve(TimingCurve::linear());
        tree.layer->setPosition({100, 100});
        // The old position (60, 45) is the centre of frame {10, 20, 100, 50}. Linear halfway to
        // (100, 100) gives (80, 72.5).
        EXPECT_EQ(tree.layer->presentation(50.5).position, (Point{80, 72.5})) << "halfway from (60, 45)";
    }
    {
        Tree tree;  // a disabling transaction, also when nested inside one that allows actions
        LayerTransaction outer;
        outer.setAnimationDuration(1.0);
        // A disabling transaction wins even inside one that sets a duration.
        LayerTransaction::withoutActions([&] {
            tree.layer->setTransform(AffineTransform::scale(2, 2));
            tree.layer->setFrame({0, 0, 10, 10});
        });
        EXPECT_TRUE(tree.layer->animationKeys().empty());
        EXPECT_EQ(tree.layer->presentation().transform, AffineTransform::scale(2, 2));
    }
    {
        Tree tree;  // the null action for one key leaves the others animating
        // setFrame changes position and bounds, and both are disabled here, so only the opacity
        // change animates.
        tree.layer->setActions(Layer::nullActions({LayerKey::position, LayerKey::bounds}));
        tree.layer->setFrame({200, 200, 20, 20});
        tree.layer->setOpacity(0);
        EXPECT_EQ(tree.layer->animationKeys(), std::vector<std::string>{LayerKey::opacity});
        // The centre of {200, 200, 20, 20} is (210, 210), shown at once.
        EXPECT_EQ(tree.layer->presentation().position, (Point{210, 210}));
    }
    {
        // The layer has a clock but no superlayer or host.
        ManualClock clock;  // a layer outside any tree never animates implicitly
        auto loose = Layer::make();
        loose->setClock(&clock);
        loose->setOpacity(0);
        loose->setPosition({5, 5});
        EXPECT_TRUE(loose->animationKeys().empty());
    }
}

TEST(Layer, FillModeDecidesWhatShowsBeforeTheBeginAndAfterTheEnd) {
    Tree tree;
    auto animation = LayerAnimation::basic(LayerKey::opacity, 0.0, 1.0, 0.2);
    // Begins a second after the clock's 50 s, so 50.5 falls before the begin.
    animation.beginTime = 51.0;
    animation.fillMode = FillMode::backwards;
    tree.layer->addAnimation(animation, "a");
    EXPECT_DOUBLE_EQ(tree.layer->presentation(50.5).opacity, 0.0) << "backwards fill shows the start early";

    animation.fillMode = FillMode::removed;
    // Re-adding under "a" replaces the earlier animation.
    tree.layer->addAnimation(animation, "a");
    EXPECT_DOUBLE_EQ(tree.layer->presentation(50.5).opacity, 1.0) << "otherwise the model value shows";

    animation.fillMode = FillMode::forwards;
    animation.removedOnCompletion = false;
    animation.to = 0.5;
    tree.layer->addAnimation(animation, "a");
    // At 60 the animation has long ended, but forwards fill and removedOnCompletion = false keep
    // 0.5 showing.
    EXPECT_DOUBLE_EQ(tree.layer->presentation(60).opacity, 0.5) << "a kept animation holds its end value";
    EXPECT_FALSE(tree.layer->isAnimating(60)) << "but does not keep the host repainting";
}

TEST(Layer, FrameFollowsAnchorAndTransform) {
    Tree tree;
    auto& layer = *tree.layer;
    LayerTransaction::withoutActions([&] {
        // With anchor (0, 0) the position is the frame's origin.
        layer.setAnchorPoint({0, 0});
        layer.setFrame({100, 50, 200, 100});
        EXPECT_EQ(layer.position(), (Point{100, 50}));
        // (200, 100) is the frame's centre, so scaling there keeps the centre and widens 200 to
        // 220.
        layer.setTransform(AffineTransform::scaleAboutCenter(1.1, {200, 100}));
    });
    EXPECT_EQ(layer.bounds().size, (Size{200, 100}));
    const Rect scaled = layer.frame();
    EXPECT_NEAR(scaled.midX(), 200, 1e-9) << "scaling about the centre keeps the centre";
    EXPECT_NEAR(scaled.midY(), 100, 1e-9);
    EXPECT_NEAR(scaled.width(), 220, 1e-9);
    EXPECT_EQ(AffineTransform::scaleAboutCenter(1.1, {}), AffineTransform::scale(1.1, 1.1));

    LayerTransaction::withoutActions([&] {
        layer.setTransform({});
        layer.setAnchorPoint({0.5, 0.5});
        layer.setFrame({0, 0, 40, 20});
    });
    // With anchor (0.5, 0.5) the position is the frame's centre, (20, 10).
    EXPECT_EQ(layer.position(), (Point{20, 10}));
    EXPECT_EQ(layer.frame(), (Rect{0, 0, 40, 20}));
}

TEST(Layer, TreeChangesReachTheHostAndRemovedLayersStayAlive) {
    Tree tree;
    const int before = tree.host.displays;
    // Not inside withoutActions, yet the host must still be told to redraw.
    tree.layer->setHidden(true);
    EXPECT_GT(tree.host.displays, before);

    auto child = Layer::make();
    tree.layer->addSublayer(child);
    EXPECT_EQ(child->superlayer(), tree.layer.get());
    EXPECT_EQ(&child->clock(), &tree.clock) << "sublayers read the tree's clock";
    // addSublayer detaches the child from its old superlayer first.
    tree.root->addSublayer(child);  // moving it leaves the old superlayer
    EXPECT_TRUE(tree.layer->sublayers().empty());
    EXPECT_EQ(tree.root->sublayers().size(), 2u);

    std::weak_ptr<Layer> weak = child;
    child.reset();
    // Only root's sublayer list still owns the child.
    ASSERT_FALSE(weak.expired()) << "the superlayer keeps its sublayers";
    // Dropping the last owner frees the layer, so the weak pointer expires.
    weak.lock()->removeFromSuperlayer();
    EXPECT_TRUE(weak.expired());
}

TEST(Spring, SettlesOnTheTargetAndOvershootsOnlyWhenUnderdamped) {
    struct Case {
        double response, damping;
        bool overshoots;
    };
    // A damping ratio below 1 must overshoot, and 1 or more must rise without overshoot.
    for (const Case& c : std::vector<Case>{{0.22, 0.85, true}, {0.55, 0.5, true}, {0.3, 1.0, false}, {0.3, 1.6, false}}) {
        const Spring spring(c.response, c.damping);
        double peak = 0, previous = 0;
        bool monotonic = true;
        for (double t = 0; t <= spring.settlingDuration(); t += 0.001) {
            double v = spring.value(t);
            peak = std::max(peak, v);
            // The 1e-12 slack lets rounding noise pass as monotonic.
            monotonic = monotonic && v >= previous - 1e-12;
            previous = v;
        }
        EXPECT_EQ(peak > 1.0 + 1e-6, c.overshoots) << c.response << "/" << c.damping;
        EXPECT_EQ(monotonic, !c.overshoots) << c.response << "/" << c.damping;
        // The value must stay within 0.001 of the target for a full second after settlingDuration.
        for (double t = spring.settlingDuration(); t < spring.settlingDuration() + 1; t += 0.01)
            ASSERT_NEAR(spring.value(t), 1.0, 0.001) << "settled after " << spring.settlingDuration() << " s";
    }
    const Spring spring(0.22, 0.85);
    // Stiffness is (2π / response)²; for response 0.22 that is about 815.7. The damping
    // coefficient is 4π × ratio / response, about 48.55 here.
    EXPECT_NEAR(spring.stiffness(), std::pow(2 * M_PI / 0.22, 2), 1e-9);
    EXPECT_NEAR(spring.damping(), 4 * M_PI * 0.85 / 0.22, 1e-9);
}
