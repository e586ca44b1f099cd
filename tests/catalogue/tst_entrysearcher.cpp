#include "catalogue/Catalogue.h"
#include "catalogue/EntrySearcher.h"
#include "tests/support/ProgramFolder.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <mutex>

using namespace zarnivo;
using namespace zarnivo::test;
using namespace std::chrono_literals;

namespace {

QStringList namesOf(const QList<EntryMatch>& matches)
{
    QStringList names;
    for (const EntryMatch& match : matches)
        names << catalogue()[size_t(match.category)].entries[match.index];
    return names;
}

// A data file of `bytes` bytes of ordinary code holding none of the tests' words.
QByteArray largeCode(qsizetype bytes)
{
    const QByteArray line = ProgramFolder::gbk(QStringLiteral("<p>一段普通的文字 padding padding</p>\n"));
    QByteArray code = line.repeated(bytes / line.size());
    return code + QByteArray(bytes - code.size(), ' ');
}

// What a searcher reported, in order.
struct Reports {
    explicit Reports(EntrySearcher& searcher)
    {
        QObject::connect(&searcher, &EntrySearcher::matchesFound,
            [this](const QString& text, const QList<EntryMatch>& matches) {
                found << qMakePair(text, matches);
            });
        QObject::connect(
            &searcher, &EntrySearcher::finished, [this](const QString& text) { finished << text; });
    }
    void clear()
    {
        found.clear();
        finished.clear();
    }
    QList<QPair<QString, QList<EntryMatch>>> found;
    QStringList finished;
};

} // namespace

class TestEntrySearcher : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The pinyin joins when it is ready; these tests look at names and code.
        catalogueReadings().waitForFinished();
    }

    // Names at once, code matches after them once the code is searched.
    void namesAtOnceThenCode_data()
    {
        QTest::addColumn<int>("pause");
        QTest::newRow("no pause") << 0;
        QTest::newRow("pause after typing") << int(EntrySearcher::DefaultPause.count());
    }
    void namesAtOnceThenCode()
    {
        QFETCH(int, pause);
        ProgramFolder program;
        program.write("dat/6/计算器(一).wz", "<!-- 不是鼠标跟踪 -->");
        EntrySearcher searcher(program.folder());
        searcher.setPause(std::chrono::milliseconds(pause));
        Reports reports(searcher);

        searcher.search(QStringLiteral(" 鼠标跟踪 "));
        QCOMPARE(searcher.text(), QStringLiteral("鼠标跟踪"));
        QCOMPARE(reports.found.size(), 1);
        QCOMPARE(namesOf(reports.found.first().second), (QStringList { "鼠标跟踪器", "非图片鼠标跟踪" }));
        QVERIFY(searcher.isSearchingCode());
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished, QStringList { "鼠标跟踪" }, 20000);
        QVERIFY(!searcher.isSearchingCode());
        QCOMPARE(namesOf(searcher.matches()), (QStringList { "鼠标跟踪器", "非图片鼠标跟踪", "计算器(一)" }));
        QCOMPARE(searcher.matches().last().kind, MatchKind::Code);
        QCOMPARE(reports.found.last().second, searcher.matches());

        searcher.search(QString());
        QCOMPARE(reports.finished.last(), QString());
        QVERIFY(searcher.matches().isEmpty());
        QVERIFY(!searcher.isSearchingCode());
    }

    // A newer text replaces a search that is still reading a large file: the old search leaves
    // the file at the next piece, and nothing it found is ever reported.
    void aNewerTextStopsTheOlderSearch_data()
    {
        QTest::addColumn<QString>("newer");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("another text") << "mailto" << QStringList { "按钮发信(一)" };
        QTest::newRow("the same text again") << "canvas" << QStringList { "礼花背景", "按钮发信(一)" };
        QTest::newRow("no text") << "" << QStringList();
    }
    void aNewerTextStopsTheOlderSearch()
    {
        QFETCH(QString, newer);
        QFETCH(QStringList, names);
        ProgramFolder program(ProgramFolder::Contents::Empty);
        program.write("dat/0/礼花背景.wz", "canvas");
        const QString large = QStringLiteral("dat/1/页面掉下去.wz");
        program.writeBytes(large, largeCode(20 * 1024 * 1024));
        program.write("dat/6/按钮发信(一).wz", "canvas mailto");

        // The first search is held at the second piece of the large file until the newer text
        // has been given.
        QSemaphore held;
        QSemaphore release;
        std::mutex lock;
        QList<qint64> offsets;
        EntrySearcher searcher(program.folder());
        searcher.setPause(0ms);
        searcher.setCodeProbe([&](const QString& path, qint64 offset) {
            if (!path.endsWith(large))
                return;
            bool hold = false;
            {
                const std::lock_guard guard(lock);
                hold = offsets == QList<qint64> { 0 } && offset == CodeSearchPieceBytes;
                offsets << offset;
            }
            if (hold) {
                held.release();
                release.tryAcquire(1, 60000);
            }
        });
        Reports reports(searcher);

        searcher.search(QStringLiteral("canvas"));
        QVERIFY(held.tryAcquire(1, 60000));
        reports.clear();
        searcher.search(newer);
        release.release();
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished, QStringList { newer }, 60000);
        // Whatever the older search might still report is on its way once its thread is free.
        QTRY_VERIFY_WITH_TIMEOUT(!searcher.isThreadBusy(), 60000);
        QCoreApplication::processEvents();

        QCOMPARE(reports.finished, QStringList { newer });
        QCOMPARE(namesOf(searcher.matches()), names);
        for (const auto& [text, matches] : std::as_const(reports.found)) {
            QCOMPARE(text, newer);
            QVERIFY(!newer.isEmpty() || matches.isEmpty());
        }
        const std::lock_guard guard(lock);
        // The older search read two pieces of the large file; the newer one, if any, started over.
        const QList<qint64> expected = newer.isEmpty() ? QList<qint64> { 0, CodeSearchPieceBytes }
                                                       : QList<qint64> { 0, CodeSearchPieceBytes, 0 };
        QCOMPARE(offsets.mid(0, 3), expected);
    }

    // Typing on within the pause searches the code once, for the last text.
    void typingOnSearchesTheCodeOnce()
    {
        ProgramFolder program;
        program.write("dat/0/礼花背景.wz", "canvas");
        std::atomic_int pieces = 0;
        EntrySearcher searcher(program.folder());
        searcher.setPause(60s);
        searcher.setCodeProbe([&pieces](const QString&, qint64) { ++pieces; });
        Reports reports(searcher);
        for (const char* text : { "c", "ca", "can", "canvas" })
            searcher.search(QString::fromUtf8(text));
        QCOMPARE(reports.found.last().first, QStringLiteral("canvas"));
        QVERIFY(searcher.isSearchingCode());
        QTest::qWait(100);
        QCOMPARE(pieces.load(), 0);

        searcher.setPause(0ms);
        searcher.search(QStringLiteral("canvas"));
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished, QStringList { "canvas" }, 20000);
        QCOMPARE(namesOf(searcher.matches()), QStringList { "礼花背景" });
    }
};

QTEST_GUILESS_MAIN(TestEntrySearcher)
#include "tst_entrysearcher.moc"
