// The Preview command as the main window gives it, and the keyboard. The preview helper here is
// a small script that records the pages it is handed, or names a line the way the real one does
// when the user clicks a problem; the web engine itself is tested with the preview.

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueTree.h"
#include "mainwindow/MainWindow.h"
#include "preview/client/PreviewClient.h"
#include "skin/Skin.h"
#include "tests/support/Commands.h"
#include "tests/support/Files.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalWatchdog.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <memory>
#include <optional>

using namespace zarnivo;
using namespace zarnivo::test;

namespace {

// The entry name, the file under the program folder that holds its code, and that code; tests
// write TrackerCode to TrackerPath first, so the code window and the recorded frames can be
// compared with a known text. The tests pick this entry in category 3.
const QString Tracker = QStringLiteral("非图片鼠标跟踪");
const QString TrackerPath = QStringLiteral("dat/3/非图片鼠标跟踪.wz");
const QString TrackerCode = QStringLiteral("<div id=\"t\">跟踪</div>\n<script>\nfollow();\n</script>");
// A second entry in category 3; the test rows expect that opening it puts
// ProgramFolder::ClickEffect in the code window.
const QString Click = QStringLiteral("鼠标点击效果");

// A helper that keeps every byte it is handed in the file "frames" beside it.
void installRecordingHelper(MainWindow& window, const ProgramFolder& program)
{
    // $0 is the script's own path, so cat writes to "recording-helper.frames" beside it, the file
    // recordedFrames reads. exec makes cat the helper process itself, so everything the preview
    // client writes to the helper's input ends up in that file.
    window.previewClient()->setHelperPath(writeScript(
        program.path(QStringLiteral("recording-helper")), "#!/bin/sh\nexec cat > \"$0.frames\"\n"));
}

// Returns an empty list while the frames file does not exist yet, so callers can poll with
// QTRY_COMPARE until the helper has started and written.
QList<PreviewPageFrame> recordedFrames(const ProgramFolder& program)
{
    QFile file(program.path(QStringLiteral("recording-helper.frames")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A fresh reader for each call, fed the whole file, so every call parses all frames from the
    // start rather than continuing where an earlier call stopped.
    PreviewFrameReader reader;
    return reader.feed(file.readAll());
}

// An empty name selects the category's top-level node itself, for example "pick 3"; otherwise
// catalogueEntry looks the entry up inside that category.
void pick(MainWindow& window, int category, const QString& name)
{
    CatalogueTree* tree = window.catalogueTree();
    QTreeWidgetItem* node
        = name.isEmpty() ? tree->topLevelItem(category) : catalogueEntry(tree, category, name);
    QVERIFY(node);
    tree->setCurrentItem(node);
}

// Key clicks and focus changes need an exposed and active window, so both waits come before any
// test sends keys or moves focus.
void showActive(QWidget& window)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

} // namespace

// MainWindowFixture supplies m_program, m_script, createWindow and dropWindow, which every test
// here uses.
class TestMainWindowKeyboard : public QObject, public MainWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() { initSkin(); }

    // Each test gets a fresh program folder and dialog script; createWindow() makes its window.
    void init() { newProgram(); }
    // Dropping the window after each test lets the next init's new program folder pair with a
    // window made for it.
    void cleanup() { dropWindow(); }

    // steps: "open C NAME" double-clicks an entry, "pick C NAME" only selects it ("pick C" a
    // category), "unpick", "about", "help", "remove FILE", "rewrite"; then Preview.
    void previewActsOnThePick_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("previewed"); // the entry whose code the preview gets; empty: none
        // The text the code window must hold once Preview has run.
        QTest::addColumn<QString>("codeWindow");
        // Captions of the dialogs the scripted dialogs recorded, in order.
        QTest::addColumn<QStringList>("dialogs");
        QTest::newRow("picked after another was opened")
            << QStringList { "open 3 " + Click, "pick 3 " + Tracker } << Tracker << TrackerCode
            << QStringList();
        QTest::newRow("picked, then the about text shown")
            << QStringList { "pick 3 " + Tracker, "about" } << Tracker << TrackerCode << QStringList();
        QTest::newRow("the picked file is read again")
            << QStringList { "open 3 " + Tracker, "rewrite" } << Tracker << "<p>新的</p>" << QStringList();
        QTest::newRow("the picked file is shown already")
            << QStringList { "open 3 " + Tracker } << Tracker << TrackerCode << QStringList();
        // Once the opened file is gone, Preview shows the warning and previews nothing, while the
        // code window keeps the code it already showed.
        QTest::newRow("the picked file is shown, then removed")
            << QStringList { "open 3 " + Tracker, "remove " + TrackerPath } << QString() << TrackerCode
            << QStringList { QStringLiteral("警 告") };
        // With nothing picked, Preview falls back to the effect that the code window shows.
        QTest::newRow("nothing picked, an effect shown")
            << QStringList { "open 3 " + Click, "unpick" } << Click << ProgramFolder::ClickEffect
            << QStringList();
        QTest::newRow("a category picked, an effect shown")
            << QStringList { "open 3 " + Click, "pick 3" } << Click << ProgramFolder::ClickEffect
            << QStringList();
        // The about text is no effect, so nothing is previewed and, with no dialog shown, the
        // pick-an-effect note is expected as a tooltip.
        QTest::newRow("nothing picked, the about text shown")
            << QStringList { "unpick" } << QString() << ProgramFolder::AboutText << QStringList();
        QTest::newRow("an effect opened, then help") << QStringList { "open 3 " + Click, "unpick", "help" }
                                                     << QString() << ProgramFolder::HelpText << QStringList();
        // Picking without opening leaves the Click effect in the code window; the picked file is
        // gone, so the warning appears instead of a preview.
        QTest::newRow("the picked file is missing")
            << QStringList { "open 3 " + Click, "pick 3 " + Tracker, "remove " + TrackerPath } << QString()
            << ProgramFolder::ClickEffect << QStringList { QStringLiteral("警 告") };
    }
    // Each step is split on single spaces, so entry names used here must not contain spaces;
    // words.value(2) yields an empty name for "pick 3", while "open" needs a name in words[2].
    void previewActsOnThePick()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, previewed);
        QFETCH(QString, codeWindow);
        QFETCH(QStringList, dialogs);

        ProgramFolder& program = *m_program;
        program.write(TrackerPath, TrackerCode);
        ScriptedDialogs& script = m_script;
        MainWindow& window = createWindow();
        installRecordingHelper(window, program);
        showActive(window);
        CatalogueTree* tree = window.catalogueTree();
        for (const QString& step : steps) {
            const QStringList words = step.split(' ');
            if (words[0] == "open") {
                pick(window, words[1].toInt(), words[2]);
                window.openSelectedEntry();
            } else if (words[0] == "pick") {
                pick(window, words[1].toInt(), words.value(2));
            } else if (words[0] == "unpick") {
                tree->clearSelection();
            } else if (words[0] == "about" || words[0] == "help") {
                triggerAction(&window, qPrintable(words[0] + "Action"));
            } else if (words[0] == "remove") {
                program.remove(words[1]);
            } else if (words[0] == "rewrite") {
                program.write(TrackerPath, QStringLiteral("<p>新的</p>"));
            }
        }
        // Clears any tooltip left from earlier steps, so the tooltip compared below can only come
        // from Preview.
        QToolTip::hideText();

        triggerAction(&window, "previewAction");
        QCOMPARE(window.codeView()->text(), codeWindow);
        QCOMPARE(script.captions(), dialogs);
        // When nothing is to be previewed, the helper must not have been started; the note is only
        // expected when no dialog already told the user why.
        if (previewed.isEmpty()) {
            QVERIFY(!window.previewClient()->isRunning());
            if (dialogs.isEmpty())
                QTRY_COMPARE(QToolTip::text(), MainWindow::pickEffectFirstNote());
            return;
        }
        // The helper runs asynchronously, so this polls until exactly one frame has been recorded.
        QTRY_COMPARE(recordedFrames(program).size(), 1);
        const PreviewPageFrame frame = recordedFrames(program).first();
        QCOMPARE(frame.title, previewed);
        QCOMPARE(frame.html, codeWindow);
        QVERIFY(frame.placement);
        // The placement carries the main window's frame, the screen's available area and the code
        // view's rectangle in global coordinates.
        QCOMPARE(frame.placement->owner, window.frameGeometry());
        QCOMPARE(frame.placement->screen, window.screen()->availableGeometry());
        // Without room beside the window, the preview may cover the code window only.
        QCOMPARE(frame.placement->coverable,
            QRect(window.codeView()->mapToGlobal(QPoint(0, 0)), window.codeView()->size()));
    }

    // The two entries named 页面自动刷新 are told apart in the preview's title.
    void namesakesAreToldApartInThePreview_data()
    {
        QTest::addColumn<int>("category");
        QTest::newRow("技巧类") << 5;
        QTest::newRow("综合类") << 6;
    }
    // The same entry name exists in categories 5 and 6; the title must equal entryTitle for the
    // given category and contain that category's note, so the two previews differ.
    void namesakesAreToldApartInThePreview()
    {
        QFETCH(int, category);
        ProgramFolder& program = *m_program;
        MainWindow& window = createWindow();
        installRecordingHelper(window, program);
        showActive(window);
        pick(window, category, QStringLiteral("页面自动刷新"));
        triggerAction(&window, "previewAction");
        QTRY_COMPARE(recordedFrames(program).size(), 1);
        QCOMPARE(recordedFrames(program).first().title, entryTitle(category, QStringLiteral("页面自动刷新")));
        QVERIFY(recordedFrames(program).first().title.contains(
            entryNote(category, QStringLiteral("页面自动刷新"))));
    }

    // The preview names a line of the page; the code window selects that line of the file.
    void previewedLineIsSelected_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("selected"); // empty: nothing selected
        QTest::addColumn<bool>("aboutMeanwhile");
        // Three times CodeView::MaxBlockLength, so the view must break this line into several
        // pieces on screen; the rows check that the requested line still counts lines of the file.
        const QString longLine(3 * CodeView::MaxBlockLength, QLatin1Char('x'));
        const QString code = QStringLiteral("<p>一</p>\n<script>\nmissing();\n</script>");
        QTest::newRow("first line") << code << 1 << "<p>一</p>" << false;
        QTest::newRow("middle line") << code << 3 << "missing();" << false;
        QTest::newRow("last line") << code << 4 << "</script>" << false;
        QTest::newRow("after lines broken on screen")
            << "<p>" + longLine + "</p>\n<script>\nmissing();\n</script>" << 3 << "missing();" << false;
        QTest::newRow("a line broken on screen") << "<p>\n" + longLine + "\n</p>" << 2 << longLine << false;
        QTest::newRow("beyond the last line") << code << 9 << QString() << false;
        QTest::newRow("the code window moved on to the about text") << code << 3 << "missing();" << true;
    }
    void previewedLineIsSelected()
    {
        QFETCH(QString, code);
        QFETCH(int, line);
        QFETCH(QString, selected);
        QFETCH(bool, aboutMeanwhile);

        ProgramFolder& program = *m_program;
        program.write(TrackerPath, code);
        const QString helper = writeScript(program.path(QStringLiteral("line-helper")),
            QByteArray("#!/bin/sh\nread header\necho \"line 1 ") + QByteArray::number(line)
                + "\"\nexec cat > /dev/null\n");
        ScriptedDialogs& script = m_script;
        MainWindow& window = createWindow();
        window.previewClient()->setHelperPath(helper);
        showActive(window);
        pick(window, 3, Tracker);
        // Blocking the client's signals drops the helper's reply while the user moves on; the same
        // request is then emitted by hand after the about text has replaced the file, and the code
        // window must return to the file and select the line.
        if (aboutMeanwhile) {
            // The line request arrives after the user has moved on.
            window.previewClient()->blockSignals(true);
            triggerAction(&window, "previewAction");
            // Lets the event loop run once so the preview actually starts before the selection is
            // cleared.
            QTest::qWait(0);
            window.catalogueTree()->clearSelection();
            triggerAction(&window, "aboutAction");
            window.previewClient()->blockSignals(false);
            emit window.previewClient()->lineRequested(line);
        } else {
            // Focus ends up in the tree, so the later hasFocus check shows that a line request
            // moves focus to the code view.
            window.codeView()->setFocus();
            window.catalogueTree()->setFocus();
            triggerAction(&window, "previewAction");
        }
        if (selected.isEmpty()) {
            // There is nothing to poll for when no selection is expected, so the test waits a
            // fixed 200 ms for a reply that must change nothing.
            QTest::qWait(200);
            QVERIFY(window.codeView()->selectedText().isEmpty());
            return;
        }
        QTRY_COMPARE(window.codeView()->selectedText(), selected);
        QCOMPARE(window.codeView()->text(), code);
        QTRY_VERIFY(window.codeView()->hasFocus());
        // Selecting a line must not raise any dialog.
        QVERIFY(script.shown.isEmpty());
    }

    void shortcuts_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("F1 shows help") << "catalogueTree" << QKeySequence(Qt::Key_F1) << "help";
        QTest::newRow("F1 from the code window") << "codeView" << QKeySequence(Qt::Key_F1) << "help";
        QTest::newRow("F5 previews") << "catalogueTree" << QKeySequence(Qt::Key_F5) << "preview";
        // F5 must work even when a toolbar button holds the focus.
        QTest::newRow("F5 on a toolbar button") << "aboutButton" << QKeySequence(Qt::Key_F5) << "preview";
        QTest::newRow("Ctrl+C in the tree copies the code window's selection")
            << "catalogueTree" << QKeySequence(QKeySequence::Copy) << "copy";
        QTest::newRow("Ctrl+C in the code window")
            << "codeView" << QKeySequence(QKeySequence::Copy) << "copy";
    }
    void shortcuts()
    {
        QFETCH(QString, focus);
        QFETCH(QKeySequence, keys);
        QFETCH(QString, outcome);

        ProgramFolder& program = *m_program;
        program.write(TrackerPath, TrackerCode);
        ScriptedDialogs& script = m_script;
        MainWindow& window = createWindow();
        installRecordingHelper(window, program);
        showActive(window);
        pick(window, 3, Tracker);
        window.openSelectedEntry();
        // Selects characters 1 to 4 of TrackerCode, which is TrackerCode.mid(1, 3); the clipboard
        // is first set to "before" so that a copy shows up as a change.
        QTextCursor cursor = window.codeView()->textCursor();
        cursor.setPosition(1);
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        window.codeView()->setTextCursor(cursor);
        QApplication::clipboard()->setText(QStringLiteral("before"));

        auto* target = window.findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        // keys[0] is the sequence's first combination, split into key and modifiers for
        // QTest::keyClick.
        QTest::keyClick(target, keys[0].key(), keys[0].keyboardModifiers());
        if (outcome == "help")
            QCOMPARE(window.codeView()->text(), ProgramFolder::HelpText);
        else if (outcome == "preview")
            QTRY_COMPARE(recordedFrames(program).size(), 1);
        else if (outcome == "copy")
            QTRY_COMPARE(QApplication::clipboard()->text(), TrackerCode.mid(1, 3));
        QVERIFY(script.shown.isEmpty());
    }

    void contextMenuFromTheKeyboard_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<bool>("entryPicked");
        QTest::newRow("Shift+F10") << QKeySequence(Qt::SHIFT | Qt::Key_F10) << true;
        QTest::newRow("menu key") << QKeySequence(Qt::Key_Menu) << true;
        QTest::newRow("menu key, nothing picked") << QKeySequence(Qt::Key_Menu) << false;
    }
    void contextMenuFromTheKeyboard()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(bool, entryPicked);
        MainWindow& window = createWindow();
        showActive(window);
        CatalogueTree* tree = window.catalogueTree();
        // Expanding everything makes the entry's row visible, so visualItemRect gives a real
        // rectangle; category 6 is picked first, then the entry, so the current item changes
        // before the key is sent.
        if (entryPicked) {
            tree->expandAll();
            pick(window, 6, QString());
            pick(window, 3, Click);
        }
        tree->setFocus();
        QTRY_VERIFY(tree->hasFocus());
        QTest::keyClick(tree, keys[0].key(), keys[0].keyboardModifiers());
        QMenu* menu = window.contextMenu();
        QTRY_VERIFY(menu->isVisible());
        // At the picked node, so the user sees what the commands act on.
        const QRect around = entryPicked ? tree->visualItemRect(tree->currentItem()) : QRect(0, 0, 1, 1);
        const QPoint expected = tree->viewport()->mapToGlobal(around.bottomLeft());
        QVERIFY2((menu->pos() - expected).manhattanLength() < around.height() + 20,
            qPrintable(QStringLiteral("menu at %1,%2, node at %3,%4")
                           .arg(menu->pos().x())
                           .arg(menu->pos().y())
                           .arg(expected.x())
                           .arg(expected.y())));
        // Closes the menu and waits until it is hidden, so it does not outlive the test.
        menu->close();
        QTRY_VERIFY(!menu->isVisible());
    }

    // Return on a category expands it and keypad Enter collapses it again; neither opens anything,
    // so the code window keeps the about text until Return on an entry opens its effect.
    void enterOnTheTree()
    {
        ScriptedDialogs& script = m_script;
        MainWindow& window = createWindow();
        showActive(window);
        CatalogueTree* tree = window.catalogueTree();
        QTreeWidgetItem* category = tree->topLevelItem(3);
        tree->setCurrentItem(category);
        tree->setFocus();
        QVERIFY(!category->isExpanded());
        QTest::keyClick(tree, Qt::Key_Return);
        QVERIFY(category->isExpanded());
        QTest::keyClick(tree, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(!category->isExpanded());
        QCOMPARE(window.codeView()->text(), ProgramFolder::AboutText);

        QTest::keyClick(tree, Qt::Key_Return);
        tree->setCurrentItem(catalogueEntry(tree, 3, Click));
        QTest::keyClick(tree, Qt::Key_Return);
        QCOMPARE(window.codeView()->text(), ProgramFolder::ClickEffect);
        QVERIFY(script.shown.isEmpty());
    }

    void keysOnButtons_data()
    {
        QTest::addColumn<QString>("button");
        // Stored as an int and cast back with Qt::Key when the key is sent.
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("Enter on Help") << "helpButton" << int(Qt::Key_Return) << "text help";
        QTest::newRow("keypad Enter on Author") << "authorButton" << int(Qt::Key_Enter) << "text author";
        QTest::newRow("Space on Help") << "helpButton" << int(Qt::Key_Space) << "text help";
        QTest::newRow("Enter on Exit") << "exitButton" << int(Qt::Key_Return) << "dialog";
        QTest::newRow("Enter on the logo") << "logoButton" << int(Qt::Key_Return) << "studio";
        QTest::newRow("Space on the logo") << "logoButton" << int(Qt::Key_Space) << "studio";
    }
    void keysOnButtons()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(QString, outcome);
        ScriptedDialogs& script = m_script;
        MainWindow& window = createWindow();
        showActive(window);
        auto* target = window.findChild<QToolButton*>(button);
        QVERIFY(target);
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());

        bool studioShown = false;
        // Each modal window that opens is recorded and closed at once, so its exec returns and the
        // test cannot hang; studioShown holds the result for the last modal seen.
        ModalWatchdog watchdog([&](QWidget* modal) {
            studioShown = modal->inherits("zarnivo::StudioWindow");
            modal->close();
        });
        // Key_Enter is the keypad key, so it is sent with KeypadModifier as a keyboard would send
        // it.
        QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        if (outcome == "text help")
            QTRY_COMPARE(window.codeView()->text(), ProgramFolder::HelpText);
        else if (outcome == "text author")
            QTRY_COMPARE(window.codeView()->text(), ProgramFolder::AuthorText);
        else if (outcome == "dialog")
            QTRY_COMPARE(script.captions(), QStringList { QStringLiteral("询  问") });
        else if (outcome == "studio")
            QTRY_VERIFY(studioShown);
        QVERIFY2(!watchdog.failed(), qPrintable(watchdog.failure()));
        // Only the Exit row may show a scripted dialog.
        if (outcome != "dialog")
            QVERIFY(script.shown.isEmpty());
    }

    // The skin's blue border, 2 px, shows which of the two has the keyboard.
    void focusMark_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("catalogue") << "catalogueTree";
        QTest::newRow("code window") << "codeView";
    }
    void focusMark()
    {
        QFETCH(QString, control);
        MainWindow& window = createWindow();
        showActive(window);
        auto* widget = window.findChild<QWidget*>(control);
        QVERIFY(widget);
        // Sampled at half height in columns 0, 1 and width − 2; for a widget 300 px wide these are
        // columns 0, 1 and 298, covering both pixels of the left border and the inner pixel of the
        // right one.
        const QColor skinBlue(0x1C, 0x3F, 0x8C);
        const auto borderColours = [widget] {
            const QImage image = widget->grab().toImage();
            return QList<QColor> { image.pixelColor(0, image.height() / 2),
                image.pixelColor(1, image.height() / 2),
                image.pixelColor(image.width() - 2, image.height() / 2) };
        };

        // Moving focus to the logo first gives a known state without focus, in which no sampled
        // pixel may be blue; after focusing the widget, all three must be.
        window.findChild<QWidget*>("logoButton")->setFocus();
        QTRY_VERIFY(!widget->hasFocus());
        for (const QColor& colour : borderColours())
            QVERIFY(colour != skinBlue);
        widget->setFocus();
        QTRY_VERIFY(widget->hasFocus());
        for (const QColor& colour : borderColours())
            QCOMPARE(colour, skinBlue);
    }
};

// QTEST_MAIN creates the QApplication that the widgets and clipboard need; the moc include is
// required because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMainWindowKeyboard)
#include "tst_mainwindow_keyboard.moc"
