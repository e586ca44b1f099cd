/*
 * Checks HostPage and the page-file functions. Fixture pages in several encodings have a small
 * effect inserted at a MarkupSpot. Each result is compared byte for byte with a stored expected
 * page, then inserted again and removed, and must come back to the original. Bad bytes and bad
 * files must be refused with a PageError whose message names the reason. Writing is checked for
 * keeping exactly one backup, for refusing a file changed since it was read, and for leaving
 * things as they were when the write fails.
 */
#include "webpage/HostPage.h"
#include "webpage/PageFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace zarnivo;

// Lets MarkupSpot be a QTest data column.
Q_DECLARE_METATYPE(MarkupSpot)

namespace {

// A small effect with every kind of part, and characters GBK (the smile) and Big5 (简体, →)
// cannot hold, in markup, style and script.
const QString Effect = QStringLiteral(
    "<!--\n"
    "  小测试：一行会变色的字。\n"
    "  用法：<style> 放进 <head>；.zv-t 放在 <body> 中想显示的位置；<script> 放在 </body> 之前。\n"
    "-->\n"
    "<style>\n"
    "  .zv-t::after { content: \"→\"; }\n"
    "</style>\n"
    "<p class=\"zv-t\">简体字 🙂</p>\n"
    "<script>\n"
    "  document.querySelector('.zv-t').title = '简体';\n"
    "</script>\n");
// The name under which the effect is inserted, then found by contains and dropped by removed.
const QString EffectName = QStringLiteral("变色的字");

// ZARNIVO_SOURCE_DIR comes from the build. The trailing slash lets fixture names be appended
// directly.
const QString Fixtures = QStringLiteral(ZARNIVO_SOURCE_DIR "/tests/fixtures/host-pages/");

// Gives an empty array when the file cannot be opened, so a missing fixture fails the isEmpty
// check rather than a later comparison.
QByteArray readFixture(const QString& name)
{
    QFile file(Fixtures + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

class TestHostPage : public QObject {
    Q_OBJECT

private slots:
    // Each page gets the effect byte for byte as expected; inserting it again replaces it (the
    // page comes out the same), and removing it gives back the page as it was, byte for byte.
    void insertAgainRemove_data()
    {
        // page is the fixture base name, spot is where the markup goes, and encoding is the name
        // HostPage must detect.
        QTest::addColumn<QString>("page");
        QTest::addColumn<MarkupSpot>("spot");
        QTest::addColumn<QString>("encoding");
        QTest::newRow("head and body") << "plain" << MarkupSpot::BodyStart << "UTF-8";
        QTest::newRow("neither head nor body") << "no-head-no-body" << MarkupSpot::BodyEnd << "UTF-8";
        QTest::newRow("upper-case tags") << "upper-case" << MarkupSpot::BodyStart << "UTF-8";
        // The fixture hides </body> in a script, a comment and an attribute, so only a real end
        // tag or the marker may be used as a spot.
        QTest::newRow("</body> in a script, a comment, an attribute")
            << "tags-in-script-and-comment" << MarkupSpot::Marker << "UTF-8";
        QTest::newRow("CRLF, indented, marker") << "crlf-indented" << MarkupSpot::Marker << "UTF-8";
        QTest::newRow("GBK, <meta charset=gbk>") << "gbk-meta" << MarkupSpot::BodyEnd << "GBK";
        QTest::newRow("GB2312 in http-equiv") << "gbk-http-equiv" << MarkupSpot::BodyStart << "GBK";
        // No charset is declared, yet the page must still be read as GBK.
        QTest::newRow("GBK, undeclared") << "gbk-undeclared" << MarkupSpot::BodyEnd << "GBK";
        QTest::newRow("UTF-8 with BOM") << "utf8-bom" << MarkupSpot::BodyStart << "UTF-8";
        QTest::newRow("Big5, traditional marker") << "big5" << MarkupSpot::Marker << "Big5";
        QTest::newRow("all on one line") << "one-line" << MarkupSpot::BodyStart << "UTF-8";
        QTest::newRow("ASCII, undeclared") << "ascii-undeclared" << MarkupSpot::BodyEnd << "ASCII";
    }
    void insertAgainRemove()
    {
        QFETCH(QString, page);
        QFETCH(MarkupSpot, spot);
        QFETCH(QString, encoding);
        const QByteArray original = readFixture(page + QStringLiteral(".html"));
        // A missing or empty fixture stops the row here.
        QVERIFY(!original.isEmpty());
        const HostPage host(original);
        QCOMPARE(host.encoding(), encoding);
        // The page must start without the effect, or the removal round trip would prove nothing.
        QVERIFY(!host.contains(EffectName));

        const HostPage::Change insertion = host.inserted(EffectName, Effect, spot);
        const QString expectedName = page + QStringLiteral(".inserted.html");
        // Setting ZARNIVO_WRITE_EXPECTED rewrites the expected page from the current output, so
        // the comparison below then passes. It is meant only for creating or updating fixtures.
        if (qEnvironmentVariableIsSet("ZARNIVO_WRITE_EXPECTED")) {
            QFile out(Fixtures + expectedName);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(insertion.page);
        }
        QCOMPARE(insertion.page, readFixture(expectedName));
        // The preview must show the start banner of the inserted block.
        QVERIFY(insertion.preview.contains(QStringLiteral("Zarnivo 特效开始：")));

        const HostPage inserted(insertion.page);
        QVERIFY(inserted.contains(EffectName));
        // Inserting an effect that is already present replaces it, so the page does not change.
        QCOMPARE(inserted.inserted(EffectName, Effect, spot).page, insertion.page);
        const HostPage::Change removal = inserted.removed(EffectName);
        // Removal must restore every byte, including the encoding, the line ends and the
        // indentation.
        QCOMPARE(removal.page, original);
        // The removal preview shows the dropped lines marked with "- ".
        QVERIFY(removal.preview.contains(QStringLiteral("- ")));

        // Another effect beside it stays when this one goes.
        const QString other = QStringLiteral(
            "<!-- 用法：<script> 放在 </body> 之前。 -->\n<script>var other = 1;</script>\n");
        // A second effect is inserted into the page that already holds the first one.
        const HostPage both(HostPage(insertion.page).inserted(QStringLiteral("另一个"), other, spot).page);
        QVERIFY(both.contains(QStringLiteral("另一个")));
        // Removing the first effect must leave the second in place.
        const HostPage left(both.removed(EffectName).page);
        QVERIFY(!left.contains(EffectName));
        // Once both are removed, in this order, the page is the original again.
        QCOMPARE(left.removed(QStringLiteral("另一个")).page, original);
    }

    // A page we cannot change safely is refused with a reason, before anything is written.
    void refusedPages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArray() << "不是网页";
        // The length is given because the literal contains NUL bytes, which would otherwise end it
        // early.
        QTest::newRow("binary") << QByteArray("GIF89a\0\0<html>", 15) << "不是网页";
        QTest::newRow("text without a tag") << QByteArray("just some words\n") << "不是网页";
        // Starts with the FF FE byte-order mark. The reason must name UTF-16.
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE<\0h\0>\0", 8) << "UTF-16";
        // The page declares UTF-8 but its bytes are not valid UTF-8, so the reason names the
        // declared charset.
        QTest::newRow("says UTF-8, is not")
            << QByteArray("<meta charset=utf-8><p>\xB9\xFA\xB1\xEA</p>") << "UTF-8";
        // A charset with escape-switched states is refused, and its name is given as the reason.
        QTest::newRow("shift states")
            << QByteArray("<meta charset=iso-2022-jp><p>\x1B$B$3\x1B(B</p>") << "iso-2022-jp";
        // An unknown charset name is echoed back in the reason.
        QTest::newRow("unknown charset")
            << QByteArray("<meta charset=no-such-thing><p>\xB9\xFA</p>") << "no-such-thing";
    }
    void refusedPages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        // Construction alone must throw. Reaching the QFAIL means the bytes were accepted.
        try {
            HostPage page(bytes);
            QFAIL("accepted");
        } catch (const PageError& error) {
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        }
    }

    // The page file: refused when it is not safe to replace, written through a temporary file
    // with one backup of what it was.
    void pageFileRefusals_data()
    {
        // setUp names how the file is spoiled before readPageForChange sees it.
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("reason");
        QTest::newRow("symbolic link") << "link"
                                       << "链接";
        QTest::newRow("read-only") << "read-only"
                                   << "只读";
        // The reason must mention the size limit. The file is made one byte larger than
        // MaxPageBytes.
        QTest::newRow("too big") << "big"
                                 << "20 MB";
        QTest::newRow("not .html") << "txt"
                                   << ".html";
        QTest::newRow("missing") << "missing"
                                 << "找不到";
    }
    void pageFileRefusals()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, reason);
        // File permission bits do not stop root, so the read-only case is skipped when run as
        // root.
        if (setUp == "read-only" && geteuid() == 0)
            QSKIP("root writes to read-only files");
        // Every case starts from a small, real index.html, so only the change made below can cause
        // the refusal.
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("index.html"));
        QFile page(path);
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<p>x</p>");
        page.close();
        if (setUp == "link") {
            const QString link = dir.filePath(QStringLiteral("link.html"));
            // The link points to the real page, so being a link is the only thing wrong with it.
            QVERIFY(QFile::link(path, link));
            path = link;
        } else if (setUp == "read-only") {
            QVERIFY(page.setPermissions(QFile::ReadOwner));
        } else if (setUp == "big") {
            // Pads the closed file by name to one byte over the limit.
            QVERIFY(page.resize(MaxPageBytes + 1));
        } else if (setUp == "txt") {
            const QString text = dir.filePath(QStringLiteral("index.txt"));
            QVERIFY(QFile::rename(path, text));
            path = text;
        } else if (setUp == "missing") {
            // A path that was never created.
            path = dir.filePath(QStringLiteral("gone.html"));
        }
        try {
            readPageForChange(path);
            QFAIL("accepted");
        } catch (const PageError& error) {
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        }
    }

    void changedPageKeepsOneBackup()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("index.html"));
        QVERIFY(QFile(path).open(QIODevice::WriteOnly) && true);
        // Writes the page directly, standing in for the state on disk before each writeChangedPage
        // call.
        const auto write = [&path](const QByteArray& bytes) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        const auto read = [](const QString& name) {
            QFile file(name);
            // Gives "(missing)" for an absent file, so it never matches the content a check
            // expects.
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
        };
        write("<p>first</p>");
        // The second argument is what the file is expected to hold now. The third is its new
        // content.
        writeChangedPage(path, "<p>first</p>", "<p>second</p>");
        QCOMPARE(read(path), QByteArray("<p>second</p>"));
        QCOMPARE(read(backupPath(path)), QByteArray("<p>first</p>"));
        writeChangedPage(path, "<p>second</p>", "<p>third</p>");
        // The backup is replaced on each write, so only the previous content is kept.
        QCOMPARE(read(backupPath(path)), QByteArray("<p>second</p>"));
        // Only the page and its one backup remain, with no temporary files left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);

        // Changed by someone else since it was read: nothing is written.
        try {
            // The file holds "third", not the expected "second", so nothing may be written.
            writeChangedPage(path, "<p>second</p>", "<p>fourth</p>");
            QFAIL("written");
        } catch (const PageError&) {
        }
        // Both the page and the backup are untouched by the refused write.
        QCOMPARE(read(path), QByteArray("<p>third</p>"));
        QCOMPARE(read(backupPath(path)), QByteArray("<p>second</p>"));
    }

    void failedWriteLeavesTheFile()
    {
        QTemporaryDir dir;
        // A name that is a folder.
        const QString folder = dir.filePath(QStringLiteral("page.html"));
        QVERIFY(QDir().mkdir(folder));
        // The target is a folder, so the write must throw and the folder must stay.
        QVERIFY_THROWS_EXCEPTION(PageError, writeFileAtomically(folder, "<p>x</p>"));
        QVERIFY(QFileInfo(folder).isDir());
        // No such folder.
        QVERIFY_THROWS_EXCEPTION(
            PageError, writeFileAtomically(dir.filePath(QStringLiteral("no/such.html")), "x"));
        // Neither failed write may leave a temporary file beside the folder.
        QCOMPARE(
            QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList { "page.html" });
    }
};

QTEST_GUILESS_MAIN(TestHostPage)
#include "tst_hostpage.moc"
