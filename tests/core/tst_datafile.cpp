/*
 * Tests the data-file reader. dataFileExists accepts only regular files, reached directly or
 * through a link. readDataFile reads whole files up to a limit, loadDataText decodes them, and
 * readDataFileInPieces hands a file to a callback one piece at a time. initTestCase fills a
 * temporary folder once with one entry of each file kind, and the read-error rows require the same
 * DataFileError message from the whole reader and the piece reader. The fifo and socket entries
 * are made with POSIX calls.
 */
#include "core/DataFile.h"
#include "tests/support/Files.h"
#include "tests/support/PrivilegeGuard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zarnivo;
using namespace zarnivo::test;

class TestDataFile : public QObject {
    Q_OBJECT

private:
    // Every name in the rows is resolved inside this folder through path(); the folder is removed
    // when the test object is destroyed.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The unprivileged user of PrivilegeGuard must be able to reach the folder.
        QVERIFY(QFile::setPermissions(m_dir.path(), QFile::Permissions(0x7777)));
        writeFile(path("file.wz"), "text");
        writeFile(path("empty.wz"), "");
        // A folder given a data file's name, to show that the name alone is not enough.
        QVERIFY(QDir(m_dir.path()).mkdir("about.wz"));
        QVERIFY(QFile::link(path("file.wz"), path("link.wz")));
        // The link points to a name that is never created, so it dangles.
        QVERIFY(QFile::link(path("gone.wz"), path("dangling.wz")));
        QVERIFY(::mkfifo(QFile::encodeName(path("fifo.wz")).constData(), 0644) == 0);

        // The socket file is made by binding a Unix socket to the path. The length check leaves
        // room in sun_path for a terminating zero, which the zero-initialised address supplies,
        // and closing the descriptor leaves the socket file on disk.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath = QFile::encodeName(path("socket.wz"));
        QVERIFY(size_t(socketPath.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        ::close(fd);
    }

    void exists_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::newRow("regular file") << "file.wz" << true;
        QTest::newRow("empty file") << "empty.wz" << true;
        QTest::newRow("link to a file") << "link.wz" << true;
        QTest::newRow("missing") << "missing.wz" << false;
        QTest::newRow("folder of that name") << "about.wz" << false;
        QTest::newRow("dangling link") << "dangling.wz" << false;
        QTest::newRow("fifo") << "fifo.wz" << false;
        QTest::newRow("socket") << "socket.wz" << false;
        // Absolute names skip path(), so this row looks at /dev/null itself.
        QTest::newRow("device") << "/dev/null" << false;
    }
    void exists()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        QCOMPARE(dataFileExists(name.startsWith('/') ? name : path(name)), exists);
    }

    void readsWholeFile()
    {
        // 50,000 repeats of a four-byte line give 200,000 bytes; the expected text shows each CRLF
        // read back as a single newline.
        const QByteArray bytes = QByteArray("\xC4\xE3\r\n").repeated(50'000);
        writeFile(path("big.wz"), bytes);
        QCOMPARE(readDataFile(path("big.wz")), bytes);
        QCOMPARE(loadDataText(path("big.wz")), QStringLiteral("你\n").repeated(50'000));
    }

    void readErrors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // In each row %1 is filled with the full path. The rows cover a missing file, a file with
        // no permissions, a folder or fifo where a file should be, and a path that runs through a
        // regular file.
        QTest::newRow("removed after the test") << "removed.wz"
                                                << "无法打开文件 %1：文件或文件夹不存在";
        QTest::newRow("no permission") << "secret.wz"
                                       << "无法打开文件 %1：没有访问权限";
        QTest::newRow("folder swapped in") << "about.wz"
                                           << "无法打开文件 %1：这是一个文件夹";
        QTest::newRow("fifo swapped in") << "fifo.wz"
                                         << "无法打开文件 %1：这不是普通文件";
        QTest::newRow("a file in place of a folder") << "file.wz/x.wz"
                                                     << "无法打开文件 %1：路径中有一级不是文件夹";
    }
    void readErrors()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        // secret.wz is rewritten and stripped of every permission on each row, so only a reader
        // without privileges is refused.
        writeFile(path("secret.wz"), "hidden");
        QVERIFY(QFile::setPermissions(path("secret.wz"), QFile::Permissions()));

        QString caught;
        QString caughtInPieces;
        {
            // Both reads happen while the guard lives, because a privileged process could still
            // read secret.wz.
            PrivilegeGuard unprivileged;
            try {
                readDataFile(path(name));
            } catch (const DataFileError& error) {
                caught = error.message();
            }
            try {
                // The callback always continues, so any difference between the two messages could
                // only come from how the file is opened.
                readDataFileInPieces(path(name), 16, [](QByteArrayView, bool) { return true; });
            } catch (const DataFileError& error) {
                caughtInPieces = error.message();
            }
        }
        QCOMPARE(caught, message.arg(path(name)));
        // Comparing against caught, not message, holds both readers to one wording.
        QCOMPARE(caughtInPieces, caught);
    }

    void readsInPieces_data()
    {
        QTest::addColumn<qsizetype>("pieceBytes");
        QTest::addColumn<int>("stopAfter"); // pieces taken before `take` says stop; -1 never
        QTest::addColumn<QList<qsizetype>>("sizes"); // of the pieces taken, the empty last one included
        // The eight-byte file in pieces of 4 gives 4, 4 and then an empty last piece; in pieces of
        // 3 it gives 3, 3, 2, 0. A read that runs to the end always ends with an empty piece
        // flagged last.
        QTest::newRow("whole pieces") << qsizetype(4) << -1 << QList<qsizetype> { 4, 4, 0 };
        QTest::newRow("a short piece at the end") << qsizetype(3) << -1 << QList<qsizetype> { 3, 3, 2, 0 };
        QTest::newRow("larger than the file") << qsizetype(100) << -1 << QList<qsizetype> { 8, 0 };
        // Returning false on the first piece stops reading at once, so no empty last piece follows
        // and the call returns false.
        QTest::newRow("stopped after the first") << qsizetype(2) << 1 << QList<qsizetype> { 2 };
    }
    void readsInPieces()
    {
        QFETCH(qsizetype, pieceBytes);
        QFETCH(int, stopAfter);
        QFETCH(QList<qsizetype>, sizes);
        writeFile(path("pieces.wz"), "\xC4\xE3\r\nabcd");
        QList<qsizetype> taken;
        QByteArray bytes;
        bool lastSeen = false;
        const bool whole
            = readDataFileInPieces(path("pieces.wz"), pieceBytes, [&](QByteArrayView piece, bool last) {
                  taken << piece.size();
                  bytes += piece;
                  lastSeen = last;
                  // taken.size() is never -1, so with stopAfter -1 the callback never asks to
                  // stop.
                  return taken.size() != stopAfter;
              });
        QCOMPARE(taken, sizes);
        QCOMPARE(whole, stopAfter < 0);
        QCOMPARE(lastSeen, stopAfter < 0);
        if (whole)
            QCOMPARE(bytes, QByteArray("\xC4\xE3\r\nabcd"));
    }

    void tooLargeInPiecesIsRefusedBeforeReading()
    {
        writeFile(path("sized.wz"), QByteArray(1001, 'x'));
        int taken = 0;
        try {
            // The limit of 1000 is checked against the file size before any piece is read, so the
            // 1001-byte file throws TooLarge and the callback is never called.
            readDataFileInPieces(
                path("sized.wz"), 100, [&](QByteArrayView, bool) { return ++taken > 0; }, 1000);
            QFAIL("a file over the limit was read");
        } catch (const DataFileError& error) {
            QCOMPARE(error.kind(), DataFileError::Kind::TooLarge);
        }
        QCOMPARE(taken, 0);
    }

    void capacity_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("fits");
        // The limit is inclusive: 1000 bytes are read, while 1001 are refused with kind TooLarge
        // and the limit is carried on the error.
        QTest::newRow("at the limit") << qint64(1000) << true;
        QTest::newRow("one byte over") << qint64(1001) << false;
        QTest::newRow("far over") << qint64(1'000'000) << false;
    }
    void capacity()
    {
        QFETCH(qint64, size);
        QFETCH(bool, fits);
        writeFile(path("sized.wz"), QByteArray(size, 'x'));
        try {
            QCOMPARE(readDataFile(path("sized.wz"), 1000).size(), size);
            QVERIFY(fits);
        } catch (const DataFileError& error) {
            QVERIFY(!fits);
            QCOMPARE(error.kind(), DataFileError::Kind::TooLarge);
            QCOMPARE(error.limit(), qint64(1000));
        }
    }

    void sixteenMebibytesFitTheCodeWindow()
    {
        // The call without a limit argument must accept a 16 MiB file, matching the code window's
        // capacity.
        QVERIFY(CodeViewCapacityBytes >= 16 * 1024 * 1024);
        const QByteArray bytes(16 * 1024 * 1024, 'a');
        writeFile(path("sixteen.wz"), bytes);
        QCOMPARE(readDataFile(path("sixteen.wz")).size(), bytes.size());
    }
};

QTEST_GUILESS_MAIN(TestDataFile)
#include "tst_datafile.moc"
