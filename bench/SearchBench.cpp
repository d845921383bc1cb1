// Search per keystroke over a large layout: what the panel pays each time the
// typed text changes (memo miss: a new query scored over every item, then
// ordered and cut into pages) and each time it lays out again with the same
// text (memo hit).

#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ManualScheduler.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Stores/LaunchItemOrdering.hpp"
#include "Stores/LayoutStorage.hpp"
#include "Stores/TilioStore.hpp"

using namespace tilio;

namespace {

constexpr std::array<const char*, 24> latinWords{
    "Café", "Studio", "Übersetzer", "Pokémon", "Editor", "Visual", "Code", "Photo", "Mail", "Notes", "Crème",
    "Música", "Señal", "Kalender", "Rechner", "Vidéo", "Björk", "Terminal", "Archive", "Navigator", "Förster",
    "Résumé", "Zoë", "Atlas"};
constexpr std::array<const char*, 12> cjkNames{"微信",     "网易云音乐", "写真編集", "カレンダー", "计算器",   "地図",
                                               "メモ帳",   "浏览器",     "音楽再生", "文本编辑器", "天気予報", "日历"};
constexpr std::array<const char*, 8> longTails{"Professional Edition 2024", "Community Insiders Preview",
                                               "for Teams and Enterprise", "Helper (Legacy)", "Companion App",
                                               "Developer Tools – Nightly", "Lite", "X"};

// A deterministic, varied set of application items spread over pages of 35.
std::vector<LaunchPage> makeLayout(std::size_t count) {
    std::vector<LaunchPage> pages;
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 35 == 0) pages.push_back(LaunchPage{Uuid::random(), static_cast<std::int64_t>(pages.size()), {}});
        LaunchItem item;
        item.id = Uuid::random();
        const auto a = latinWords[i % latinWords.size()];
        const auto b = latinWords[(i / latinWords.size() + 7 * i) % latinWords.size()];
        switch (i % 5) {
            case 0: item.displayName = cjkNames[i % cjkNames.size()]; break;
            case 1: item.displayName = std::string(a) + " " + b + " " + longTails[i % longTails.size()]; break;
            default: item.displayName = std::string(a) + " " + b + " " + std::to_string(i); break;
        }
        item.bundleName = item.displayName;
        item.bundleIdentifier = "com.example." + std::to_string(i) + "." + a;
        item.localizedDisplayNames =
            std::vector<std::string>{item.displayName, std::string(cjkNames[(i * 5) % cjkNames.size()]) + " " + b};
        item.sourcePath = "/Applications/App" + std::to_string(i) + ".app";
        item.url = "file://" + item.sourcePath + "/";
        item.sortIndex = static_cast<std::int64_t>(i % 35);
        item.addedAt = Date{static_cast<double>(i)};
        pages.back().items.push_back(std::move(item));
    }
    return pages;
}

const std::vector<LaunchPage>& layout(std::size_t count) {
    static std::map<std::size_t, std::vector<LaunchPage>> layouts;
    auto& pages = layouts[count];
    if (pages.empty()) pages = makeLayout(count);
    return pages;
}

// The text typed one keystroke at a time, with diacritics, CJK and a typo.
const std::vector<std::string> keystrokes = {"v",  "vi", "vis", "visu", "visua", "visual", "c",   "ca",  "caf",
                                             "cafe", "cafè", "微", "微信", "n",   "no",   "not",  "nots", "studio p"};

class MemoryStorage final : public LayoutStorage {
public:
    explicit MemoryStorage(std::vector<LaunchPage> pages) : pages_(std::move(pages)) {}
    std::vector<LaunchPage> loadPages() override { return pages_; }
    void savePages(const std::vector<LaunchPage>&) override {}

private:
    std::vector<LaunchPage> pages_;
};

// A new text typed: scored over every item, ordered, cut into pages. The
// items' prepared texts are kept from the previous keystroke, as the store keeps them.
void keystrokeMemoMiss(benchmark::State& state) {
    const auto& pages = layout(static_cast<std::size_t>(state.range(0)));
    LaunchItemTextCache cache;
    const auto candidates = LaunchItemOrdering::searchCandidates(pages, cache);
    std::size_t k = 0;
    for (auto _ : state) {
        const auto& query = keystrokes[k++ % keystrokes.size()];
        auto items = LaunchItemOrdering::sortedSearchResults(candidates, TilioLaunchSort::defaultOrder, query);
        benchmark::DoNotOptimize(LaunchItemOrdering::chunked(items, 35));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The first keystroke after the layout changed: the items are checked against
// their prepared texts again before scoring.
void firstKeystrokeAfterLayoutChange(benchmark::State& state) {
    const auto& pages = layout(static_cast<std::size_t>(state.range(0)));
    LaunchItemTextCache cache;
    benchmark::DoNotOptimize(LaunchItemOrdering::searchCandidates(pages, cache));
    std::size_t k = 0;
    for (auto _ : state) {
        const auto& query = keystrokes[k++ % keystrokes.size()];
        auto items = LaunchItemOrdering::sortedVisibleItems(pages, TilioLaunchSort::defaultOrder, query, cache);
        benchmark::DoNotOptimize(LaunchItemOrdering::chunked(items, 35));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The very first search: every item's texts are normalised.
void firstSearchColdCache(benchmark::State& state) {
    const auto& pages = layout(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        LaunchItemTextCache cache;
        auto items = LaunchItemOrdering::sortedVisibleItems(pages, TilioLaunchSort::defaultOrder, "v", cache);
        benchmark::DoNotOptimize(LaunchItemOrdering::chunked(items, 35));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void memoHit(benchmark::State& state) {
    ManualScheduler scheduler;
    NotificationCenter center;
    TilioStore::Dependencies dependencies;
    dependencies.scheduler = &scheduler;
    dependencies.notificationCenter = &center;
    dependencies.storage = std::make_shared<MemoryStorage>(layout(static_cast<std::size_t>(state.range(0))));
    TilioStore store(std::move(dependencies));
    store.prepareCachedApplicationsForPresentation();
    scheduler.runUntilIdle();
    store.setSearchQuery("cafe");
    benchmark::DoNotOptimize(store.visiblePages(35, TilioLaunchSort::defaultOrder));
    for (auto _ : state) benchmark::DoNotOptimize(store.visiblePages(35, TilioLaunchSort::defaultOrder));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(keystrokeMemoMiss)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(firstKeystrokeAfterLayoutChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(firstSearchColdCache)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(memoHit)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
