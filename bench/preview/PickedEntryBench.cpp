// Preview as the user gives it: an entry picked in the catalogue, the Preview command, and the
// effect's page loaded in the preview window. The command reads the entry's file again, shows it
// in the code window and hands it to the helper. Cold: the first preview of a program run, the
// helper started by it (goal: 600 ms); warm: the helper is running (goal: 150 ms).

#include "bench/support/PickedEntryWindow.h"
#include "mainwindow/MainWindow.h"
#include "preview/client/PreviewClient.h"
#include "tests/support/ProgramFolder.h"

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace zarnivo;

namespace {

using Clock = std::chrono::steady_clock;

const QString Entry = QStringLiteral("非图片鼠标跟踪");

// A program folder with the about text and one effect of about the catalogue's usual size.
struct BenchFolder : zarnivo::test::ProgramFolder {
    BenchFolder()
        : ProgramFolder(Contents::Empty)
    {
        write(QStringLiteral("dat/about.wz"), QStringLiteral("关于"));
        QString html = QStringLiteral(
            "<!-- 小球跟随鼠标 -->\n<style>\n#ball{position:fixed;width:24px;height:24px;"
            "border-radius:50%;background:#e63946}\n</style>\n<div id=\"ball\"></div>\n<script>\n"
            "const ball = document.getElementById('ball');\n"
            "document.addEventListener('mousemove', (e) => { ball.style.left = e.clientX + 'px';"
            " ball.style.top = e.clientY + 'px'; });\n</script>\n");
        while (html.size() < 4000)
            html += QStringLiteral("<!-- 说明文字，让代码长度接近目录里的特效。 -->\n");
        write(QStringLiteral("dat/3/%1.wz").arg(Entry), html);
    }
};

// Gives the Preview command and waits for the page's load; says why it failed, if it did.
QString previewAndWait(MainWindow& window, double& seconds)
{
    PreviewClient* client = window.previewClient();
    QEventLoop loop;
    QString failure;
    QObject::connect(client, &PreviewClient::loaded, &loop, [&](bool ok) {
        if (!ok)
            failure = QStringLiteral("the page did not load");
        loop.quit();
    });
    QObject::connect(client, &PreviewClient::failed, &loop, [&](const QString& message) {
        failure = message;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, [&] {
        failure = QStringLiteral("no load within 30 s");
        loop.quit();
    });
    auto* preview = window.findChild<QAction*>(QStringLiteral("previewAction"));
    const auto start = Clock::now();
    preview->trigger();
    if (failure.isEmpty())
        loop.exec();
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return failure;
}

bool timePreview(benchmark::State& state, MainWindow& window)
{
    double seconds = 0;
    const QString failure = previewAndWait(window, seconds);
    state.SetIterationTime(seconds);
    if (!failure.isEmpty())
        state.SkipWithError(failure.toUtf8().constData());
    return failure.isEmpty();
}

} // namespace

static void BM_PreviewPickedEntryCold(benchmark::State& state)
{
    const BenchFolder folder;
    for (auto _ : state) {
        const auto window = bench::pickedEntryWindow(folder.folder(), Entry);
        if (!timePreview(state, *window))
            break;
    }
}
BENCHMARK(BM_PreviewPickedEntryCold)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3);

static void BM_PreviewPickedEntryWarm(benchmark::State& state)
{
    const BenchFolder folder;
    const auto window = bench::pickedEntryWindow(folder.folder(), Entry);
    double seconds = 0;
    if (const QString failure = previewAndWait(*window, seconds); !failure.isEmpty()) {
        state.SkipWithError(failure.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        if (!timePreview(state, *window))
            break;
    }
}
BENCHMARK(BM_PreviewPickedEntryWarm)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3);
