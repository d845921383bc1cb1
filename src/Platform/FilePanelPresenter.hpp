#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tilio {

struct OpenPanelOptions {
    std::string title;
    std::string prompt;  // the confirm button's title; the panel's own when empty
    std::filesystem::path directory;
    std::vector<std::string> allowedExtensions;  // without the dot; empty allows any file
    // With allowedExtensions, folders of those extensions (bundles) are chosen as items.
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
};

struct SavePanelOptions {
    std::string title;
    std::string prompt;
    std::filesystem::path directory;
    std::string suggestedName;
    std::vector<std::string> allowedExtensions;
};

// Open and save panels; none when the user cancels.
class FilePanelPresenter {
public:
    virtual ~FilePanelPresenter() = default;
    virtual std::optional<std::filesystem::path> runOpenPanel(const OpenPanelOptions& options) = 0;
    virtual std::optional<std::filesystem::path> runSavePanel(const SavePanelOptions& options) = 0;
    // Every chosen item in the panel's order; empty when the user cancels.
    virtual std::vector<std::filesystem::path> runOpenPanelForMultipleItems(const OpenPanelOptions& options) {
        auto chosen = runOpenPanel(options);
        return chosen ? std::vector<std::filesystem::path>{*chosen} : std::vector<std::filesystem::path>{};
    }
};

}  // namespace tilio
