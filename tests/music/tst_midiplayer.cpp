#include "MusicFixtures.h"
#include "music/MidiPlayer.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

using namespace zarnivo;
using namespace zarnivo::test;
using Mode = MidiPlayer::Mode;

namespace {

// The longest a piece's last notes may ring on after its last event: the release of the
// slowest General MIDI instrument in the SoundFonts we know, and its echo.
constexpr double MaxTailSeconds = 15;

// Renders quarter seconds until one is silent; returns the time that took, or -1 when it was
// still not silent after maxSeconds.
double secondsUntilSilent(MidiPlayer& player, double maxSeconds)
{
    for (double seconds = 0; seconds <= maxSeconds; seconds += 0.25) {
        if (renderRms(player, 0.25) < Silent)
            return seconds;
    }
    return -1;
}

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

// The installed SoundFont's bytes, and what a row writes over it: another SoundFont (another
// layout: what an upgrade to another one looks like), the same again, garbage of the same
// size, or its first half. False when the row needs a second SoundFont that is not installed.
bool soundFontContents(
    const QString& installed, const QString& content, QByteArray& original, QByteArray& replacement)
{
    QFile source(installed);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    original = source.readAll();
    replacement = original;
    if (content == QLatin1String("<other>")) {
        const QString other = QFileInfo(installed).fileName() == QLatin1String("TimGM6mb.sf2")
            ? QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2")
            : QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
        QFile otherFile(other);
        if (!otherFile.open(QIODevice::ReadOnly))
            return false;
        replacement = otherFile.readAll();
    } else if (content == QLatin1String("<garbage>")) {
        replacement = QByteArray(original.size(), '\x5a');
    } else if (content == QLatin1String("<half>")) {
        replacement = original.left(original.size() / 2);
    }
    return true;
}

// Writes the bytes over the file in place, as cp does: the same file, truncated and written
// again, with a new modification time.
bool writeInPlace(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    struct timespec times[2] = { { 0, UTIME_NOW }, { 1, 0 } };
    return ::utimensat(AT_FDCWD, QFile::encodeName(fileName).constData(), times, 0) == 0;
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
    void stopSilencesAtOnce_data();
    void stopSilencesAtOnce();
    void destroyWhilePlaying();
    void nothingOpenIsHarmless();
    void openRefuses_data();
    void openRefuses();
    void soundFontSearch_data();
    void soundFontSearch();
    void soundFontLoadsOnceAndStays();
    void soundFontWrittenOverWhileHeld_data();
    void soundFontWrittenOverWhileHeld();
    void soundFontWrittenOverWhilePlaying_data();
    void soundFontWrittenOverWhilePlaying();
    void noAudioOutput_data();
    void noAudioOutput();

private:
    struct HeldSoundFont {
        QString fileName;
        QByteArray replacement;
        std::unique_ptr<MidiPlayer> player;
    };

    QString path(const QString& name) const { return m_dir->filePath(name); }
    void playOnHeldSoundFont(const QByteArray& firstPiece, HeldSoundFont& held);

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

    const QString piece = QStringLiteral(ZARNIVO_DAT_DIR "/") + file;
    QFile midi(piece);
    QVERIFY(midi.open(QIODevice::ReadOnly));
    const double lastEvent = lastEventSeconds(midi.readAll());
    // The built file keeps the score's tempo.
    QVERIFY2(std::abs(lastEvent - musicSeconds) < 3,
        qPrintable(QStringLiteral("ends at %1 s, the score at %2 s").arg(lastEvent).arg(musicSeconds)));

    MidiPlayer player(offlineOptions());
    player.setFileName(piece);
    player.open();
    player.play();

    QList<int> quietSeconds;
    float peak = 0;
    int seconds = 0;
    while (player.mode() == Mode::Playing && seconds < lastEvent + 30) {
        const double rms = renderRms(player, 1.0, &peak);
        if (seconds + 1 < lastEvent && rms < Audible)
            quietSeconds.append(seconds);
        ++seconds;
    }

    // Finished with its last event, whatever the SoundFont's release times...
    QCOMPARE(player.mode(), Mode::Finished);
    QVERIFY2(seconds >= lastEvent && seconds <= lastEvent + 1,
        qPrintable(
            QStringLiteral("finished after %1 s, the last event at %2 s").arg(seconds).arg(lastEvent)));
    QVERIFY2(quietSeconds.isEmpty(),
        qPrintable(QStringLiteral("silent at %1 s").arg(QString::number(quietSeconds.value(0)))));
    QVERIFY2(peak < 0.99F, qPrintable(QStringLiteral("clips: peak %1").arg(peak)));
    // ...and its last notes die away on their own.
    const double tail = secondsUntilSilent(player, MaxTailSeconds);
    QVERIFY2(tail >= 0, qPrintable(QStringLiteral("still sounds %1 s after its end").arg(MaxTailSeconds)));
    QCOMPARE(player.mode(), Mode::Finished);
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
    // A piece plays once: its last notes die away, and then nothing more.
    QVERIFY(secondsUntilSilent(player, MaxTailSeconds) >= 0);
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
    QVERIFY(secondsUntilSilent(player, MaxTailSeconds) >= 0);
    QVERIFY(renderRms(player, 2.0) < Silent);
}

void TestMidiPlayer::stopSilencesAtOnce_data()
{
    QTest::addColumn<QString>("action"); // "stop", "close", "open another" or "none"
    QTest::addColumn<int>("program");

    // Organ, strings and a pad: their releases (and FluidR3's in particular) last from a moment
    // to seconds.
    for (const int program : { 19, 48, 91 }) {
        for (const char* action : { "stop", "close", "open another", "none" })
            QTest::addRow("%s, program %d", action, program) << action << program;
    }
}

void TestMidiPlayer::stopSilencesAtOnce()
{
    QFETCH(QString, action);
    QFETCH(int, program);

    MidiPlayer player(offlineOptions());
    player.setFileName(writeFile(path("strokes.mid"), chordStrokes(8, program)));
    player.open();
    player.play();
    QVERIFY(renderRms(player, 1.0) > Audible);
    if (action == "stop")
        player.stop();
    else if (action == "close")
        player.close();
    else if (action == "open another") {
        player.setFileName(writeFile(path("other.mid"), heldChord(1)));
        player.open();
    }
    // One audio period for the cut to take effect, then nothing: no release, no echo.
    renderRms(player, 0.02);
    const double rms = renderRms(player, 0.3);
    QVERIFY2(action == "none" ? rms > Audible : rms < Silent, qPrintable(QString::number(rms)));

    if (action == "stop") {
        // The effects come back with the music.
        player.play();
        QVERIFY(renderRms(player, 0.3) > Audible);
    }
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
    QTest::newRow("missing file") << "missing" << QByteArray() << "文件不存在";
    QTest::newRow("folder") << "folder" << QByteArray() << "这是一个文件夹";
    QTest::newRow("FIFO") << "fifo" << QByteArray() << "它不是普通文件";
    QTest::newRow("empty file") << "file" << QByteArray() << "它不是 MIDI 文件";
    QTest::newRow("text") << "file" << QByteArray("<html>MThd</html>") << "它不是 MIDI 文件";
    QTest::newRow("header only") << "file" << chord.left(14) << "其中没有可播放的音乐";
    QTest::newRow("track cut short") << "file" << chord.left(chord.size() - 8) << "MIDI 文件已损坏";
    QTest::newRow("no notes") << "file" << midiFile({}) << "其中没有可播放的音乐";
    QTest::newRow("too large") << "file" << (QByteArray("MThd") + QByteArray(9 * 1024 * 1024, '\0'))
                               << "文件太大";
}

void TestMidiPlayer::openRefuses()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    const QString bad = path("bad.mid");
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(bad));
    else if (kind == QLatin1String("fifo"))
        QVERIFY(::mkfifo(QFile::encodeName(bad).constData(), 0600) == 0);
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
        QVERIFY2(error.message().startsWith(QStringLiteral("无法播放音乐文件 %1：").arg(bad)),
            qPrintable(error.message()));
        QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        QVERIFY2(isPlainText(error.message()), qPrintable(error.message()));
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
    QTest::newRow("none found") << QStringList { "a.sf2", "b.sf2" } << "找不到通用 MIDI 音色库";
    QTest::newRow("empty list") << QStringList {} << "找不到通用 MIDI 音色库";
    QTest::newRow("not a SoundFont") << QStringList { "text.sf2" } << "已损坏";
    QTest::newRow("SoundFont cut short") << QStringList { "short.sf2" } << "已损坏";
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
        QVERIFY2(error.message().contains(player.fileName()), qPrintable(error.message()));
        QVERIFY2(isPlainText(error.message()), qPrintable(error.message()));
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
    QCOMPARE(player.soundFont(), link);

    QVERIFY(QFile::remove(link));
    player.setFileName(writeFile(path("second.mid"), heldChord(1)));
    player.open();
    player.play();
    QVERIFY(renderRms(player, 0.5) > Audible);

    MidiPlayer another(options);
    another.setFileName(path("second.mid"));
    QVERIFY_THROWS_EXCEPTION(MusicError, another.open());
}

// Copied over in place while the player holds it (cp new.sf2 default-GM.sf2): the next start loads
// the new content afresh, or says it is broken; it never reads it at the old layout's places.
void TestMidiPlayer::soundFontWrittenOverWhileHeld_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("error");
    QTest::newRow("another SoundFont") << "<other>" << QString();
    QTest::newRow("the same again") << "<same>" << QString();
    QTest::newRow("garbage of the same size") << "<garbage>"
                                              << "已损坏";
    QTest::newRow("cut short") << "<half>"
                               << "已损坏";
}

void TestMidiPlayer::soundFontWrittenOverWhileHeld()
{
    QFETCH(QString, error);
    HeldSoundFont held;
    playOnHeldSoundFont(heldChord(1), held);
    if (QTest::currentTestFailed())
        return;
    if (!held.player)
        QSKIP("only one General MIDI SoundFont installed");
    MidiPlayer& player = *held.player;

    QVERIFY(writeInPlace(held.fileName, held.replacement));

    player.setFileName(writeFile(path("second.mid"), heldChord(2)));
    if (error.isEmpty()) {
        player.open();
        player.play();
        QVERIFY(renderRms(player, 0.5) > Audible);
        QCOMPARE(player.soundFont(), held.fileName);
    } else {
        try {
            player.open();
            QFAIL("a broken SoundFont was taken");
        } catch (const MusicError& failure) {
            QVERIFY2(failure.message().contains(error), qPrintable(failure.message()));
        }
    }
}

// Written over while a piece plays that goes on selecting instruments, whose samples FluidSynth
// reads as they are selected: the piece plays on to its end, its new instruments silent rather
// than read at the old layout's places, and the next start takes the file afresh or says it
// is broken.
void TestMidiPlayer::soundFontWrittenOverWhilePlaying_data()
{
    soundFontWrittenOverWhileHeld_data();
}

void TestMidiPlayer::soundFontWrittenOverWhilePlaying()
{
    QFETCH(QString, error);
    HeldSoundFont held;
    playOnHeldSoundFont(instrumentTour(13), held);
    if (QTest::currentTestFailed())
        return;
    if (!held.player)
        QSKIP("only one General MIDI SoundFont installed");
    MidiPlayer& player = *held.player;

    // Half written, then whole: a reader in between sees the file cut short.
    QVERIFY(writeInPlace(held.fileName, held.replacement.left(held.replacement.size() / 2)));
    renderRms(player, 0.5);
    QVERIFY(writeInPlace(held.fileName, held.replacement));
    QVERIFY(renderUntilDone(player, 30) < 30);

    player.setFileName(writeFile(path("chord.mid"), heldChord(1)));
    if (error.isEmpty()) {
        player.open();
        player.play();
        QVERIFY(renderRms(player, 0.5) > Audible);
    } else {
        QVERIFY_THROWS_EXCEPTION(MusicError, player.open());
    }
}

// The installed SoundFont copied to held.sf2, what the row's content writes over it, and a player
// on the copy already sounding the first piece. The player stays null when the row needs a
// second SoundFont that is not installed.
void TestMidiPlayer::playOnHeldSoundFont(const QByteArray& firstPiece, HeldSoundFont& held)
{
    QFETCH(QString, content);
    const QString installed = installedSoundFont();
    QVERIFY(!installed.isEmpty());
    QByteArray original;
    if (!soundFontContents(installed, content, original, held.replacement))
        return;
    held.fileName = writeFile(path("held.sf2"), original);
    MidiPlayerOptions options = offlineOptions();
    options.soundFonts = { held.fileName };
    held.player = std::make_unique<MidiPlayer>(options);
    held.player->setFileName(writeFile(path("first.mid"), firstPiece));
    held.player->open();
    held.player->play();
    QVERIFY(renderRms(*held.player, 0.5) > Audible);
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
        QVERIFY2(
            error.message().contains(QStringLiteral("找不到可用的音频输出")), qPrintable(error.message()));
        QVERIFY2(error.message().contains(player.fileName()), qPrintable(error.message()));
        for (const QString& driver : std::as_const(drivers))
            QVERIFY2(error.message().contains(driver), qPrintable(error.message()));
    }
    QCOMPARE(player.mode(), Mode::Closed);
    // It failed before reading the SoundFont.
    QVERIFY(player.soundFont().isEmpty());
    player.stop();
    player.rewind();
}

QTEST_GUILESS_MAIN(TestMidiPlayer)
#include "tst_midiplayer.moc"
