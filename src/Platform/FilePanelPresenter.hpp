#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tilio {

struct OpenPanelOptions {
    std::string title;
    std::filesystem::path directory;
    std::vector<std::string> allowedExtensions;  // without the dot; empty allows any file
    bool canChooseDirectories = false;
};

struct SavePanelOptions {
    std::string title;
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
};

}  // namespace tilio
