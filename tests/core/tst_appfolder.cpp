/*
 * Checks how the program finds the folder it lives in and how data paths join onto that folder.
 * appFolderOf cuts a path string just after its last separator and keeps dots and drive prefixes
 * as plain text. appFolderOfFileName does the same from raw file system bytes, but it throws
 * ProgramFolderError when the folder part does not decode exactly, and the error message shows the
 * bytes that failed to decode as escapes. The remaining tests tie the result to Qt's own
 * application folder and pin the relative names DataPaths adds onto it.
 */
#include "core/AppFolder.h"
#include "core/DataPaths.h"

#include <QTest>

using namespace zarnivo;

class TestAppFolder : public QObject {
    Q_OBJECT

private slots:
    void folderOfExecutable_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("folder");
        QTest::newRow("windows") << "C:\\Tools\\fx\\fx.exe"
                                 << "C:\\Tools\\fx\\";
        // With a drive prefix and no slash, the folder ends at the colon and nothing is added
        // after it.
        QTest::newRow("windows drive root") << "C:fx.exe"
                                            << "C:";
        QTest::newRow("unix") << "/opt/zarnivo/zarnivo"
                              << "/opt/zarnivo/";
        QTest::newRow("unix root") << "/zarnivo"
                                   << "/";
        QTest::newRow("chinese folder") << "/home/小明/特效/zarnivo"
                                        << "/home/小明/特效/";
        // The folder is not normalised, so the . and .. segments stay in the result.
        QTest::newRow("dots kept as they are") << "/a/./b/../zarnivo"
                                               << "/a/./b/../";
        // A name with no separator gives an empty folder, so paths joined onto it stay relative to
        // the current folder.
        QTest::newRow("bare name") << "zarnivo"
                                   << "";
    }
    void folderOfExecutable()
    {
        QFETCH(QString, executable);
        QFETCH(QString, folder);
        QCOMPARE(appFolderOf(executable), folder);
    }

    // The file system holds names as bytes; the folder is taken only when Qt can name it again.
    void folderOfFileName_data()
    {
        QTest::addColumn<QByteArray>("executable");
        QTest::addColumn<QString>("folder"); // null: the program must not start
        QTest::addColumn<QString>("shownInMessage");
        QTest::newRow("ascii") << QByteArray("/opt/zarnivo/zarnivo") << "/opt/zarnivo/" << QString();
        QTest::newRow("chinese in UTF-8")
            << QByteArray("/home/\xE5\xB0\x8F\xE6\x98\x8E/zarnivo") << "/home/小明/" << QString();
        QTest::newRow("replacement character itself")
            << QByteArray("/a\xEF\xBF\xBD/z") << "/a\uFFFD/" << QString();
        QTest::newRow("root") << QByteArray("/zarnivo") << "/" << QString();
        // Only the folder part has to decode: bytes after the last slash are dropped, so an odd
        // byte in the program's own name still yields a folder.
        QTest::newRow("odd byte only in the program's own name")
            << QByteArray("/opt/fx/zar\xFF") << "/opt/fx/" << QString();
        // In each rejected row the message must show the bytes that do not decode as \xNN escapes,
        // while the parts that decode stay as text.
        QTest::newRow("byte FF") << QByteArray("/tmp/x\xFF/zarnivo") << QString() << "/tmp/x\\xFF/";
        QTest::newRow("GBK name") << QByteArray("/tmp/\xC4\xE3/zarnivo") << QString() << "/tmp/\\xC4\\xE3/";
        QTest::newRow("overlong slash") << QByteArray("/a\xC0\xAF/z") << QString() << "/a\\xC0\\xAF/";
        QTest::newRow("UTF-16 surrogate")
            << QByteArray("/a\xED\xA0\x80/z") << QString() << "/a\\xED\\xA0\\x80/";
        QTest::newRow("cut short before the slash")
            << QByteArray("/\xE5\xB0/z") << QString() << "/\\xE5\\xB0/";
        // Unlike appFolderOf, which returns an empty folder for a bare name, the byte version
        // refuses it, and the message quotes the whole name in Chinese quotation marks, even when
        // the name is empty.
        QTest::newRow("bare name: the current folder") << QByteArray("zarnivo") << QString() << "“zarnivo”";
        QTest::newRow("empty") << QByteArray() << QString() << "“”";
    }
    void folderOfFileName()
    {
        QFETCH(QByteArray, executable);
        QFETCH(QString, folder);
        QFETCH(QString, shownInMessage);
        // The row's folder decides which branch must run. A returned value must equal folder, and
        // folder must not be null; a throw needs a null folder and a message containing
        // shownInMessage.
        try {
            QCOMPARE(appFolderOfFileName(executable), folder);
            QVERIFY(!folder.isNull());
        } catch (const ProgramFolderError& error) {
            QVERIFY2(folder.isNull(), qPrintable(error.message()));
            QVERIFY2(error.message().contains(shownInMessage), qPrintable(error.message()));
        }
    }

    void runningProgramFolderIsOurs()
    {
        // The running folder is Qt's application folder plus one trailing slash, the same
        // trailing-separator form appFolderOf returns.
        QCOMPARE(runningProgramFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    }

    void dataPaths_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("expected");
        QTest::newRow("help") << DataPaths::Help << "dat/help.wz";
        QTest::newRow("entry with ascii parentheses")
            << DataPaths::snippet(6, QStringLiteral("计算器(一)")) << "dat/6/计算器(一).wz";
        QTest::newRow("same name, category 5")
            << DataPaths::snippet(5, QStringLiteral("页面自动刷新")) << "dat/5/页面自动刷新.wz";
        QTest::newRow("same name, category 6")
            << DataPaths::snippet(6, QStringLiteral("页面自动刷新")) << "dat/6/页面自动刷新.wz";
        QTest::newRow("music") << DataPaths::music(2) << "dat/music2.mid";
    }
    void dataPaths()
    {
        QFETCH(QString, relative);
        QFETCH(QString, expected);
        // Relative paths use forward slashes with the category number as the folder name, so one
        // entry name in categories 5 and 6 gives two distinct files.
        QCOMPARE(relative, expected);
        // Joined as plain text onto the folder with its separator.
        QCOMPARE(
            appFolderOf(QStringLiteral("/opt/fx/zarnivo")) + relative, QStringLiteral("/opt/fx/") + expected);
    }
};

QTEST_GUILESS_MAIN(TestAppFolder)
#include "tst_appfolder.moc"
