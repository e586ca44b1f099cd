#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueSearch.h"
#include "catalogue/EntrySearcher.h"
#include "core/DataFile.h"
#include "core/DataPaths.h"
#include "tests/support/ProgramFolder.h"

#include <QCoreApplication>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

using namespace zarnivo;

// A stale code search over a data folder whose only snippet is a 32 MiB file (the most the code
// window opens) without the text: it is cancelled while it reads that file, and the time from the
// cancel to the searching thread being free again is what a newer search waits before it starts.
// Measured on two shared cores (December 2026): 0.54-0.61 s median while the search only looked
// between files (it read and decoded the whole file first), 2-8 ms reading 256 KiB pieces.
namespace {

// The program folder with its one large snippet.
class LargeSnippet {
public:
    LargeSnippet()
        : m_program(test::ProgramFolder::Contents::Empty)
    {
        const Category& first = catalogue().front();
        const QByteArray line("<p>\xca\xf3\xb1\xea some ordinary text of an effect, padded out</p>\r\n");
        QByteArray bytes;
        bytes.reserve(CodeViewCapacityBytes);
        while (bytes.size() + line.size() <= CodeViewCapacityBytes)
            bytes += line;
        bytes.append(CodeViewCapacityBytes - bytes.size(), ' ');
        m_program.writeBytes(DataPaths::snippet(first.number, first.entries.front()), bytes);
    }
    QString folder() const { return m_program.folder(); }

private:
    test::ProgramFolder m_program;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The search on a thread of its own, told to stop through its stop function.
void BM_CodeSearchCancelLatency(benchmark::State& state)
{
    const LargeSnippet program;
    const auto intoTheFile = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        std::atomic_bool cancel = false;
        std::thread worker([&] {
            benchmark::DoNotOptimize(matchCode(program.folder(), QStringLiteral("no such word"), {},
                [&cancel](const QString&, qint64) { return cancel.load(); }));
        });
        std::this_thread::sleep_for(intoTheFile);
        const auto start = std::chrono::steady_clock::now();
        cancel = true;
        worker.join();
        state.SetIterationTime(secondsSince(start));
    }
}

// The same through the searcher, as the find bar uses it: the bar is cleared while the code is
// searched, and the searcher's thread is free again.
void BM_EntrySearcherCancelLatency(benchmark::State& state)
{
    const LargeSnippet program;
    const auto intoTheFile = std::chrono::milliseconds(state.range(0));
    EntrySearcher searcher(program.folder());
    searcher.setPause(std::chrono::milliseconds(0));
    for (auto _ : state) {
        searcher.search(QStringLiteral("no such word"));
        std::this_thread::sleep_for(intoTheFile);
        const auto start = std::chrono::steady_clock::now();
        searcher.search(QString());
        while (searcher.isThreadBusy())
            std::this_thread::yield();
        state.SetIterationTime(secondsSince(start));
        QCoreApplication::processEvents();
    }
}

} // namespace

// Cancelled 20 ms and 100 ms after the search began.
BENCHMARK(BM_CodeSearchCancelLatency)
    ->Arg(20)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_EntrySearcherCancelLatency)
    ->Arg(20)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
