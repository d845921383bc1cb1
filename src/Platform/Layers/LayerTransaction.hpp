#pragma once

#include <functional>
#include <optional>

#include "Platform/Layers/TimingCurve.hpp"

namespace tilio {

// A scope in which layer property changes share their implicit-animation
// settings. Transactions nest per thread; a setting not made by the innermost
// transaction comes from the enclosing one, else from the defaults (actions
// enabled, 0.25 s, the standard curve).
class LayerTransaction {
public:
    LayerTransaction();
    ~LayerTransaction();
    LayerTransaction(const LayerTransaction&) = delete;
    LayerTransaction& operator=(const LayerTransaction&) = delete;

    void setDisableActions(bool disable) { disableActions_ = disable; }
    void setAnimationDuration(double seconds) { duration_ = seconds; }
    void setTimingCurve(TimingCurve curve) { curve_ = curve; }

    static bool actionsDisabled();
    static double animationDuration();
    static TimingCurve timingCurve();

    // Runs `changes` inside a transaction with implicit actions disabled.
    static void withoutActions(const std::function<void()>& changes);

private:
    LayerTransaction* outer_;
    std::optional<bool> disableActions_;
    std::optional<double> duration_;
    std::optional<TimingCurve> curve_;
};

}  // namespace tilio
