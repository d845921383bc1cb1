#pragma once

#include <chrono>
#include <string>

namespace tilio::AdvancedSettings {

// "Tilio Backup yyyy-MM-dd HH-mm.tiliobackup" and "Tilio Log yyyy-MM-dd HH-mm.log" in local time.
std::string defaultBackupFilename(std::chrono::system_clock::time_point now);
std::string defaultLogFilename(std::chrono::system_clock::time_point now);
// The date part for a broken-down local time.
std::string dateText(int year, int month, int day, int hour, int minute);

}  // namespace tilio::AdvancedSettings
