/*
 * Gives GoogleTest a readable form for gesture events in failure messages, found through lookup in
 * namespace tilio.
 */
#pragma once

#include <ostream>

#include "App/TilioGlobalTrackpadGestureEvent.hpp"

namespace tilio {

inline void PrintTo(const TilioGlobalTrackpadGestureEvent& event, std::ostream* out) {
    // Indexed by the kind's integer value, so the order must follow the enum.
    static const char* kinds[] = {"began", "changed", "committed", "cancelled"};
    *out << kinds[static_cast<int>(event.kind)] << '('
         << (event.direction == TilioGlobalTrackpadGestureDirection::pinchIn ? "pinchIn" : "spreadOut");
    if (event.kind == TilioGlobalTrackpadGestureEvent::Kind::changed)
        *out << ", " << event.progress << ", " << event.opennessDelta;
    *out << ')';
}

}  // namespace tilio
