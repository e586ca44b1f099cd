#include "app/ProgramParts.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueSearch.h"
#include "catalogue/CatalogueTree.h"
#include "mainwindow/FindBar.h"
#include "mainwindow/MainWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

using namespace zarnivo;

// From a keystroke in the find bar to the filtered tree on screen, in the main window over the
// data folder the build makes (102 snippets). A name or pinyin query is done when the keystroke's
// handler returns; a code query when the code search's result is in the tree. Between runs the
// bar is cleared, which gives the tree back.
namespace {

class FindScene {
public:
    FindScene()
    {
        m_window = std::make_unique<MainWindow>(QStringLiteral(ZARNIVO_RUNTIME_DIR "/"),
            MessageDialogs([](const MessageRequest&) { return 0; }),
            programParts(QStringLiteral(ZARNIVO_RUNTIME_DIR "/")));
        m_window->show();
        m_window->repaint();
        m_bar = m_window->findChild<FindBar*>(QStringLiteral("findBar"));
        // The pinyin is read once per run of the program; this waits for it, outside the timing.
        catalogueReadings().waitForFinished();
        type(QStringLiteral("warm"));
        settle();
        type(QString());
    }

    void type(const QString& text) { m_bar->editor()->setText(text); }

    // Runs events until the code search for the current text has reported.
    void settle()
    {
        while (m_bar->isSearchingCode())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }

    MainWindow& window() { return *m_window; }

private:
    std::unique_ptr<MainWindow> m_window;
    FindBar* m_bar = nullptr;
};

void keystrokeToTree(benchmark::State& state, const QString& text, bool waitForCode)
{
    FindScene scene;
    int shown = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        scene.type(text);
        if (waitForCode)
            scene.settle();
        scene.window().repaint();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        shown = 0;
        CatalogueTree* tree = scene.window().catalogueTree();
        // The matches stand on their own at the top of the tree while a search is on.
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* node = tree->topLevelItem(i);
            if (node->isHidden())
                continue;
            if (CatalogueTree::isEntry(node))
                ++shown;
            for (int j = 0; j < node->childCount(); ++j)
                shown += node->child(j)->isHidden() ? 0 : 1;
        }
        scene.settle();
        scene.type(QString());
        scene.window().repaint();
        state.ResumeTiming();
    }
    state.counters["entries_shown"] = shown;
}

void BM_FindBar_NameQuery(benchmark::State& state)
{
    keystrokeToTree(state, QStringLiteral("鼠标"), false);
}
void BM_FindBar_PinyinQuery(benchmark::State& state)
{
    keystrokeToTree(state, QStringLiteral("sbdj"), false);
}
void BM_FindBar_CodeQuery(benchmark::State& state)
{
    keystrokeToTree(state, QStringLiteral("canvas"), true);
}
void BM_FindBar_CodeQueryNoMatch(benchmark::State& state)
{
    keystrokeToTree(state, QStringLiteral("webgl2"), true);
}

// What the first use of the bar costs, on its own thread: building ICU's transliterator and
// reading the 102 names. ICU keeps the compiled rules for the rest of the process, so only a run
// on its own (--benchmark_filter=PinyinOf) shows the first use.
void BM_PinyinOfTheCatalogue(benchmark::State& state)
{
    for (auto _ : state) {
        const PinyinReader reader;
        for (const Category& category : catalogue()) {
            for (const QString& entry : category.entries)
                benchmark::DoNotOptimize(reader.read(entry));
        }
    }
}

// Reading, decoding and searching all 102 snippets, off the window's thread.
void BM_MatchCodeOfAllFiles(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(
            matchCode(QStringLiteral(ZARNIVO_RUNTIME_DIR "/"), QStringLiteral("canvas"), {}));
}

} // namespace

BENCHMARK(BM_FindBar_NameQuery)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindBar_PinyinQuery)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindBar_CodeQuery)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindBar_CodeQueryNoMatch)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinyinOfTheCatalogue)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MatchCodeOfAllFiles)->Unit(benchmark::kMillisecond);
