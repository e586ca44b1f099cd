// The preview as the user feels it: from pressing Preview to the effect's page having loaded.
// Cold, the helper starts with the first page (goal: 600 ms); warm, it is running and gets the
// next page (goal: 150 ms). As root the engine needs QTWEBENGINE_DISABLE_SANDBOX=1 in the
// environment.

#include "preview/client/PreviewClient.h"

#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

using namespace zarnivo;

namespace {

using Clock = std::chrono::steady_clock;

// About the size and make of an effect in the catalogue: a comment, a style, markup and a
// script that animates and follows the pointer.
QString typicalEffect(int variant)
{
    QString html = QStringLiteral(
        "<!--\n预览测速用的特效 %1：小球跟随鼠标，点击时变色。\n-->\n"
        "<style>\n#ball{position:fixed;width:24px;height:24px;border-radius:50%;"
        "background:#e63946;left:0;top:0}\np{font:15px/1.6 sans-serif;margin:24px}\n</style>\n"
        "<p>移动鼠标试试。</p>\n<div id=\"ball\"></div>\n<script>\n(() => {\n"
        "  const ball = document.getElementById('ball');\n  let x = 0, y = 0, tx = 0, ty = 0;\n"
        "  document.addEventListener('mousemove', (e) => { tx = e.clientX; ty = e.clientY; });\n"
        "  document.addEventListener('click', () => { ball.style.background = '#457b9d'; });\n"
        "  const step = () => {\n    x += (tx - x) * 0.2; y += (ty - y) * 0.2;\n"
        "    ball.style.transform = `translate(${x}px, ${y}px)`;\n    requestAnimationFrame(step);\n"
        "  };\n  requestAnimationFrame(step);\n})();\n</script>\n")
                       .arg(variant);
    while (html.size() < 4000)
        html += QStringLiteral("<!-- 说明文字，让代码长度接近目录里的特效。 -->\n");
    return html;
}

// Shows a page and waits for it to load; returns why it did not, if it did not.
QString showAndWait(PreviewClient& client, const QString& html)
{
    QEventLoop loop;
    QString failure;
    const auto loaded = QObject::connect(&client, &PreviewClient::loaded, &loop, [&](bool ok) {
        if (!ok)
            failure = QStringLiteral("the page did not load");
        loop.quit();
    });
    const auto failed = QObject::connect(&client, &PreviewClient::failed, &loop, [&](const QString& message) {
        failure = message;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, [&] {
        failure = QStringLiteral("no load within 30 s");
        loop.quit();
    });
    client.show(QStringLiteral("测速"), html);
    if (failure.isEmpty())
        loop.exec();
    QObject::disconnect(loaded);
    QObject::disconnect(failed);
    return failure;
}

} // namespace

// Times one preview as the iteration's time; false (and the benchmark skipped) when it failed.
static bool timePreview(benchmark::State& state, PreviewClient& client, int variant)
{
    const auto start = Clock::now();
    const QString failure = showAndWait(client, typicalEffect(variant));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!failure.isEmpty())
        state.SkipWithError(failure.toUtf8().constData());
    return failure.isEmpty();
}

static void BM_PreviewCold(benchmark::State& state)
{
    int variant = 0;
    for (auto _ : state) {
        PreviewClient client;
        client.setHelperPath(QStringLiteral(ZARNIVO_PREVIEW_HELPER));
        if (!timePreview(state, client, ++variant))
            break;
    }
}
BENCHMARK(BM_PreviewCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

// A client whose helper is running and has shown a first page; null, with the benchmark
// skipped, when that fails.
static std::unique_ptr<PreviewClient> startedClient(benchmark::State& state, int& variant)
{
    auto client = std::make_unique<PreviewClient>();
    client->setHelperPath(QStringLiteral(ZARNIVO_PREVIEW_HELPER));
    if (const QString failure = showAndWait(*client, typicalEffect(++variant)); !failure.isEmpty()) {
        state.SkipWithError(failure.toUtf8().constData());
        return nullptr;
    }
    return client;
}

static void BM_PreviewWarm(benchmark::State& state)
{
    int variant = 0;
    const std::unique_ptr<PreviewClient> started = startedClient(state, variant);
    if (!started)
        return;
    PreviewClient& client = *started;
    for (auto _ : state) {
        if (!timePreview(state, client, ++variant))
            break;
    }
}
BENCHMARK(BM_PreviewWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

// The next preview after a page that ran away (goal: as a cold preview, 600 ms): an endless loop,
// a storm of dialogs, a storm of windows, and a page that writes without end. The runaway page
// gets a second to get going; only the next preview is timed.
static void BM_PreviewAfterRunaway(benchmark::State& state)
{
    static const QString runaways[] = {
        QStringLiteral("<script>setTimeout(() => { for (;;) {} }, 0)</script>"),
        QStringLiteral("<script>setTimeout(() => { for (;;) alert('又一个') }, 0)</script>"),
        QStringLiteral("<script>setTimeout(() => { for (;;) window.open('about:blank') }, 0)</script>"),
        QStringLiteral("<script>setTimeout(() => { const s = '<p>' + 'x'.repeat(100 << 20); "
                       "for (;;) document.write(s) }, 0)</script>"),
    };
    int variant = 0;
    const std::unique_ptr<PreviewClient> started = startedClient(state, variant);
    if (!started)
        return;
    PreviewClient& client = *started;
    for (auto _ : state) {
        showAndWait(client, runaways[state.range(0)]);
        QEventLoop settle;
        QTimer::singleShot(1000, &settle, &QEventLoop::quit);
        settle.exec();
        if (!timePreview(state, client, ++variant))
            break;
    }
}
BENCHMARK(BM_PreviewAfterRunaway)
    ->ArgName("case")
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
