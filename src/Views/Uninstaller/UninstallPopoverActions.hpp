#pragma once

#include <functional>

namespace tilio {

// An action a popover starts and waits for: it calls `done` (on the main
// thread) once the step has ended; the value only says the step was taken.
using UninstallAsyncAction = std::function<void(std::function<void(bool)> done)>;

}  // namespace tilio
