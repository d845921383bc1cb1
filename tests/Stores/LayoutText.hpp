#pragma once

// Layouts written as text, for tables of layout cases.
//
// A layout is a list of pages in page order; a page is a list of root items
// in slot order. "a" is an application named a, "~a" a hidden one, and
// "Games[x,~y]" a folder named Games with the members x and hidden y.
// describe() turns pages back into that form (visible items only), so a
// test reads as the grid a user would see.

#include <string>
#include <vector>

#include "Models/LaunchPage.hpp"
#include "Platform/Files/Url.hpp"
#include "Stores/PageLayout.hpp"

namespace tilio::testing {

using PageText = std::vector<std::string>;
using LayoutText = std::vector<PageText>;

inline LaunchItem makeApp(const std::string& name, std::int64_t sortIndex = 0) {
    LaunchItem item;
    item.id = Uuid::random();
    item.kind = LaunchItemKind::application;
    item.displayName = name;
    item.subtitle = "Applications";
    item.sourcePath = "/Applications/" + name + ".app";
    item.url = Url::fileUrl(item.sourcePath, true);
    item.bundleIdentifier = "test." + name;
    item.sortIndex = sortIndex;
    item.addedAt = Date{1000};
    return item;
}

inline void addEntry(LaunchPage& page, std::string text, std::int64_t sortIndex,
                     const std::optional<Uuid>& parent = std::nullopt) {
    bool hidden = false;
    if (!text.empty() && text.front() == '~') {
        hidden = true;
        text.erase(0, 1);
    }
    const auto open = text.find('[');
    if (open == std::string::npos) {
        auto item = makeApp(text, sortIndex);
        item.isHidden = hidden;
        item.parentID = parent;
        page.items.push_back(std::move(item));
        return;
    }
    LaunchItem folder;
    folder.id = Uuid::random();
    folder.kind = LaunchItemKind::folder;
    folder.displayName = text.substr(0, open);
    folder.url = "tilio://folder/" + folder.id.toString();
    folder.sortIndex = sortIndex;
    folder.isHidden = hidden;
    folder.parentID = parent;
    const auto folderID = folder.id;
    page.items.push_back(std::move(folder));
    const auto inner = text.substr(open + 1, text.size() - open - 2);
    std::int64_t member = 0;
    std::size_t start = 0;
    while (start < inner.size()) {
        auto comma = inner.find(',', start);
        if (comma == std::string::npos) comma = inner.size();
        addEntry(page, inner.substr(start, comma - start), member++, folderID);
        start = comma + 1;
    }
}

inline std::vector<LaunchPage> makeLayout(const LayoutText& text) {
    std::vector<LaunchPage> pages;
    for (std::size_t p = 0; p < text.size(); ++p) {
        LaunchPage page{Uuid::random(), static_cast<std::int64_t>(p), {}};
        for (std::size_t i = 0; i < text[p].size(); ++i) addEntry(page, text[p][i], static_cast<std::int64_t>(i));
        pages.push_back(std::move(page));
    }
    return pages;
}

inline std::string describeItem(const LaunchPage& page, const LaunchItem& item) {
    const auto& name = item.customDisplayName ? *item.customDisplayName : item.displayName;
    if (item.kind != LaunchItemKind::folder) return name;
    std::string text = name + "[";
    bool first = true;
    for (auto index : PageLayout::displayOrder(page, item.id)) {
        if (!first) text += ",";
        text += describeItem(page, page.items[index]);
        first = false;
    }
    return text + "]";
}

inline LayoutText describe(const std::vector<LaunchPage>& pages) {
    LayoutText text;
    for (auto index : PageLayout::pageOrder(pages)) {
        PageText page;
        for (const auto& item : pages[index].rootItems()) page.push_back(describeItem(pages[index], item));
        text.push_back(std::move(page));
    }
    return text;
}

// A page of `count` applications named prefix0, prefix1, ...
inline PageText numbered(const std::string& prefix, int count) {
    PageText page;
    for (int i = 0; i < count; ++i) page.push_back(prefix + std::to_string(i));
    return page;
}

inline PageText operator+(PageText a, const PageText& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// prefix<from> ... prefix<to - 1>
inline PageText range(const std::string& prefix, int from, int to) {
    PageText page;
    for (int i = from; i < to; ++i) page.push_back(prefix + std::to_string(i));
    return page;
}

inline const LaunchItem* findNamed(const std::vector<LaunchPage>& pages, const std::string& name) {
    for (const auto& page : pages)
        for (const auto& item : page.items)
            if ((item.customDisplayName ? *item.customDisplayName : item.displayName) == name) return &item;
    return nullptr;
}

inline Uuid idOf(const std::vector<LaunchPage>& pages, const std::string& name) {
    const auto* item = findNamed(pages, name);
    return item ? item->id : Uuid();
}

}  // namespace tilio::testing
