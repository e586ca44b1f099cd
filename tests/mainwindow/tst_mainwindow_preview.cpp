/*
 * Drives the main window's preview command against a helper program started by the preview client,
 * and checks that the events it reports follow the code window. Each test builds a program folder
 * with two entries in category 2 and an about text, and opens the window on it with scripted
 * message boxes. Signal spies on the preview client wait for its loaded and reported events. Other
 * tests cover a CR LF file, where a reported line must select that line in the code window, an
 * empty code window, and a helper that cannot be found.
 */
#include "catalogue/CatalogueTree.h"
#include "mainwindow/MainWindow.h"
#include "preview/client/PreviewClient.h"
#include "tests/support/Commands.h"
#include "tests/support/Files.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ScriptedDialogs.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zarnivo;
using namespace zarnivo::test;

namespace {

// A program folder with two effects of one category; its message boxes are closed unanswered.
struct Program : ScriptedDialogs {
    // The program folder; it is deleted when the Program goes out of scope at the end of each
    // test.
    QTemporaryDir dir;

    // The about text is the one aboutAction later shows. Both entries carry a script call, effectA
    // or effectB, so a reported event tells which code was previewed.
    Program()
    {
        writeFile(dir.filePath("dat/about.wz"), "about");
        writeFile(dir.filePath("dat/2/打字效果.wz"), "<p>A</p><script>effectA();</script>");
        writeFile(dir.filePath("dat/2/闪光文字.wz"), "<p>B</p><script>effectB();</script>");
    }
};

// The exact, recursive search must find one node only. That node becomes current before
// openSelectedEntry loads it into the code window. A failed count returns from this helper only.
void openEntry(MainWindow& window, const QString& name)
{
    CatalogueTree* tree = window.catalogueTree();
    const auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(found.size(), 1);
    tree->setCurrentItem(found.first());
    window.openSelectedEntry();
}

} // namespace

class TestMainWindowPreview : public QObject {
    Q_OBJECT

private slots:
    void previewFollowsTheCodeWindow()
    {
        Program program;
        MainWindow window(program.dir.path() + '/', program.dialogs(), testParts());
        window.previewClient()->setHelperPath(QStringLiteral(ZARNIVO_RUNTIME_DIR "/zarnivo-preview"));
        QSignalSpy loaded(window.previewClient(), &PreviewClient::loaded);
        QSignalSpy reported(window.previewClient(), &PreviewClient::reported);

        openEntry(window, QStringLiteral("打字效果"));
        triggerAction(&window, "previewAction");
        // The first preview allows a long wait for the helper to start and load the page before it
        // reports.
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
        QTRY_VERIFY(!reported.isEmpty());
        QVERIFY(reported.last().at(0).value<PreviewEvent>().text.contains("effectA"));

        // Pressed again, the preview shows what the code window shows now.
        openEntry(window, QStringLiteral("闪光文字"));
        // Cleared so the check below sees only events from the second preview.
        reported.clear();
        triggerAction(&window, "previewAction");
        QTRY_VERIFY_WITH_TIMEOUT(!reported.isEmpty(), 15000);
        QVERIFY(reported.last().at(0).value<PreviewEvent>().text.contains("effectB"));
        QVERIFY(program.shown.isEmpty());
    }

    // The engine counts the lines of the page; they must be the lines of the file as the code
    // window shows it, CR LF and all.
    void reportedLineIsTheFilesLine()
    {
        Program program;
        writeFile(program.dir.filePath("dat/2/闪光文字.wz"),
            "<p>B</p>\r\n<script>\r\n\r\neffectB();\r\n</script>\r\n");
        MainWindow window(program.dir.path() + '/', program.dialogs(), testParts());
        window.previewClient()->setHelperPath(QStringLiteral(ZARNIVO_RUNTIME_DIR "/zarnivo-preview"));
        QSignalSpy reported(window.previewClient(), &PreviewClient::reported);
        CatalogueTree* tree = window.catalogueTree();
        tree->setCurrentItem(
            tree->findItems(QStringLiteral("闪光文字"), Qt::MatchExactly | Qt::MatchRecursive).first());
        triggerAction(&window, "previewAction");
        QTRY_VERIFY_WITH_TIMEOUT(!reported.isEmpty(), 30000);
        const auto event = reported.first().first().value<PreviewEvent>();
        QCOMPARE(event.line, 4);
        // What a click on the problem in the preview's strip sends back.
        emit window.previewClient()->lineRequested(event.line);
        QCOMPARE(window.codeView()->selectedText(), QStringLiteral("effectB();"));
        QVERIFY(program.shown.isEmpty());
    }

    void emptyCodeWindowPreviewsNothing()
    {
        Program program;
        MainWindow window(program.dir.path() + '/', program.dialogs(), testParts());
        window.codeView()->clear();
        triggerAction(&window, "previewAction");
        // With nothing in the code window, the helper is never started and no message appears.
        QVERIFY(!window.previewClient()->isRunning());
        QVERIFY(program.shown.isEmpty());
    }

    void missingHelperIsReportedAndTheProgramGoesOn()
    {
        Program program;
        MainWindow window(program.dir.path() + '/', program.dialogs(), testParts());
        window.previewClient()->setHelperPath(program.dir.filePath("no-such-helper"));
        openEntry(window, QStringLiteral("打字效果"));
        triggerAction(&window, "previewAction");
        // The missing helper produces exactly one message box, with the checked caption, and its
        // text names the path that was tried.
        QTRY_COMPARE(program.shown.size(), 1);
        QCOMPARE(program.shown[0].caption, QStringLiteral("Zarnivo"));
        QVERIFY2(program.shown[0].text.contains("no-such-helper"), qPrintable(program.shown[0].text));
        // The window still answers commands afterwards: the about text from dat/about.wz replaces
        // the code.
        triggerAction(&window, "aboutAction");
        QCOMPARE(window.codeView()->toPlainText(), QStringLiteral("about"));
    }
};

QTEST_MAIN(TestMainWindowPreview)
#include "tst_mainwindow_preview.moc"
