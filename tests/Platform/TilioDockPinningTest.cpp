#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Processes/CommandRunner.hpp"
#include "Platform/TilioDockPinning.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using List = std::optional<std::vector<std::string>>;

namespace {

struct FakeFavorites final : TilioDockPinning::Favorites {
    List list;
    int writes = 0;
    bool writable = true;
    List read() const override { return list; }
    bool write(const std::vector<std::string>& entries) override {
        ++writes;
        if (writable) list = entries;
        return writable;
    }
};

constexpr const char* us = TilioDockPinning::desktopEntryName;

}  // namespace

TEST(TilioDockPinning, PinnedMeansInstalledAndListedWhereTheDesktopKeepsAList) {
    struct Case {
        const char* name;
        bool entryInstalled;
        List favorites;
        bool pinned;
        List afterPinning;  // the list once "Show" was pressed
        int writes;
    };
    const std::vector<std::string> others = {"firefox.desktop", "org.gnome.Nautilus.desktop"};
    const std::vector<std::string> othersAndUs = {"firefox.desktop", "org.gnome.Nautilus.desktop", us};
    const Case cases[] = {
        {"no entry, no favourites list", false, std::nullopt, false, std::nullopt, 0},
        {"entry, no favourites list", true, std::nullopt, true, std::nullopt, 0},
        {"entry, not listed", true, others, false, othersAndUs, 1},
        {"entry, listed", true, othersAndUs, true, othersAndUs, 0},
        {"listed but the entry is gone", false, othersAndUs, false, othersAndUs, 0},
        {"no entry, empty list", false, std::vector<std::string>{}, false, std::vector<std::string>{us}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TemporaryFolder home("tilio-pinning");
        auto favorites = std::make_shared<FakeFavorites>();
        favorites->list = c.favorites;
        TilioDockPinning pinning(home / "applications", "/opt/tilio bin/Tilio", favorites);
        if (c.entryInstalled) {
            std::filesystem::create_directories(home / "applications");
            std::ofstream(pinning.entryPath()) << "[Desktop Entry]\n";
        }
        EXPECT_EQ(pinning.isTilioAppPinned(), c.pinned);
        pinning.pinTilioAppIfNeeded();
        EXPECT_TRUE(pinning.isTilioAppPinned());
        EXPECT_EQ(favorites->list, c.afterPinning);
        EXPECT_EQ(favorites->writes, c.writes);
        EXPECT_TRUE(std::filesystem::is_regular_file(pinning.entryPath()));
    }
}

TEST(TilioDockPinning, AFavouritesListThatCannotBeWrittenLeavesTheProgramUnpinned) {
    fixtures::TemporaryFolder home("tilio-pinning");
    auto favorites = std::make_shared<FakeFavorites>();
    favorites->list = std::vector<std::string>{"firefox.desktop"};
    favorites->writable = false;
    TilioDockPinning pinning(home / "applications", "/opt/tilio/Tilio", favorites);
    pinning.pinTilioAppIfNeeded();
    EXPECT_FALSE(pinning.isTilioAppPinned());
    std::ifstream entry(pinning.entryPath());
    std::string text((std::istreambuf_iterator<char>(entry)), {});
    EXPECT_NE(text.find("Exec=\"/opt/tilio/Tilio\"\n"), std::string::npos) << text;
}

TEST(TilioDockPinning, ReadsAndWritesTheListsGSettingsPrints) {
    const std::pair<const char*, List> cases[] = {
        {"['firefox.desktop', 'org.gnome.Nautilus.desktop']\n",
         std::vector<std::string>{"firefox.desktop", "org.gnome.Nautilus.desktop"}},
        {"@as []\n", std::vector<std::string>{}},
        {"[]", std::vector<std::string>{}},
        {"['it\\'s.desktop']", std::vector<std::string>{"it's.desktop"}},
        {"No such schema \"org.gnome.shell\"\n", std::nullopt},
        {"['unterminated.desktop", std::nullopt},
        {"['a.desktop' 'b.desktop']", std::nullopt},
    };
    for (const auto& [text, list] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TilioDockPinning::GSettingsFavorites::parseList(text), list);
        if (list) {
            auto again = TilioDockPinning::GSettingsFavorites::parseList(
                TilioDockPinning::GSettingsFavorites::formatList(*list));
            EXPECT_EQ(again, list);
        }
    }
}
