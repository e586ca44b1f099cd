#include "catalogue/Catalogue.h"
#include "core/DataFile.h"
#include "core/DataPaths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace zarnivo;

// The data folder the build lays out beside the program: exactly one snippet per catalogue
// entry and nothing else in the category folders, the three texts and the three pieces, all
// readable the way the program reads them.
class TestContent : public QObject {
    Q_OBJECT

    // A row for each effect's source file.
    static void everyEffect()
    {
        QTest::addColumn<QString>("path");
        for (const Category& category : catalogue())
            for (const QString& entry : category.entries)
                QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(category.number).arg(entry)))
                    << QStringLiteral(ZARNIVO_SOURCE_DIR "/content/%1/%2.wz").arg(category.number).arg(entry);
    }

    // Where the style sheet of an effect strays from the one layout every effect uses: a rule
    // on one spaced line (`selector { prop: value; prop: value; }`), an at-rule opening a block
    // whose rules sit one to a line indented by two spaces, comments on lines of their own or
    // after a declaration. Empty when it keeps to it.
    static QString cssLayoutFault(const QString& text)
    {
        const QStringList lines = text.split(QLatin1Char('\n'));
        const qsizetype open = lines.indexOf(QStringLiteral("<style>"));
        if (open < 0)
            return QStringLiteral("no <style> line");
        const qsizetype close = lines.indexOf(QStringLiteral("</style>"), open);
        const qsizetype end = close < 0 ? lines.size() : close;

        static const QRegularExpression rule(
            QStringLiteral(R"(^[^\s{}/@][^{}]* \{ [^{}]*;( /\*[^{}]*?\*/)? \}( /\*.*\*/)?$)"));
        static const QRegularExpression comment(QStringLiteral(R"(^/\*((?!\*/).)*\*/$)"));
        static const QRegularExpression block(QStringLiteral(R"(^@[a-z-]+ [^{}]*[^ ] \{$)"));
        auto oneLine = [](const QString& line) {
            return rule.match(line).hasMatch() || comment.match(line).hasMatch();
        };
        bool inBlock = false;
        for (qsizetype i = open + 1; i < end; ++i) {
            const QString& line = lines[i];
            bool fits = false;
            if (inBlock && line == QStringLiteral("}")) {
                inBlock = false;
                fits = true;
            } else if (inBlock) {
                fits = line.startsWith(QLatin1String("  ")) && oneLine(line.mid(2));
            } else if (block.match(line).hasMatch()) {
                inBlock = true;
                fits = true;
            } else {
                fits = oneLine(line);
            }
            if (!fits)
                return QStringLiteral("line %1: %2").arg(i + 1).arg(line);
        }
        if (close < 0 || inBlock)
            return QStringLiteral("the style sheet does not end");
        return {};
    }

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

    // Every effect opens with the same header: a line naming the effect, then one line each for
    // 用法 (where the parts go, read by whatever places them into a page), 修改 (what to change)
    // and, where there are notes, 说明; the settings part 设置 may follow with its own lines.
    void effectHeaderFormat_data() { everyEffect(); }
    void effectHeaderFormat()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.startsWith(QStringLiteral("<!--\n")));
        const qsizetype end = text.indexOf(QStringLiteral("\n-->"));
        QVERIFY(end > 0);
        const QStringList lines = text.mid(5, end - 5).split(QLatin1Char('\n'));

        static const QRegularExpression sectionStart(QStringLiteral("^  (\\S{2})："));
        static const QStringList order { QStringLiteral("用法"), QStringLiteral("修改"),
            QStringLiteral("说明") };
        QStringList sections;
        QString current;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString& line = lines[i];
            const QString where = QStringLiteral("line %1: %2").arg(i + 2).arg(line);
            QVERIFY2(line.startsWith(QLatin1String("  ")), qPrintable(where));
            if (i == 0) {
                QVERIFY2(line.contains(QStringLiteral("：")), qPrintable(where));
                continue;
            }
            const QRegularExpressionMatch match = sectionStart.match(line);
            if (match.hasMatch()
                && (order.contains(match.captured(1)) || match.captured(1) == QStringLiteral("设置"))) {
                // Everything after 设置 is read as settings, so it comes last.
                QVERIFY2(current != QStringLiteral("设置"), qPrintable(where + " (after 设置)"));
                current = match.captured(1);
                QVERIFY2(!sections.contains(current), qPrintable(where + " (twice)"));
                sections << current;
                continue;
            }
            // Only the description and the settings part run over several lines.
            QVERIFY2(current.isEmpty() || current == QStringLiteral("设置"),
                qPrintable(where + " (continues " + current + ")"));
            QVERIFY2(!line.startsWith(QLatin1String("   ")) || current == QStringLiteral("设置"),
                qPrintable(where + " (indented)"));
            for (const char* old : { "放置：", "可改：", "注意：" })
                QVERIFY2(!line.trimmed().startsWith(QString::fromUtf8(old)), qPrintable(where));
        }
        QStringList ordered = sections;
        ordered.removeAll(QStringLiteral("设置"));
        QVERIFY2(ordered.size() >= 2 && ordered.mid(0, 2) == order.mid(0, 2)
                && (ordered.size() == 2 || ordered.mid(0, 3) == order),
            qPrintable(sections.join(QLatin1Char(' '))));
    }

    void effectCssLayout_data() { everyEffect(); }
    void effectCssLayout()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QString fault = cssLayoutFault(QString::fromUtf8(file.readAll()));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The layout check itself: small sheets it must pass and ones it must catch.
    void cssLayoutCheck_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("laidOut");
        QTest::newRow("rules, comments and blocks")
            << ".a, .b:hover { color: red; margin: 0 4px; } /* 说明 */\n/* 说明 */\n"
               "@media (max-width: 480px) {\n  /* 窄屏 */\n  .a { color: blue; /* 说明 */ }\n}\n"
               "@keyframes zv-x {\n  to { opacity: 0; }\n}\n"
            << true;
        QTest::newRow("a rule over several lines") << ".a {\n  color: red;\n}\n" << false;
        QTest::newRow("unspaced braces") << ".a {color: red;}\n" << false;
        QTest::newRow("no semicolon at the end") << ".a { color: red }\n" << false;
        QTest::newRow("an indented rule outside a block") << "  .a { color: red; }\n" << false;
        QTest::newRow("a rule in a block not indented") << "@media print {\n.a { color: red; }\n}\n" << false;
        QTest::newRow("a block on one line") << "@media print { .a { color: red; } }\n" << false;
        QTest::newRow("a comment over two lines") << "/* 一\n二 */\n" << false;
        QTest::newRow("a block never closed") << "@media print {\n  .a { color: red; }\n" << false;
    }
    void cssLayoutCheck()
    {
        QFETCH(QString, sheet);
        QFETCH(bool, laidOut);
        const QString fault
            = cssLayoutFault(QStringLiteral("<style>\n") + sheet + QStringLiteral("</style>\n"));
        QVERIFY2(fault.isEmpty() == laidOut, qPrintable(fault.isEmpty() ? QStringLiteral("passed") : fault));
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
