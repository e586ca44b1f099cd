#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Start-up to first paint, and peak memory, of the program beside a bare Qt Widgets window with
// the same two widgets, each as a fresh process.
namespace {

void startUp(benchmark::State& state, const char* mode)
{
    const std::string probe = ZARNIVO_RUNTIME_DIR "/zarnivo_startup_probe";
    long peakKiB = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::execl(probe.c_str(), probe.c_str(), mode, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        rusage usage {};
        ::wait4(child, &status, 0, &usage);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the start-up probe failed");
            break;
        }
        state.SetIterationTime(elapsed.count());
        peakKiB = std::max(peakKiB, usage.ru_maxrss);
    }
    state.counters["peak_rss_MiB"] = double(peakKiB) / 1024.0;
}

void BM_StartUpToFirstPaint_Program(benchmark::State& state) { startUp(state, "program"); }
void BM_StartUpToFirstPaint_BareWindow(benchmark::State& state) { startUp(state, "bare"); }

} // namespace

BENCHMARK(BM_StartUpToFirstPaint_BareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_StartUpToFirstPaint_Program)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
