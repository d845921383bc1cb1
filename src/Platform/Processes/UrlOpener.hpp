#pragma once

#include <string>

#include "Platform/Result.hpp"

namespace tilio {

// Opens a URL as the desktop does: `xdg-open`, found along $PATH, started as a process of its
// own session (`DetachedProcess`) with the environment the program was started with
// (`LaunchEnvironment`). It takes the URL as written: encoded, one argument.
class UrlOpener {
public:
    // Returns once `xdg-open` started; why it could not be started otherwise.
    static Status open(const std::string& url);
};

}  // namespace tilio
