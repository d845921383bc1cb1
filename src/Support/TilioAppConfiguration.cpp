/*
 * Builds each fixed web address once, from one site root and a path, and checks it before handing
 * it out. A failed check logs a fault, prints the same message to standard error and aborts the
 * process.
 */
#include "Support/TilioAppConfiguration.hpp"

#include <cstdio>
#include <cstdlib>

#include "Platform/Files/Url.hpp"
#include "Platform/Logger.hpp"

namespace tilio {

namespace {
constexpr std::string_view kSite = "https://tilio.brenvik.com";
}

bool TilioAppConfiguration::isValidConfigurationURL(std::string_view text) {
    // Beyond Url::isValid, the text needs a scheme: a colon that is not the first character and
    // comes before any slash. So "/help" and ":x" both fail.
    if (!Url::isValid(text)) return false;
    const auto colon = text.find(':');
    const auto slash = text.find('/');
    return colon != std::string_view::npos && colon > 0 && (slash == std::string_view::npos || colon < slash);
}

std::string TilioAppConfiguration::url(std::string_view text) {
    if (!isValidConfigurationURL(text)) {
        const std::string message = "Invalid Tilio app configuration URL: " + std::string(text);
        Logger::shared().log("Configuration", LogLevel::fault, message);
        std::fprintf(stderr, "%s\n", message.c_str());
        std::abort();
    }
    return std::string(text);
}

const std::string& TilioAppConfiguration::websiteURL() {
    // A function-local static is built and checked on the first call only; later calls return the
    // same string.
    static const std::string value = url(std::string(kSite) + "/");
    return value;
}

const std::string& TilioAppConfiguration::helpURL() {
    static const std::string value = url(std::string(kSite) + "/help");
    return value;
}

const std::string& TilioAppConfiguration::supportURL() {
    static const std::string value = url(std::string(kSite) + "/support");
    return value;
}

}  // namespace tilio
