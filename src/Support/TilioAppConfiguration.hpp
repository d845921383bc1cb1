#pragma once

#include <string>
#include <string_view>

namespace tilio {

// The product's fixed web addresses, made on first use. A configured text
// that is not a URL with a scheme is a build fault: the process stops with
// "Invalid Tilio app configuration URL: <text>".
class TilioAppConfiguration {
public:
    static const std::string& websiteURL();
    static const std::string& helpURL();
    static const std::string& supportURL();

    // Whether `text` is a URL with a scheme.
    static bool isValidConfigurationURL(std::string_view text);

private:
    static std::string url(std::string_view text);
};

}  // namespace tilio
