#pragma once

#include <string>

#include "Platform/Result.hpp"

namespace tilio {

class AlertPresenter;

// Opens a URL as the desktop does: `xdg-open`, found along $PATH, started as a process of its
// own session (`DetachedProcess`) with the environment the program was started with
// (`LaunchEnvironment`). It takes the URL as written: encoded, one argument.
class UrlOpener {
public:
    // Returns once `xdg-open` started; why it could not be started otherwise.
    static Status open(const std::string& url);
    // Opens `url`, or tells the user that it cannot: an alert saying `messageText`, with the
    // reason under it (no alert without `alerts`). The reason is logged as well.
    static void openOrAlert(const std::string& url, AlertPresenter* alerts, const std::string& messageText);
};

}  // namespace tilio
