/*
 * Keeps a per-thread stack of nested transactions linked through outer_: construction pushes and
 * destruction pops, so transactions must end in the reverse order of their creation. Each setting
 * lookup walks from the innermost transaction outward and takes the first one that was set.
 */
#include "Platform/Layers/LayerTransaction.hpp"

namespace tilio {

namespace {
thread_local LayerTransaction* tCurrent = nullptr;
}

LayerTransaction::LayerTransaction() : outer_(tCurrent) { tCurrent = this; }

LayerTransaction::~LayerTransaction() { tCurrent = outer_; }

bool LayerTransaction::actionsDisabled() {
    for (auto* t = tCurrent; t; t = t->outer_)
        if (t->disableActions_) return *t->disableActions_;
    return false;
}

double LayerTransaction::animationDuration() {
    for (auto* t = tCurrent; t; t = t->outer_)
        if (t->duration_) return *t->duration_;
    return 0.25;
}

TimingCurve LayerTransaction::timingCurve() {
    for (auto* t = tCurrent; t; t = t->outer_)
        if (t->curve_) return *t->curve_;
    return TimingCurve::standard();
}

void LayerTransaction::withoutActions(const std::function<void()>& changes) {
    LayerTransaction transaction;
    // The transaction stays current until changes returns.
    transaction.setDisableActions(true);
    changes();
}

}  // namespace tilio
