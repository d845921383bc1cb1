// Search per keystroke over a large layout: what the panel pays each time the
// typed text changes (memo miss: a new query scored over every item, then
// ordered and cut into pages) and each time it lays out again with the same
// text (memo hit).

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Memory/ProcessMemory.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Scheduling/ManualScheduler.hpp"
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

// What the panel shows for one keystroke: the first page of the results.
std::vector<LaunchItem> firstPageShown(const TilioStore& store) {
    benchmark::DoNotOptimize(store.visiblePageCount(35, TilioLaunchSort::defaultOrder));
    return store.visiblePage(0, 35, TilioLaunchSort::defaultOrder);
}

struct StoreWithLayout {
    ManualScheduler scheduler;
    NotificationCenter center;
    std::unique_ptr<TilioStore> store;

    explicit StoreWithLayout(std::size_t count) {
        TilioStore::Dependencies dependencies;
        dependencies.scheduler = &scheduler;
        dependencies.notificationCenter = &center;
        dependencies.storage = std::make_shared<MemoryStorage>(layout(count));
        store = std::make_unique<TilioStore>(std::move(dependencies));
        store->prepareCachedApplicationsForPresentation();
    }
};

// A new text typed: scored over every item, ordered, and the first page made.
// The items' prepared texts are kept from the previous keystroke, as the store keeps them.
void keystrokeMemoMiss(benchmark::State& state) {
    const auto& pages = layout(static_cast<std::size_t>(state.range(0)));
    LaunchItemTextCache cache;
    const auto candidates = LaunchItemOrdering::searchCandidates(pages, cache);
    for (const auto& query : keystrokes)  // name sort keys made, as after the first keystrokes
        benchmark::DoNotOptimize(LaunchItemOrdering::sortedSearchResultRefs(candidates, TilioLaunchSort::defaultOrder, query));
    std::size_t k = 0;
    for (auto _ : state) {
        const auto& query = keystrokes[k++ % keystrokes.size()];
        auto items = LaunchItemOrdering::sortedSearchResultRefs(candidates, TilioLaunchSort::defaultOrder, query);
        benchmark::DoNotOptimize(LaunchItemOrdering::chunk(items, 35, 0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
    // What each item keeps for a keystroke to read: its terms, their characters, its entry in the candidate lists.
    const auto itemCount = static_cast<double>(candidates.size());
    const auto& terms = cache.terms();
    state.counters["terms/item"] = static_cast<double>(terms.size()) / itemCount;
    state.counters["termBytes/item"] = static_cast<double>(terms.bytes()) / itemCount;
    state.counters["listBytes/item"] = static_cast<double>(sizeof(const LaunchItem*) + sizeof(Uuid) +
                                                           sizeof(LaunchItemTextCache::Entry*) +
                                                           sizeof(LaunchItemTextCache::TermRanges) +
                                                           sizeof(LaunchItemSearchCandidates::Scan) + sizeof(std::int64_t));
}

// The first keystroke after the layout changed (one item renamed): what the
// store pays to show the first page of the results.
void firstKeystrokeAfterLayoutChange(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    StoreWithLayout fixture(count);
    auto& store = *fixture.store;
    fixture.scheduler.runUntilIdle();
    store.setSearchQuery("v");
    benchmark::DoNotOptimize(firstPageShown(store));
    const auto renamed = layout(count)[count / 35 / 2].items[3].id;
    std::size_t k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        store.renameItem(renamed, "Renamed " + std::to_string(k));
        store.setSearchQuery("");
        state.ResumeTiming();
        store.setSearchQuery(keystrokes[k++ % keystrokes.size()]);
        benchmark::DoNotOptimize(firstPageShown(store));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The first keystroke of a run, right after the layout was loaded: every
// item's texts are prepared unless that was done before the key came.
// `idleFirst`: the program was idle between the load and the keystroke.
// Also counts the minor page faults of the keystroke (fresh memory is costly on some machines).
void firstKeystrokeOfRun(benchmark::State& state, bool idleFirst) {
    const auto count = static_cast<std::size_t>(state.range(0));
    (void)layout(count);
    const auto minorFaults = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_minflt);
    };
    double faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<StoreWithLayout>(count);
        if (idleFirst) fixture->scheduler.runUntilIdle();
        const auto faultsBefore = minorFaults();
        state.ResumeTiming();
        fixture->store->setSearchQuery("v");
        benchmark::DoNotOptimize(firstPageShown(*fixture->store));
        state.PauseTiming();
        faults += minorFaults() - faultsBefore;
        fixture.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}
void firstKeystrokeOfRunAtOnce(benchmark::State& state) { firstKeystrokeOfRun(state, false); }
void firstKeystrokeOfRunAfterIdle(benchmark::State& state) { firstKeystrokeOfRun(state, true); }

void memoHit(benchmark::State& state) {
    StoreWithLayout fixture(static_cast<std::size_t>(state.range(0)));
    fixture.scheduler.runUntilIdle();
    fixture.store->setSearchQuery("cafe");
    benchmark::DoNotOptimize(firstPageShown(*fixture.store));
    for (auto _ : state) benchmark::DoNotOptimize(firstPageShown(*fixture.store));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// The fitted complexity (BigO) and the time per item (items_per_second) show the scaling.
BENCHMARK(keystrokeMemoMiss)->Arg(200)->Arg(1000)->Arg(10000)->Arg(20000)->Complexity()->Unit(benchmark::kMicrosecond);
BENCHMARK(firstKeystrokeAfterLayoutChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(firstKeystrokeOfRunAtOnce)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(firstKeystrokeOfRunAfterIdle)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(memoHit)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The allocator is set up as the program sets it up: large blocks are mapped
// on their own, so what a search allocates anew is faulted in anew.
int main(int argc, char** argv) {
    ProcessMemory::configureAllocator();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
