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
        QTest::newRow("windows drive root") << "C:fx.exe"
                                            << "C:";
        QTest::newRow("unix") << "/opt/zarnivo/zarnivo"
                              << "/opt/zarnivo/";
        QTest::newRow("unix root") << "/zarnivo"
                                   << "/";
        QTest::newRow("chinese folder") << "/home/小明/特效/zarnivo"
                                        << "/home/小明/特效/";
        QTest::newRow("dots kept as they are") << "/a/./b/../zarnivo"
                                               << "/a/./b/../";
        QTest::newRow("bare name") << "zarnivo"
                                   << "";
    }
    void folderOfExecutable()
    {
        QFETCH(QString, executable);
        QFETCH(QString, folder);
        QCOMPARE(appFolderOf(executable), folder);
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
        QCOMPARE(relative, expected);
        // Joined as plain text onto the folder with its separator.
        QCOMPARE(
            appFolderOf(QStringLiteral("/opt/fx/zarnivo")) + relative, QStringLiteral("/opt/fx/") + expected);
    }
};

QTEST_GUILESS_MAIN(TestAppFolder)
#include "tst_appfolder.moc"
