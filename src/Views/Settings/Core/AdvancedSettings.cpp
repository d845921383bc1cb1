/*
 * Makes the suggested file names for backup export and log export from the current local time.
 */
#include "Views/Settings/Core/AdvancedSettings.hpp"

#include <cstdio>
#include <ctime>

namespace tilio::AdvancedSettings {

namespace {
std::string localDateText(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from zero, hence the offsets below; a January tm_mon of
    // 0 becomes month 01.
    localtime_r(&seconds, &local);
    return dateText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
}
}  // namespace

std::string dateText(int year, int month, int day, int hour, int minute) {
    char text[64];
    // A hyphen stands between hour and minute, as in "09-07", so the time part contains no colons.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d-%02d", year, month, day, hour, minute);
    return text;
}

std::string defaultBackupFilename(std::chrono::system_clock::time_point now) {
    return "Tilio Backup " + localDateText(now) + ".tiliobackup";
}

std::string defaultLogFilename(std::chrono::system_clock::time_point now) {
    return "Tilio Log " + localDateText(now) + ".log";
}

}  // namespace tilio::AdvancedSettings
