#include "music/DeferredMidiPlayer.h"

#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace zarnivo;

namespace {

const QString BuiltModule
    = QStringLiteral(ZARNIVO_RUNTIME_DIR "/") + QLatin1String(DeferredMidiPlayer::ModuleFileName);

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
}

// What open() fails with; empty when it does not fail.
QString openFailure(MusicPlayer& player)
{
    try {
        player.open();
    } catch (const MusicError& error) {
        return error.message();
    }
    return {};
}

} // namespace

class TestDeferredMidiPlayer : public QObject {
    Q_OBJECT

private slots:
    // Switching off before any switch-on, or after a failed one, must not need FluidSynth.
    void stopAndRewindNeedNoModule()
    {
        DeferredMidiPlayer player(QStringLiteral("/nonexistent/libzarnivo-midi.so"));
        player.setFileName(QStringLiteral("/nonexistent/music0.mid"));
        player.stop();
        player.rewind();
        QVERIFY(!player.isLoaded());
        QVERIFY_THROWS_EXCEPTION(MusicError, player.play());
    }

    void moduleThatDoesNotLoad_data()
    {
        QTest::addColumn<QString>("module"); // "missing", "text" or "other library"
        QTest::newRow("missing") << "missing";
        QTest::newRow("not a library") << "text";
        QTest::newRow("a library without the player") << "other library";
    }

    void moduleThatDoesNotLoad()
    {
        QFETCH(QString, module);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("libzarnivo-midi.so"));
        if (module == QLatin1String("text"))
            path = writeFile(dir, QStringLiteral("libzarnivo-midi.so"), "not an ELF file\n");
        else if (module == QLatin1String("other library"))
            path = QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");

        DeferredMidiPlayer player(path);
        player.setFileName(writeFile(dir, QStringLiteral("music0.mid"), "MThd"));
        const QString message = openFailure(player);
        QVERIFY2(message.contains(path), qPrintable(message));
        QVERIFY2(message.contains(QLatin1String("does not load")), qPrintable(message));
        QVERIFY(!player.isLoaded());
        player.stop(); // and switching off still works
    }

    // The built module loads, takes the file name given before it was needed, and its errors reach
    // the program as MusicError (a corrupt piece is refused before any audio output is tried).
    void builtModuleLoadsAndReportsItsErrors()
    {
        QTemporaryDir dir;
        const QString piece = writeFile(dir, QStringLiteral("music1.mid"), "<html>MThd</html>");
        DeferredMidiPlayer player(BuiltModule);
        player.setFileName(piece);
        const QString message = openFailure(player);
        QVERIFY2(message.contains(piece), qPrintable(message));
        QVERIFY2(message.contains(QLatin1String("not a MIDI file")), qPrintable(message));
        QVERIFY(player.isLoaded());
        player.stop();
        player.rewind();
    }
};

QTEST_GUILESS_MAIN(TestDeferredMidiPlayer)
#include "tst_deferredmidiplayer.moc"
