/*
 * Times how fast GBK data files are read and decoded, at a typical 4 KiB snippet and at 8 MiB,
 * against iconv as a yardstick, and times opening an entry in the main window. Each fixture writes
 * its bytes to a real file in a fresh temporary folder. Bytes processed are reported, so the
 * results compare as throughput.
 */
#include "app/ProgramParts.h"
#include "catalogue/CatalogueTree.h"
#include "core/DataFile.h"
#include "mainwindow/MainWindow.h"
#include "tests/support/Files.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <iconv.h>
#include <vector>

using namespace zarnivo;

namespace {

// A typical snippet: GBK text with CR LF line ends, about 4 KiB.
QByteArray typicalSnippet()
{
    QStringEncoder gbk("GBK");
    const QString line
        = QStringLiteral("  // 鼠标点击效果：点击页面时在鼠标位置绽放彩色的小星星 click();\r\n");
    QByteArray bytes;
    // Whole encoded lines are appended until the size reaches 4096, so the text ends on a CR LF
    // and may run past 4 KiB by part of a line.
    while (bytes.size() < 4096)
        bytes += gbk(line);
    return bytes;
}

struct Fixture {
    // The folder and every file written in it are removed when the fixture is destroyed.
    QTemporaryDir dir;
    QString write(const QString& name, const QByteArray& bytes) const
    {
        return zarnivo::test::writeFile(dir.filePath(name), bytes);
    }
};

void readAndDecode(benchmark::State& state, const QByteArray& bytes)
{
    Fixture fixture;
    const QString path = fixture.write(QStringLiteral("fx.wz"), bytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(loadDataText(path));
    // Iterations times input size lets the report give bytes per second.
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void iconvCommand(benchmark::State& state, const QByteArray& bytes)
{
    Fixture fixture;
    const QString path = fixture.write(QStringLiteral("fx.wz"), bytes);
    // The path is single-quoted for the shell, and the output is thrown away, so the time covers
    // process start-up and conversion only.
    const std::string command = "iconv -f GBK -t UTF-16LE '" + path.toStdString() + "' > /dev/null";
    for (auto _ : state) {
        // A nonzero status stops the benchmark with an error rather than timing failed runs.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("iconv failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

// glibc's iconv in this process, reading the file and converting into one buffer: the decoder's
// yardstick without the cost of starting a program.
void iconvInProcess(benchmark::State& state, const QByteArray& bytes)
{
    Fixture fixture;
    const QString path = fixture.write(QStringLiteral("fx.wz"), bytes);
    iconv_t cd = iconv_open("UTF-16LE", "GBK");
    if (cd == iconv_t(-1)) {
        state.SkipWithError("no GBK in iconv");
        return;
    }
    std::vector<char> out;
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot read the fixture");
            break;
        }
        QByteArray in = file.readAll();
        // A GBK character of one or two bytes becomes two bytes in UTF-16, so twice the input size
        // is enough room.
        out.resize(size_t(in.size()) * 2);
        char* src = in.data();
        size_t srcLeft = size_t(in.size());
        char* dst = out.data();
        size_t dstLeft = out.size();
        // Resets the converter's state so that each iteration starts from the beginning.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        benchmark::DoNotOptimize(dst);
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

const QByteArray& large()
{
    static const QByteArray bytes = typicalSnippet().repeated(2048); // 8 MiB
    return bytes;
}

void BM_ReadDecode_Snippet4KiB(benchmark::State& state)
{
    readAndDecode(state, typicalSnippet());
}
void BM_ReadDecode_Gbk8MiB(benchmark::State& state)
{
    readAndDecode(state, large());
}
void BM_IconvCommand_Snippet4KiB(benchmark::State& state)
{
    iconvCommand(state, typicalSnippet());
}
void BM_IconvInProcess_Gbk8MiB(benchmark::State& state)
{
    iconvInProcess(state, large());
}
void BM_IconvCommand_Gbk8MiB(benchmark::State& state)
{
    iconvCommand(state, large());
}

// Double-click to code window, end to end: test, read, decode, replace the text.
void BM_OpenEntry(benchmark::State& state)
{
    Fixture fixture;
    fixture.write(QStringLiteral("dat/about.wz"), "about");
    fixture.write(QStringLiteral("dat/3/鼠标点击效果.wz"), typicalSnippet());
    MainWindow window(fixture.dir.path() + QLatin1Char('/'),
        MessageDialogs([](const MessageRequest&) { return 0; }),
        programParts(fixture.dir.path() + QLatin1Char('/')));
    window.show();
    CatalogueTree* tree = window.catalogueTree();
    // Selects one item once, so every iteration opens the same entry again.
    tree->setCurrentItem(tree->topLevelItem(3)->child(4));
    for (auto _ : state) {
        window.openSelectedEntry();
        benchmark::DoNotOptimize(window.codeView()->document()->blockCount());
    }
}

} // namespace

// Real time, because the command-line runs spend their time in child processes that this process's
// CPU time does not count.
BENCHMARK(BM_ReadDecode_Snippet4KiB)->UseRealTime();
BENCHMARK(BM_IconvCommand_Snippet4KiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadDecode_Gbk8MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IconvInProcess_Gbk8MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IconvCommand_Gbk8MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenEntry)->Unit(benchmark::kMicrosecond)->UseRealTime();
