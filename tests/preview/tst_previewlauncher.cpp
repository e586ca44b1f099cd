// The main program's side of the preview, with the real helper and with broken ones.

#include "preview/PreviewLauncher.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkDatagram>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <unistd.h>

using namespace zarnivo;

namespace {

// Path fixed at build time from the runtime directory macro; initTestCase stops the whole run when
// no file is there, and every test that needs a working helper points the launcher at it.
const QString HelperPath = QStringLiteral(ZARNIVO_RUNTIME_DIR "/zarnivo-preview");

// Each recorded emission of reported carries its PreviewEvent as the first argument; the events
// come back in emission order, and an empty spy gives an empty list.
QList<PreviewEvent> eventsOf(const QSignalSpy& spy)
{
    QList<PreviewEvent> events;
    for (const QList<QVariant>& arguments : spy)
        events.append(arguments.first().value<PreviewEvent>());
    return events;
}

// True when some event has the given kind and its text contains part as a substring; an empty list
// never matches, and an empty part matches any event of that kind.
bool anyEvent(const QList<PreviewEvent>& events, PreviewEvent::Kind kind, const QString& part)
{
    return std::any_of(events.begin(), events.end(),
        [&](const PreviewEvent& event) { return event.kind == kind && event.text.contains(part); });
}

// Peer connections to a STUN server, TURN servers over UDP and TCP, and host candidates, all at
// the test's own listeners (and, where asked, at a host name, which the system would have to
// resolve). @FRAME@ runs it from a frame the page makes itself, out of reach of scripts the
// preview puts in the page.
const QString PeerConnectionPage = QStringLiteral(R"(<iframe id=f></iframe><script>
const run = (w) => {
  const servers = [{ urls: 'stun:127.0.0.1:@UDP@' },
    { urls: ['turn:127.0.0.1:@UDP@?transport=udp', 'turn:127.0.0.1:@TCP@?transport=tcp'], username: 'u', credential: 'c' }];
  if (@NAMED@) servers.push({ urls: 'stun:stun.zarnivo-test.invalid:@UDP@' });
  const a = new w.RTCPeerConnection({ iceServers: servers }), b = new w.RTCPeerConnection({ iceServers: servers });
  a.onicecandidate = (e) => e.candidate && b.addIceCandidate(e.candidate).catch(() => {});
  b.onicecandidate = (e) => e.candidate && a.addIceCandidate(e.candidate).catch(() => {});
  a.createDataChannel('x');
  (async () => {
    const offer = await a.createOffer(); await a.setLocalDescription(offer); await b.setRemoteDescription(offer);
    const answer = await b.createAnswer(); await b.setLocalDescription(answer); await a.setRemoteDescription(answer);
    b.addIceCandidate({ candidate: 'candidate:1 1 udp 2122260223 127.0.0.1 @UDP@ typ host', sdpMid: '0', sdpMLineIndex: 0 });
    a.addIceCandidate({ candidate: 'candidate:2 1 tcp 1518280447 127.0.0.1 @TCP@ typ host tcptype passive', sdpMid: '0', sdpMLineIndex: 0 });
  })().catch(() => {});
};
try { run(@FRAME@ ? document.getElementById('f').contentWindow : window) } catch (e) {}
</script>)");

// Joins the launcher's own description of each event, one per line, to serve as the failure
// message, so a timed-out wait shows what the helper did report.
QString describe(const QList<PreviewEvent>& events)
{
    QStringList lines;
    for (const PreviewEvent& event : events)
        lines.append(describePreviewEvent(event));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Shares one temporary folder for scripts and traces, and one local TCP listener whose accepted
// connections every network test expects to stay at zero.
class TestPreviewLauncher : public QObject {
    Q_OBJECT

private:
    // Holds the fake helper scripts and strace output; QTemporaryDir removes it with its contents
    // when the test object goes.
    QTemporaryDir m_dir;
    // Its port is written into pages as the request and TCP target, so any connection it accepts
    // means a page got through.
    QTcpServer m_server;
    // Reset by each test before it loads a page and compared to zero afterwards.
    int m_connections = 0;

    // Returns an empty path when the file cannot be opened or is written short, which
    // brokenHelpersFailClearly catches by checking for an empty path. Without executable the file
    // keeps the permissions it was created with, which gives the not executable row a script with
    // no execute bit.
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
    // Runs once before all tests; the listener takes any free port on the loopback address.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFile::exists(HelperPath), "build zarnivo-preview first");
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        // Drains every pending connection in one go, counting each; nothing is read, so the
        // sockets are only scheduled for deletion.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_connections;
                socket->deleteLater();
            }
        });
    }

    // PORT is replaced at run time with the listener's port, in both the page and the expected
    // text; line is checked only for script errors.
    void pagesLoadAndTellWhatTheyDid_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<PreviewEvent::Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        // The failing call is the third line of the page, counting the paragraph line as the
        // first, hence 3.
        QTest::newRow("script error") << "<p>x</p>\n<script>\nnoSuchThing.go()\n</script>"
                                      << PreviewEvent::Kind::ScriptError << "noSuchThing is not defined" << 3;
        // Both the fetch and the image aim at the local listener; the report must name the fetch
        // URL, and the connection count proves neither request arrived.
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
        // The first start of the engine can be slow, so the wait allows 30 seconds for either
        // outcome.
        QTRY_VERIFY2_WITH_TIMEOUT(!loaded.isEmpty() || !failed.isEmpty(), "no word from the helper", 30000);
        // value() gives a default when no failure was recorded, so the message can be built before
        // the check.
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
        QCOMPARE(loaded.first().first().toBool(), true);
        QTRY_VERIFY2(anyEvent(eventsOf(reported), kind, text), qPrintable(describe(eventsOf(reported))));
        if (kind == PreviewEvent::Kind::ScriptError) {
            const auto events = eventsOf(reported);
            // Takes the line of the first reported event, so in this row the script error must be
            // the first report.
            QCOMPARE(events.first().line, line);
        }
        // Gives a stray request time to reach the listener before the count is read.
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
        // Waits for one load; the later wait for two loads after the third page shows that the
        // first page added no load of its own.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 30000);
        QTRY_VERIFY(anyEvent(eventsOf(reported), PreviewEvent::Kind::ScriptError, QStringLiteral("second")));

        // And again with the engine warm, after the first has loaded.
        launcher.show(QStringLiteral("三"), QStringLiteral("<script>throw new Error('third')</script>"));
        QTRY_COMPARE(loaded.size(), 2);
        QTRY_VERIFY(anyEvent(eventsOf(reported), PreviewEvent::Kind::ScriptError, QStringLiteral("third")));
        // Checked last, so it covers reports from both rounds.
        QVERIFY(!anyEvent(eventsOf(reported), PreviewEvent::Kind::ScriptError, QStringLiteral("first")));
    }

    // Containment below the request guard: whatever a page tries with WebRTC, nothing reaches
    // a listener, and in its own network the helper's tree sends nothing anywhere, resolver
    // included (strace watches every connect and send).
    void peerConnectionsReachNothing_data()
    {
        // helperArguments are passed to the helper, fromFrame fills @FRAME@, and ownNetwork fills
        // @NAMED@ and decides whether the namespace and trace checks run.
        QTest::addColumn<QStringList>("helperArguments");
        QTest::addColumn<bool>("fromFrame");
        QTest::addColumn<bool>("ownNetwork");
        QTest::newRow("own network") << QStringList() << false << true;
        QTest::newRow("own network, from a frame of its own") << QStringList() << true << true;
        // Without a namespace only the script in the page holds; no host name there, so that a
        // failure cannot send a query to the system's resolver.
        QTest::newRow("shared network")
            << QStringList { QStringLiteral("--shared-network") } << false << false;
    }
    void peerConnectionsReachNothing()
    {
        QFETCH(QStringList, helperArguments);
        QFETCH(bool, fromFrame);
        QFETCH(bool, ownNetwork);
        // Port 0 lets the system pick a free port; this socket stands for the STUN server and the
        // UDP side of TURN, and every datagram it receives is counted.
        QUdpSocket udp;
        QVERIFY(udp.bind(QHostAddress::LocalHost, 0));
        int datagrams = 0;
        connect(&udp, &QUdpSocket::readyRead, this, [&] {
            while (udp.hasPendingDatagrams()) {
                udp.receiveDatagram();
                ++datagrams;
            }
        });
        m_connections = 0;
        // @NAMED@ is true only in own network rows, so the host name is never tried where the
        // system resolver could be reached.
        QString html = PeerConnectionPage;
        html.replace(QLatin1String("@UDP@"), QString::number(udp.localPort()))
            .replace(QLatin1String("@TCP@"), QString::number(m_server.serverPort()))
            .replace(QLatin1String("@FRAME@"), fromFrame ? QLatin1String("true") : QLatin1String("false"))
            .replace(QLatin1String("@NAMED@"), ownNetwork ? QLatin1String("true") : QLatin1String("false"));

        PreviewLauncher launcher;
        // An empty result means strace is not on the PATH, and the helper is then run directly.
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        const QString trace = m_dir.filePath(QStringLiteral("peer.strace"));
        // A trace left by an earlier row must not be read as this row's.
        QFile::remove(trace);
        if (ownNetwork && !strace.isEmpty()) {
            // strace becomes the launched program: -f follows every child so the whole tree is
            // traced, -e limits it to connect and the send calls, -o writes to the trace file, and
            // everything after -- is the helper and its own arguments.
            launcher.setHelperPath(strace);
            launcher.setHelperArguments(
                QStringList { QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"),
                    QStringLiteral("trace=connect,sendto,sendmsg,sendmmsg"), QStringLiteral("-o"), trace,
                    QStringLiteral("--"), HelperPath }
                + helperArguments);
        } else {
            launcher.setHelperPath(HelperPath);
            launcher.setHelperArguments(helperArguments);
        }
        QSignalSpy loaded(&launcher, &PreviewLauncher::loaded);
        QSignalSpy reported(&launcher, &PreviewLauncher::reported);
        QSignalSpy failed(&launcher, &PreviewLauncher::failed);
        launcher.show(QStringLiteral("WebRTC"), html);
        // Twice the usual wait, since the helper may run under strace.
        QTRY_VERIFY2_WITH_TIMEOUT(!loaded.isEmpty() || !failed.isEmpty(), "no word from the helper", 60000);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
        // The note is expected only when the page calls from its own window; from the frame the
        // call is out of reach of the preview's scripts, and only the counts below apply.
        if (!fromFrame)
            QTRY_VERIFY2(anyEvent(eventsOf(reported), PreviewEvent::Kind::Note,
                             QStringLiteral("已阻止网络连接：WebRTC")),
                qPrintable(describe(eventsOf(reported))));
        // Nothing to wait for when nothing arrives: candidates are gathered and checked within a
        // couple of seconds, and this is the time they get.
        QTest::qWait(3000);
        // Any datagram at the UDP port means a STUN or TURN request or a host-candidate check got
        // out.
        QCOMPARE(datagrams, 0);
        QCOMPARE(m_connections, 0);

        // In the shared network only the counts apply; namespace and trace checks follow for own
        // network rows.
        if (!ownNetwork)
            return;
        // The launcher lets go of a helper that has ended, so hold it by a guarded pointer.
        QPointer<QProcess> helper = launcher.findChild<QProcess*>();
        // Relies on the launcher keeping its process as a QObject child.
        QVERIFY(helper);
        // Taken while the process still runs, as its /proc entry is read next; without strace this
        // is the helper itself.
        const qint64 pid = helper->processId();
        if (strace.isEmpty()) {
            // The network namespace links of the helper and of this test differ only when the
            // helper has a network of its own.
            QVERIFY(QFile::symLinkTarget(QStringLiteral("/proc/%1/ns/net").arg(pid))
                != QFile::symLinkTarget(QStringLiteral("/proc/self/ns/net")));
            QSKIP("strace is not installed: what the helper sends was not traced");
        }
        // Ended, so that the trace is complete.
        helper->closeWriteChannel();
        // Ends on either a stopped process or a null pointer, the latter when the launcher has
        // already deleted the process.
        QTRY_VERIFY_WITH_TIMEOUT(!helper || helper->state() == QProcess::NotRunning, 30000);
        QFile log(trace);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QStringList sent;
        // AF_INET also matches AF_INET6, so both address families count; local socket traffic does
        // not. A result of -1 marks a failed call, and an unfinished line is a call split by -f
        // whose result appears on a later line.
        for (const QByteArray& line : log.readAll().split('\n')) {
            // Any connect or send to an internet address that did not fail.
            if (line.contains("AF_INET") && !line.contains("= -1") && !line.contains("<unfinished"))
                sent.append(QString::fromUtf8(line));
        }
        // On failure the offending trace lines are printed.
        QVERIFY2(sent.isEmpty(), qPrintable(sent.join(QLatin1Char('\n'))));
    }

    // As root the engine cannot use its sandbox; the preview says so, and does not quietly start
    // without it.
    void rootWithoutSandboxIsExplained()
    {
        // The check needs an effective user id of 0; any other user skips it.
        if (::geteuid() != 0)
            QSKIP("not running as root");
        const QByteArray saved = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
        // Unset so the helper cannot inherit a sandbox opt-out from the test environment.
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        PreviewLauncher launcher;
        launcher.setHelperPath(HelperPath);
        QSignalSpy failed(&launcher, &PreviewLauncher::failed);
        launcher.show(QStringLiteral("x"), QStringLiteral("<p>x</p>"));
        // Put back straight after show, so the rest of the run sees the variable as before.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", saved);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 30000);
        // The full message is compared, not just a part, and exactly one failure must arrive.
        QCOMPARE(failed.first().first().toString(),
            QStringLiteral("无法预览：以 root 身份运行时，预览所用的浏览器引擎无法启用沙箱，因而无法启动；"
                           "请以普通用户身份运行本程序。"));
    }

    // A helper whose window has stayed closed offers to end; the launcher lets it go without a
    // word, unless a page is on its way that the helper had not seen, and starts a new one for
    // the next preview.
    void unusedHelperEnds_data()
    {
        // offer is the line the fake helper prints after reading the start of its first page.
        QTest::addColumn<QByteArray>("offer");
        QTest::addColumn<bool>("ends");
        QTest::newRow("after the last page") << QByteArray("unused 1") << true;
        QTest::newRow("before a later page") << QByteArray("unused 0") << false;
    }
    void unusedHelperEnds()
    {
        QFETCH(QByteArray, offer);
        QFETCH(bool, ends);
        // One file per data row, so each row counts only its own starts.
        const QString starts = m_dir.filePath(QStringLiteral("starts-") + QTest::currentDataTag());
        // The script appends a line of 8 bytes to its first argument on each start, reads 10 bytes
        // of input, prints its second argument as the offer, then reads until its input closes and
        // exits 0.
        const QString helper = writeScript(QStringLiteral("idler"),
            "#!/bin/sh\necho started >> \"$1\"\nhead -c 10 >/dev/null\necho \"$2\"\ncat >/dev/null\nexit "
            "0\n");
        PreviewLauncher launcher;
        launcher.setHelperPath(helper);
        launcher.setHelperArguments({ starts, QString::fromLatin1(offer) });
        QSignalSpy failed(&launcher, &PreviewLauncher::failed);
        launcher.show(QStringLiteral("x"), QStringLiteral("<p>x</p>"));
        // With unused 1 the helper is let go: not running, no process child left, and the next
        // show starts a second one, making the file 16 bytes.
        if (ends) {
            QTRY_VERIFY_WITH_TIMEOUT(!launcher.isRunning(), 10000);
            QTRY_COMPARE(launcher.findChildren<QProcess*>().size(), 0);
            launcher.show(QStringLiteral("x"), QStringLiteral("<p>x</p>"));
            QVERIFY(launcher.isRunning());
            QTRY_COMPARE(QFile(starts).size(), qint64(2 * 8));
        } else {
            // With unused 0 the helper must stay: one start only, and still running after 300 ms.
            QTRY_COMPARE(QFile(starts).size(), qint64(8));
            QTest::qWait(300);
            QVERIFY(launcher.isRunning());
        }
        // Letting a helper go is silent in both rows.
        QCOMPARE(failed.size(), 0);
    }

    // Runs after initTestCase, so m_dir exists when the scripts are written here.
    void brokenHelpersFailClearly_data()
    {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QStringList>("parts");
        // The message must name the missing file.
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("nothing-here"))
                                 << QStringList { QStringLiteral("找不到预览程序"),
                                        QStringLiteral("nothing-here") };
        // The temporary folder itself, a path that exists but is no program.
        QTest::newRow("a folder") << m_dir.path() << QStringList { QStringLiteral("不是可以运行的程序") };
        QTest::newRow("not executable") << writeScript(QStringLiteral("plain"), "#!/bin/sh\nexit 0\n",
            false) << QStringList { QStringLiteral("不是可以运行的程序"), QStringLiteral("plain") };
        // The interpreter named on the first line does not exist, so the program cannot be started
        // at all.
        QTest::newRow("cannot be started")
            << writeScript(QStringLiteral("no-interpreter"), "#!/no/such/shell\n")
            << QStringList { QStringLiteral("没能启动"), QStringLiteral("no-interpreter") };
        // The message must carry both the exit code and what the script wrote to its error output.
        QTest::newRow("exits at once")
            << writeScript(QStringLiteral("quitter"), "#!/bin/sh\necho 'no display here' >&2\nexit 3\n")
            << QStringList { QStringLiteral("意外退出"), QStringLiteral("退出码 3"),
                   QStringLiteral("no display here") };
        // Reads 10 bytes and then sends SIGSEGV to its own shell, so the process dies by a signal
        // rather than exiting.
        QTest::newRow("crashes") << writeScript(
            QStringLiteral("crasher"), "#!/bin/sh\nhead -c 10 >/dev/null\nkill -SEGV $$\n")
                                 << QStringList { QStringLiteral("崩溃"), QStringLiteral("crasher") };
        // Writes a fatal line on standard output and exits 2, as the real helper does on bad
        // input; the message must carry the text after fatal.
        QTest::newRow("gives up") << writeScript(
            QStringLiteral("picky"), "#!/bin/sh\necho 'fatal bad header'\nexit 2\n")
                                  << QStringList { QStringLiteral("bad header") };
    }
    void brokenHelpersFailClearly()
    {
        QFETCH(QString, helper);
        QFETCH(QStringList, parts);
        // An empty path means writeScript failed while building the data row.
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
        // After a failure no helper is left running.
        QVERIFY(!launcher.isRunning());

        // The caller goes on; each preview tries afresh, and a working helper works.
        launcher.show(QStringLiteral("x"), QStringLiteral("<p>x</p>"));
        // The same broken helper fails again on the next preview, giving a second failure.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 2, 10000);
        launcher.setHelperPath(HelperPath);
        launcher.show(QStringLiteral("x"), QStringLiteral("<p>x</p>"));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 30000);
        // Switching to the real helper brings a load and no further failure.
        QCOMPARE(failed.size(), 2);
    }

    // The helper outlives no main program: it ends when its input closes, and on bad input.
    void helperEndsWithItsInput_data()
    {
        // The helper is run directly, without the launcher, so only its own handling of standard
        // input is tested.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("firstLine");
        QTest::addColumn<int>("exitCode");
        // The page is encoded with 1, and the helper's first line must start with loaded 1 ok.
        QTest::newRow("after a page")
            << encodePreviewPage({ 1, QStringLiteral("t"), QStringLiteral("<p>x</p>") })
            << QByteArray("loaded 1 ok") << 0;
        // With no input at all, closing the input alone must end the helper with code 0.
        QTest::newRow("without a page") << QByteArray() << QByteArray() << 0;
        // A line that is not a page must give a fatal line and exit code 2.
        QTest::newRow("on bad input") << QByteArray("hello\n") << QByteArray("fatal ") << 2;
    }
    void helperEndsWithItsInput()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, firstLine);
        QFETCH(int, exitCode);
        QProcess helper;
        // Error output goes to the test's own, so only standard output is read for lines.
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(HelperPath, {});
        QVERIFY(helper.waitForStarted());
        helper.write(input);
        if (!firstLine.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(helper.canReadLine(), 30000);
            QVERIFY2(helper.readLine().startsWith(firstLine), "unexpected first line");
        }
        // Closes the helper's standard input, which must end it.
        helper.closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(helper.state(), QProcess::NotRunning, 30000);
        // A normal exit is required; a crash would fail here even with the right code.
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), exitCode);
    }

    // The profile is off the record, and what the engine writes anyway goes to a temporary folder
    // of the helper's own: a page that stores all it can leaves nothing in the home folder, not
    // even an empty folder.
    void writesNoFiles()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With the XDG variables removed, their standard defaults lie under HOME, so every usual
        // place for data, cache, config and state is inside the temporary home.
        environment.insert(QStringLiteral("HOME"), home.path());
        for (const char* name : { "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME" })
            environment.remove(QString::fromLatin1(name));
        QProcess helper;
        helper.setProcessEnvironment(environment);
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(HelperPath, {});
        QVERIFY(helper.waitForStarted());
        // Uses local storage, session storage, a lasting cookie and IndexedDB, so each kind of
        // storage gets something to write.
        helper.write(encodePreviewPage({ 1, QString(),
            QStringLiteral("<script>localStorage.setItem('k', 'v'.repeat(100000)); sessionStorage.k = 'v';"
                           "document.cookie = 'k=v; max-age=99999'; indexedDB.open('db', 1).onupgradeneeded ="
                           " (e) => e.target.result.createObjectStore('s');</script>") }));
        QTRY_VERIFY_WITH_TIMEOUT(helper.canReadLine(), 30000);
        // The load is confirmed before the input closes, so the script has run.
        QVERIFY(helper.readLine().startsWith("loaded 1 ok"));
        helper.closeWriteChannel();
        // Waits for the exit, so files written while the helper shuts down are listed too.
        QTRY_COMPARE_WITH_TIMEOUT(helper.state(), QProcess::NotRunning, 30000);
        QStringList written;
        // Walks the whole tree, hidden and system entries included, so even an empty folder
        // counts.
        for (QDirIterator entry(home.path(),
                 QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                 QDirIterator::Subdirectories);
             entry.hasNext();)
            written.append(entry.next());
        // On failure the compare lists every path found.
        QCOMPARE(written, QStringList());
    }
};

// Starts a QCoreApplication only; the test process itself shows no window.
QTEST_GUILESS_MAIN(TestPreviewLauncher)
#include "tst_previewlauncher.moc"
