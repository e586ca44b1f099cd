// The main program's side of the preview, with the real helper and with broken ones.

#include "preview/client/PreviewClient.h"
#include "tests/support/Files.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <memory>
#include <unistd.h>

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

// Every way out a page has, at @HOST@: requests of all kinds (which the request guard refuses
// first), a form posted into a frame, a prefetch, a worker's fetch, and peer connections to a STUN
// server, TURN servers over UDP and TCP, and host candidates. @FRAME@ makes the peer connections
// from fresh about:blank frames, which the engine leaves out of the scripts the preview puts in
// pages: one reached as the preview can see, one reached past it.
const QString EveryWayOutPage
    = QStringLiteral(R"(<iframe id=f></iframe><iframe name=sink></iframe><iframe></iframe>
<form id=post method=post target=sink action='http://@HOST@:@TCP@/form'><input name=q value=1></form>
<link rel=prefetch href='http://@HOST@:@TCP@/prefetch'><img src='http://@HOST@:@TCP@/img'>
<script>
const base = 'http://@HOST@:@TCP@/';
try { fetch(base + 'fetch').catch(() => {}) } catch (e) {}
try { const r = new XMLHttpRequest(); r.open('GET', base + 'xhr'); r.send() } catch (e) {}
try { new WebSocket('ws://@HOST@:@TCP@/ws') } catch (e) {}
try { navigator.sendBeacon(base + 'beacon', 'x') } catch (e) {}
try { post.submit() } catch (e) {}
try { new Worker(URL.createObjectURL(new Blob([`fetch('${base}worker').catch(() => {})`]))) } catch (e) {}
const run = (w) => {
  const servers = [{ urls: 'stun:@HOST@:@UDP@' },
    { urls: ['turn:@HOST@:@UDP@?transport=udp', 'turn:@HOST@:@TCP@?transport=tcp'], username: 'u', credential: 'c' }];
  if (@NAMED@) servers.push({ urls: 'stun:stun.zarnivo-test.invalid:@UDP@' });
  const a = new w.RTCPeerConnection({ iceServers: servers }), b = new w.RTCPeerConnection({ iceServers: servers });
  a.onicecandidate = (e) => e.candidate && b.addIceCandidate(e.candidate).catch(() => {});
  b.onicecandidate = (e) => e.candidate && a.addIceCandidate(e.candidate).catch(() => {});
  a.createDataChannel('x');
  (async () => {
    const offer = await a.createOffer(); await a.setLocalDescription(offer); await b.setRemoteDescription(offer);
    const answer = await b.createAnswer(); await b.setLocalDescription(answer); await a.setRemoteDescription(answer);
    b.addIceCandidate({ candidate: 'candidate:1 1 udp 2122260223 @HOST@ @UDP@ typ host', sdpMid: '0', sdpMLineIndex: 0 });
    a.addIceCandidate({ candidate: 'candidate:2 1 tcp 1518280447 @HOST@ @TCP@ typ host tcptype passive', sdpMid: '0', sdpMLineIndex: 0 });
  })().catch(() => {});
};
try { run(@FRAME@ ? document.getElementById('f').contentWindow : window) } catch (e) {}
// Out of the preview's sight: only what holds below the page can stop this one.
try { if (@FRAME@) run(frames[2]) } catch (e) {}
</script>)");

// The machine's own address on its network, when it has one.
QString ownAddress()
{
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    }
    return {};
}

QString describe(const QList<PreviewEvent>& events)
{
    QStringList lines;
    for (const PreviewEvent& event : events)
        lines.append(describePreviewEvent(event));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestPreviewClient : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QTcpServer m_server;
    int m_connections = 0;

    QString writeScript(const QString& name, const QByteArray& body)
    {
        return zarnivo::test::writeScript(m_dir.filePath(name), body);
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

        PreviewClient client;
        client.setHelperPath(HelperPath);
        QSignalSpy loaded(&client, &PreviewClient::loaded);
        QSignalSpy reported(&client, &PreviewClient::reported);
        QSignalSpy failed(&client, &PreviewClient::failed);
        client.show(QStringLiteral("测试"), html);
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
        PreviewClient client;
        client.setHelperPath(HelperPath);
        QSignalSpy loaded(&client, &PreviewClient::loaded);
        QSignalSpy reported(&client, &PreviewClient::reported);
        client.show(QStringLiteral("一"), QStringLiteral("<script>throw new Error('first')</script>"));
        client.show(QStringLiteral("二"), QStringLiteral("<script>throw new Error('second')</script>"));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 30000);
        QTRY_VERIFY(anyEvent(eventsOf(reported), PreviewEvent::Kind::ScriptError, QStringLiteral("second")));

        // And again with the engine warm, after the first has loaded.
        client.show(QStringLiteral("三"), QStringLiteral("<script>throw new Error('third')</script>"));
        QTRY_COMPARE(loaded.size(), 2);
        QTRY_VERIFY(anyEvent(eventsOf(reported), PreviewEvent::Kind::ScriptError, QStringLiteral("third")));
        QVERIFY(!anyEvent(eventsOf(reported), PreviewEvent::Kind::ScriptError, QStringLiteral("first")));
    }

    // A held F5: calls while the helper prepares a page wait, and only the last of them goes, once
    // the page is done (here: never reported, so after the client's own limit).
    void repeatedCallsWhileAPageIsPreparedCoalesce()
    {
        const QString received = m_dir.filePath(QStringLiteral("received"));
        const QString helper = writeScript(QStringLiteral("silent"), "#!/bin/sh\ncat > \"$1\"\n");
        PreviewClient client;
        client.setHelperPath(helper);
        client.setHelperArguments({ received });
        const QString html = QStringLiteral("<p>%1</p>").arg(QString(1024 * 1024, QLatin1Char('x')));
        QElapsedTimer clock;
        clock.start();
        qint64 longest = 0;
        for (int press = 0; press < 30; ++press) {
            const qint64 before = clock.elapsed();
            client.show(QStringLiteral("按键%1").arg(press), html);
            QCoreApplication::processEvents();
            longest = std::max(longest, clock.elapsed() - before);
            QTest::qWait(33); // key auto-repeat
        }
        qInfo("longest call while the key was held: %lld ms", longest);
        QTRY_VERIFY_WITH_TIMEOUT(QFile(received).size() > 2 * html.size(), 15000);
        QTest::qWait(500);
        QFile file(received);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.count("page "), 2);
        QVERIFY(bytes.contains(QStringLiteral("按键0").toUtf8())
            && bytes.contains(QStringLiteral("按键29").toUtf8()));
    }

    void codeTooLargeIsRefused()
    {
        PreviewClient client;
        client.setHelperPath(HelperPath);
        QSignalSpy failed(&client, &PreviewClient::failed);
        client.show(QStringLiteral("大"), QString(PreviewMaxHtmlBytes / 3 + 1, QChar(0x4e2d)));
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.first().first().toString().contains(
                     QStringLiteral("特效代码太大（2.0 MB），预览最多显示 2 MB")),
            qPrintable(failed.first().first().toString()));
        QVERIFY(!client.isRunning());
    }

    // Containment below the request guard: whatever a page tries, from whatever frame, nothing
    // reaches a listener on this machine, at the loopback or the machine's own address; with or
    // without a network namespace (no-namespaces makes the system refuse them, as some systems
    // do), and the strip says once when the preview runs with the weaker isolation. In its own
    // network the helper's tree sends nothing anywhere, resolver included (strace watches every
    // connect and send).
    void nothingReachesTheMachine_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("fromFrame");
        QTest::addColumn<QString>("host");
        for (const QString& mode : { QStringLiteral("own network"), QStringLiteral("no namespaces"),
                 QStringLiteral("shared network") }) {
            for (const bool fromFrame : { false, true }) {
                const QString from = fromFrame ? QStringLiteral(", from an empty frame") : QString();
                QTest::addRow("%s%s", qPrintable(mode), qPrintable(from)) << mode << fromFrame << "127.0.0.1";
                if (!ownAddress().isEmpty())
                    QTest::addRow("%s%s, own address", qPrintable(mode), qPrintable(from))
                        << mode << fromFrame << ownAddress();
            }
        }
    }
    void nothingReachesTheMachine()
    {
        QFETCH(QString, mode);
        QFETCH(bool, fromFrame);
        QFETCH(QString, host);
        const bool ownNetwork = mode == QLatin1String("own network");
        QUdpSocket udp;
        QVERIFY(udp.bind(QHostAddress::AnyIPv4, 0));
        int datagrams = 0;
        connect(&udp, &QUdpSocket::readyRead, this, [&] {
            while (udp.hasPendingDatagrams()) {
                udp.receiveDatagram();
                ++datagrams;
            }
        });
        QTcpServer tcp;
        QVERIFY(tcp.listen(QHostAddress::AnyIPv4));
        int connections = 0;
        connect(&tcp, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* socket = tcp.nextPendingConnection()) {
                ++connections;
                socket->deleteLater();
            }
        });
        QString html = EveryWayOutPage;
        html.replace(QLatin1String("@HOST@"), host)
            .replace(QLatin1String("@UDP@"), QString::number(udp.localPort()))
            .replace(QLatin1String("@TCP@"), QString::number(tcp.serverPort()))
            .replace(QLatin1String("@FRAME@"), fromFrame ? QLatin1String("true") : QLatin1String("false"))
            // A host name only where no resolver can be reached: a failure must not send a query.
            .replace(QLatin1String("@NAMED@"), ownNetwork ? QLatin1String("true") : QLatin1String("false"));

        PreviewClient client;
        QStringList helper { HelperPath };
        if (mode == QLatin1String("shared network"))
            helper.append(QStringLiteral("--shared-network"));
        if (mode == QLatin1String("no namespaces")) {
#ifdef ZARNIVO_NO_NAMESPACES
            helper.prepend(QStringLiteral(ZARNIVO_NO_NAMESPACES));
#else
            QSKIP("no-namespaces is built for x86-64 only");
#endif
        }
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        const QString trace = m_dir.filePath(QStringLiteral("peer.strace"));
        QFile::remove(trace);
        if (ownNetwork && !strace.isEmpty())
            helper = QStringList { strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"),
                QStringLiteral("trace=connect,sendto,sendmsg,sendmmsg"), QStringLiteral("-o"), trace,
                QStringLiteral("--") }
                + helper;
        client.setHelperPath(helper.takeFirst());
        client.setHelperArguments(helper);
        QSignalSpy loaded(&client, &PreviewClient::loaded);
        QSignalSpy reported(&client, &PreviewClient::reported);
        QSignalSpy failed(&client, &PreviewClient::failed);
        client.show(QStringLiteral("WebRTC"), html);
        QTRY_VERIFY2_WITH_TIMEOUT(!loaded.isEmpty() || !failed.isEmpty(), "no word from the helper", 60000);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
        QTRY_VERIFY2(
            anyEvent(eventsOf(reported), PreviewEvent::Kind::Note, QStringLiteral("已阻止网络连接：WebRTC")),
            qPrintable(describe(eventsOf(reported))));
        // Nothing to wait for when nothing arrives: candidates are gathered and checked within a
        // couple of seconds, and this is the time they get.
        QTest::qWait(3000);
        QCOMPARE(datagrams, 0);
        QCOMPARE(connections, 0);
        const auto weaker
            = std::count_if(reported.begin(), reported.end(), [](const QList<QVariant>& arguments) {
                  return arguments.first().value<PreviewEvent>().text.startsWith(
                      QStringLiteral("预览的隔离较弱"));
              });
        QCOMPARE(weaker, ownNetwork ? 0 : 1);
        if (mode == QLatin1String("no namespaces"))
            QVERIFY(anyEvent(eventsOf(reported), PreviewEvent::Kind::Note, QStringLiteral("系统不允许")));

        // The client lets go of a helper that has ended, so hold it by a guarded pointer.
        QPointer<QProcess> process = client.findChild<QProcess*>();
        QVERIFY(process);
        // Once per run: the next page says nothing more about it.
        QSignalSpy again(&client, &PreviewClient::loaded);
        reported.clear();
        client.show(QStringLiteral("二"), QStringLiteral("<p>x</p>"));
        QTRY_VERIFY_WITH_TIMEOUT(!again.isEmpty(), 30000);
        QVERIFY(!anyEvent(eventsOf(reported), PreviewEvent::Kind::Note, QStringLiteral("隔离")));
        if (!ownNetwork)
            return;
        const qint64 pid = process->processId();
        if (strace.isEmpty()) {
            QVERIFY(QFile::symLinkTarget(QStringLiteral("/proc/%1/ns/net").arg(pid))
                != QFile::symLinkTarget(QStringLiteral("/proc/self/ns/net")));
            QSKIP("strace is not installed: what the helper sends was not traced");
        }
        // Ended, so that the trace is complete.
        process->closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(!process || process->state() == QProcess::NotRunning, 30000);
        QFile log(trace);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QStringList sent;
        for (const QByteArray& line : log.readAll().split('\n')) {
            // Any connect or send to an internet address that did not fail.
            if (line.contains("AF_INET") && !line.contains("= -1") && !line.contains("<unfinished"))
                sent.append(QString::fromUtf8(line));
        }
        QVERIFY2(sent.isEmpty(), qPrintable(sent.join(QLatin1Char('\n'))));
    }

    // As root the engine cannot use its sandbox; the preview says so, and does not quietly start
    // without it.
    void rootWithoutSandboxIsExplained()
    {
        if (::geteuid() != 0)
            QSKIP("not running as root");
        const QByteArray saved = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        PreviewClient client;
        client.setHelperPath(HelperPath);
        QSignalSpy failed(&client, &PreviewClient::failed);
        client.show(QStringLiteral("x"), QStringLiteral("<p>x</p>"));
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", saved);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 30000);
        QCOMPARE(failed.first().first().toString(),
            QStringLiteral("无法预览：以 root 身份运行时，预览所用的浏览器引擎无法启用沙箱，因而无法启动；"
                           "请以普通用户身份运行本程序。"));
    }

    // A helper whose window has stayed closed offers to end; the client lets it go without a
    // word, unless a page is on its way that the helper had not seen, and starts a new one for
    // the next preview.
    void unusedHelperEnds_data()
    {
        QTest::addColumn<QByteArray>("offer");
        QTest::addColumn<bool>("ends");
        QTest::newRow("after the last page") << QByteArray("unused 1") << true;
        QTest::newRow("before a later page") << QByteArray("unused 0") << false;
    }
    void unusedHelperEnds()
    {
        QFETCH(QByteArray, offer);
        QFETCH(bool, ends);
        const QString starts = m_dir.filePath(QStringLiteral("starts-") + QTest::currentDataTag());
        const QString helper = writeScript(QStringLiteral("idler"),
            "#!/bin/sh\necho started >> \"$1\"\nhead -c 10 >/dev/null\necho \"$2\"\ncat >/dev/null\nexit "
            "0\n");
        PreviewClient client;
        client.setHelperPath(helper);
        client.setHelperArguments({ starts, QString::fromLatin1(offer) });
        QSignalSpy failed(&client, &PreviewClient::failed);
        client.show(QStringLiteral("x"), QStringLiteral("<p>x</p>"));
        if (ends) {
            QTRY_VERIFY_WITH_TIMEOUT(!client.isRunning(), 10000);
            QTRY_COMPARE(client.findChildren<QProcess*>().size(), 0);
            client.show(QStringLiteral("x"), QStringLiteral("<p>x</p>"));
            QVERIFY(client.isRunning());
            QTRY_COMPARE(QFile(starts).size(), qint64(2 * 8));
        } else {
            QTRY_COMPARE(QFile(starts).size(), qint64(8));
            QTest::qWait(300);
            QVERIFY(client.isRunning());
        }
        QCOMPARE(failed.size(), 0);
    }

    // Letting a helper go never waits for it: one that ignores being asked to end is still
    // running once the client has let go (a wait would have seen it end or killed it), and is
    // killed, and collected, a few seconds later all the same.
    void lettingGoNeverWaitsForTheHelper_data()
    {
        QTest::addColumn<bool>("retired");
        QTest::newRow("client destroyed") << false;
        QTest::newRow("helper retired as unused") << true;
    }
    void lettingGoNeverWaitsForTheHelper()
    {
        QFETCH(bool, retired);
        const QString pidFile = m_dir.filePath(QStringLiteral("stubborn-") + QTest::currentDataTag());
        const QString helper = writeScript(QStringLiteral("stubborn"),
            "#!/bin/sh\necho $$ > \"$1\"\nif [ \"$2\" = retire ]; then head -c 10 >/dev/null; echo "
            "'unused 1'; fi\nexec sleep 600\n");
        auto client = std::make_unique<PreviewClient>();
        client->setHelperPath(helper);
        client->setHelperArguments({ pidFile, retired ? QStringLiteral("retire") : QString() });
        QSignalSpy failed(client.get(), &PreviewClient::failed);
        client->show(QStringLiteral("x"), QStringLiteral("<p>x</p>"));
        qint64 pid = 0;
        const auto alive = [&pid] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray fields = stat.readAll();
            return !fields.mid(fields.lastIndexOf(')') + 1).trimmed().startsWith('Z');
        };
        const auto sleeping = [&] {
            QFile file(pidFile);
            if (file.open(QIODevice::ReadOnly))
                pid = file.readAll().trimmed().toLongLong();
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            return pid > 0 && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "sleep";
        };
        QTRY_VERIFY_WITH_TIMEOUT(sleeping(), 10000);
        if (retired)
            QTRY_VERIFY_WITH_TIMEOUT(!client->isRunning(), 10000);
        else
            client.reset();
        QVERIFY2(alive(), "the helper was waited for");
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QStringLiteral("/proc/%1").arg(pid)), 30000);
        QCOMPARE(failed.size(), 0);
    }

    void brokenHelpersFailClearly_data()
    {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("nothing-here"))
                                 << QStringList { QStringLiteral("找不到预览程序"),
                                        QStringLiteral("nothing-here") };
        QTest::newRow("a folder") << m_dir.path() << QStringList { QStringLiteral("不是可以运行的程序") };
        QTest::newRow("not executable")
            << zarnivo::test::writeFile(m_dir.filePath(QStringLiteral("plain")), "#!/bin/sh\nexit 0\n")
            << QStringList { QStringLiteral("不是可以运行的程序"), QStringLiteral("plain") };
        QTest::newRow("cannot be started")
            << writeScript(QStringLiteral("no-interpreter"), "#!/no/such/shell\n")
            << QStringList { QStringLiteral("没能启动"), QStringLiteral("no-interpreter") };
        // The engine's last log line is for the log, not the reason given.
        QTest::newRow("exits at once")
            << writeScript(QStringLiteral("quitter"), "#!/bin/sh\necho 'no display here' >&2\nexit 3\n")
            << QStringList { QStringLiteral("预览意外停止了"), QStringLiteral("退出码为 3"),
                   QStringLiteral("!no display here") };
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("%1 %2 文件夹")));
        QTest::newRow("exits at once, in a folder named with %1")
            << writeScript(QStringLiteral("%1 %2 文件夹/quitter"), "#!/bin/sh\nexit 4\n")
            << QStringList { m_dir.filePath(QStringLiteral("%1 %2 文件夹/quitter")),
                   QStringLiteral("退出码为 4") };
        QTest::newRow("crashes") << writeScript(
            QStringLiteral("crasher"), "#!/bin/sh\nhead -c 10 >/dev/null\nkill -SEGV $$\n")
                                 << QStringList { QStringLiteral("崩溃"), QStringLiteral("crasher"),
                                        QStringLiteral("信号 11") };
        QTest::newRow("gives up") << writeScript(
            QStringLiteral("picky"), "#!/bin/sh\necho 'fatal bad header'\nexit 2\n")
                                  << QStringList { QStringLiteral("bad header") };
    }
    void brokenHelpersFailClearly()
    {
        QFETCH(QString, helper);
        QFETCH(QStringList, parts);
        QVERIFY(!helper.isEmpty());
        PreviewClient client;
        client.setHelperPath(helper);
        QSignalSpy failed(&client, &PreviewClient::failed);
        QSignalSpy loaded(&client, &PreviewClient::loaded);

        client.show(QStringLiteral("x"), QStringLiteral("<p>x</p>"));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
        const QString message = failed.first().first().toString();
        for (const QString& part : parts) {
            if (part.startsWith(QLatin1Char('!')))
                QVERIFY2(!message.contains(part.mid(1)), qPrintable(message));
            else
                QVERIFY2(message.contains(part), qPrintable(message));
        }
        QVERIFY(!client.isRunning());

        // The caller goes on; each preview tries afresh, and a working helper works.
        client.show(QStringLiteral("x"), QStringLiteral("<p>x</p>"));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 2, 10000);
        client.setHelperPath(HelperPath);
        client.show(QStringLiteral("x"), QStringLiteral("<p>x</p>"));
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

    // What the engine writes goes to a folder named for the helper and its process; one left
    // behind by a helper that was killed is removed when the next starts, one of a running helper
    // is not.
    void killedHelpersLeaveNoFolder()
    {
        const auto foldersOf = [](qint64 pid) {
            return QDir(QDir::tempPath())
                .entryList({ QStringLiteral("zarnivo-preview-%1-*").arg(pid) }, QDir::Dirs | QDir::Hidden);
        };
        const auto start = [](QProcess& helper) {
            helper.start(HelperPath, {});
            helper.write(encodePreviewPage({ 1, QString(), QStringLiteral("<p>x</p>") }));
            return helper.waitForStarted() && QTest::qWaitFor([&] { return helper.canReadLine(); }, 30000);
        };
        QProcess killed;
        QVERIFY(start(killed));
        const qint64 killedPid = killed.processId();
        QCOMPARE(foldersOf(killedPid).size(), 1);
        killed.kill();
        QVERIFY(killed.waitForFinished(10000));
        QCOMPARE(foldersOf(killedPid).size(), 1);

        QProcess running;
        QVERIFY(start(running));
        QCOMPARE(foldersOf(killedPid).size(), 0);
        QProcess next;
        QVERIFY(start(next));
        QCOMPARE(foldersOf(running.processId()).size(), 1);
        for (QProcess* helper : { &running, &next }) {
            helper->closeWriteChannel();
            QVERIFY(helper->waitForFinished(30000));
            QCOMPARE(foldersOf(helper->processId()).size(), 0);
        }
    }

    // The profile is off the record, and what the engine writes anyway goes to a temporary folder
    // of the helper's own: a page that stores all it can leaves nothing in the home folder, not
    // even an empty folder.
    void writesNoFiles()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        for (const char* name : { "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME" })
            environment.remove(QString::fromLatin1(name));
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
        for (QDirIterator entry(home.path(),
                 QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                 QDirIterator::Subdirectories);
             entry.hasNext();)
            written.append(entry.next());
        QCOMPARE(written, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestPreviewClient)
#include "tst_previewclient.moc"
