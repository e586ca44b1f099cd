#include "MusicFixtures.h"
#include "music/MidiPlayer.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace zarnivo;
using namespace zarnivo::testing;
using Mode = MidiPlayer::Mode;

namespace {

// Renders whole seconds while the piece plays; returns how many it took to finish.
int renderUntilDone(MidiPlayer& player, int maxSeconds)
{
    int seconds = 0;
    while (player.mode() == Mode::Playing && seconds < maxSeconds) {
        renderRms(player, 1.0);
        ++seconds;
    }
    return seconds;
}

QString installedSoundFont()
{
    for (const QString& candidate : MidiPlayerOptions::defaultSoundFonts()) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

} // namespace

class TestMidiPlayer : public QObject {
    Q_OBJECT

private slots:
    void init();

    void builtPieces_data();
    void builtPieces();
    void operationsInOrder();
    void playAtTheEnd_data();
    void playAtTheEnd();
    void stopReleasesNotes_data();
    void stopReleasesNotes();
    void destroyWhilePlaying();
    void nothingOpenIsHarmless();
    void openRefuses_data();
    void openRefuses();
    void soundFontSearch_data();
    void soundFontSearch();
    void soundFontLoadsOnceAndStays();
    void noAudioOutput_data();
    void noAudioOutput();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestMidiPlayer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestMidiPlayer::builtPieces_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("musicSeconds"); // bars, beats and tempo of the ABC source

    QTest::newRow("Mo Li Hua") << QStringLiteral("music0.mid") << 60 * 2 * 60.0 / 63;
    QTest::newRow("Ode to Joy") << QStringLiteral("music1.mid") << 52 * 4 * 60.0 / 104;
    QTest::newRow("Canon") << QStringLiteral("music2.mid") << 33 * 4 * 60.0 / 66;
}

void TestMidiPlayer::builtPieces()
{
    QFETCH(QString, file);
    QFETCH(double, musicSeconds);

    MidiPlayer player(offlineOptions());
    player.setFileName(QStringLiteral(ZARNIVO_DAT_DIR "/") + file);
    player.open();
    player.play();

    QList<int> quietSeconds;
    float peak = 0;
    int seconds = 0;
    while (player.mode() == Mode::Playing && seconds < 200) {
        const double rms = renderRms(player, 1.0, &peak);
        if (seconds + 1 < musicSeconds && rms < Audible)
            quietSeconds.append(seconds);
        ++seconds;
    }

    QCOMPARE(player.mode(), Mode::Finished);
    QVERIFY2(seconds >= 60 && seconds <= 150, qPrintable(QStringLiteral("lasts %1 s").arg(seconds)));
    // FluidSynth reports the end a few seconds after the last note has ended.
    QVERIFY2(seconds >= musicSeconds && seconds <= musicSeconds + 8,
        qPrintable(QStringLiteral("lasts %1 s, the music %2 s").arg(seconds).arg(musicSeconds)));
    QVERIFY2(quietSeconds.isEmpty(),
        qPrintable(QStringLiteral("silent at %1 s").arg(QString::number(quietSeconds.value(0)))));
    QVERIFY2(peak < 0.99F, qPrintable(QStringLiteral("clips: peak %1").arg(peak)));
}

void TestMidiPlayer::operationsInOrder()
{
    const QString longPiece = writeFile(path("long.mid"), chordStrokes(8));
    const QString shortPiece = writeFile(path("short.mid"), heldChord(0.5));

    MidiPlayer player(offlineOptions());
    QCOMPARE(player.mode(), Mode::Closed);
    player.setFileName(longPiece);
    player.open();
    QCOMPARE(player.mode(), Mode::Stopped);
    QVERIFY(renderRms(player, 0.2) < Silent);

    player.play();
    QCOMPARE(player.mode(), Mode::Playing);
    QVERIFY(renderRms(player, 1.0) > Audible);

    player.stop();
    QCOMPARE(player.mode(), Mode::Stopped);
    renderRms(player, 1.0);
    const int stoppedAt = player.currentTick();
    QVERIFY(stoppedAt >= TicksPerSecond * 9 / 10);
    renderRms(player, 1.0);
    QCOMPARE(player.currentTick(), stoppedAt);

    // play() resumes where stop() left off
    player.play();
    QVERIFY(renderRms(player, 0.5) > Audible);
    QVERIFY(player.currentTick() > stoppedAt);

    player.stop();
    player.rewind();
    player.play();
    QVERIFY(renderRms(player, 0.5) > Audible);
    QVERIFY2(
        player.currentTick() < TicksPerSecond * 3 / 4, qPrintable(QString::number(player.currentTick())));

    // Opening another piece while one plays closes that one first.
    player.setFileName(shortPiece);
    player.open();
    QCOMPARE(player.mode(), Mode::Stopped);
    QVERIFY(renderRms(player, 0.3) < Silent);
    player.play();
    QVERIFY(renderRms(player, 0.3) > Audible);
    const int seconds = renderUntilDone(player, 30);
    QCOMPARE(player.mode(), Mode::Finished);
    QVERIFY2(seconds < 8, qPrintable(QStringLiteral("the long piece still plays after %1 s").arg(seconds)));
}

void TestMidiPlayer::playAtTheEnd_data()
{
    QTest::addColumn<QStringList>("stepsBeforePlay");

    QTest::newRow("play") << QStringList {};
    QTest::newRow("stop, play") << QStringList { "stop" };
    QTest::newRow("rewind, play") << QStringList { "rewind" };
    QTest::newRow("stop, rewind, play") << QStringList { "stop", "rewind" };
}

void TestMidiPlayer::playAtTheEnd()
{
    QFETCH(QStringList, stepsBeforePlay);

    MidiPlayer player(offlineOptions());
    player.setFileName(writeFile(path("short.mid"), heldChord(0.5)));
    player.open();
    player.play();
    renderUntilDone(player, 30);
    QCOMPARE(player.mode(), Mode::Finished);
    // A piece plays once.
    QVERIFY(renderRms(player, 1.0) < Silent);
    QCOMPARE(player.mode(), Mode::Finished);

    for (const QString& step : std::as_const(stepsBeforePlay)) {
        if (step == QLatin1String("stop"))
            player.stop();
        else
            player.rewind();
    }
    player.play();
    QCOMPARE(player.mode(), Mode::Playing);
    QVERIFY(renderRms(player, 0.3) > Audible);
    QVERIFY(player.currentTick() < TicksPerSecond / 2);

    // ...and once more only.
    renderUntilDone(player, 30);
    QCOMPARE(player.mode(), Mode::Finished);
    QVERIFY(renderRms(player, 2.0) < Silent);
}

void TestMidiPlayer::stopReleasesNotes_data()
{
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("audible");

    QTest::newRow("stopped") << true << false;
    QTest::newRow("playing on") << false << true;
}

void TestMidiPlayer::stopReleasesNotes()
{
    QFETCH(bool, stop);
    QFETCH(bool, audible);

    MidiPlayer player(offlineOptions());
    player.setFileName(writeFile(path("held.mid"), heldChord(8)));
    player.open();
    player.play();
    QVERIFY(renderRms(player, 1.0) > Audible);
    if (stop)
        player.stop();
    renderRms(player, 0.5); // the released notes fade
    const double rms = renderRms(player, 0.5);
    QVERIFY2(audible ? rms > Audible : rms < Silent, qPrintable(QString::number(rms)));
}

void TestMidiPlayer::destroyWhilePlaying()
{
    auto player = std::make_unique<MidiPlayer>(offlineOptions());
    player->setFileName(writeFile(path("held.mid"), heldChord(8)));
    player->open();
    player->play();
    QVERIFY(renderRms(*player, 0.2) > Audible);
    player.reset();
}

void TestMidiPlayer::nothingOpenIsHarmless()
{
    MidiPlayer player(offlineOptions());
    player.stop();
    player.rewind();
    QCOMPARE(player.mode(), Mode::Closed);
    QVERIFY_THROWS_EXCEPTION(MusicError, player.play());

    // Nor after an open that failed.
    player.setFileName(path("missing.mid"));
    QVERIFY_THROWS_EXCEPTION(MusicError, player.open());
    player.stop();
    player.rewind();
    QCOMPARE(player.mode(), Mode::Closed);
}

void TestMidiPlayer::openRefuses_data()
{
    QTest::addColumn<QString>("kind"); // "missing", "folder" or "file"
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    const QByteArray chord = heldChord(1);
    QTest::newRow("missing file") << "missing" << QByteArray() << "No such file";
    QTest::newRow("folder") << "folder" << QByteArray() << "Is a directory";
    QTest::newRow("empty file") << "file" << QByteArray() << "not a MIDI file";
    QTest::newRow("text") << "file" << QByteArray("<html>MThd</html>") << "not a MIDI file";
    QTest::newRow("header only") << "file" << chord.left(14) << "nothing to play";
    QTest::newRow("track cut short") << "file" << chord.left(chord.size() - 8)
                                     << "FluidSynth cannot play it (Unexpected end of file)";
    QTest::newRow("no notes") << "file" << midiFile({}) << "nothing to play";
    QTest::newRow("too large") << "file" << (QByteArray("MThd") + QByteArray(9 * 1024 * 1024, '\0'))
                               << "too large";
}

void TestMidiPlayer::openRefuses()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    const QString bad = path("bad.mid");
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(bad));
    else if (kind == QLatin1String("file"))
        writeFile(bad, content);

    // A piece is playing when the bad one is opened: it is closed all the same.
    MidiPlayer player(offlineOptions());
    player.setFileName(writeFile(path("good.mid"), heldChord(8)));
    player.open();
    player.play();
    QVERIFY(renderRms(player, 0.2) > Audible);

    player.setFileName(bad);
    try {
        player.open();
        QFAIL("open() accepted it");
    } catch (const MusicError& error) {
        QVERIFY2(error.message().contains(bad), qPrintable(error.message()));
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
    }
    QCOMPARE(player.mode(), Mode::Closed);
    QVERIFY(renderRms(player, 0.2) < Silent);
}

void TestMidiPlayer::soundFontSearch_data()
{
    QTest::addColumn<QStringList>("soundFonts"); // names in the temporary folder, or "<installed>"
    QTest::addColumn<QString>("reason"); // empty when the piece opens

    QTest::newRow("installed") << QStringList { "<installed>" } << QString();
    QTest::newRow("missing ones skipped") << QStringList { "a.sf2", "<installed>" } << QString();
    QTest::newRow("broken one skipped") << QStringList { "text.sf2", "<installed>" } << QString();
    QTest::newRow("none found") << QStringList { "a.sf2", "b.sf2" } << "no General MIDI SoundFont was found";
    QTest::newRow("empty list") << QStringList {} << "no General MIDI SoundFont was found";
    QTest::newRow("not a SoundFont") << QStringList { "text.sf2" } << "is not a SoundFont";
    QTest::newRow("SoundFont cut short") << QStringList { "short.sf2" } << "does not load";
}

void TestMidiPlayer::soundFontSearch()
{
    QFETCH(QStringList, soundFonts);
    QFETCH(QString, reason);

    const QString installed = installedSoundFont();
    QVERIFY2(!installed.isEmpty(), "no General MIDI SoundFont is installed (timgm6mb-soundfont)");
    writeFile(path("text.sf2"), "not a SoundFont");
    QFile whole(installed);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    writeFile(path("short.sf2"), whole.read(4096));
    MidiPlayerOptions options = offlineOptions();
    options.soundFonts.clear();
    for (const QString& name : std::as_const(soundFonts))
        options.soundFonts.append(name == QLatin1String("<installed>") ? installed : path(name));

    MidiPlayer player(options);
    player.setFileName(writeFile(path("held.mid"), heldChord(2)));
    if (reason.isEmpty()) {
        player.open();
        player.play();
        QVERIFY(renderRms(player, 0.5) > Audible);
        return;
    }
    try {
        player.open();
        QFAIL("open() found a SoundFont");
    } catch (const MusicError& error) {
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        for (const QString& soundFont : std::as_const(options.soundFonts))
            QVERIFY2(error.message().contains(soundFont), qPrintable(error.message()));
    }
    QCOMPARE(player.mode(), Mode::Closed);
}

void TestMidiPlayer::soundFontLoadsOnceAndStays()
{
    const QString installed = installedSoundFont();
    QVERIFY(!installed.isEmpty());
    const QString link = path("gm.sf2");
    MidiPlayerOptions options = offlineOptions();
    options.soundFonts = { link };

    // Constructing looks for nothing yet.
    MidiPlayer player(options);
    QVERIFY(QFile::link(installed, link));
    player.setFileName(writeFile(path("first.mid"), heldChord(1)));
    player.open();

    QVERIFY(QFile::remove(link));
    player.setFileName(writeFile(path("second.mid"), heldChord(1)));
    player.open();
    player.play();
    QVERIFY(renderRms(player, 0.5) > Audible);

    MidiPlayer another(options);
    another.setFileName(path("second.mid"));
    QVERIFY_THROWS_EXCEPTION(MusicError, another.open());
}

void TestMidiPlayer::noAudioOutput_data()
{
    QTest::addColumn<QStringList>("drivers");

    QTest::newRow("unknown drivers") << QStringList { "zarnivo-no-such-driver", "zarnivo-nor-this-one" };
    QTest::newRow("no driver") << QStringList {};
}

void TestMidiPlayer::noAudioOutput()
{
    QFETCH(QStringList, drivers);

    MidiPlayerOptions options;
    options.output = MidiPlayerOptions::Output::AudioDevice;
    options.audioDrivers = drivers;
    MidiPlayer player(options);
    player.setFileName(writeFile(path("held.mid"), heldChord(1)));
    try {
        player.open();
        QFAIL("open() found an audio output");
    } catch (const MusicError& error) {
        QVERIFY2(error.message().contains(QLatin1String("no audio output")), qPrintable(error.message()));
        for (const QString& driver : std::as_const(drivers))
            QVERIFY2(error.message().contains(driver), qPrintable(error.message()));
    }
    QCOMPARE(player.mode(), Mode::Closed);
    player.stop();
    player.rewind();
}

QTEST_GUILESS_MAIN(TestMidiPlayer)
#include "tst_midiplayer.moc"
