#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Models/LaunchPage.hpp"
#include "Platform/Date.hpp"

namespace tilio {

// The layout made for a launcher that has none yet: the scanned applications
// in their order, the system's own utilities gathered into one "Utilities"
// folder when there are two or more, pages of 35 slots.
class FirstRunLayout {
public:
    static constexpr std::size_t pageSize = 35;
    static constexpr const char* folderURLPrefix = "tilio://folder/";
    static constexpr const char* utilitiesCategory = "public.app-category.utilities";

    // One grid slot: an application, or the folder with its members.
    struct InitialLayoutGroup {
        LaunchItem root;
        std::vector<LaunchItem> children;
    };

    // New page ids throughout; `now` dates a folder without members.
    static std::vector<LaunchPage> makePages(const std::vector<LaunchItem>& items, Date now);
    static std::vector<InitialLayoutGroup> makeInitialLayoutGroups(const std::vector<LaunchItem>& items, Date now);

    // English name of an application category identifier; unknown ones are turned into words.
    static std::string applicationCategoryDisplayName(std::string_view category);

    // "tilio://folder/<ID>" for a folder made by the program.
    static std::string folderURL(const Uuid& id) { return folderURLPrefix + id.toString(); }
};

}  // namespace tilio
