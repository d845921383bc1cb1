/*
 * Builds dialog sessions and decides when two phases count as equal, which the session's == uses
 * alongside its id and item id. Phases are compared by visiting both variants at once: matching
 * alternatives compare their contents, and different alternatives are never equal.
 */
#include "Views/Uninstaller/Core/UninstallPanelSession.hpp"

#include <algorithm>

namespace tilio {

namespace {

using Session = UninstallPanelSession;

bool plansEqual(const ApplicationUninstallPlan& a, const ApplicationUninstallPlan& b) {
    return a.bundleIdentifier == b.bundleIdentifier && a.appURL == b.appURL && a.appByteCount == b.appByteCount &&
           a.dataTargets == b.dataTargets;
}

bool resultsEqual(const ApplicationUninstallResult& a, const ApplicationUninstallResult& b) {
    // Failures compare only by their URLs. std::ranges::equal also requires both lists to have the
    // same length.
    auto sameURL = [](const auto& x, const auto& y) { return x.url() == y.url(); };
    return a.bundleIdentifier == b.bundleIdentifier && a.appURL == b.appURL && a.appByteCount == b.appByteCount &&
           a.trashedAppURL == b.trashedAppURL && a.removedDataTargets == b.removedDataTargets &&
           std::ranges::equal(a.failedDataRemovals, b.failedDataRemovals, sameURL);
}

struct PhaseEquality {
    bool operator()(const Session::SetupRequired& a, const Session::SetupRequired& b) const {
        return a.missingFullDiskAccess == b.missingFullDiskAccess && a.missingHelper == b.missingHelper;
    }
    bool operator()(const Session::Confirming& a, const Session::Confirming& b) const { return plansEqual(a.plan, b.plan); }
    bool operator()(const Session::Uninstalling& a, const Session::Uninstalling& b) const {
        return plansEqual(a.plan, b.plan);
    }
    bool operator()(const Session::Completed& a, const Session::Completed& b) const {
        return resultsEqual(a.result, b.result);
    }
    bool operator()(const Session::Failed& a, const Session::Failed& b) const { return a.message == b.message; }
    bool operator()(const Session::Planning&, const Session::Planning&) const { return true; }
    // Catch-all for two different alternatives; the exact non-template overloads above win
    // whenever both sides hold the same type.
    template <typename A, typename B>
    bool operator()(const A&, const B&) const {
        return false;
    }
};

}  // namespace

// The id comes from the default member initialiser, so each call yields a fresh random id, even
// for the same item and phase.
UninstallPanelSession UninstallPanelSession::make(LaunchItem item, Phase phase) {
    UninstallPanelSession session;
    session.item = std::move(item);
    session.phase = std::move(phase);
    return session;
}

bool UninstallPanelSession::phasesEqual(const Phase& a, const Phase& b) { return std::visit(PhaseEquality{}, a, b); }

}  // namespace tilio
