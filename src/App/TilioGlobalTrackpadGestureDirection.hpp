/*
 * Which way a four-finger gesture moves: fingers together or apart.
 */
#pragma once

namespace tilio {

enum class TilioGlobalTrackpadGestureDirection { pinchIn, spreadOut };

}  // namespace tilio
