/*
 * Tests the music switch's on/off state handling, first against a fake player that records its
 * calls and then against the real MIDI player. The fake logs every player call, shows the
 * temporary app folder as "<app>/", and throws a MusicError on the one call named as failing. A
 * scripted draw fixes which piece each switch-on picks. stateTable replays a string of toggles and
 * natural ends, then compares the whole call log, the final state, and the counts of file errors
 * and thrown errors. realPlayer checks that a failed switch-on still leaves the switch on and
 * usable, and that switching off never throws.
 */
#include "MusicFixtures.h"
#include "core/DataPaths.h"
#include "music/MidiPlayer.h"
#include "music/MusicSwitch.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace zarnivo;
using namespace zarnivo::test;

namespace {

// Records what the switch asks of it; fails where told to.
class FakePlayer final : public MusicPlayer {
public:
    // The call list is held by reference, so the test's list must outlive the player. failing
    // names one whole recorded call, such as "open".
    FakePlayer(QStringList& calls, QString appFolder, QString failing)
        : m_calls(calls)
        , m_appFolder(std::move(appFolder))
        , m_failing(std::move(failing))
    {
    }

    void setFileName(const QString& path) override
    {
        // The temporary prefix is swapped out so that expected calls do not depend on where the
        // folder lives. For example, "/tmp/abc/dat/music2.mid" is logged as
        // "<app>/dat/music2.mid".
        QString shown = path;
        if (shown.startsWith(m_appFolder))
            shown.replace(0, m_appFolder.size(), QStringLiteral("<app>/"));
        record(QStringLiteral("setFileName ") + shown);
    }
    void open() override { record(QStringLiteral("open")); }
    void play() override { record(QStringLiteral("play")); }
    void stop() override { record(QStringLiteral("stop")); }
    void rewind() override { record(QStringLiteral("rewind")); }
    void close() override { record(QStringLiteral("close")); }
    // The switch hands over its end callback here, and end() later invokes it, as if the piece had
    // finished on its own.
    void setEndReport(EndReport report) override { m_ended = std::move(report); }
    // The piece plays to its end.
    void end() const { m_ended(); }

private:
    void record(const QString& call)
    {
        // The call is appended before any throw, so a failing call still shows in the log; this is
        // why "open fails" expects setFileName followed by open.
        m_calls.append(call);
        if (call == m_failing)
            throw MusicError(call + QStringLiteral(" failed"));
    }

    QStringList& m_calls;
    QString m_appFolder;
    QString m_failing;
    EndReport m_ended;
};

// Hands out the given pieces in turn.
PieceDraw scriptedDraw(QList<int> pieces)
{
    // next lives in the mutable lambda, so each draw advances it, and the modulo wraps the script
    // around. For example, {2, 0} yields 2, then 0, then 2 again. The assert keeps each scripted
    // piece below the count the switch asks with.
    return [pieces, next = qsizetype(0)](int count) mutable {
        const int piece = pieces.at(next++ % pieces.size());
        Q_ASSERT(piece < count);
        return piece;
    };
}

} // namespace

class TestMusicSwitch : public QObject {
    Q_OBJECT

private slots:
    void init();

    void stateTable_data();
    void stateTable();
    void everyPieceGetsDrawn();
    void realPlayer_data();
    void realPlayer();

private:
    // The trailing slash lets DataPaths::music be appended directly, and it makes the fake's
    // prefix match "<app>/".
    QString appFolder() const { return m_dir->path() + QLatin1Char('/'); }
    void putPiece(int piece, const QByteArray& content) const
    {
        writeFile(appFolder() + DataPaths::music(piece), content);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestMusicSwitch::init()
{
    // init runs before every test function and every data row, so each gets a fresh, empty folder.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestMusicSwitch::stateTable_data()
{
    QTest::addColumn<QList<int>>("present"); // pieces in the data folder; -1 puts a folder at music0.mid
    QTest::addColumn<QList<int>>("draws");
    QTest::addColumn<QString>("failing"); // the player call that throws
    QTest::addColumn<QString>("steps"); // t: the user toggles, e: the piece ends by itself
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("musicOn");
    QTest::addColumn<int>("fileErrors");
    QTest::addColumn<int>("errors");

    const QList<int> all { 0, 1, 2 };
    // These are the calls expected when the switch starts piece 2 or piece 0: name the file, open
    // it, then play it.
    const QStringList start2 { "setFileName <app>/dat/music2.mid", "open", "play" };
    const QStringList start0 { "setFileName <app>/dat/music0.mid", "open", "play" };
    // Off closes the piece with its audio output: no stream of silence stays open.
    const QStringList off { "stop", "close" };
    const QStringList ended { "close" };

    QTest::newRow("on") << all << QList<int> { 2 } << QString() << "t" << start2 << true << 0 << 0;
    QTest::newRow("on, off") << all << QList<int> { 2 } << QString() << "tt" << start2 + off << false << 0
                             << 0;
    QTest::newRow("on, off, on: a new draw")
        << all << QList<int> { 2, 0 } << QString() << "ttt" << start2 + off + start0 << true << 0 << 0;
    // A piece that ends by itself leaves the switch off: the next press is heard.
    QTest::newRow("on, piece ends") << all << QList<int> { 2 } << QString() << "te" << start2 + ended << false
                                    << 0 << 0;
    QTest::newRow("on, piece ends, on: music at once")
        << all << QList<int> { 2, 0 } << QString() << "tet" << start2 + ended + start0 << true << 0 << 0;
    QTest::newRow("on, off, a late end: nothing")
        << all << QList<int> { 2 } << QString() << "tte" << start2 + off << false << 0 << 0;
    // Piece 0 is absent, so the player is never called and the file-error callback fires once, yet
    // the switch still reports on.
    QTest::newRow("piece missing") << QList<int> { 1, 2 } << QList<int> { 0 } << QString() << "t"
                                   << QStringList {} << true << 1 << 0;
    // Switching off after a missing piece must not fail, although nothing was ever opened.
    QTest::newRow("piece missing, off")
        << QList<int> { 1, 2 } << QList<int> { 0 } << QString() << "tt" << off << false << 1 << 0;
    // A folder at music0's path counts as a file error, just like a missing piece.
    QTest::newRow("folder in the piece's place") << QList<int> { -1, 1, 2 } << QList<int> { 0 } << QString()
                                                 << "t" << QStringList {} << true << 1 << 0;
    // The log stops at the failing open and one MusicError reaches the caller, but the state is
    // still on.
    QTest::newRow("open fails") << all << QList<int> { 2 } << "open"
                                << "t" << start2.mid(0, 2) << true << 0 << 1;
    QTest::newRow("open fails, off") << all << QList<int> { 2 } << "open"
                                     << "tt" << start2.mid(0, 2) + off << false << 0 << 1;
    QTest::newRow("play fails") << all << QList<int> { 2 } << "play"
                                << "t" << start2 << true << 0 << 1;
    // play fails on every switch-on, so the two switch-ons give two errors, while the off in
    // between throws nothing.
    QTest::newRow("play fails, off, on") << all << QList<int> { 2, 0 } << "play"
                                         << "ttt" << start2 + off + start0 << true << 0 << 2;
}

void TestMusicSwitch::stateTable()
{
    QFETCH(QList<int>, present);
    QFETCH(QList<int>, draws);
    QFETCH(QString, failing);
    QFETCH(QString, steps);
    QFETCH(QStringList, calls);
    QFETCH(bool, musicOn);
    QFETCH(int, fileErrors);
    QFETCH(int, errors);

    // A negative entry creates a directory rather than a file at piece 0's path.
    for (const int piece : std::as_const(present)) {
        if (piece < 0)
            QVERIFY(QDir().mkpath(appFolder() + DataPaths::music(0)));
        else
            putPiece(piece, "MThd");
    }

    QStringList recorded;
    int fileErrorsSeen = 0;
    int errorsSeen = 0;
    // A reference is taken before ownership moves into the switch, so that 'e' steps can still
    // fire the end callback.
    auto owned = std::make_unique<FakePlayer>(recorded, appFolder(), failing);
    const FakePlayer& player = *owned;
    MusicSwitch music(
        appFolder(), [&] { ++fileErrorsSeen; }, std::move(owned), scriptedDraw(draws));
    QList<bool> states;
    music.setStateReport([&](bool on) { states.append(on); });
    QVERIFY(!music.isMusicOn());
    for (const QChar step : steps) {
        const bool wasOn = music.isMusicOn();
        // An 'e' step is a natural end, not a toggle. It must leave the switch off, but its state
        // report is not checked.
        if (step == QLatin1Char('e')) {
            player.end();
            QVERIFY(!music.isMusicOn());
            continue;
        }
        // A throwing toggle is counted, and the checks below still require the state to have
        // flipped.
        try {
            music.toggle();
        } catch (const MusicError&) {
            ++errorsSeen;
        }
        // The state flips whatever happens after it, and says so.
        QCOMPARE(music.isMusicOn(), !wasOn);
        QCOMPARE(states.last(), !wasOn);
    }

    QCOMPARE(recorded, calls);
    QCOMPARE(music.isMusicOn(), musicOn);
    QCOMPARE(fileErrorsSeen, fileErrors);
    QCOMPARE(errorsSeen, errors);
}

void TestMusicSwitch::everyPieceGetsDrawn()
{
    // Every piece is present, so any file error would point at a wrong path.
    for (int piece = 0; piece < MusicSwitch::PieceCount; ++piece)
        putPiece(piece, "MThd");
    QStringList recorded;
    int fileErrors = 0;
    // No draw is passed, so the switch picks pieces with its own draw.
    MusicSwitch music(
        appFolder(), [&] { ++fileErrors; }, std::make_unique<FakePlayer>(recorded, appFolder(), QString()));

    // Sixty on/off pairs must between them name every piece at least once; distinct setFileName
    // entries are counted.
    for (int i = 0; i < 60; ++i) {
        music.toggle();
        music.toggle();
    }

    QSet<QString> drawn;
    for (const QString& call : std::as_const(recorded)) {
        if (call.startsWith(QLatin1String("setFileName ")))
            drawn.insert(call);
    }
    QCOMPARE(drawn.size(), MusicSwitch::PieceCount);
    QCOMPARE(fileErrors, 0);
}

void TestMusicSwitch::realPlayer_data()
{
    QTest::addColumn<QString>("piece"); // "good", "corrupt" or "missing"
    QTest::addColumn<bool>("soundFont");
    QTest::addColumn<bool>("offline"); // otherwise audio drivers that do not exist
    QTest::addColumn<int>("fileErrors");
    QTest::addColumn<QString>("error");

    QTest::newRow("plays") << "good" << true << true << 0 << QString();
    QTest::newRow("piece missing") << "missing" << true << true << 1 << QString();
    QTest::newRow("corrupt piece") << "corrupt" << true << true << 0 << "它不是 MIDI 文件";
    QTest::newRow("no SoundFont") << "good" << false << true << 0 << "找不到通用 MIDI 音色库";
    QTest::newRow("no audio output") << "good" << true << false << 0 << "找不到可用的音频输出";
}

void TestMusicSwitch::realPlayer()
{
    QFETCH(QString, piece);
    QFETCH(bool, soundFont);
    QFETCH(bool, offline);
    QFETCH(int, fileErrors);
    QFETCH(QString, error);

    // "missing" writes nothing, while "corrupt" writes a 16-byte RIFF/WAVE header in place of MIDI
    // data.
    if (piece == QLatin1String("good"))
        putPiece(0, chordStrokes(10));
    else if (piece == QLatin1String("corrupt"))
        putPiece(0, QByteArray("RIFF\0\0\0\0WAVEfmt ", 16));
    MidiPlayerOptions options = offlineOptions();
    // Pointing the SoundFont list at a file that does not exist yields the SoundFont error.
    if (!soundFont)
        options.soundFonts = { m_dir->filePath("none.sf2") };
    // Audio-device output with a driver name that does not exist yields the no-output error.
    if (!offline) {
        options.output = MidiPlayerOptions::Output::AudioDevice;
        options.audioDrivers = { QStringLiteral("zarnivo-no-such-driver") };
    }
    auto owned = std::make_unique<MidiPlayer>(options);
    // A reference is kept for renderRms and mode() after ownership passes to the switch.
    MidiPlayer& player = *owned;
    int fileErrorsSeen = 0;
    MusicSwitch music(
        appFolder(), [&] { ++fileErrorsSeen; }, std::move(owned), scriptedDraw({ 0 }));

    const auto switchOn = [&] {
        QString message;
        try {
            music.toggle();
        } catch (const MusicError& failure) {
            message = failure.message();
        }
        return message;
    };

    const QString message = switchOn();
    // Whatever the outcome, the switch reports on after the first toggle.
    QVERIFY(music.isMusicOn());
    QCOMPARE(fileErrorsSeen, fileErrors);
    if (error.isEmpty()) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
    } else {
        QVERIFY2(message.contains(error), qPrintable(message));
    }
    if (piece == QLatin1String("good") && error.isEmpty())
        QVERIFY(renderRms(player, 0.5) > Audible);

    // Off never fails, whatever happened when switching on.
    music.toggle();
    QVERIFY(!music.isMusicOn());
    if (offline) {
        // Only the second half-second rendered after switching off is checked for silence.
        renderRms(player, 0.5);
        QVERIFY(renderRms(player, 0.5) < Silent);
    }

    // Still usable: once the piece is in order, the next switch-on plays it, or fails as before
    // when the fault lies elsewhere.
    putPiece(0, chordStrokes(10));
    const QString again = switchOn();
    QVERIFY(music.isMusicOn());
    // Only the piece was at fault here, so once the good piece is written it plays; a missing
    // SoundFont or audio output fails again with the same message.
    if (soundFont && offline) {
        QVERIFY2(again.isEmpty(), qPrintable(again));
        QCOMPARE(player.mode(), MidiPlayer::Mode::Playing);
        QVERIFY(renderRms(player, 0.5) > Audible);
    } else {
        QVERIFY2(again.contains(error), qPrintable(again));
    }
}

// The tests need no GUI, so a GUI-less application object suffices.
QTEST_GUILESS_MAIN(TestMusicSwitch)
#include "tst_musicswitch.moc"
