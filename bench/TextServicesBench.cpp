/*
 * Measures the per-name cost of the TextServices text operations over one fixed list of 1,000
 * names: folding then lowercasing, making a sort key, counting graphemes, and two ways of sorting
 * the whole list. The list is built once and shared by every benchmark. Each benchmark reports
 * iterations times the list size as items processed, so items_per_second counts names. The two
 * sort benchmarks compare calling localizedStandardCompare inside each comparison with making one
 * key per name and comparing the keys as plain strings.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Text/TextServices.hpp"

using namespace tilio;

namespace {

// 1,000 application-like names: Latin with and without diacritics, full-width
// forms, Japanese, Chinese and Korean, numbered versions and long names.
const std::vector<std::string>& names() {
    // A function-local static set by a lambda runs once, on the first call, which comes before any
    // timing loop starts.
    static const std::vector<std::string> list = [] {
        const std::vector<std::string> first = {"Photo", "Café", "Écran", "Über", "Note", "Sound", "Ｍｅｍｏ",
                                                "写真", "日本語", "カレンダー", "ｶﾒﾗ", "音乐", "지도", "Straße",
                                                "Résumé", "Color", "Ñandú", "Øresund", "Data", "Terminal"};
        const std::vector<std::string> second = {"Studio", "Recorder", "Éditeur", "Viewer", "管理", "プレーヤー",
                                                 "Sync", "Manager Pro", "메모", "Converter", "Ｐｌｕｓ", "Lite"};
        std::vector<std::string> out;
        // The loop stops at exactly 1,000 names. For example, i = 5 takes first[5] and second[5 /
        // 3 = 1] and, since 5 % 4 == 1, appends " 5", giving "Sound Recorder 5".
        for (int i = 0; out.size() < 1000; ++i) {
            std::string name = first[i % first.size()] + " " + second[(i / 3) % second.size()];
            if (i % 4 == 1) name += " " + std::to_string(i % 37);
            // Every 25th name, 40 in all, gets the long tail, so a few names are far longer than
            // the rest.
            if (i % 25 == 0) name += " — Professional Edition for Teams and Creative Workflows (Universal)";
            out.push_back(std::move(name));
        }
        return out;
    }();
    return list;
}

void foldEveryName(benchmark::State& state) {
    const auto& list = names();
    TextServices::FoldOptions options;
    for (auto _ : state) {
        for (const auto& name : list)
            benchmark::DoNotOptimize(TextServices::lowercased(TextServices::fold(name, options, "en-US"), "en-US"));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}
BENCHMARK(foldEveryName);

void sortKeyEveryName(benchmark::State& state) {
    const auto& list = names();
    for (auto _ : state) {
        for (const auto& name : list) benchmark::DoNotOptimize(TextServices::localizedStandardSortKey(name));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}
BENCHMARK(sortKeyEveryName);

void graphemeCountEveryName(benchmark::State& state) {
    const auto& list = names();
    for (auto _ : state) {
        for (const auto& name : list) benchmark::DoNotOptimize(TextServices::graphemeCount(name));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}
BENCHMARK(graphemeCountEveryName);

// Sorting the names as the store does, by comparison, and by sort keys made once.
void sortByCompare(benchmark::State& state) {
    for (auto _ : state) {
        // Each iteration copies the list so it sorts unsorted input. The copy is timed along with
        // the sort.
        auto list = names();
        std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
            // Called on every comparison, so about n log n times for n names, not once per name.
            return TextServices::localizedStandardCompare(a, b) < 0;
        });
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names().size()));
}
BENCHMARK(sortByCompare);

void sortBySortKeys(benchmark::State& state) {
    for (auto _ : state) {
        // The pointers refer into the static list, which lives and stays unchanged for the whole
        // run.
        std::vector<std::pair<std::string, const std::string*>> keyed;
        keyed.reserve(names().size());
        // One key per name, so 1,000 key calls per iteration. The sort then compares std::string
        // bytewise.
        for (const auto& name : names()) keyed.emplace_back(TextServices::localizedStandardSortKey(name), &name);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(keyed.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names().size()));
}
BENCHMARK(sortBySortKeys);

}  // namespace

BENCHMARK_MAIN();
