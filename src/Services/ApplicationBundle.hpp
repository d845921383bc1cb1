#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Result.hpp"
#include "Platform/Text/PropertyList.hpp"

namespace tilio {

// Read access to one application bundle on disk: its information
// dictionary, its localisations and their InfoPlist tables, and its icon
// file. Both layouts are read: X.app/Contents/{Info.plist,Resources} and the
// flat X.app/{Info.plist,*.lproj}. Every read is lazy and done at most once,
// so one object should serve one scan of one bundle. Not thread-safe.
class ApplicationBundle {
public:
    using StringTable = std::map<std::string, std::string>;

    // Info.plist files larger than this are not read.
    static constexpr std::size_t maxInfoPlistBytes = 4 * 1024 * 1024;
    // At most this many bytes of Info.plist, loctable and strings files are
    // read from one bundle; tables past it count as missing. Linked folders
    // could otherwise make one large table stand for any number of languages.
    static constexpr std::size_t maxBytesRead = 16 * 1024 * 1024;

    // None when nothing at `path` is a folder (symbolic links are followed).
    static std::optional<ApplicationBundle> open(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path resourcesFolder() const;

    // Absent when the file is missing, not a regular file, unreadable,
    // malformed, too large or not a dictionary; every such failure but a
    // missing file is logged once.
    const std::optional<PlistDictionary>& infoDictionary() const;
    // The value under `key` when the information dictionary holds a text there.
    std::optional<std::string> infoString(const std::string& key) const;
    std::optional<std::string> bundleIdentifier() const { return infoString("CFBundleIdentifier"); }

    // The names of the "<id>.lproj" folders among the resources, in byte
    // order, followed by the loctable's localisations that have no such folder.
    const std::vector<std::string>& localizations() const;
    std::optional<std::string> developmentLocalization() const { return infoString("CFBundleDevelopmentRegion"); }
    // The one localisation that best fits `preferredLanguages` (BCP 47 tags,
    // most wanted first); falls back to the development localisation, then
    // English, then the first one. Empty when the bundle has no localisations.
    std::vector<std::string> preferredLocalizations(const std::vector<std::string>& preferredLanguages) const;

    // "<id>.lproj/InfoPlist.strings" as a table; none when missing or unreadable.
    const std::optional<StringTable>& infoPlistStrings(const std::string& localization) const;
    // "InfoPlist.loctable": each localisation's table; entries that are not
    // tables of texts are left out. None when missing or unreadable.
    const std::optional<std::vector<std::pair<std::string, StringTable>>>& infoPlistLoctable() const;

    // The localised information dictionary the bundle offers for the
    // preferred languages: the InfoPlist.strings of the preferred
    // localisation, else its loctable entry. Empty when there is neither.
    StringTable localizedInfoDictionary(const std::vector<std::string>& preferredLanguages) const;

    // The icon named by "CFBundleIconFile" (the ".icns" extension may be left
    // off), else by "CFBundleIconName", found among the resources.
    std::optional<std::filesystem::path> iconFile() const;

private:
    explicit ApplicationBundle(std::filesystem::path path, bool flat) : path_(std::move(path)), flat_(flat) {}

    // The bytes of a regular file no larger than `maxBytes`, taken from the read budget.
    Result<std::string> readFile(const std::filesystem::path& file, std::size_t maxBytes) const;

    std::filesystem::path path_;
    bool flat_ = false;
    mutable std::size_t bytesLeft_ = maxBytesRead;
    mutable bool infoRead_ = false;
    mutable std::optional<PlistDictionary> info_;
    mutable std::optional<std::vector<std::string>> localizations_;
    mutable std::vector<std::string> lprojFolders_;  // sorted, from the same listing
    mutable std::map<std::string, std::optional<StringTable>> strings_;
    mutable bool loctableRead_ = false;
    mutable std::optional<std::vector<std::pair<std::string, StringTable>>> loctable_;
};

}  // namespace tilio
