// The preview page and window in this process: containment, reports, dialogs, replacing.

#include "preview/helper/PreviewProfile.h"
#include "preview/helper/PreviewWindow.h"
#include "preview/helper/ProcessUsage.h"
#include "tests/support/ModalWatchdog.h"
#include "tests/support/PageScript.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>

using namespace zarnivo;
using namespace zarnivo::test;
using zarnivo::test::ModalWatchdog;

namespace {

// A dialog the test answers is answered well within this; one still open after it has been
// missed, and is closed so that the test fails instead of hanging.
constexpr int DialogLimitMs = 20000;

bool anyContains(const QStringList& lines, const QString& part)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(part); });
}

QMessageBox* openMessageBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

class TestPreviewPage : public QObject {
    Q_OBJECT

private:
    PreviewProfile* m_profile = nullptr;
    PreviewWindow* m_window = nullptr;
    QTcpServer m_server;
    int m_connections = 0;

    // Shows html and waits until it has loaded.
    bool show(const QString& html, const QString& title = QStringLiteral("测试"))
    {
        QSignalSpy loaded(m_window->page(), &PreviewPage::documentLoaded);
        m_window->showEffect(title, html);
        return loaded.wait(60000) && loaded.first().first().toBool();
    }

    // The widget that takes the keys typed into the page, with the focus given to it.
    QWidget* focusPage()
    {
        QWidget* view = m_window->view();
        QWidget* focus = view->focusProxy() ? view->focusProxy() : view;
        focus->setFocus();
        return focus;
    }

    QString serverUrl(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_connections;
                socket->close();
                socket->deleteLater();
            }
        });
        m_profile = new PreviewProfile(this);
        QVERIFY(m_profile->profile()->isOffTheRecord());
    }

    void init()
    {
        m_connections = 0;
        m_window = new PreviewWindow(m_profile, PreviewPage::DialogPolicy::AnswerAtOnce);
    }

    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
    }

    void requestsAreBlockedAndListed_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("image") << "<img src='URL'>";
        QTest::newRow("script") << "<script src='URL'></script>";
        QTest::newRow("stylesheet") << "<link rel='stylesheet' href='URL'>";
        QTest::newRow("css background") << "<div style=\"width:9px;height:9px;background:url('URL')\"></div>";
        QTest::newRow("fetch") << "<script>fetch('URL').catch(() => {})</script>";
        QTest::newRow("xhr")
            << "<script>const r = new XMLHttpRequest(); r.open('GET', 'URL'); r.send()</script>";
        QTest::newRow("iframe") << "<iframe src='URL'></iframe>";
        QTest::newRow("web socket") << "<script>new WebSocket('URL'.replace('http:', 'ws:'))</script>";
        QTest::newRow("event source") << "<script>new EventSource('URL')</script>";
        QTest::newRow("beacon") << "<script>navigator.sendBeacon('URL', 'x')</script>";
        QTest::newRow("relative address") << "<img src='missing.png'>";
    }
    void requestsAreBlockedAndListed()
    {
        QFETCH(QString, html);
        const QString url = serverUrl(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        html.replace(QLatin1String("URL"), url);
        const bool relative = !html.contains(url);

        QVERIFY(show(html));
        const QString expected = relative ? QStringLiteral("missing.png") : url.section('/', 3);
        QTRY_VERIFY2(anyContains(m_window->reports(), expected), qPrintable(m_window->reports().join('\n')));
        QVERIFY(anyContains(m_window->reports(), QStringLiteral("已阻止")));
        // A request that got through would have connected by now.
        QTest::qWait(200);
        QCOMPARE(m_connections, 0);
        const auto* strip = m_window->findChild<QLabel*>(QStringLiteral("reportStrip"));
        QVERIFY(strip);
        QVERIFY(strip->text().contains(QStringLiteral("已阻止")));
    }

    void localFilesStayClosed()
    {
        QVERIFY(show(QStringLiteral("<script>fetch('file:///etc/hostname').then(() => document.title = "
                                    "'read', () => document.title = 'refused')"
                                    "</script><img src='file:///etc/hostname'>")));
        QTRY_COMPARE(m_window->page()->title(), QStringLiteral("refused"));
    }

    void scriptErrorsShowMessageAndLine_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("line");
        QTest::newRow("reference error on load")
            << "<p>x</p>\n<script>\nlet a = 1;\nmissingFunction();\n</script>"
            << "missingFunction is not defined" << 4;
        QTest::newRow("thrown from a timer")
            << "<script>\nsetTimeout(() => {\n  throw new Error('late');\n}, 50);\n</script>"
            << "late" << 3;
        QTest::newRow("unhandled rejection")
            << "\n\n<script>Promise.reject(new Error('nobody caught me'))</script>"
            << "nobody caught me" << 3;
        QTest::newRow("console error") << "<script>\nconsole.error('said so')</script>"
                                       << "said so" << 2;
        QTest::newRow("syntax error") << "<script>\n\nif (</script>"
                                      << "SyntaxError" << 3;
    }
    void scriptErrorsShowMessageAndLine()
    {
        QFETCH(QString, html);
        QFETCH(QString, message);
        QFETCH(int, line);
        QSignalSpy reported(m_window->page(), &PreviewPage::reported);
        QVERIFY(show(html));
        QTRY_VERIFY(!reported.isEmpty());
        const auto event = reported.first().first().value<PreviewEvent>();
        QCOMPARE(event.kind, PreviewEvent::Kind::ScriptError);
        QVERIFY2(event.text.contains(message), qPrintable(event.text));
        QCOMPARE(event.line, line);
        const auto* strip = m_window->findChild<QLabel*>(QStringLiteral("reportStrip"));
        QVERIFY(strip->text().contains(QStringLiteral("第 %1 行").arg(line)));
        QVERIFY(strip->text().contains(message));
    }

    // Unanswered, a dialog on load would keep the load from ever finishing.
    void dialogsOnLoadAreAnsweredAtOnce_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("report");
        QTest::newRow("alert") << "alert('你好')"
                               << "undefined"
                               << "alert 对话框：你好";
        QTest::newRow("confirm") << "confirm('继续？')"
                                 << "true"
                                 << "confirm 对话框：继续？";
        QTest::newRow("prompt") << "prompt('名字', '小明')"
                                << "小明"
                                << "prompt 对话框：名字";
    }
    void dialogsOnLoadAreAnsweredAtOnce()
    {
        QFETCH(QString, call);
        QFETCH(QString, answer);
        QFETCH(QString, report);
        QVERIFY(show(QStringLiteral("<script>document.title = String(%1)</script>").arg(call)));
        QCOMPARE(m_window->page()->title(), answer);
        QVERIFY(anyContains(m_window->reports(), report));
    }

    // Asked dialogs: a few are shown, the rest of a loop only reported; a new page closes one.
    // A shown dialog runs its own event loop under the engine's call, so the test acts on it
    // from the watchdog's timer, as the helper's input does; a box left open fails the test.
    void askedDialogsNeverHoldThePreview()
    {
        delete m_window;
        m_window = new PreviewWindow(m_profile, PreviewPage::DialogPolicy::Ask);
        QStringList asked;
        {
            ModalWatchdog answerer(
                [&asked](QWidget* box) {
                    asked.append(static_cast<QMessageBox*>(box)->text());
                    static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
                },
                DialogLimitMs, openMessageBox);
            answerer.handleEach();
            QVERIFY(show(QStringLiteral("<script>for (let i = 0; i < 5; ++i) alert('第' + i)</script>")));
            QVERIFY2(!answerer.failed(), qPrintable(answerer.failure()));
        }
        QCOMPARE(asked, QStringList({ QStringLiteral("第0"), QStringLiteral("第1"), QStringLiteral("第2") }));
        QCOMPARE(m_window->reports().size(), 5);

        bool replaced = false;
        ModalWatchdog replacer(
            [this, &replaced](QWidget*) {
                replaced = true;
                m_window->showEffect(QString(), QStringLiteral("<p id=after>next</p>"));
            },
            DialogLimitMs, openMessageBox);
        QSignalSpy loaded(m_window->page(), &PreviewPage::documentLoaded);
        // A page that answers each dialog with the next.
        m_window->showEffect(QString(), QStringLiteral("<script>for (;;) alert('stuck')</script>"));
        QTRY_VERIFY_WITH_TIMEOUT(replaced, DialogLimitMs);
        QTRY_VERIFY(!loaded.isEmpty());
        QVERIFY2(!replacer.failed(), qPrintable(replacer.failure()));
        QVERIFY(!openMessageBox());
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("document.getElementById('after').textContent"))
                     .toString(),
            QStringLiteral("next"));
    }

    // A storm of dialogs is stopped, and whatever the preview does to load the effect once more,
    // the user is asked no more than the first few dialogs of the run.
    void aStoppedDialogStormAsksNoMore()
    {
        delete m_window;
        m_window = new PreviewWindow(m_profile, PreviewPage::DialogPolicy::Ask);
        int asked = 0;
        ModalWatchdog answerer(
            [&asked](QWidget* box) {
                ++asked;
                static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
            },
            DialogLimitMs, openMessageBox);
        answerer.handleEach();
        QSignalSpy loaded(m_window->page(), &PreviewPage::documentLoaded);
        m_window->showEffect(QString(), QStringLiteral("<script>for (;;) alert('又一个')</script>"));
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
        QCOMPARE(loaded.first().first().toBool(), false);
        QVERIFY(anyContains(m_window->reports(), QStringLiteral("对话框")));
        // Time for more questions to show themselves.
        QTest::qWait(1500);
        QVERIFY2(!answerer.failed(), qPrintable(answerer.failure()));
        QCOMPARE(asked, PreviewPage::MaxDialogsAsked);
        QCOMPARE(loaded.size(), 1);
    }

    // Whatever the page before did, the next one loads, and the strip says why the first stopped.
    // Only the rule a row is about is tight; the others are far off, so that a busy machine (where
    // a loop gets a fraction of a core) cannot have the wrong rule stop it first.
    void runawayPagesAreStoppedAndTheNextLoads_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("note");
        QTest::newRow("endless loop while loading") << "<script>for (;;) {}</script>" << false << "answer"
                                                    << "没有响应";
        QTest::newRow("endless loop after loading")
            << "<script>setTimeout(() => { for (;;) {} }, 50)</script>" << true << "answer"
            << "没有响应";
        QTest::newRow("busy without end")
            << "<script>setInterval(() => { const t = Date.now(); while (Date.now() - t < 40); }, 0)</script>"
            << true << "busy"
            << "占满处理器";
        // The main thread answers at once; the work is elsewhere.
        QTest::newRow("spinning workers")
            << "<script>const spin = URL.createObjectURL(new Blob(['for (;;) {}']));"
               "new Worker(spin); new Worker(spin);</script>"
            << true << "busy"
            << "占满处理器";
        // Drawn by this process's compositor as much as by the page's.
        QTest::newRow("heavy css animation")
            << "<style>div { position: absolute; width: 600px; height: 600px; border-radius: 50%;"
               "box-shadow: 0 0 80px 40px red; filter: blur(6px); animation: a 0.2s infinite alternate }"
               "@keyframes a { to { transform: rotate(90deg) scale(1.5); opacity: 0.3 } "
               "}</style><body><script>"
               "for (let i = 0; i < 40; ++i) "
               "document.body.appendChild(document.createElement('div'))</script>"
            << true << "busy"
            << "占满处理器";
        QTest::newRow("console error storm")
            << "<script>setInterval(() => { for (let i = 0; i < 200; ++i) console.error('坏了 ' + i) }, 0)"
               "</script>"
            << true << "busy"
            << "占满处理器";
        QTest::newRow("dialog storm") << "<script>for (let i = 0; ; ++i) [alert, confirm, prompt][i % "
                                         "3].call(window, '又一个')</script>"
                                      << false << "none"
                                      << "对话框";
        QTest::newRow("window storm")
            << "<script>for (let i = 0; i < 100; ++i) window.open('about:blank')</script>" << true << "none"
            << "新窗口";
        QTest::newRow("memory without end") << "<script>setTimeout(() => { const s = '<p>' + 'x'.repeat(100 "
                                               "<< 20); for (;;) document.write(s) }, 50)"
                                               "</script>"
                                            << true << "memory"
                                            << "内存";
    }
    void runawayPagesAreStoppedAndTheNextLoads()
    {
        QFETCH(QString, html);
        QFETCH(bool, loads);
        QFETCH(QString, rule);
        QFETCH(QString, note);
        PreviewPage::Limits limits;
        limits.answerMs = rule == QLatin1String("answer") ? 1500 : 600000;
        limits.busyMs = rule == QLatin1String("busy") ? 2000 : 600000;
        // A share a loop reaches even with a few other programs running beside it.
        limits.busyShare = 0.15;
        // The watch reads the costly exact figure only once the quick one is over the limit.
        QVERIFY(ProcessUsage::engineResident() >= PreviewPage::engineMemory());
        // Room for the page to start, whatever this process holds already.
        limits.memoryBytes = PreviewPage::engineMemory()
            + (rule == QLatin1String("memory") ? qint64(400) << 20 : qint64(8) << 30);
        m_window->page()->setLimits(limits);

        QSignalSpy loaded(m_window->page(), &PreviewPage::documentLoaded);
        m_window->showEffect(QStringLiteral("失控"), html);
        if (loads)
            QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(
            anyContains(m_window->reports(), note), qPrintable(m_window->reports().join('\n')), 60000);
        QVERIFY(!anyContains(m_window->reports(), QStringLiteral("意外结束")));

        QVERIFY(show(QStringLiteral("<p id=after>next</p>")));
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("document.getElementById('after').textContent"))
                     .toString(),
            QStringLiteral("next"));
    }

    // A page that works now and then, or keeps a main thread answering while it waits, is left
    // alone however long it runs.
    void healthyPagesKeepRunning()
    {
        PreviewPage::Limits limits;
        limits.answerMs = 1500;
        limits.busyMs = 2000;
        limits.busyShare = 0.5;
        m_window->page()->setLimits(limits);
        QVERIFY(show(QStringLiteral("<p id=t></p><script>let n = 0; setInterval(() => { t.textContent = ++n; "
                                    "const s = Date.now(); while (Date.now() - s < 5); }, 50)</script>")));
        QTest::qWait(5000);
        QVERIFY2(m_window->reports().isEmpty(), qPrintable(m_window->reports().join('\n')));
        QVERIFY(evaluate(m_window->page(), QStringLiteral("n")).toInt() > 0);
    }

    // A flood of reports reaches the strip (and the main program) at a bounded rate: repeats
    // counted, the rest summed up.
    void reportFloodsAreCoalesced()
    {
        QSignalSpy reported(m_window->page(), &PreviewPage::reported);
        QElapsedTimer flood;
        flood.start();
        QVERIFY(show(QStringLiteral("<script>for (let i = 0; i < 3000; ++i) console.error('同一个错误');"
                                    "for (let i = 0; i < 3000; ++i) console.error('错误 ' + i);</script>")));
        QTRY_VERIFY_WITH_TIMEOUT(anyContains(m_window->reports(), QStringLiteral("没有逐条列出")), 10000);
        // The rate is what is bounded: a busy machine that takes longer over the flood lets a few
        // more through, one by one.
        const qint64 allowed
            = PreviewPage::ReportBurst + PreviewPage::ReportsPerSecond * (flood.elapsed() / 1000 + 1);
        QVERIFY2(reported.size() <= allowed,
            qPrintable(QStringLiteral("%1 reports, %2 allowed").arg(reported.size()).arg(allowed)));
        QCOMPARE(reported.first().first().value<PreviewEvent>().text, QStringLiteral("同一个错误"));
        QVERIFY(anyContains(m_window->reports(), QStringLiteral("上一条消息又重复了 2999 次")));
    }

    // Replaced at once, a stuck page is not waited for: the next page loads well before the stuck
    // one would have been stopped.
    void aStuckPageIsReplacedAtOnce()
    {
        PreviewPage::Limits limits;
        limits.answerMs = 120000;
        m_window->page()->setLimits(limits);
        QVERIFY(show(QStringLiteral("<script>setTimeout(() => { for (;;) {} }, 0)</script>")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->page()->isAnswering(), 30000);
        QVERIFY(show(QStringLiteral("<p id=after>next</p>")));
    }

    void effectsRunInStandardsMode()
    {
        QVERIFY(show(QStringLiteral("<!-- a fragment, as effects are -->\n<p>x</p>")));
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("document.compatMode")).toString(),
            QStringLiteral("CSS1Compat"));
    }

    void secondEffectReplacesTheFirst()
    {
        QVERIFY(show(QStringLiteral("<p id=text>first</p><script>missing()</script>"), QStringLiteral("甲")));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("预览特效 - 甲"));
        QTRY_COMPARE(m_window->reports().size(), 1);

        QVERIFY(show(QStringLiteral("<p id=text>second</p>"), QString()));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("预览特效"));
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("document.getElementById('text').textContent"))
                     .toString(),
            QStringLiteral("second"));
        QVERIFY(m_window->reports().isEmpty());
        QVERIFY(m_window->isVisible());
    }

    // As a visitor would: the effect has loaded, then something tries to leave.
    void leavingThePageIsRefused_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("report");
        QTest::newRow("link") << "<a id=go href='https://example.com/next'>go</a>"
                              << "go.click()"
                              << "已阻止跳转：https://example.com/next";
        QTest::newRow("location") << ""
                                  << "location.href = 'https://example.com/loc'"
                                  << "已阻止跳转：https://example.com/loc";
        QTest::newRow("form") << "<form id=f action='https://example.com/form'><input name=q value=1></form>"
                              << "f.submit()"
                              << "已阻止跳转：https://example.com/form?q=1";
        QTest::newRow("local file") << ""
                                    << "location.href = 'file:///etc/hostname'"
                                    << "file:///etc/hostname";
        QTest::newRow("window.open") << ""
                                     << "window.open('https://example.com/w')"
                                     << "已阻止打开新窗口：https://example.com/w";
        QTest::newRow("new window link") << "<a id=go target=_blank href='https://example.com/blank'>go</a>"
                                         << "go.click()"
                                         << "已阻止打开新窗口：https://example.com/blank";
        QTest::newRow("mail link") << "<a id=go href='mailto:a@example.com'>go</a>"
                                   << "go.click()"
                                   << "mailto:a@example.com";
        QTest::newRow("in-page anchor")
            << "<a id=go href='#end'>go</a><p style='height:3000px'></p><p id=end>end</p>"
            << "go.click()"
            << "";
    }
    void leavingThePageIsRefused()
    {
        QFETCH(QString, html);
        QFETCH(QString, action);
        QFETCH(QString, report);
        QVERIFY(show(html + QStringLiteral("<script>window.stayed = 'yes'</script>")));
        evaluate(m_window->page(), action);
        if (!report.isEmpty())
            QTRY_VERIFY2(
                anyContains(m_window->reports(), report), qPrintable(m_window->reports().join('\n')));
        // Give a navigation that slipped through time to replace the document.
        QTest::qWait(300);
        QCOMPARE(
            evaluate(m_window->page(), QStringLiteral("window.stayed")).toString(), QStringLiteral("yes"));
        if (report.isEmpty())
            QVERIFY(m_window->reports().isEmpty());
    }

    // A visitor's click on a link while the page is still loading cuts the page short, as in any
    // browser; what matters is that the preview still tells when the page is done.
    void leavingWhileLoadingStillFinishesTheLoad_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("web page") << "https://example.com/early";
        QTest::newRow("mail") << "mailto:a@example.com";
    }
    void leavingWhileLoadingStillFinishesTheLoad()
    {
        QFETCH(QString, address);
        QVERIFY(show(QStringLiteral("<a id=go href='%1'>go</a><script>go.click()</script>").arg(address)));
        QVERIFY(anyContains(m_window->reports(), address));
        QCOMPARE(
            evaluate(m_window->page(), QStringLiteral("go.textContent")).toString(), QStringLiteral("go"));
    }

    // setHtml() gives up above 2 MB; the preview's own scheme does not.
    void largePageShows()
    {
        const QString html
            = QStringLiteral("<!--%1-->\n<p id=tail>尾</p>").arg(QString(5 * 1024 * 1024, QLatin1Char('x')));
        QVERIFY(show(html));
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("document.getElementById('tail').textContent"))
                     .toString(),
            QStringLiteral("尾"));
    }

    void reloadRunsTheEffectAgain()
    {
        QVERIFY(show(QStringLiteral("<script>\n"
                                    "sessionStorage.runs = Number(sessionStorage.runs || 0) + 1;\n"
                                    "if (sessionStorage.runs == 1) missing();\n"
                                    "</script>")));
        QTRY_COMPARE(m_window->reports().size(), 1);
        QSignalSpy loaded(m_window->page(), &PreviewPage::documentLoaded);
        auto* reload = m_window->findChild<QPushButton*>(QStringLiteral("reloadButton"));
        QVERIFY(reload);
        reload->click();
        QVERIFY(loaded.wait(10000));
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("sessionStorage.runs")).toString(),
            QStringLiteral("2"));
        QVERIFY(m_window->reports().isEmpty());
    }

    // A problem naming a line leads to it; one naming none, or a drag that selects, leads nowhere.
    void reportedLineCanBeClicked_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("line");
        QTest::newRow("script error") << "<p>x</p>\n<script>\n\nmissing();\n</script>" << 4;
        QTest::newRow("error on the first line") << "<script>missing();</script>" << 1;
        QTest::newRow("latest problem names no line") << "<script>\nsetTimeout(() => { new Image().src = '"
                + serverUrl("a.png")
                + "'; }, 50);\nmissing();\n</script>" << 0;
    }
    void reportedLineCanBeClicked()
    {
        QFETCH(QString, html);
        QFETCH(int, line);
        QSignalSpy requested(m_window, &PreviewWindow::lineRequested);
        QVERIFY(show(html));
        QTRY_VERIFY(!m_window->reports().isEmpty());
        if (line == 0)
            QTRY_COMPARE(m_window->reports().size(), 2);
        auto* strip = m_window->findChild<QLabel*>(QStringLiteral("reportStrip"));
        QTRY_COMPARE(m_window->reportedLine(), line);
        QCOMPARE(strip->cursor().shape(), line > 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(5, strip->height() / 2));
        QCOMPARE(requested.size(), line > 0 ? 1 : 0);
        if (line > 0)
            QCOMPARE(requested.first().first().toInt(), line);
        // Run again, the strip is empty and leads nowhere.
        m_window->rerun();
        QCOMPARE(m_window->reportedLine(), 0);
        QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(5, strip->height() / 2));
        QCOMPARE(requested.size(), line > 0 ? 1 : 0);
    }

    void f5RunsTheEffectAgain()
    {
        QVERIFY(show(
            QStringLiteral("<script>sessionStorage.runs = Number(sessionStorage.runs || 0) + 1;</script>")));
        QWidget* focus = focusPage();
        QSignalSpy loaded(m_window->page(), &PreviewPage::documentLoaded);
        QTest::keyClick(focus, Qt::Key_F5);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(evaluate(m_window->page(), QStringLiteral("sessionStorage.runs")).toString(),
            QStringLiteral("2"));
    }

    // Placed beside the main window when it opens; once open, it stays where the user put it.
    void opensBesideTheMainWindow()
    {
        const QRect screen = m_window->screen()->availableGeometry();
        const QRect owner(screen.left() + 20, screen.top() + 20, screen.width() / 3, screen.height() / 2);
        m_window->placeBeside({ owner, screen });
        QVERIFY(show(QStringLiteral("<p>x</p>")));
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        const QRect expected = previewGeometryBeside({ owner, screen });
        QTRY_COMPARE(m_window->frameGeometry().topLeft(), expected.topLeft());
        QVERIFY(!m_window->frameGeometry().intersects(owner));
        QTRY_VERIFY2(screen.contains(m_window->frameGeometry()),
            qPrintable(QStringLiteral("%1 %2 %3 %4 on %5 %6 %7 %8")
                           .arg(m_window->frameGeometry().x())
                           .arg(m_window->frameGeometry().y())
                           .arg(m_window->frameGeometry().width())
                           .arg(m_window->frameGeometry().height())
                           .arg(screen.x())
                           .arg(screen.y())
                           .arg(screen.width())
                           .arg(screen.height())));

        const QPoint moved = m_window->pos() + QPoint(10, 10);
        m_window->move(moved);
        QTRY_COMPARE(m_window->pos(), moved);
        m_window->placeBeside({ owner.translated(5, 5), screen });
        QVERIFY(show(QStringLiteral("<p>y</p>")));
        QCOMPARE(m_window->pos(), moved);
    }

    void escapeClosesAndStopsTheEffect()
    {
        QVERIFY(show(QStringLiteral("<p>x</p>")));
        QVERIFY(m_window->isVisible());
        QWidget* focus = focusPage();
        QTest::keyClick(focus, Qt::Key_Escape);
        QTRY_VERIFY(!m_window->isVisible());
        QVERIFY(m_window->page()->document().isEmpty());

        // Shown again on the next preview.
        QVERIFY(show(QStringLiteral("<p>y</p>")));
        QVERIFY(m_window->isVisible());
    }

    // The page's word that nobody took Esc names the document it came from. On a busy machine the
    // word of the effect before can arrive after the next one opened: that one stays. A page that
    // moved its own address still closes on Esc.
    void escapeClosesOnlyTheDocumentItCameFrom_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("pressEscape");
        QTest::addColumn<bool>("closes");
        const QString word = QStringLiteral("console.info('\\u0001zarnivo-escape ' + %1)");
        QTest::newRow("late word of the effect before")
            << word.arg(QStringLiteral("before")) << false << false;
        QTest::newRow("word of this effect") << word.arg(QStringLiteral("location.href")) << false << true;
        QTest::newRow("Esc after the page moved its address")
            << QStringLiteral("history.replaceState(null, '', '/elsewhere#top')") << true << true;
    }
    void escapeClosesOnlyTheDocumentItCameFrom()
    {
        QFETCH(QString, script);
        QFETCH(bool, pressEscape);
        QFETCH(bool, closes);
        QVERIFY(show(QStringLiteral("<p>x</p>")));
        const QString before = m_window->page()->url().toString();
        QVERIFY(show(QStringLiteral("<p>y</p>")));
        QVERIFY(m_window->page()->url().toString() != before);

        const QString declared = QStringLiteral("var before = '%1'; 1").arg(before);
        QCOMPARE(evaluate(m_window->page(), declared).toInt(), 1);
        evaluate(m_window->page(), script);
        if (pressEscape) {
            QTest::keyClick(focusPage(), Qt::Key_Escape);
        }
        if (closes) {
            QTRY_VERIFY(!m_window->isVisible());
        } else {
            // A word sent before this answer has arrived by now.
            QCOMPARE(evaluate(m_window->page(), QStringLiteral("2")).toInt(), 2);
            QTest::qWait(300);
            QVERIFY(m_window->isVisible());
        }
    }
};

int main(int argc, char** argv)
{
    PreviewProfile::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestPreviewPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_previewpage.moc"
