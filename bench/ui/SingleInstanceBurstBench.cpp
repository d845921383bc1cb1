// A burst of connections to the running program's single-instance socket, each closed at once, while a
// later start sends its request every few milliseconds: the longest time without an answer, from the
// burst's start until a second and a half after the idle limit of its last connection, the longest after
// the burst's end, and the main thread's CPU over the whole.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "Platform/Qt/QtScheduler.hpp"
#include "Platform/Qt/QtSingleInstance.hpp"
#include "fixtures/TemporaryFolder.hpp"

using namespace tilio;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double threadCpu() {
    timespec spent{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return double(spent.tv_sec) + double(spent.tv_nsec) * 1e-9;
}

// Connects `count` times, closing each connection at once; a connection the full backlog turns away is
// tried again.
void burstOfConnections(const std::string& path, long count) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    for (long made = 0; made < count;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) ++made;
        else std::this_thread::yield();
        ::close(fd);
    }
}

double longestGap(double from, const std::vector<double>& answers, double to) {
    double longest = 0, last = from;
    for (double answer : answers) {
        if (answer < from) continue;
        longest = std::max(longest, answer - last);
        last = answer;
    }
    return std::max(longest, to - last);
}

void ConnectionBurst(benchmark::State& state) {
    const long count = state.range(0);
    fixtures::TemporaryFolder folder("tilio-burst-bench");
    const QString name = QString::fromStdString((folder / "socket").string());
    QtScheduler scheduler;
    double gap = 0, gapAfter = 0, cpu = 0, burstTime = 0;
    long answered = 0;
    for (auto _ : state) {
        QtSingleInstance running(name, scheduler, [](const QByteArray&) {});
        if (!running.isListening()) return state.SkipWithError("the program cannot listen");
        std::atomic<bool> burstDone{false}, stop{false}, probeDone{false};
        double burstEnd = 0;
        std::vector<double> answers;
        std::thread probe([&] {
            while (!stop) {
                if (QtSingleInstance::notifyRunningInstance(name, "reopen", 60000) ==
                    QtSingleInstance::Handover::taken)
                    answers.push_back(now());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            probeDone = true;
        });
        const double start = now();
        const double cpuStart = threadCpu();
        std::thread burst([&] {
            burstOfConnections(running.path(), count);
            burstEnd = now();
            burstDone = true;
        });
        // The event loop runs as the program's does, idle between events; a timer looks in now and then.
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (burstDone && now() >= burstEnd + QtSingleInstance::idleLimit + 1.5) loop.quit();
        });
        check.start(20);
        loop.exec();
        check.stop();
        const double end = now();
        cpu = threadCpu() - cpuStart;
        stop = true;
        while (!probeDone) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        probe.join();
        burst.join();
        gap = longestGap(start, answers, end);
        gapAfter = longestGap(burstEnd, answers, end);
        burstTime = burstEnd - start;
        answered = long(answers.size());
        if (answers.empty()) return state.SkipWithError("no request was answered");
    }
    state.counters["longest_gap_ms"] = gap * 1000;
    state.counters["longest_gap_after_burst_ms"] = gapAfter * 1000;
    state.counters["main_cpu_ms"] = cpu * 1000;
    state.counters["burst_ms"] = burstTime * 1000;
    state.counters["answers"] = double(answered);
}
BENCHMARK(ConnectionBurst)->Arg(10000)->Arg(35000)->Arg(70000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
