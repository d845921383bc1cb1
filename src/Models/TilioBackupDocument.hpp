#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/LaunchPage.hpp"
#include "Models/TilioBackupPreferences.hpp"
#include "Platform/Date.hpp"
#include "Platform/Result.hpp"

namespace tilio {

// The custom background image embedded in a backup.
struct TilioBackupFile {
    std::string filename;    // last path component of the stored image
    std::string base64Data;  // standard Base64, no line breaks
    bool operator==(const TilioBackupFile&) const = default;
};

// One backup: the whole layout, the settings and the custom image, as one
// JSON document with sorted keys and ISO 8601 dates in whole seconds.
struct TilioBackupDocument {
    static constexpr const char* typeIdentifier = "com.brenvik.tilio.backup";
    static constexpr const char* fileExtension = "tiliobackup";
    // The shared-mime-info type (resources/mime), a kind of JSON.
    static constexpr const char* mimeType = "application/vnd.brenvik.tilio.backup+json";
    static constexpr std::size_t maxFileBytes = 256 * 1024 * 1024;

    std::int64_t schemaVersion = 1;
    Date exportedAt;
    std::string appVersion;
    std::vector<LaunchPage> pages;
    TilioBackupPreferences preferences;
    std::optional<TilioBackupFile> customWallpaper;

    bool operator==(const TilioBackupDocument&) const = default;

    std::string encode() const;
    // Bytes the fast parser may read past the end of the text it parses.
    static constexpr std::size_t parsePadding = 64;
    // The error message says what is wrong, for the user. When
    // `readableBeyondEnd` (bytes of the same buffer that may be read after
    // `bytes`) is at least parsePadding, the text is parsed where it lies.
    static Result<TilioBackupDocument> decode(std::string_view bytes, std::size_t readableBeyondEnd = 0);
    // decode() through nlohmann alone: the reference the fast reading must agree with.
    static Result<TilioBackupDocument> decodeSlowly(std::string_view bytes);
};

// "The backup contains invalid image data."
struct TilioBackupError {
    static constexpr const char* invalidImageData = "The backup contains invalid image data.";
};

}  // namespace tilio
