#pragma once

namespace tilio {

// A cubic Bézier timing curve from (0, 0) to (1, 1) with two control points.
// value(x) solves the curve's x(t) = x for t (Newton steps, then bisection)
// and returns y(t); inputs outside 0…1 are clamped.
class TimingCurve {
public:
    constexpr TimingCurve() : TimingCurve(0, 0, 1, 1) {}
    constexpr TimingCurve(double x1, double y1, double x2, double y2)
        : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}

    static constexpr TimingCurve linear() { return {0, 0, 1, 1}; }
    static constexpr TimingCurve easeIn() { return {0.42, 0, 1, 1}; }
    static constexpr TimingCurve easeOut() { return {0, 0, 0.58, 1}; }
    static constexpr TimingCurve easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    // The curve of implicit animations.
    static constexpr TimingCurve standard() { return {0.25, 0.1, 0.25, 1}; }

    double value(double x) const;

    double x1() const { return x1_; }
    double y1() const { return y1_; }
    double x2() const { return x2_; }
    double y2() const { return y2_; }
    bool operator==(const TimingCurve&) const = default;

private:
    double x1_, y1_, x2_, y2_;
};

}  // namespace tilio
