#pragma once

#include <string>
#include <vector>

namespace tilio {

struct Alert {
    enum class Style { informational, warning, critical };
    Style style = Style::informational;
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;  // first is the default; empty means one "OK"
};

// Runs an alert modally and returns the index of the button that closed it.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual int runModal(const Alert& alert) = 0;
};

}  // namespace tilio
