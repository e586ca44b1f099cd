#include "app/ProgramParts.h"
#include "catalogue/CatalogueTree.h"
#include "mainwindow/MainWindow.h"
#include "tests/support/Files.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

using namespace zarnivo;

// How long the window is blocked by the code window's own work on a file near its capacity:
// opening it, opening it again, Ctrl+End and copying all of it. Each step is timed up to the end
// of a synchronous repaint, which is when the user sees its result. A large text is shown in
// slices while events run; the longest turn of the event loop meanwhile counts as a step too.
// The counters show each step, the longest, and the memory the copy costs.
namespace {

enum class Shape { OneLine, Lines };

double residentMiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

void resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

class CodeWindowScene {
public:
    CodeWindowScene(qint64 bytes, Shape shape)
    {
        write(QStringLiteral("dat/about.wz"), "about");
        // ASCII with a few GBK characters, as in a real snippet.
        const QByteArray unit = shape == Shape::OneLine ? QByteArray("var s='\xC4\xE3\xBA\xC3';x=1;")
                                                        : QByteArray("var s='\xC4\xE3\xBA\xC3';x=1;\r\n");
        QByteArray content = unit.repeated(int(bytes / unit.size()));
        write(QStringLiteral("dat/3/鼠标点击效果.wz"), content);
        m_window = std::make_unique<MainWindow>(m_dir.path() + QLatin1Char('/'),
            MessageDialogs([](const MessageRequest&) { return 0; }),
            programParts(m_dir.path() + QLatin1Char('/')));
        m_window->show();
        m_window->repaint();
        CatalogueTree* tree = m_window->catalogueTree();
        tree->setCurrentItem(tree->topLevelItem(3)->child(4));
    }

    template<typename Step> double timed(Step&& step)
    {
        const auto start = std::chrono::steady_clock::now();
        step();
        m_window->repaint();
        QCoreApplication::processEvents();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Runs events until the code window holds the whole text; returns the longest time one
    // turn of the event loop took meanwhile, which is how long the window was unresponsive.
    double finishLoading()
    {
        double longest = 0;
        while (m_window->codeView()->isLoading())
            longest = std::max(longest, timed([] { QCoreApplication::processEvents(); }));
        return longest;
    }

    MainWindow& window() { return *m_window; }

private:
    void write(const QString& name, const QByteArray& bytes)
    {
        zarnivo::test::writeFile(m_dir.filePath(name), bytes);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
};

void codeWindowSteps(benchmark::State& state, Shape shape)
{
    const qint64 bytes = state.range(0) * 1024 * 1024 / 10;
    double longest = 0, open = 0, loading = 0, loadTotal = 0, openAgain = 0, toEnd = 0, copy = 0,
           copyPeakMiB = 0, copyGrowthMiB = 0;
    qsizetype copied = 0;
    for (auto _ : state) {
        CodeWindowScene scene(bytes, shape);
        const auto loadStart = std::chrono::steady_clock::now();
        open = scene.timed([&] { scene.window().openSelectedEntry(); });
        loading = scene.finishLoading();
        loadTotal = std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStart).count();
        openAgain = scene.timed([&] { scene.window().openSelectedEntry(); });
        loading = std::max(loading, scene.finishLoading());
        toEnd = scene.timed([&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QApplication::sendEvent(scene.window().codeView(), &press);
        });
        scene.window().codeView()->selectAll();
        scene.window().repaint();
        QApplication::clipboard()->clear();
        const double before = residentMiB("VmRSS:");
        resetPeakMemory();
        copy = scene.timed(
            [&] { scene.window().findChild<QAction*>(QStringLiteral("copyAction"))->trigger(); });
        copyPeakMiB = residentMiB("VmHWM:");
        copyGrowthMiB = copyPeakMiB - before;
        copied = QApplication::clipboard()->text().size();
        longest = std::max({ open, loading, openAgain, toEnd, copy });
        state.SetIterationTime(longest);
    }
    state.counters["open_s"] = open;
    state.counters["loading_turn_s"] = loading;
    state.counters["loaded_after_s"] = loadTotal;
    state.counters["open_again_s"] = openAgain;
    state.counters["ctrl_end_s"] = toEnd;
    state.counters["copy_all_s"] = copy;
    state.counters["longest_s"] = longest;
    state.counters["copy_peak_MiB"] = copyPeakMiB;
    state.counters["copy_growth_MiB"] = copyGrowthMiB;
    state.counters["copied_chars"] = double(copied);
}

void BM_CodeWindow_OneLine(benchmark::State& state)
{
    codeWindowSteps(state, Shape::OneLine);
}
void BM_CodeWindow_Lines(benchmark::State& state)
{
    codeWindowSteps(state, Shape::Lines);
}

} // namespace

// Sizes in tenths of a MiB: 20 MB, and just under the 32 MiB capacity.
BENCHMARK(BM_CodeWindow_OneLine)
    ->Arg(191)
    ->Arg(319)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_CodeWindow_Lines)->Arg(319)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
