// Scanning 500 application bundles, against the time merely to read the
// files a scan reads (the floor any scanner stands on). Warm page cache.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "Platform/UserDefaults.hpp"
#include "Services/ApplicationScanner.hpp"
#include "fixtures/SampleHome.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;
using namespace tilio::fixtures;
namespace fs = std::filesystem;

namespace {

constexpr int bundleCount = 500;

// Written once per run: 500 bundles with en, zh-Hans and ja names, XML and binary plists alternating.
const fs::path& applications() {
    static TemporaryFolder folder("tilio-scanner-bench");
    static const fs::path root = [] {
        static UserDefaults defaults;  // in memory: the scan reads the language from it
        UserDefaults::setStandard(&defaults);
        SampleHome::writeManyApplications(folder / "Applications", bundleCount);
        return folder / "Applications";
    }();
    return root;
}

std::size_t readWhole(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buffer[16384];
    std::size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) total += static_cast<std::size_t>(n);
    ::close(fd);
    return total;
}

// The same walk and the same files, without understanding any of them:
// every folder listed, each bundle's Info.plist, Resources folder and its
// three InfoPlist.strings read, its dates taken.
std::size_t readSameFiles(const fs::path& folder) {
    std::size_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto& path = entry.path();
        if (path.extension() != ".app") {
            if (entry.is_directory()) bytes += readSameFiles(path);
            continue;
        }
        struct statx info {};
        ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info);
        bytes += readWhole(path / "Contents/Info.plist");
        for (const auto& localization : fs::directory_iterator(path / "Contents/Resources"))
            bytes += readWhole(localization.path() / "InfoPlist.strings");
    }
    return bytes;
}

void BM_ScanApplications(benchmark::State& state) {
    const ApplicationScanner scanner({applications()});
    for (auto _ : state) {
        auto result = scanner.scanNow();
        if (result.items.size() != bundleCount) state.SkipWithError("wrong number of applications");
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * bundleCount);
}
BENCHMARK(BM_ScanApplications)->Unit(benchmark::kMillisecond);

void BM_ReadTheSameFilesOnly(benchmark::State& state) {
    const auto& root = applications();
    for (auto _ : state) benchmark::DoNotOptimize(readSameFiles(root));
    state.SetItemsProcessed(state.iterations() * bundleCount);
}
BENCHMARK(BM_ReadTheSameFilesOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
