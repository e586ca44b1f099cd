/*
 * Tests CodeView, a text view that splits any line longer than CodeView::MaxBlockLength into
 * several document blocks. text(), copy and selectedText must still give the text exactly as it
 * was set. setText fills the document in stages, tracked by isLoading, while text() has the whole
 * text at once. A new setText drops whatever of the old text has not yet arrived. The tests relate
 * document positions, which count each inserted break, to positions in the original text, and
 * check that changes made to the document by other means keep text() right.
 */
#include "core/TextDecoding.h"
#include "mainwindow/CodeView.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>

using namespace zarnivo;

namespace {

// Letters only: no space or punctuation, so a long line breaks exactly at the block limit.
QByteArray letters(qsizetype count)
{
    // Letters cycle from a to z.
    QByteArray bytes(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// The limit as an int, for arithmetic with cursor positions.
constexpr int Limit = int(CodeView::MaxBlockLength);

} // namespace

class TestCodeView : public QObject {
    Q_OBJECT

private:
    static QString copied(CodeView& view, int start, int end)
    {
        // start and end are document positions, with inserted breaks counted.
        QTextCursor cursor = view.textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
        // The clipboard is cleared first, so a copy that put nothing there is not hidden by
        // earlier contents.
        QApplication::clipboard()->clear();
        view.copy();
        return QApplication::clipboard()->text();
    }

private slots:
    // Selections are given in document positions, where each break we add takes one place.
    void copyGivesTheFileText_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("start"); // -1: the whole text
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("textStart");
        QTest::addColumn<int>("textEnd");

        // Three full blocks plus 100 letters: breaks fall after text positions Limit and 2*Limit,
        // each taking one document place.
        const QByteArray oneLine = letters(3 * Limit + 100);
        QTest::newRow("LF lines, all") << QByteArray("<p>\n  a\n</p>\n") << -1 << 0 << 0 << 13;
        QTest::newRow("CR LF lines, all") << QByteArray("<p>\r\n  a\r\n</p>\r\n") << -1 << 0 << 0 << 13;
        QTest::newRow("no-break space kept") << QByteArray("\xEF\xBB\xBF"
                                                           "a\xC2\xA0"
                                                           "b")
                                             << -1 << 0 << 0 << 3;
        QTest::newRow("one long line, all") << oneLine << -1 << 0 << 0 << int(oneLine.size());
        // Document positions Limit-6 to Limit+10 span the break at Limit, so the end lies one
        // place further than in the text, at Limit+9.
        QTest::newRow("across a break") << oneLine << Limit - 6 << Limit + 10 << Limit - 6 << Limit + 9;
        // Two breaks lie before document position 2*Limit+20, so the text end is 2*Limit+18.
        QTest::newRow("across two breaks") << oneLine << 10 << 2 * Limit + 20 << 10 << 2 * Limit + 18;
        QTest::newRow("ends just after a break") << oneLine << 100 << Limit + 1 << 100 << Limit;
        QTest::newRow("starts just after a break")
            << oneLine << Limit + 1 << Limit + 50 << Limit << Limit + 49;
        // Selecting the break alone copies nothing, so textStart equals textEnd.
        QTest::newRow("only the break") << oneLine << Limit << Limit + 1 << Limit << Limit;
        // For rows with start -1 the test compares the whole text and reads neither textStart nor
        // textEnd.
        QTest::newRow("long line among CR LF lines")
            << QByteArray("<script>\r\n" + letters(Limit + 10) + "\r\n</script>\r\n") << -1 << 0 << 0
            << 10 + Limit + 10 + 10;
    }
    void copyGivesTheFileText()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, textStart);
        QFETCH(int, textEnd);

        CodeView view;
        view.setReadOnly(true);
        const QString text = decodeDataText(file);
        view.setText(text);
        // Waits for the staged load to finish so the selection sees every block.
        QTRY_VERIFY(!view.isLoading());
        if (start < 0) {
            view.selectAll();
            QApplication::clipboard()->clear();
            view.copy();
            QCOMPARE(QApplication::clipboard()->text(), text);
        } else {
            QCOMPARE(copied(view, start, end), text.mid(textStart, textEnd - textStart));
        }
        // Copying leaves text() as it was set, with no breaks in it.
        QCOMPARE(view.text(), text);
    }

    // No block longer than the limit, whatever the text: laying out one huge block is what
    // froze the window.
    void blocksStayShort_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("firstBlockLength");
        const QString longLine = QString::fromLatin1(letters(5 * Limit));
        QTest::newRow("letters break at the limit") << longLine << Limit;
        // Limit-50 x's and a space come first, so the break goes after the space and the first
        // block is Limit-49 long.
        QTest::newRow("words break after a space")
            << (QString(Limit - 50, u'x') + u' ' + longLine) << Limit - 49;
        // U+1F600 is two UTF-16 units; the limit falls between them.
        QTest::newRow("character outside the BMP kept whole")
            << (QString(Limit - 1, u'x') + QString::fromUcs4(U"\U0001F600") + longLine) << Limit - 1;
        // Short lines keep their own blocks, so the first is just "a".
        QTest::newRow("ordinary lines untouched") << QStringLiteral("a\nbc\n").repeated(10'000) << 1;
    }
    void blocksStayShort()
    {
        QFETCH(QString, text);
        QFETCH(int, firstBlockLength);
        CodeView view;
        view.setText(text);
        QTRY_VERIFY(!view.isLoading());
        // A block's length counts its trailing separator, hence the minus one.
        QCOMPARE(view.document()->firstBlock().length() - 1, firstBlockLength);
        for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next())
            QVERIFY2(block.length() - 1 <= Limit, qPrintable(QString::number(block.blockNumber())));
        view.selectAll();
        // selectedText gives back the original text, without the breaks and with real line ends.
        QCOMPARE(view.selectedText(), text);
    }

    void largeTextArrivesWhole()
    {
        // 400,000 short lines, then 3*Limit y's that must come out as exactly three blocks.
        const QString text = QStringLiteral("var 鼠标 = 1;\n").repeated(400'000) + QString(3 * Limit, u'y');
        CodeView view;
        view.setText(text);
        // The whole text is at hand before it is all on screen.
        QCOMPARE(view.text(), text);
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 60'000);
        // 400,000 lines, then one long line shown as three blocks.
        QCOMPARE(view.document()->blockCount(), 400'000 + 3);
        view.selectAll();
        QCOMPARE(view.selectedText(), text);
    }

    void newTextReplacesOneStillArriving()
    {
        CodeView view;
        view.setText(QStringLiteral("line\n").repeated(1'000'000));
        // The short second text is in place at once, with isLoading already false, and no queued
        // stage of the first text may append to it later.
        view.setText(QStringLiteral("about"));
        QVERIFY(!view.isLoading());
        QCOMPARE(view.toPlainText(), QStringLiteral("about"));
        // Nothing of the first text arrives later.
        QCoreApplication::processEvents();
        QCOMPARE(view.toPlainText(), QStringLiteral("about"));
        QCOMPARE(view.text(), QStringLiteral("about"));
    }

    void documentChangedByOthersIsTheText()
    {
        CodeView view;
        view.setText(QString::fromLatin1(letters(2 * Limit)));
        // clear and setPlainText are QTextEdit calls that bypass setText, yet text() must follow
        // the document.
        view.clear();
        QCOMPARE(view.text(), QString());
        view.setPlainText(QStringLiteral("from elsewhere"));
        view.selectAll();
        QCOMPARE(view.text(), QStringLiteral("from elsewhere"));
        QCOMPARE(view.selectedText(), QStringLiteral("from elsewhere"));
    }

    // Changes of the same length look alike to the document: a new format keeps the text, a
    // replacement through a cursor does not.
    void sameLengthChangesKeepTheTextRight_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("expected");
        const QString longLine = QString::fromLatin1(letters(Limit + 50));
        QTest::newRow("text replaced") << QStringLiteral("abc def") << true << QStringLiteral("xyz def");
        QTest::newRow("format changed") << QStringLiteral("abc def") << false << QStringLiteral("abc def");
        // The format change reaches the break inserted after Limit letters, which still must not
        // show in text().
        QTest::newRow("format changed across our break") << longLine << false << longLine;
    }
    void sameLengthChangesKeepTheTextRight()
    {
        QFETCH(QString, original);
        QFETCH(bool, replace);
        QFETCH(QString, expected);
        CodeView view;
        view.setText(original);
        // A cursor on the document itself, as other code would use, not the view's own cursor.
        QTextCursor cursor(view.document());
        if (replace) {
            cursor.setPosition(0);
            cursor.setPosition(3, QTextCursor::KeepAnchor);
            // Three letters replace three, so the length alone cannot tell this change from a
            // format change.
            cursor.insertText(QStringLiteral("xyz"));
        } else {
            cursor.select(QTextCursor::Document);
            QTextCharFormat bold;
            bold.setFontWeight(QFont::Bold);
            cursor.mergeCharFormat(bold);
        }
        QCOMPARE(view.text(), expected);
    }
};

QTEST_MAIN(TestCodeView)
#include "tst_codeview.moc"
