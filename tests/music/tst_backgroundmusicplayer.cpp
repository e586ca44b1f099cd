#include "MusicFixtures.h"
#include "core/DataPaths.h"
#include "music/BackgroundMusicPlayer.h"
#include "music/MidiPlayer.h"
#include "music/MusicSwitch.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace zarnivo;
using namespace zarnivo::test;

namespace {

// What the fake player did, shared with the test; open() waits at a gate, as loading does.
struct Script {
    std::mutex mutex;
    std::condition_variable opened;
    bool gateOpen = false;
    QStringList calls;
    QString failing; // "open" or "play"

    void release()
    {
        {
            const std::lock_guard lock(mutex);
            gateOpen = true;
        }
        opened.notify_all();
    }
    QStringList recorded()
    {
        const std::lock_guard lock(mutex);
        return calls;
    }
};

class GatedPlayer final : public MusicPlayer {
public:
    explicit GatedPlayer(Script& script)
        : m_script(script)
    {
    }

    void setFileName(const QString& path) override { m_fileName = path; }
    void open() override
    {
        std::unique_lock lock(m_script.mutex);
        m_script.calls.append(QStringLiteral("open ") + m_fileName);
        m_script.opened.wait(lock, [this] { return m_script.gateOpen; });
        if (m_script.failing == QLatin1String("open"))
            throw MusicError(QStringLiteral("open %1 failed").arg(m_fileName));
    }
    void play() override
    {
        record(QStringLiteral("play"));
        if (m_script.failing == QLatin1String("play"))
            throw MusicError(QStringLiteral("play failed"));
    }
    void stop() override { record(QStringLiteral("stop")); }
    void rewind() override { record(QStringLiteral("rewind")); }

private:
    void record(const QString& call)
    {
        const std::lock_guard lock(m_script.mutex);
        m_script.calls.append(call);
    }

    Script& m_script;
    QString m_fileName;
};

} // namespace

class TestBackgroundMusicPlayer : public QObject {
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
    void realPlayer_data();
    void realPlayer();
    void pieceEndSwitchesOff();
};

void TestBackgroundMusicPlayer::requests_data()
{
    // Steps from the window: "on X" opens and plays piece X, "off" stops and rewinds, "rewind"
    // and "play" ask just that, "loaded" lets the open that waits finish. The last open is let through after
    // the steps.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("reports");

    QTest::newRow("on") << QStringList { "on a" } << QString() << QStringList { "open a", "play" }
                        << QStringList {};
    QTest::newRow("off while loading: never starts")
        << QStringList { "on a", "off" } << QString() << QStringList { "open a", "stop", "rewind" }
        << QStringList {};
    QTest::newRow("off and on while loading: the last piece only")
        << QStringList { "on a", "off", "on b" } << QString() << QStringList { "open a", "open b", "play" }
        << QStringList {};
    QTest::newRow("many presses while loading")
        << QStringList { "on a", "off", "on b", "off", "on c", "off" } << QString()
        << QStringList { "open a", "stop", "rewind" } << QStringList {};
    QTest::newRow("loaded, then off") << QStringList { "on a", "loaded", "off" } << QString()
                                      << QStringList { "open a", "play", "stop", "rewind" } << QStringList {};
    QTest::newRow("open fails: reported once")
        << QStringList { "on a" } << "open" << QStringList { "open a" } << QStringList { "open a failed" };
    QTest::newRow("open fails after off: silent")
        << QStringList { "on a", "off" } << "open" << QStringList { "open a", "stop", "rewind" }
        << QStringList {};
    QTest::newRow("open fails, off, on") << QStringList { "on a", "loaded", "off", "loaded", "on b" }
                                         << "open" << QStringList { "open a", "stop", "rewind", "open b" }
                                         << QStringList { "open a failed", "open b failed" };
    QTest::newRow("play fails") << QStringList { "on a" } << "play" << QStringList { "open a", "play" }
                                << QStringList { "play failed" };
    // Nothing has failed yet: requests made before the first open() reach the player too.
    QTest::newRow("rewind and play before any open") << QStringList { "rewind", "play" } << QString()
                                                     << QStringList { "rewind", "play" } << QStringList {};
}

void TestBackgroundMusicPlayer::requests()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, failing);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, reports);

    Script script;
    script.failing = failing;
    BackgroundMusicPlayer player(std::make_unique<GatedPlayer>(script));
    QStringList reported;
    bool reportedOnThisThread = true;
    player.setFailureReport([&](const QString& message) {
        reported.append(message);
        reportedOnThisThread = reportedOnThisThread && QThread::currentThread() == thread();
    });

    for (const QString& step : std::as_const(steps)) {
        if (step.startsWith(QLatin1String("on "))) {
            player.setFileName(step.mid(3));
            player.open();
            player.play();
            // The first open waits at the gate before anything else is asked.
            QTRY_VERIFY(!script.recorded().isEmpty());
        } else if (step == QLatin1String("off")) {
            player.stop();
            player.rewind();
        } else if (step == QLatin1String("rewind")) {
            player.rewind();
        } else if (step == QLatin1String("play")) {
            player.play();
        } else {
            script.release();
            QTRY_VERIFY(player.isIdle());
            // A failure reaches the window before its next click.
            QCoreApplication::processEvents();
        }
    }
    script.release();
    QTRY_VERIFY(player.isIdle());
    QTRY_COMPARE(reported.size(), reports.size());
    QCoreApplication::processEvents(); // and no more

    QCOMPARE(script.recorded(), calls);
    QCOMPARE(reported, reports);
    QVERIFY(reportedOnThisThread);
}

void TestBackgroundMusicPlayer::realPlayer_data()
{
    QTest::addColumn<QString>("piece"); // "good" or "corrupt"
    QTest::addColumn<bool>("offline"); // otherwise an audio driver that does not exist
    QTest::addColumn<QString>("error");

    QTest::newRow("plays") << "good" << true << QString();
    QTest::newRow("corrupt piece") << "corrupt" << true << "它不是 MIDI 文件";
    QTest::newRow("no audio output") << "good" << false << "找不到可用的音频输出";
}

// Through the switch, as the window uses it: on at once, the piece starts when loaded, and a
// failure arrives afterwards, naming the file; off is silent.
void TestBackgroundMusicPlayer::realPlayer()
{
    QFETCH(QString, piece);
    QFETCH(bool, offline);
    QFETCH(QString, error);

    QTemporaryDir dir;
    const QString appFolder = dir.path() + QLatin1Char('/');
    const QString path = appFolder + DataPaths::music(0);
    writeFile(path, piece == QLatin1String("good") ? chordStrokes(10) : QByteArray("<html>MThd</html>"));
    MidiPlayerOptions options = offlineOptions();
    if (!offline) {
        options.output = MidiPlayerOptions::Output::AudioDevice;
        options.audioDrivers = { QStringLiteral("zarnivo-no-such-driver") };
    }
    auto midi = std::make_unique<MidiPlayer>(options);
    MidiPlayer& engine = *midi;
    auto background = std::make_unique<BackgroundMusicPlayer>(std::move(midi));
    BackgroundMusicPlayer& player = *background;
    QStringList reported;
    player.setFailureReport([&](const QString& message) { reported.append(message); });
    int fileErrors = 0;
    MusicSwitch music(
        appFolder, [&] { ++fileErrors; }, std::move(background), [](int) { return 0; });

    music.toggle();
    QVERIFY(music.isMusicOn());
    QTRY_VERIFY(player.isIdle());
    if (error.isEmpty()) {
        QCOMPARE(engine.mode(), MidiPlayer::Mode::Playing);
        QVERIFY(renderRms(engine, 0.5) > Audible);
        QVERIFY(reported.isEmpty());
    } else {
        QTRY_COMPARE(reported.size(), 1);
        QVERIFY2(reported.first().startsWith(QStringLiteral("无法播放音乐文件 %1：").arg(path)),
            qPrintable(reported.first()));
        QVERIFY2(reported.first().contains(error), qPrintable(reported.first()));
        QCOMPARE(engine.mode(), MidiPlayer::Mode::Closed);
    }

    music.toggle();
    QVERIFY(!music.isMusicOn());
    QTRY_VERIFY(player.isIdle());
    QCoreApplication::processEvents();
    QCOMPARE(reported.size(), error.isEmpty() ? 0 : 1);
    if (offline) {
        renderRms(engine, 0.02); // one audio period for the cut to take effect
        QVERIFY(renderRms(engine, 0.3) < Silent);
    }
    // Off closes the piece and its audio output: no stream of silence stays open.
    QCOMPARE(engine.mode(), MidiPlayer::Mode::Closed);
    QCOMPARE(fileErrors, 0);
}

// A piece that plays to its end switches the music off by itself, on the window's thread; the
// next switch-on plays again at once.
void TestBackgroundMusicPlayer::pieceEndSwitchesOff()
{
    QTemporaryDir dir;
    const QString appFolder = dir.path() + QLatin1Char('/');
    writeFile(appFolder + DataPaths::music(0), chordStrokes(1));
    auto midi = std::make_unique<MidiPlayer>(offlineOptions());
    MidiPlayer& engine = *midi;
    auto background = std::make_unique<BackgroundMusicPlayer>(std::move(midi));
    BackgroundMusicPlayer& player = *background;
    MusicSwitch music(
        appFolder, [] {}, std::move(background), [](int) { return 0; });
    QList<bool> states;
    bool onThisThread = true;
    music.setStateReport([&](bool on) {
        states << on;
        onThisThread = onThisThread && QThread::currentThread() == thread();
    });

    music.toggle();
    QTRY_VERIFY(player.isIdle());
    QCOMPARE(engine.mode(), MidiPlayer::Mode::Playing);
    // Offline, the piece moves on only as it is rendered: past its end, and past the player's
    // own wait after the last note.
    renderRms(engine, 6.0);
    QTRY_VERIFY_WITH_TIMEOUT(!music.isMusicOn(), 10000);
    QCOMPARE(states, QList<bool>({ true, false }));
    QVERIFY(onThisThread);
    QTRY_COMPARE(engine.mode(), MidiPlayer::Mode::Closed);

    music.toggle();
    QTRY_VERIFY(player.isIdle());
    QCOMPARE(engine.mode(), MidiPlayer::Mode::Playing);
    QVERIFY(renderRms(engine, 0.5) > Audible);
}

QTEST_GUILESS_MAIN(TestBackgroundMusicPlayer)
#include "tst_backgroundmusicplayer.moc"
