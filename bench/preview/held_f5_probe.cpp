// F5 held down on a very large effect: the main window, the entry picked, the key pressed and then
// auto-repeated every 30 ms for a few seconds, as a keyboard does. A 10 ms timer on the GUI thread
// measures how long the window stopped answering: the longest interval between two of its ticks.
// Also reported: the peak resident memory of the program and of its preview helper.
//
//   zarnivo_held_f5_probe [--bytes N] [--seconds S] [--helper PATH]
//
// Run it offscreen (QT_QPA_PLATFORM=offscreen) or on Xvfb; the figures go to standard output.

#include "bench/support/PickedEntryWindow.h"
#include "catalogue/CatalogueTree.h"
#include "preview/client/PreviewClient.h"
#include "tests/support/ProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

using namespace zarnivo;

namespace {

// An entry of the catalogue, its file made very large.
const QString Entry = QStringLiteral("非图片鼠标跟踪");

// An effect of about `bytes` bytes as the program reads it (UTF-8 with CR LF line ends, which is
// what the preview's limit counts): a page of many small styled blocks, with Chinese text, and a
// script that works on them.
QString largeEffect(qsizetype bytes)
{
    const auto crlfBytes
        = [](const QString& text) { return text.toUtf8().size() + text.count(QLatin1Char('\n')); };
    QString html = QStringLiteral("<!-- 很大的特效 -->\n<style>\n.b{display:inline-block;margin:1px;"
                                  "color:#357}\n</style>\n<div id=\"all\">\n");
    const QString tail = QStringLiteral("</div>\n<script>\nfor (const b of document.querySelectorAll('.b'))"
                                        " b.onmouseover = () => b.style.color = '#e63946';\n</script>\n");
    qsizetype size = crlfBytes(html) + crlfBytes(tail);
    for (int i = 0;; ++i) {
        const QString line
            = QStringLiteral("<span class=\"b\" id=\"b%1\">第%1块，鼠标经过时变色。</span>\n").arg(i);
        const qsizetype lineBytes = crlfBytes(line);
        if (size + lineBytes > bytes)
            break;
        html += line;
        size += lineBytes;
    }
    return html + tail;
}

// VmHWM of a process, in MiB; -1 when unknown.
double peakRssMiB(qint64 pid)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Processor time the calling thread has run, in milliseconds.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("bytes"), QStringLiteral("size of the effect"), QStringLiteral("N"),
        QString::number(1900 * 1024) });
    parser.addOption({ QStringLiteral("seconds"), QStringLiteral("how long F5 is held"), QStringLiteral("S"),
        QStringLiteral("3") });
    parser.addOption({ QStringLiteral("helper"), QStringLiteral("the preview helper"), QStringLiteral("PATH"),
        QStringLiteral(ZARNIVO_PREVIEW_HELPER) });
    parser.process(app);
    const qsizetype bytes = parser.value(QStringLiteral("bytes")).toLongLong();
    const int holdMs = int(parser.value(QStringLiteral("seconds")).toDouble() * 1000);

    const test::ProgramFolder folder(test::ProgramFolder::Contents::Empty);
    folder.write(QStringLiteral("dat/about.wz"), QStringLiteral("关于"));
    folder.write(QStringLiteral("dat/3/%1.wz").arg(Entry), largeEffect(bytes));

    QStringList errors;
    auto owned = bench::pickedEntryWindow(
        folder.folder(), Entry, MessageDialogs([&errors](const MessageRequest& request) {
            errors.append(request.text);
            return int(ResultNone);
        }));
    MainWindow& window = *owned;
    PreviewClient* client = window.previewClient();
    client->setHelperPath(parser.value(QStringLiteral("helper")));
    int loads = 0;
    QObject::connect(client, &PreviewClient::loaded, [&loads](bool) { ++loads; });
    QObject::connect(
        client, &PreviewClient::failed, [&errors](const QString& message) { errors.append(message); });
    QObject::connect(client, &PreviewClient::reported, [](const PreviewEvent& event) {
        std::fprintf(stderr, "reported: %s\n", qPrintable(describePreviewEvent(event)));
    });
    int previews = 0;
    if (auto* preview = window.findChild<QAction*>(QStringLiteral("previewAction")))
        QObject::connect(preview, &QAction::triggered, [&previews] { ++previews; });
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 10000)) {
        std::fprintf(stderr, "the window did not show\n");
        return 1;
    }
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window, 10000)) {
        std::fprintf(stderr, "the window did not become active\n");
        return 1;
    }
    CatalogueTree* tree = window.catalogueTree();
    tree->setFocus();
    QTest::qWait(200);

    // The GUI thread's heartbeat.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longest = 0;
    qint64 longestAt = 0;
    // The same measured in the GUI thread's own processor time: on a busy machine the clock also
    // counts the time the thread waited for a processor, which no change here can shorten.
    double lastCpu = threadCpuMs();
    double longestCpu = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (now - lastTick > longest) {
            longest = now - lastTick;
            longestAt = lastTick;
        }
        lastTick = now;
        const double cpu = threadCpuMs();
        longestCpu = std::max(longestCpu, cpu - lastCpu);
        lastCpu = cpu;
    });

    // The key: one press, then the keyboard's repeats, then the release.
    int presses = 0;
    QTimer keyboard;
    keyboard.setTimerType(Qt::PreciseTimer);
    keyboard.setInterval(30);
    QObject::connect(&keyboard, &QTimer::timeout, [&] {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        if (clock.elapsed() >= holdMs) {
            keyboard.stop();
            QTest::simulateEvent(target, false, Qt::Key_F5, Qt::NoModifier, QString(), false);
            return;
        }
        QTest::simulateEvent(target, true, Qt::Key_F5, Qt::NoModifier, QString(), presses > 0);
        ++presses;
    });

    // The user opens the entry first (Enter in the catalogue), and then holds F5.
    clock.restart();
    ticker.start();
    QTest::keyClick(tree, Qt::Key_Return);
    QTest::qWait(1000);
    const qint64 opening = longest;
    const double openingCpu = longestCpu;
    const qsizetype shown = window.codeView()->text().size();
    longest = 0;
    longestCpu = 0;
    clock.restart();
    lastTick = 0;
    keyboard.start();
    QElapsedTimer settle;
    // Held, then until the last page has loaded (or a while after the release).
    if (!QTest::qWaitFor([&] { return !keyboard.isActive(); }, holdMs + 60000))
        std::fprintf(stderr, "the key was never released\n");
    const int loadsAtRelease = loads;
    settle.start();
    (void)QTest::qWaitFor([&] { return loads > loadsAtRelease || settle.elapsed() > 15000; }, 20000);
    QTest::qWait(500);
    ticker.stop();

    const QProcess* helper = client->findChild<QProcess*>();
    const double helperPeak = helper ? peakRssMiB(helper->processId()) : -1;
    std::printf(
        "held F5 on an effect of %.2f MiB for %d ms (%d presses): longest blocked interval %lld ms "
        "(at %lld ms; longest run of the GUI thread's own work %.0f ms), previews given %d, pages loaded %d, "
        "errors reported %lld%s\n",
        double(bytes) / (1024 * 1024), holdMs, presses, longest, longestAt, longestCpu, previews, loads,
        qsizetype(errors.size()),
        errors.isEmpty() ? "" : qPrintable(QStringLiteral(" (first: %1)").arg(errors.first().left(60))));
    std::printf("opening the entry (%lld characters) blocked the window up to %lld ms (own work %.0f ms)\n",
        shown, opening, openingCpu);
    std::printf("peak RSS: program %.1f MiB, preview helper %.1f MiB\n", peakRssMiB(0), helperPeak);

    // The window goes with its helper still running: how long that holds the GUI thread.
    const bool running = client->isRunning();
    QElapsedTimer closing;
    closing.start();
    owned.reset();
    std::printf("closing the window (helper %s) took %.1f ms\n", running ? "running" : "not running",
        double(closing.nsecsElapsed()) / 1e6);
    return 0;
}
