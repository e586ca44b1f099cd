#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Start-up to first paint, and peak memory, of the program beside a bare Qt Widgets window with
// the same two widgets, each as a fresh process. The two are started in turn, so that whatever
// else the machine is doing weighs on both alike; the counters compare their medians.
namespace {

struct Run {
    double milliseconds = 0;
    double peakMiB = 0;
};

bool startProbe(const char* name, Run& run)
{
    const std::string probe = std::string(ZARNIVO_RUNTIME_DIR "/") + name;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(probe.c_str(), probe.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage {};
    ::wait4(child, &status, 0, &usage);
    run.milliseconds
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

void BM_StartUpToFirstPaint(benchmark::State& state)
{
    std::vector<double> bareTimes, programTimes, bareMemory, programMemory;
    bool programFirst = false;
    for (auto _ : state) {
        Run bare, program;
        const bool ok = programFirst
            ? startProbe("zarnivo_startup_probe", program) && startProbe("zarnivo_bare_probe", bare)
            : startProbe("zarnivo_bare_probe", bare) && startProbe("zarnivo_startup_probe", program);
        if (!ok) {
            state.SkipWithError("the start-up probe failed");
            return;
        }
        programFirst = !programFirst;
        state.SetIterationTime(program.milliseconds / 1000.0);
        bareTimes.push_back(bare.milliseconds);
        programTimes.push_back(program.milliseconds);
        bareMemory.push_back(bare.peakMiB);
        programMemory.push_back(program.peakMiB);
    }
    state.counters["bare_ms"] = median(bareTimes);
    state.counters["program_ms"] = median(programTimes);
    state.counters["time_ratio"] = median(programTimes) / median(bareTimes);
    state.counters["bare_MiB"] = median(bareMemory);
    state.counters["program_MiB"] = median(programMemory);
    state.counters["memory_ratio"] = median(programMemory) / median(bareMemory);
}

} // namespace

BENCHMARK(BM_StartUpToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
