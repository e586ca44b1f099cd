#include "catalogue/Catalogue.h"
#include "core/DataFile.h"
#include "core/DataPaths.h"

#include <QDir>
#include <QTest>

using namespace zarnivo;

// The data folder the build lays out beside the program: exactly one snippet per catalogue
// entry and nothing else in the category folders, the three texts and the three pieces, all
// readable the way the program reads them.
class TestContent : public QObject {
    Q_OBJECT

private slots:
    void categoryFolderHoldsExactlyItsEntries_data()
    {
        QTest::addColumn<int>("number");
        for (const Category& category : catalogue())
            QTest::newRow(qPrintable(category.name)) << category.number;
    }
    void categoryFolderHoldsExactlyItsEntries()
    {
        QFETCH(int, number);
        const Category& category = catalogue()[number];
        QStringList expected;
        for (const QString& entry : category.entries)
            expected << entry + QStringLiteral(".wz");
        expected.sort();

        // Sources decide what the build writes; the built folder may hold stale copies.
        const QDir sources(QStringLiteral(ZARNIVO_SOURCE_DIR "/content/%1").arg(number));
        QStringList present
            = sources.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        present.sort();
        QCOMPARE(present, expected);

        for (const QString& entry : category.entries) {
            const QString path = QStringLiteral(ZARNIVO_DAT_DIR "/../") + DataPaths::snippet(number, entry);
            QVERIFY2(dataFileExists(path), qPrintable(path));
            const QString text = loadDataText(path);
            QVERIFY2(!text.contains(QChar::ReplacementCharacter), qPrintable(path));
            QVERIFY2(
                text.trimmed().startsWith(QStringLiteral("<!--")), qPrintable(path + " has no head comment"));
        }
    }

    void textsAndPieces_data()
    {
        QTest::addColumn<QString>("relative");
        for (const QString& path : { DataPaths::About, DataPaths::Help, DataPaths::Author,
                 DataPaths::music(0), DataPaths::music(1), DataPaths::music(2) })
            QTest::newRow(qPrintable(path)) << path;
    }
    void textsAndPieces()
    {
        QFETCH(QString, relative);
        const QString path = QStringLiteral(ZARNIVO_DAT_DIR "/../") + relative;
        QVERIFY2(dataFileExists(path), qPrintable(path));
        const QByteArray bytes = readDataFile(path);
        QVERIFY(!bytes.isEmpty());
        if (relative.endsWith(QLatin1String(".wz"))) {
            QVERIFY(!loadDataText(path).contains(QChar::ReplacementCharacter));
            QVERIFY2(!bytes.startsWith("\xEF\xBB\xBF"), "data files are GBK");
        } else {
            QVERIFY(bytes.startsWith("MThd"));
        }
    }
};

QTEST_GUILESS_MAIN(TestContent)
#include "tst_content.moc"
