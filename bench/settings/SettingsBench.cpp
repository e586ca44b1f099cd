// What settings cost. Opening an effect now also reads its 设置 part and finds each value in the
// code (goal: at most 1 ms over an open without it); a change in the panel is written into the
// code, shown in the code window and loaded by the running preview (goal: 150 ms warm).

#include "bench/support/PickedEntryWindow.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/SettingsPanel.h"
#include "preview/client/PreviewClient.h"
#include "settings/EffectSettings.h"
#include "tests/support/ProgramFolder.h"

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace zarnivo;

namespace {

using Clock = std::chrono::steady_clock;

const QString Entry = QStringLiteral("按钮驱动背景");

QString sourceText()
{
    QFile file(QStringLiteral(ZARNIVO_CONTENT_DIR "/0/按钮驱动背景.wz"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The effect without its 设置 part: the open as it was before settings.
QString withoutSettings(const QString& code)
{
    const qsizetype start = code.indexOf(QStringLiteral("  设置："));
    const qsizetype end = code.indexOf(QStringLiteral("-->"));
    return start < 0 || end < start ? code : code.first(start) + code.sliced(end);
}

// A program folder with the about text and the one effect.
struct BenchFolder : zarnivo::test::ProgramFolder {
    explicit BenchFolder(const QString& effect)
        : ProgramFolder(Contents::Empty)
    {
        write(QStringLiteral("dat/about.wz"), QStringLiteral("关于"));
        write(QStringLiteral("dat/0/%1.wz").arg(Entry), effect);
    }
};

} // namespace

// Reading the settings of each category 0 effect alone: the part an open adds.
static void BM_ReadEffectSettings(benchmark::State& state)
{
    const QString code = sourceText();
    for (auto _ : state)
        benchmark::DoNotOptimize(readEffectSettings(code));
    state.SetLabel(QStringLiteral("%1 characters").arg(code.size()).toStdString());
}
BENCHMARK(BM_ReadEffectSettings)->Unit(benchmark::kMicrosecond);

// Opening 按钮驱动背景 into the code window: 0 without its 设置 part, 1 with it.
static void BM_OpenEffect(benchmark::State& state)
{
    const QString code = sourceText();
    const BenchFolder folder(state.range(0) ? code : withoutSettings(code));
    const auto window = bench::pickedEntryWindow(folder.folder(), Entry);
    for (auto _ : state)
        window->openSelectedEntry();
}
BENCHMARK(BM_OpenEffect)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// From a change in the panel to the page loaded in the warm preview.
static void BM_SettingChangeToPreview(benchmark::State& state)
{
    const BenchFolder folder(sourceText());
    const auto window = bench::pickedEntryWindow(folder.folder(), Entry);
    PreviewClient* client = window->previewClient();
    QString failure;
    bool loaded = false;
    QObject::connect(client, &PreviewClient::loaded, [&](bool ok) {
        loaded = true;
        if (!ok)
            failure = QStringLiteral("the page did not load");
    });
    QObject::connect(client, &PreviewClient::failed, [&](const QString& message) { failure = message; });
    int round = 0;
    auto wait = [&] {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (loaded || !failure.isEmpty())
                loop.quit();
        });
        poll.start(1);
        QTimer::singleShot(30000, &loop, [&] {
            failure = QStringLiteral("no load within 30 s (%1)").arg(round);
            loop.quit();
        });
        loop.exec();
    };
    window->findChild<QAction*>(QStringLiteral("settingsAction"))->trigger();
    wait();
    auto* colours
        = window->settingsPanel() ? qobject_cast<QListWidget*>(window->settingsPanel()->fieldOf(0)) : nullptr;
    if (!colours || !failure.isEmpty()) {
        state.SkipWithError(failure.isEmpty() ? "no colour list in the panel" : failure.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        loaded = false;
        const auto start = Clock::now();
        colours->item(0)->setText(QStringLiteral("#%1").arg(0x102030 + ++round, 6, 16, QLatin1Char('0')));
        wait();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!failure.isEmpty()) {
            state.SkipWithError(failure.toUtf8().constData());
            break;
        }
    }
}
BENCHMARK(BM_SettingChangeToPreview)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3);
