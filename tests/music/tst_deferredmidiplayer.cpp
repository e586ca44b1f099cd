/*
 * Tests a player that loads its MIDI module only when open() first needs it. Stop and rewind work
 * without the module. A module file that is not a regular file, not a usable library, cut short,
 * built for another machine, lacking the player, or not matching the digest written by the build
 * is refused with a MusicError that names its path and the reason. The built module loads and
 * passes its own errors on. Each row builds the module file in a temporary folder, constructs the
 * player on that path and reads the message through openFailure.
 */
#include "music/DeferredMidiPlayer.h"
#include "tests/support/Files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>
#include <elf.h>
#include <sys/stat.h>

using namespace zarnivo;

namespace {

// The module the build produced, from the compile-time runtime folder and the player's own module
// file name; rows read its bytes to cut, alter or copy.
const QString BuiltModule
    = QStringLiteral(ZARNIVO_RUNTIME_DIR "/") + QLatin1String(DeferredMidiPlayer::ModuleFileName);

// Puts the bytes under name in the temporary folder through the shared helper and returns the full
// path, which the caller can hand to setFileName.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    return zarnivo::test::writeFile(dir.filePath(name), bytes);
}

// What open() fails with; empty when it does not fail.
QString openFailure(MusicPlayer& player)
{
    // open() is the call that loads the module. Catching only MusicError lets any other exception
    // escape and fail the test.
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
        // Neither path exists, so stop and rewind succeed without a module, and play() with
        // nothing loaded still throws.
        DeferredMidiPlayer player(QStringLiteral("/nonexistent/libzarnivo-midi.so"));
        player.setFileName(QStringLiteral("/nonexistent/music0.mid"));
        player.stop();
        player.rewind();
        QVERIFY(!player.isLoaded());
        QVERIFY_THROWS_EXCEPTION(MusicError, player.play());
    }

    void moduleThatDoesNotLoad_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("reason");

        QTest::newRow("missing") << "missing"
                                 << "不是普通文件";
        QTest::newRow("folder") << "folder"
                                << "不是普通文件";
        QTest::newRow("FIFO") << "fifo"
                              << "不是普通文件";
        // A path beginning with '/' is used as it stands rather than written into the temporary
        // folder.
        QTest::newRow("device") << "/dev/zero"
                                << "不是普通文件";
        QTest::newRow("text") << "text"
                              << "不是本机可用的程序库";
        QTest::newRow("garbage after the ELF mark") << "garbage"
                                                    << "不是本机可用的程序库";
        // Keeps the first 200 bytes of the built module; the next two rows keep its first half, or
        // all but its last byte.
        QTest::newRow("cut short in the headers") << "cut 200"
                                                  << "文件不完整";
        QTest::newRow("cut short in its segments") << "cut half"
                                                   << "文件不完整";
        QTest::newRow("cut by one byte") << "cut 1"
                                         << "文件不完整";
        QTest::newRow("another machine's") << "other machine"
                                           << "其他类型的计算机";
        QTest::newRow("a library without the player") << "other library"
                                                      << "不是本程序的音乐播放模块";
        // Its layout intact: only the digest the build wrote beside it tells.
        QTest::newRow("one byte changed") << "changed"
                                          << "与构建时记下的校验值不符";
        QTest::newRow("no digest beside it") << "copy"
                                             << "找不到构建时记下的校验文件";
    }

    // Each is refused before the loader maps it: no crash, no hang, the music error.
    void moduleThatDoesNotLoad()
    {
        QFETCH(QString, module);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // "missing" writes nothing here, so this path does not exist when the player is built.
        QString path = dir.filePath(QStringLiteral("libzarnivo-midi.so"));
        QFile built(BuiltModule);
        QVERIFY(built.open(QIODevice::ReadOnly));
        const QByteArray whole = built.readAll();
        if (module == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else if (module == QLatin1String("fifo"))
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        else if (module.startsWith(QLatin1Char('/')))
            path = module;
        else if (module == QLatin1String("text"))
            writeFile(dir, QStringLiteral("libzarnivo-midi.so"), "not an ELF file\n");
        else if (module == QLatin1String("garbage"))
            writeFile(dir, QStringLiteral("libzarnivo-midi.so"),
                "\x7F"
                "ELF"
                    + QByteArray(4096, '\xA5'));
        else if (module == QLatin1String("cut 200"))
            writeFile(dir, QStringLiteral("libzarnivo-midi.so"), whole.left(200));
        else if (module == QLatin1String("cut half"))
            writeFile(dir, QStringLiteral("libzarnivo-midi.so"), whole.left(whole.size() / 2));
        else if (module == QLatin1String("cut 1"))
            writeFile(dir, QStringLiteral("libzarnivo-midi.so"), whole.left(whole.size() - 1));
        else if (module == QLatin1String("other machine")) {
            // Byte 18 is the low byte of the ELF header's two-byte e_machine field. An AArch64
            // build gets x86-64, any other gets AArch64, and byte 19 is cleared so the field holds
            // exactly that constant.
            QByteArray other = whole;
            // e_machine, little-endian: a machine other than this one
            const int machine = quint8(other[18]) == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
            other[18] = char(machine);
            other[19] = 0;
            writeFile(dir, QStringLiteral("libzarnivo-midi.so"), other);
        } else if (module == QLatin1String("other library")) {
            // A real library for this machine with a matching SHA-256 digest written beside it, so
            // the refusal can only come from the player being absent.
            QFile core(QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6"));
            QVERIFY(core.open(QIODevice::ReadOnly));
            const QByteArray library = core.readAll();
            writeFile(dir, QStringLiteral("libzarnivo-midi.so"), library);
            writeFile(dir, QStringLiteral("libzarnivo-midi.so.sha256"),
                QCryptographicHash::hash(library, QCryptographicHash::Sha256).toHex() + '\n');
        } else if (module == QLatin1String("changed")) {
            // XOR 0x55 always changes the middle byte and keeps the size, so the layout stays
            // whole while the digest copied from the build no longer matches.
            QByteArray changed = whole;
            changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x55);
            writeFile(dir, QStringLiteral("libzarnivo-midi.so"), changed);
            QVERIFY(QFile::copy(BuiltModule + QStringLiteral(".sha256"), path + QStringLiteral(".sha256")));
        } else if (module == QLatin1String("copy")) {
            // An exact copy of the built module, but with no .sha256 file beside it.
            writeFile(dir, QStringLiteral("libzarnivo-midi.so"), whole);
        }

        DeferredMidiPlayer player(path);
        // A bare "MThd" piece; the module fails before the piece itself is judged.
        player.setFileName(writeFile(dir, QStringLiteral("music0.mid"), "MThd"));
        const QString message = openFailure(player);
        QVERIFY2(message.startsWith(QStringLiteral("无法播放音乐：音乐播放模块 %1 无法加载").arg(path)),
            qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        QVERIFY(!player.isLoaded());
        player.stop(); // and switching off still works
    }

    // The built module loads, takes the file name given before it was needed, and its errors reach
    // the program as MusicError (a corrupt piece is refused before any audio output is tried).
    void builtModuleLoadsAndReportsItsErrors()
    {
        QTemporaryDir dir;
        const QString piece = writeFile(dir, QStringLiteral("music1.mid"), "<html>MThd</html>");
        // A text file named as MIDI: the failure comes from inside the loaded module, which
        // isLoaded confirms, and its message names the piece.
        DeferredMidiPlayer player(BuiltModule);
        player.setFileName(piece);
        const QString message = openFailure(player);
        QVERIFY2(message.contains(piece), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("它不是 MIDI 文件")), qPrintable(message));
        QVERIFY(player.isLoaded());
        player.stop();
        player.rewind();
    }
};

QTEST_GUILESS_MAIN(TestDeferredMidiPlayer)
#include "tst_deferredmidiplayer.moc"
