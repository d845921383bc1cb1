// Loading and saving the layout file, whole and phase by phase; and the one
// load that start-up pays, in a new process (FreshProcessLoad: the program
// runs itself with --load-once, which loads the file once and reports the
// time and the page faults of that load). `--write-layout <items> <file>`
// writes the benchmark's layout, to profile one load with perf or valgrind.
// The allocator is set up as the program sets it up.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <map>
#include <memory>

#include <simdjson.h>

#include "Models/LayoutDecoder.hpp"
#include "Models/SimdJsonAccess.hpp"
#include "Models/TilioData.hpp"
#include "Platform/Files/AtomicFile.hpp"
#include "Platform/Files/Url.hpp"
#include "Platform/Memory/ProcessMemory.hpp"
#include "Services/TilioDatabase.hpp"

using namespace tilio;
namespace fs = std::filesystem;

namespace {

// A layout like a real one: pages of 35, a folder of six on every page,
// bundle data on applications, a few renamed, hidden or often used.
std::vector<LaunchPage> makeLayout(int itemCount) {
    // The folder is counted in made, so itemCount includes folders. A full page holds the folder,
    // 34 loose applications (slots 0 to 33) and 6 folder members (slots 34 to 39). For 200 items
    // that is four full pages of 41 entries, and a fifth page with a folder and 35 applications,
    // one of them inside the folder.
    std::vector<LaunchPage> pages;
    int made = 0;
    for (std::int64_t p = 0; made < itemCount; ++p) {
        LaunchPage page{Uuid::random(), p, {}};
        LaunchItem folder;
        folder.id = Uuid::random();
        folder.kind = LaunchItemKind::folder;
        folder.displayName = "Folder " + std::to_string(p);
        folder.url = "tilio://folder/" + folder.id.toString();
        folder.addedAt = Date{786520800.0 + p};
        folder.sortIndex = 34;
        page.items.push_back(folder);
        ++made;
        // The loop also stops at itemCount, so the last page can be short and the total always
        // equals itemCount.
        for (int slot = 0; slot < 40 && made < itemCount; ++slot, ++made) {
            LaunchItem item;
            item.id = Uuid::random();
            item.displayName = "Application Number " + std::to_string(made);
            item.subtitle = "Applications";
            item.sourcePath = "/Applications/Application Number " + std::to_string(made) + ".app";
            item.url = Url::fileUrl(item.sourcePath, true);
            item.bundleIdentifier = "com.example.application" + std::to_string(made);
            item.bundleName = item.displayName;
            item.version = "1." + std::to_string(made % 17);
            item.applicationCategory = "public.app-category.productivity";
            // Every fifth item has localized names, every ninth a custom name, every fourth a
            // last-opened date and every fiftieth is hidden; open counts run 0 to 6, and the dates
            // carry fractions of a second.
            if (made % 5 == 0) item.localizedDisplayNames = std::vector<std::string>{item.displayName, "应用程序", "アプリ"};
            if (made % 9 == 0) item.customDisplayName = "Renamed " + std::to_string(made);
            if (made % 4 == 0) item.lastOpenedAt = Date{786520800.25 + made};
            item.openCount = made % 7;
            item.isHidden = made % 50 == 0;
            item.addedAt = Date{700000000.5 + made};
            if (slot < 34) {
                item.sortIndex = slot;
            } else {
                item.parentID = folder.id;
                item.sortIndex = slot - 34;
            }
            page.items.push_back(item);
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

// Holds one layout size: a folder created by mkdtemp, the layout file inside it, the pages and
// their encoded bytes. The destructor removes the folder and ignores errors.
struct Fixture {
    fs::path folder;
    fs::path file;
    std::vector<LaunchPage> pages;
    std::string bytes;
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

// Built once per size, on first use.
Fixture& fixture(int itemCount) {
    // Keyed by item count; operator[] creates an empty slot on the first request for a size, which
    // is then filled, so files are written only for the sizes that run.
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& slot = fixtures[itemCount];
    if (!slot) {
        slot = std::make_unique<Fixture>();
        std::string pattern = (fs::temp_directory_path() / "tilio-layout-bench-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in the string's own buffer and creates the folder.
        slot->folder = ::mkdtemp(pattern.data());
        slot->file = slot->folder / "Tilio" / "pages.json";
        slot->pages = makeLayout(itemCount);
        slot->bytes = TilioData{slot->pages}.encode();
        // The Tilio subfolder does not exist yet, so the write creates the parent.
        AtomicFile::write(slot->file, slot->bytes, true);
    }
    return *slot;
}

// The bytes counter is the encoded file size, and bytes processed is iterations times that size,
// so each benchmark reports throughput over the same file.
void setBytes(benchmark::State& state, const Fixture& f) {
    state.counters["bytes"] = static_cast<double>(f.bytes.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}

void Load(benchmark::State& state) {
    auto& f = fixture(static_cast<int>(state.range(0)));
    // The whole load through the database: read, parse and decode on each iteration.
    TilioDatabase database(f.file);
    for (auto _ : state) benchmark::DoNotOptimize(database.loadPages());
    setBytes(state, f);
}

void LoadRead(benchmark::State& state) {
    auto& f = fixture(static_cast<int>(state.range(0)));
    // Only the read, limited to the database's largest allowed file size.
    for (auto _ : state) benchmark::DoNotOptimize(AtomicFile::read(f.file, TilioDatabase::maxFileBytes));
    setBytes(state, f);
}

void LoadParse(benchmark::State& state) {
    auto& f = fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new parser on each iteration, so its setup is timed with the parse.
        simdjson::dom::parser parser;
        benchmark::DoNotOptimize(parser.parse(f.bytes).error());
    }
    setBytes(state, f);
}

void LoadDecode(benchmark::State& state) {
    auto& f = fixture(static_cast<int>(state.range(0)));
    simdjson::dom::parser parser;
    // Parsed once outside the loop, so only the decode into pages is timed.
    simdjson::dom::element document = parser.parse(f.bytes).value();
    for (auto _ : state)
        benchmark::DoNotOptimize(LayoutDecoder<SimdJsonAccess>::document(SimdJsonAccess::root(document),
                                                                         JsonDateEncoding::secondsSinceReferenceDate));
    setBytes(state, f);
}

void Save(benchmark::State& state) {
    auto& f = fixture(static_cast<int>(state.range(0)));
    TilioDatabase database(f.file);
    // The whole save: each iteration encodes the pages and rewrites the file.
    for (auto _ : state) benchmark::DoNotOptimize(database.savePages(f.pages));
    setBytes(state, f);
}

void SaveEncode(benchmark::State& state) {
    auto& f = fixture(static_cast<int>(state.range(0)));
    // Only the encoding, with nothing written.
    TilioData data{f.pages};
    for (auto _ : state) benchmark::DoNotOptimize(data.encode());
    setBytes(state, f);
}

void SaveWrite(benchmark::State& state) {
    auto& f = fixture(static_cast<int>(state.range(0)));
    // Only the write, using bytes encoded in advance.
    for (auto _ : state) benchmark::DoNotOptimize(AtomicFile::write(f.file, f.bytes, true));
    setBytes(state, f);
}

// In the child: one load of `file`, timed; prints "<nanoseconds> <minor faults>
// <pages> <CPU nanoseconds>". CPU time (kernel time included) is less
// disturbed than wall time on a busy machine.
int loadOnce(const char* file) {
    // Adds user and system time. For example, 1,500 µs of user time and 500 µs of system time give
    // 2,000,000 ns.
    auto cpuNanoseconds = [](const rusage& usage) {
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000'000LL +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1'000LL;
    };
    rusage before{}, after{};
    // The usage readings enclose only the load, so their difference in minor faults belongs to
    // that load alone.
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    const auto pages = TilioDatabase(file).loadPages();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    getrusage(RUSAGE_SELF, &after);
    std::printf("%lld %ld %zu %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()),
                after.ru_minflt - before.ru_minflt, pages.size(), cpuNanoseconds(after) - cpuNanoseconds(before));
    // A load that returns no pages exits with 1, which the parent reports as a failure.
    return pages.empty() ? 1 : 0;
}

void FreshProcessLoad(benchmark::State& state) {
    auto& f = fixture(static_cast<int>(state.range(0)));
    // The benchmark starts another copy of its own executable, found through the Linux /proc link.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string file = f.file.string();
    double faults = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        int out[2];
        if (pipe(out) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output goes to the pipe's write end, and the child closes the read
        // end.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* arguments[] = {const_cast<char*>(self.c_str()), const_cast<char*>("--load-once"),
                             const_cast<char*>(file.c_str()), nullptr};
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its copy of the write end so that read returns end of file once the
        // child exits; without this the read loop would never end.
        close(out[1]);
        std::string text;
        char buffer[256];
        // Reads until end of file and keeps the child's whole line.
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        close(out[0]);
        int status = 0;
        // Waited for only if the spawn succeeded; otherwise pid holds no process.
        if (spawned == 0) waitpid(pid, &status, 0);
        long long nanoseconds = 0;
        long minorFaults = 0;
        std::size_t pageCount = 0;
        long long cpuNanoseconds = 0;
        // A failed spawn, an abnormal or nonzero exit, or a line without all four numbers ends the
        // benchmark.
        if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            std::sscanf(text.c_str(), "%lld %ld %zu %lld", &nanoseconds, &minorFaults, &pageCount, &cpuNanoseconds) != 4) {
            state.SkipWithError("the loading process failed");
            return;
        }
        // With manual time, each iteration is timed as the child's own load time, not the cost of
        // starting the process.
        state.SetIterationTime(static_cast<double>(nanoseconds) * 1e-9);
        faults += static_cast<double>(minorFaults);
        cpuSeconds += static_cast<double>(cpuNanoseconds) * 1e-9;
    }
    // kAvgIterations divides the sums by the iteration count, giving faults and CPU milliseconds
    // per load.
    state.counters["page_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
    state.counters["load_cpu_ms"] = benchmark::Counter(cpuSeconds * 1e3, benchmark::Counter::kAvgIterations);
    setBytes(state, f);
}

}  // namespace

// The sizes and unit shared by every in-process benchmark.
#define LAYOUT_SIZES ->Arg(200)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)
BENCHMARK(Load) LAYOUT_SIZES;
// Only 1,000 and 5,000 items; the iteration time comes from SetIterationTime.
BENCHMARK(FreshProcessLoad)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LoadRead) LAYOUT_SIZES;
BENCHMARK(LoadParse) LAYOUT_SIZES;
BENCHMARK(LoadDecode) LAYOUT_SIZES;
BENCHMARK(Save) LAYOUT_SIZES;
BENCHMARK(SaveEncode) LAYOUT_SIZES;
BENCHMARK(SaveWrite) LAYOUT_SIZES;

int main(int argc, char** argv) {
    ProcessMemory::configureAllocator();  // as the program does
    // Child mode is checked before benchmark::Initialize, so the library never parses these
    // arguments; the allocator is already configured for the child too.
    if (argc == 3 && std::strcmp(argv[1], "--load-once") == 0) return loadOnce(argv[2]);
    // The item count is read with atoi, and the exit code is 0 only if the write succeeded.
    if (argc == 4 && std::strcmp(argv[1], "--write-layout") == 0)
        return AtomicFile::write(argv[3], TilioData{makeLayout(std::atoi(argv[2]))}.encode(), true).ok() ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
