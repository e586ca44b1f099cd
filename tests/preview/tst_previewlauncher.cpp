// The main program's side of the preview, with the real helper and with broken ones.

#include "preview/PreviewLauncher.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace zarnivo;

namespace {

const QString HelperPath = QStringLiteral(ZARNIVO_RUNTIME_DIR "/zarnivo-preview");

QList<PreviewEvent> eventsOf(const QSignalSpy& spy)
{
    QList<PreviewEvent> events;
    for (const QList<QVariant>& arguments : spy)
        events.append(arguments.first().value<PreviewEvent>());
    return events;
}

bool anyEvent(const QList<PreviewEvent>& events, PreviewEvent::Kind kind, const QString& part)
{
    return std::any_of(events.begin(), events.end(),
        [&](const PreviewEvent& event) { return event.kind == kind && event.text.contains(part); });
}

QString describe(const QList<PreviewEvent>& events)
{
    QStringList lines;
    for (const PreviewEvent& event : events)
        lines.append(describePreviewEvent(event));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestPreviewLauncher : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QTcpServer m_server;
    int m_connections = 0;

    QString writeScript(const QString& name, const QByteArray& body, bool executable = true)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
            return {};
        file.close();
        if (executable)
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFile::exists(HelperPath), "build zarnivo-preview first");
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_connections;
                socket->deleteLater();
            }
        });
    }

    void pagesLoadAndTellWhatTheyDid_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<PreviewEvent::Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::newRow("script error") << "<p>x</p>\n<script>\nnoSuchThing.go()\n</script>"
                                      << PreviewEvent::Kind::ScriptError << "noSuchThing is not defined" << 3;
        QTest::newRow("request to a local server")
            << "<script>fetch('http://127.0.0.1:PORT/data').catch(() => {})</script><img "
               "src='http://127.0.0.1:PORT/img'>"
            << PreviewEvent::Kind::BlockedRequest << "http://127.0.0.1:PORT/data" << 0;
        QTest::newRow("alert on load")
            << "<script>alert('欢迎光临')</script>" << PreviewEvent::Kind::Alert << "欢迎光临" << 0;
    }
    void pagesLoadAndTellWhatTheyDid()
    {
        QFETCH(QString, html);
        QFETCH(PreviewEvent::Kind, kind);
        QFETCH(QString, text);
        QFETCH(int, line);
        const QString port = QString::number(m_server.serverPort());
        html.replace(QLatin1String("PORT"), port);
        text.replace(QLatin1String("PORT"), port);
        m_connections = 0;

        PreviewLauncher launcher;
        launcher.setHelperPath(HelperPath);
        QSignalSpy loaded(&launcher, &PreviewLauncher::loaded);
        QSignalSpy reported(&launcher, &PreviewLauncher::reported);
        QSignalSpy failed(&launcher, &PreviewLauncher::failed);
        launcher.show(QStringLiteral("测试"), html);
        QTRY_VERIFY2_WITH_TIMEOUT(!loaded.isEmpty() || !failed.isEmpty(), "no word from the helper", 30000);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
        QCOMPARE(loaded.first().first().toBool(), true);
        QTRY_VERIFY2(anyEvent(eventsOf(reported), kind, text), qPrintable(describe(eventsOf(reported))));
        if (kind == PreviewEvent::Kind::ScriptError) {
            const auto events = eventsOf(reported);
            QCOMPARE(events.first().line, line);
        }
        QTest::qWait(200);
        QCOMPARE(m_connections, 0);
    }

    // The preview follows the caller: pages sent back to back end with the last, and only the
    // last one's load and reports reach the caller.
    void theLatestPageWins()
    {
        PreviewLauncher launcher;
        launcher.setHelperPath(HelperPath);
        QSignalSpy loaded(&launcher, &PreviewLauncher::loaded);
        QSignalSpy reported(&launcher, &PreviewLauncher::reported);
        launcher.show(QStringLiteral("一"), QStringLiteral("<script>throw new Error('first')</script>"));
        launcher.show(QStringLiteral("二"), QStringLiteral("<script>throw new Error('second')</script>"));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 30000);
        QTRY_VERIFY(anyEvent(eventsOf(reported), PreviewEvent::Kind::ScriptError, QStringLiteral("second")));

        // And again with the engine warm, after the first has loaded.
        launcher.show(QStringLiteral("三"), QStringLiteral("<script>throw new Error('third')</script>"));
        QTRY_COMPARE(loaded.size(), 2);
        QTRY_VERIFY(anyEvent(eventsOf(reported), PreviewEvent::Kind::ScriptError, QStringLiteral("third")));
        QVERIFY(!anyEvent(eventsOf(reported), PreviewEvent::Kind::ScriptError, QStringLiteral("first")));
    }

    void brokenHelpersFailClearly_data()
    {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("nothing-here"))
                                 << QStringList { QStringLiteral("找不到预览程序"),
                                        QStringLiteral("nothing-here") };
        QTest::newRow("a folder") << m_dir.path() << QStringList { QStringLiteral("不是可以运行的程序") };
        QTest::newRow("not executable") << writeScript(QStringLiteral("plain"), "#!/bin/sh\nexit 0\n",
            false) << QStringList { QStringLiteral("不是可以运行的程序"), QStringLiteral("plain") };
        QTest::newRow("cannot be started")
            << writeScript(QStringLiteral("no-interpreter"), "#!/no/such/shell\n")
            << QStringList { QStringLiteral("没能启动"), QStringLiteral("no-interpreter") };
        QTest::newRow("exits at once")
            << writeScript(QStringLiteral("quitter"), "#!/bin/sh\necho 'no display here' >&2\nexit 3\n")
            << QStringList { QStringLiteral("意外退出"), QStringLiteral("退出码 3"),
                   QStringLiteral("no display here") };
        QTest::newRow("crashes") << writeScript(
            QStringLiteral("crasher"), "#!/bin/sh\nhead -c 10 >/dev/null\nkill -SEGV $$\n")
                                 << QStringList { QStringLiteral("崩溃"), QStringLiteral("crasher") };
        QTest::newRow("gives up") << writeScript(
            QStringLiteral("picky"), "#!/bin/sh\necho 'fatal bad header'\nexit 2\n")
                                  << QStringList { QStringLiteral("bad header") };
    }
    void brokenHelpersFailClearly()
    {
        QFETCH(QString, helper);
        QFETCH(QStringList, parts);
        QVERIFY(!helper.isEmpty());
        PreviewLauncher launcher;
        launcher.setHelperPath(helper);
        QSignalSpy failed(&launcher, &PreviewLauncher::failed);
        QSignalSpy loaded(&launcher, &PreviewLauncher::loaded);

        launcher.show(QStringLiteral("x"), QStringLiteral("<p>x</p>"));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
        const QString message = failed.first().first().toString();
        for (const QString& part : parts)
            QVERIFY2(message.contains(part), qPrintable(message));
        QVERIFY(!launcher.isRunning());

        // The caller goes on; each preview tries afresh, and a working helper works.
        launcher.show(QStringLiteral("x"), QStringLiteral("<p>x</p>"));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 2, 10000);
        launcher.setHelperPath(HelperPath);
        launcher.show(QStringLiteral("x"), QStringLiteral("<p>x</p>"));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 30000);
        QCOMPARE(failed.size(), 2);
    }

    // The helper outlives no main program: it ends when its input closes, and on bad input.
    void helperEndsWithItsInput_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("firstLine");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("after a page")
            << encodePreviewPage({ 1, QStringLiteral("t"), QStringLiteral("<p>x</p>") })
            << QByteArray("loaded 1 ok") << 0;
        QTest::newRow("without a page") << QByteArray() << QByteArray() << 0;
        QTest::newRow("on bad input") << QByteArray("hello\n") << QByteArray("fatal ") << 2;
    }
    void helperEndsWithItsInput()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, firstLine);
        QFETCH(int, exitCode);
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(HelperPath, {});
        QVERIFY(helper.waitForStarted());
        helper.write(input);
        if (!firstLine.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(helper.canReadLine(), 30000);
            QVERIFY2(helper.readLine().startsWith(firstLine), "unexpected first line");
        }
        helper.closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(helper.state(), QProcess::NotRunning, 30000);
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), exitCode);
    }

    // The profile is off the record: a page that stores all it can leaves no file on disk. (The
    // engine does leave an empty folder behind once a page opens IndexedDB.)
    void writesNoFiles()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        QProcess helper;
        helper.setProcessEnvironment(environment);
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(HelperPath, {});
        QVERIFY(helper.waitForStarted());
        helper.write(encodePreviewPage({ 1, QString(),
            QStringLiteral("<script>localStorage.setItem('k', 'v'.repeat(100000)); sessionStorage.k = 'v';"
                           "document.cookie = 'k=v; max-age=99999'; indexedDB.open('db', 1).onupgradeneeded ="
                           " (e) => e.target.result.createObjectStore('s');</script>") }));
        QTRY_VERIFY_WITH_TIMEOUT(helper.canReadLine(), 30000);
        QVERIFY(helper.readLine().startsWith("loaded 1 ok"));
        helper.closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(helper.state(), QProcess::NotRunning, 30000);
        QStringList written;
        for (QDirIterator entry(
                 home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
             entry.hasNext();)
            written.append(entry.next());
        QCOMPARE(written, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestPreviewLauncher)
#include "tst_previewlauncher.moc"
