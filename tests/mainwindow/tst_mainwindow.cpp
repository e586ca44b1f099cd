/*
 * Drives the MainWindow through Qt Test against a throwaway program folder and scripted dialogs,
 * checking start-up, opening catalogue entries, the exit question, menu and toolbar parity, the
 * music switch, layout, copying, hints and the studio window. MainWindowFixture supplies
 * m_program, m_script and createWindow(). init() makes a fresh folder and script before each test
 * and cleanup() drops the window, so state does not carry between rows. Tests that build their own
 * ProgramFolder and ScriptedDialogs do so to get several independent windows, or to keep a pointer
 * to the player. ScriptedDialogs records each request's caption and text in shown and answers with
 * values appended to answers, so no dialog waits for a user.
 */
#include "catalogue/CatalogueTree.h"
#include "core/DataFile.h"
#include "mainwindow/MainWindow.h"
#include "skin/Skin.h"
#include "tests/support/Commands.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalWatchdog.h"
#include "tests/support/PrivilegeGuard.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RecordingPlayer.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <optional>

using namespace zarnivo;
using namespace zarnivo::test;

namespace {

// Expected texts of the folder's about, help and author files and of the click-effect entry, taken
// from ProgramFolder so the comparisons follow whatever that folder writes.
const QString AboutText = ProgramFolder::AboutText;
const QString HelpText = ProgramFolder::HelpText;
const QString AuthorText = ProgramFolder::AuthorText;
const QString ClickEffect = ProgramFolder::ClickEffect;

// Captions of the file error report and of the exit question; they are compared as exact strings,
// inner spaces included.
const QString FileError = QStringLiteral("警 告");
const QString ExitQuestion = QStringLiteral("询  问");

// Opens an entry the way a user does: it finds the node by category index and name, expands the
// category so the node has a visible rectangle, then double-clicks it. A failing QVERIFY returns
// only from this helper, so the calling test goes on and fails at its next check.
void open(MainWindow& window, int category, const QString& name)
{
    CatalogueTree* tree = window.catalogueTree();
    QTreeWidgetItem* node = catalogueEntry(tree, category, name);
    QVERIFY(node);
    tree->expandItem(node->parent());
    doubleClickNode(tree, node);
}

} // namespace

// Test class; the fixture base holds the per-test program folder, dialog script and window.
class TestMainWindow : public QObject, public MainWindowFixture {
    Q_OBJECT

private slots:
    // The skin is set up once for the whole run, before any window is built.
    void initTestCase() { initSkin(); }

    // Each test gets a fresh program folder and dialog script; createWindow() makes its window.
    void init() { newProgram(); }
    // Qt Test calls cleanup after each row even when it failed, so the window createWindow() made
    // is always dropped.
    void cleanup() { dropWindow(); }

    // Rows differ only in the state of dat/about.wz before the window is built.
    void startUp_data()
    {
        // "file" leaves about.wz in place, "missing" removes it, and "folder" removes it and puts
        // a directory of that name there.
        QTest::addColumn<QString>("about"); // "file", "missing" or "folder"
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("dialogs");
        QTest::newRow("complete data folder") << "file" << AboutText << QStringList();
        // Both broken cases expect exactly one file error caption and an empty code window.
        QTest::newRow("about missing") << "missing" << QString() << QStringList { FileError };
        QTest::newRow("a folder in its place") << "folder" << QString() << QStringList { FileError };
    }
    void startUp()
    {
        QFETCH(QString, about);
        QFETCH(QString, text);
        QFETCH(QStringList, dialogs);
        // m_program is the folder newProgram() made in init(), so changes here are seen by
        // createWindow().
        ProgramFolder& program = *m_program;
        // "folder" also removes the file first, so the directory can take its path and reading
        // fails by a different route than a plain absence.
        if (about != "file")
            program.remove("dat/about.wz");
        if (about == "folder")
            program.replaceWithFolder("dat/about.wz");

        ScriptedDialogs& script = m_script;
        // The window reads about.wz during construction, so the folder must be prepared before
        // this call.
        MainWindow& window = createWindow();
        // The report comes while the window is being created, before it first shows.
        QCOMPARE(script.captions(), dialogs);
        // Confirms the report came before the window was ever shown.
        QVERIFY(!window.isVisible());
        window.show();
        // The failing rows give a null QString, which compares equal to an empty text.
        QCOMPARE(window.codeView()->toPlainText(), text);
        QCOMPARE(window.appFolder(), program.folder());
        QVERIFY(window.codeView()->isReadOnly());
    }

    // Opens entries by category index and name and checks the text each one shows.
    void openEntry()
    {
        ScriptedDialogs& script = m_script;
        MainWindow& window = createWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        open(window, 3, QStringLiteral("鼠标点击效果"));
        QCOMPARE(window.codeView()->toPlainText(), ClickEffect);

        // The same name in two categories reads two different files.
        open(window, 5, QStringLiteral("页面自动刷新"));
        // The same name under categories 5 and 6 gives different texts, so the file path depends
        // on the category index as well as on the name.
        QCOMPARE(window.codeView()->toPlainText(), QStringLiteral("技巧类的刷新"));
        open(window, 6, QStringLiteral("页面自动刷新"));
        QCOMPARE(window.codeView()->toPlainText(), QStringLiteral("综合类的刷新"));
        // Three openings of readable entries raise no dialog at all.
        QVERIFY(script.shown.isEmpty());
    }

    // What a double-click does besides opening a present, readable entry.
    void doubleClickCases_data()
    {
        // setUp alters the tree or the snippet file before the gesture; gesture says where or how
        // the user acts; text is the expected code window; dialog is an expected caption or
        // message, empty for none.
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("dialog");
        // The expected message for an unreadable snippet embeds this path; %1 becomes the program
        // folder when the expectation is built.
        const QString path = QStringLiteral("%1dat/3/鼠标点击效果.wz");
        // Double-clicking the category node itself opens nothing, so the about text stays.
        QTest::newRow("category") << ""
                                  << "category" << AboutText << "";
        // A double-click on empty space with nothing selected changes nothing.
        QTest::newRow("no selection") << ""
                                      << "empty space" << AboutText << "";
        // With the entry already current, a double-click on empty space below the nodes opens it.
        QTest::newRow("empty space opens the selected entry again") << "select"
                                                                    << "empty space" << ClickEffect << "";
        QTest::newRow("enter opens the selected entry") << "select"
                                                        << "enter" << ClickEffect << "";
        // A missing snippet or a directory in its place leaves the text and shows one file error
        // report.
        QTest::newRow("missing snippet keeps the text") << "remove"
                                                        << "entry" << AboutText << FileError;
        QTest::newRow("folder in place of the snippet") << "folder"
                                                        << "entry" << AboutText << FileError;
        // Here the whole message text is compared, because its caption is not the file error
        // caption.
        QTest::newRow("unreadable snippet keeps the text")
            << "unreadable"
            << "entry" << AboutText << "无法打开文件 " + path + "：没有访问权限";
        // A file larger than CodeViewCapacityBytes is refused with CodeViewCapacityMessage and the
        // old text is kept.
        QTest::newRow("snippet over the capacity keeps the text")
            << "huge"
            << "entry" << AboutText << QString::fromLatin1(CodeViewCapacityMessage);
        // An empty file is read successfully, so the window empties and no dialog appears.
        QTest::newRow("empty snippet empties the window") << "empty"
                                                          << "entry"
                                                          << ""
                                                          << "";
    }
    // Applies one row's set-up, performs the gesture, then compares the code window and the list
    // of reports.
    void doubleClickCases()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, gesture);
        QFETCH(QString, text);
        QFETCH(QString, dialog);

        ProgramFolder& program = *m_program;
        ScriptedDialogs& script = m_script;
        MainWindow& window = createWindow();
        window.resize(627, 1000); // room below the last node
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        CatalogueTree* tree = window.catalogueTree();
        // The node is looked up before its file is altered, and its category is expanded so the
        // node can be clicked.
        QTreeWidgetItem* node = catalogueEntry(tree, 3, QStringLiteral("鼠标点击效果"));
        tree->expandItem(node->parent());

        const QString snippet = QStringLiteral("dat/3/鼠标点击效果.wz");
        // Each set-up runs after the window is built, so start-up succeeds and only the gesture
        // meets the altered file.
        if (setUp == "select")
            tree->setCurrentItem(node);
        if (setUp == "remove")
            program.remove(snippet);
        if (setUp == "folder")
            program.replaceWithFolder(snippet);
        if (setUp == "unreadable")
            program.makeUnreadable(snippet);
        // growBeyond makes the snippet larger than the code view's capacity.
        if (setUp == "huge")
            program.growBeyond(snippet, CodeViewCapacityBytes);
        if (setUp == "empty")
            program.writeBytes(snippet, {});

        // The guard lives only across the gesture: emplace starts it and reset ends it before any
        // check runs, a tighter scope than the enclosing block gives.
        std::optional<PrivilegeGuard> unprivileged;
        unprivileged.emplace();
        // "category" double-clicks the fourth top-level node, "entry" the entry itself, "enter"
        // presses Return on the current node; any other value is the empty-space click.
        if (gesture == "category")
            doubleClickNode(tree, tree->topLevelItem(3));
        else if (gesture == "entry")
            doubleClickNode(tree, node);
        else if (gesture == "enter")
            QTest::keyClick(tree, Qt::Key_Return);
        else
            QTest::mouseDClick(
                tree->viewport(), Qt::LeftButton, {}, QPoint(10, tree->viewport()->height() - 4));
        unprivileged.reset();

        QCOMPARE(window.codeView()->toPlainText(), text);
        QStringList expected;
        if (!dialog.isEmpty())
            expected << (dialog.contains("%1") ? dialog.arg(program.folder()) : dialog);
        QStringList shown;
        for (const MessageRequest& request : script.shown)
            shown << (request.caption == FileError ? request.caption : request.text);
        QCOMPARE(shown, expected);
    }

    // Shows that opening an entry reads its file every time rather than reusing earlier text.
    void everyOpeningReadsTheFileAgain()
    {
        ProgramFolder& program = *m_program;
        MainWindow& window = createWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The spy counts every change of the code window's text.
        QSignalSpy changes(window.codeView(), &QPlainTextEdit::textChanged);

        open(window, 3, QStringLiteral("鼠标点击效果"));
        QCOMPARE(changes.count(), 1); // one double-click, one opening
        // The snippet is rewritten while the window is open; the second opening must show the new
        // contents.
        program.write("dat/3/鼠标点击效果.wz", QStringLiteral("改过的代码"));
        open(window, 3, QStringLiteral("鼠标点击效果"));
        QCOMPARE(window.codeView()->toPlainText(), QStringLiteral("改过的代码"));
    }

    void closeRequest_data()
    {
        // The answer is carried as int because the data column needs a registered type.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("terminates");
        QTest::newRow("yes") << int(ResultYes) << true;
        QTest::newRow("no") << int(ResultNo) << false;
        // Closing the question without an answer counts the same as no.
        QTest::newRow("question closed") << int(ResultNone) << false;
    }
    // Tries each answer through both the close button and the exit command and checks the outcome
    // is the same.
    void closeRequest()
    {
        QFETCH(int, answer);
        QFETCH(bool, terminates);
        // Each route gets its own folder, script and window, so the two passes share no state.
        for (const QString& how : { QStringLiteral("close button"), QStringLiteral("exit command") }) {
            ProgramFolder program;
            ScriptedDialogs script;
            MainWindow window(program.folder(), script.dialogs(), testParts());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QSignalSpy terminate(&window, &MainWindow::terminateRequested);
            // The answer is queued before the request, so the question finds it when it is asked.
            script.answers << answer;
            if (how == "close button")
                QVERIFY(!window.close()); // the close itself is always refused
            else
                triggerAction(&window, "exitAction");
            // Exactly one exit question is asked on each route.
            QCOMPARE(script.captions(), QStringList { ExitQuestion });
            // terminateRequested is emitted only for yes; even then the window stays visible and
            // keeps its text, leaving the termination to whoever receives the signal.
            QCOMPARE(terminate.count(), terminates ? 1 : 0);
            QVERIFY(window.isVisible());
            QCOMPARE(window.codeView()->toPlainText(), AboutText);
        }
    }

    // Every menu item does exactly what its toolbar button does, dialogs included.
    void menuItemMatchesItsButton_data()
    {
        // setUp is empty for none, "remove " followed by space-separated files, "select all", or
        // "answer no" / "answer yes" for the exit question.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("setUp");
        QTest::newRow("about") << "aboutAction"
                               << "aboutButton"
                               << "";
        QTest::newRow("about missing") << "aboutAction"
                                       << "aboutButton"
                                       << "remove dat/about.wz";
        QTest::newRow("help") << "helpAction"
                              << "helpButton"
                              << "";
        QTest::newRow("help missing") << "helpAction"
                                      << "helpButton"
                                      << "remove dat/help.wz";
        QTest::newRow("author") << "authorAction"
                                << "authorButton"
                                << "";
        QTest::newRow("author missing") << "authorAction"
                                        << "authorButton"
                                        << "remove dat/me.wz";
        QTest::newRow("copy") << "copyAction"
                              << "copyButton"
                              << "select all";
        QTest::newRow("music on") << "musicAction"
                                  << "musicButton"
                                  << "";
        // With all three music pieces removed, switching on must report the missing file on both
        // routes.
        QTest::newRow("music with its pieces missing")
            << "musicAction"
            << "musicButton"
            << "remove dat/music0.mid dat/music1.mid dat/music2.mid";
        QTest::newRow("mail") << "mailAction"
                              << "mailButton"
                              << "";
        QTest::newRow("home page") << "homePageAction"
                                   << "homePageButton"
                                   << "";
        // The exit rows queue the answer before either route asks the question.
        QTest::newRow("exit answered no") << "exitAction"
                                          << "exitButton"
                                          << "answer no";
        QTest::newRow("exit answered yes") << "exitAction"
                                           << "exitButton"
                                           << "answer yes";
    }
    // Runs each command once from its toolbar button and once from its menu item, each time in a
    // fresh window, and compares everything observable.
    void menuItemMatchesItsButton()
    {
        QFETCH(QString, action);
        QFETCH(QString, button);
        QFETCH(QString, setUp);

        // Outcome gathers every effect a command can have: text, dialog captions, opened URLs,
        // clipboard, termination count, player log and switch state.
        struct Outcome {
            QString text;
            QStringList dialogs;
            QList<QUrl> urls;
            QString clipboard;
            int terminations = 0;
            QStringList music;
            bool musicOn = false;
        };
        // run builds a whole new window on each call, so the button pass and the menu pass start
        // from identical state.
        const auto run = [&](bool viaMenu) {
            ProgramFolder program;
            ScriptedDialogs script;
            Outcome outcome;
            // The log is shared with the RecordingPlayer the window takes, so the test can read
            // what the player recorded.
            auto musicLog = std::make_shared<QStringList>();
            MainWindow window(
                program.folder(), script.dialogs(), testParts(std::make_unique<RecordingPlayer>(musicLog)));
            // The URL opener records each URL and reports success, so no desktop program is
            // started.
            window.setUrlOpener([&outcome](const QUrl& url) {
                outcome.urls << url;
                return true;
            });
            QSignalSpy terminate(&window, &MainWindow::terminateRequested);
            window.show();
            // The clipboard is cleared so an earlier test's content cannot pass for a copy.
            QApplication::clipboard()->clear();
            window.catalogueTree()->setFocus();
            if (setUp.startsWith("remove ")) {
                // mid(7) drops the seven characters of "remove ", leaving the file names, e.g.
                // "dat/music0.mid dat/music1.mid dat/music2.mid" splits into three removals.
                for (const QString& file : setUp.mid(7).split(' '))
                    program.remove(file);
            }
            if (setUp == "select all")
                window.codeView()->selectAll();
            if (setUp == "answer no")
                script.answers << ResultNo;
            if (setUp == "answer yes")
                script.answers << ResultYes;
            if (viaMenu) {
                // The menu item, found in the menu the user sees.
                QAction* item = nullptr;
                // Scans the context menu's actions by object name; when several match, the last
                // one is used.
                for (QAction* candidate : window.contextMenu()->actions())
                    item = candidate->objectName() == action ? candidate : item;
                if (item)
                    item->trigger();
                else
                    outcome.dialogs << QStringLiteral("no menu item");
            } else
                QTest::mouseClick(window.findChild<QToolButton*>(button), Qt::LeftButton);
            outcome.text = window.codeView()->toPlainText();
            outcome.dialogs = script.captions();
            outcome.clipboard = QApplication::clipboard()->text();
            outcome.terminations = int(terminate.count());
            outcome.musicOn = window.isMusicOn();
            outcome.music = *musicLog;
            // Pieces are drawn at random: compare what was done, not which piece.
            outcome.music.replaceInStrings(QRegularExpression("music\\d"), "musicN");
            return outcome;
        };
        // The button pass runs first, then the menu pass, and the comparisons below need both.
        const Outcome fromButton = run(false);
        const Outcome fromMenu = run(true);
        QCOMPARE(fromMenu.text, fromButton.text);
        QCOMPARE(fromMenu.dialogs, fromButton.dialogs);
        QCOMPARE(fromMenu.urls, fromButton.urls);
        QCOMPARE(fromMenu.clipboard, fromButton.clipboard);
        QCOMPARE(fromMenu.terminations, fromButton.terminations);
        QCOMPARE(fromMenu.music, fromButton.music);
        QCOMPARE(fromMenu.musicOn, fromButton.musicOn);

        // And what they both do.
        if (action == "mailAction")
            QCOMPARE(fromButton.urls, QList<QUrl> { QUrl("mailto:hi@kelvadri.example.com") });
        if (action == "homePageAction")
            QCOMPARE(fromButton.urls, QList<QUrl> { QUrl("https://www.kelvadri.example.com/") });
        // The copy row selected everything beforehand, so the clipboard holds the whole about
        // text.
        if (action == "copyAction")
            QCOMPARE(fromButton.clipboard, AboutText);
        // Each row that removed files expects exactly one file error report.
        if (setUp.startsWith("remove "))
            QCOMPARE(fromButton.dialogs, QStringList { FileError });
        if (action == "exitAction")
            QCOMPARE(fromButton.terminations, setUp == "answer yes" ? 1 : 0);
        // Switching on sets the switch even when no piece is found; the player is then never
        // opened.
        if (action == "musicAction") {
            QVERIFY(fromButton.musicOn);
            QCOMPARE(fromButton.music,
                setUp.isEmpty() ? QStringList({ "open musicN.mid", "play" }) : QStringList());
        }
    }

    // The music goes on through everything but its own switch, and switching off after a start
    // that found no piece is quiet.
    void musicSwitch()
    {
        ProgramFolder& program = *m_program;
        ScriptedDialogs& script = m_script;
        auto musicLog = std::make_shared<QStringList>();
        // The reference lets the checks read the log the player writes into.
        QStringList& music = *musicLog;
        // Every switch-on plays the second piece.
        MainWindow& window = createWindow(testParts(std::make_unique<RecordingPlayer>(musicLog), 1));
        window.show();
        QVERIFY(!window.isMusicOn());

        // With every piece removed, switching on reports the file error once yet leaves the switch
        // on.
        for (const char* piece : { "dat/music0.mid", "dat/music1.mid", "dat/music2.mid" })
            program.remove(QString::fromLatin1(piece));
        triggerAction(&window, "musicAction");
        QVERIFY(window.isMusicOn());
        QCOMPARE(script.captions(), QStringList { FileError });
        // Switching off after that failed start adds no report: the captions stay at one.
        triggerAction(&window, "musicAction");
        QVERIFY(!window.isMusicOn());
        QCOMPARE(script.captions(), QStringList { FileError });

        // Only the chosen piece is restored, and the log is cleared so this start is compared
        // alone.
        program.writeBytes("dat/music1.mid", "MThd");
        music.clear();
        triggerAction(&window, "musicAction");
        QCOMPARE(music, QStringList({ "open music1.mid", "play" }));
        QVERIFY(window.isMusicOn());

        // An exit answered no and a studio window opened and closed must not touch the music.
        script.answers << ResultNo;
        triggerAction(&window, "exitAction");
        // The watchdog's callback closes the studio window so the modal trigger returns.
        ModalWatchdog closeStudio([](QWidget* studio) { studio->close(); });
        triggerAction(&window, "studioAction");
        QVERIFY2(!closeStudio.failed(), qPrintable(closeStudio.failure()));
        QCOMPARE(music, QStringList({ "open music1.mid", "play" }));
        QVERIFY(window.isMusicOn());

        triggerAction(&window, "musicAction");
        // Switching off appends stop and close to the log.
        QCOMPARE(music, QStringList({ "open music1.mid", "play", "stop", "close" }));
        QVERIFY(!window.isMusicOn());
    }

    // At the design size every control stands where the window was drawn (in the window's
    // coordinates; the toolbar's buttons in the toolbar's).
    void designPositions_data()
    {
        // geometry is the control's rectangle relative to the window, or to toolbarPanel for its
        // buttons.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("toolbar") << "toolbarPanel" << QRect(8, 27, 513, 30);
        QTest::newRow("catalogue") << "catalogueTree" << QRect(8, 62, 161, 331);
        QTest::newRow("label") << "codeLabel" << QRect(363, 64, 52, 16);
        QTest::newRow("code window") << "codeView" << QRect(181, 81, 425, 312);
        QTest::newRow("logo") << "logoButton" << QRect(535, 36, 70, 38);
        QTest::newRow("third button is the music switch") << "musicButton" << QRect(128, 4, 30, 20);
        QTest::newRow("mail button is narrower") << "mailButton" << QRect(360, 4, 26, 20);
        QTest::newRow("the buttons after it keep their places") << "exitButton" << QRect(470, 4, 30, 20);
    }
    // Checks each control's rectangle at the design size of 627 by 430.
    void designPositions()
    {
        QFETCH(QString, control);
        QFETCH(QRect, geometry);
        MainWindow& window = createWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(627, 430));
        auto* widget = window.findChild<QWidget*>(control);
        QVERIFY(widget);
        // Controls whose parent is toolbarPanel are measured from the toolbar, all others from the
        // window; e.g. the music button must sit at (128, 4) inside the toolbar.
        const QWidget* reference
            = widget->parentWidget()->objectName() == "toolbarPanel" ? widget->parentWidget() : &window;
        QCOMPARE(QRect(widget->mapTo(reference, QPoint(0, 0)), widget->size()), geometry);
    }

    // Grows the window and checks where the extra room goes, then shrinks it back.
    void maximizedWindowGivesTheRoomToTreeAndCode()
    {
        MainWindow& window = createWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto geometryOf
            = [&window](const char* name) { return window.findChild<QWidget*>(name)->geometry(); };
        const QRect tree = geometryOf("catalogueTree");
        const QRect code = geometryOf("codeView");
        const QRect logo = geometryOf("logoButton");
        const QRect toolbar = geometryOf("toolbarPanel");

        // Adding 200 by 150 gives the tree all the extra height, the code window both, moves the
        // logo 200 to the right and leaves the toolbar unchanged.
        window.resize(window.width() + 200, window.height() + 150);
        // QTRY waits for the layout to apply the new size.
        QTRY_COMPARE(geometryOf("catalogueTree").height(), tree.height() + 150);
        QCOMPARE(geometryOf("catalogueTree").width(), tree.width());
        QCOMPARE(geometryOf("codeView").size(), code.size() + QSize(200, 150));
        QCOMPARE(geometryOf("codeView").topLeft(), code.topLeft());
        QCOMPARE(geometryOf("logoButton"), logo.translated(200, 0));
        QCOMPARE(geometryOf("toolbarPanel"), toolbar);

        // Shrinking by the same amount must restore every rectangle exactly.
        window.resize(window.width() - 200, window.height() - 150);
        QTRY_COMPARE(geometryOf("codeView"), code);
        QCOMPARE(geometryOf("catalogueTree"), tree);
        QCOMPARE(geometryOf("logoButton"), logo);
    }

    // Pins the context menu's order, object names and texts.
    void contextMenuItems()
    {
        MainWindow& window = createWindow();
        QStringList layout;
        // Each action becomes its object name followed by its text; a separator has an empty name,
        // so it reads " -".
        for (const QAction* action : window.contextMenu()->actions())
            layout << action->objectName()
                    + (action->isSeparator() ? QStringLiteral(" -") : ' ' + action->text());
        QCOMPARE(layout,
            QStringList({ "previewAction 预览特效", "copyAction 复制代码", "musicAction 音乐开关", " -",
                "aboutAction 关于软件", "helpAction 帮助主题", "authorAction 作者信息", " -",
                "mailAction 发送邮件", "homePageAction 访问主页", "exitAction 退出系统", " -",
                "saveAsPageAction 保存为网页", "openInBrowserAction 在浏览器中打开",
                "insertIntoPageAction 插入到我的网页…" }));
    }

    // With a selection, copy takes it; with none, the whole text. Either way a note says which,
    // by the button and by Ctrl+C in the code window.
    void copyTakesTheSelectionOrAll_data()
    {
        // from and to are cursor positions forming the selection; byKey chooses Ctrl+C over the
        // copy command; copied and note are the expected clipboard and note.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QString>("note");
        const QString one = QStringLiteral("已复制选中的 1 行");
        const QString all = QStringLiteral("已复制全部代码（2 行）");
        // Positions 3 to 6 stay within the first line, giving a one-line note.
        QTest::newRow("part") << 3 << 6 << false << AboutText.mid(3, 3) << one;
        // Positions 3 to 12 span the line break of the about text, so the note counts two lines.
        QTest::newRow("across the line break")
            << 3 << 12 << false << AboutText.mid(3, 9) << QStringLiteral("已复制选中的 2 行");
        QTest::newRow("everything selected")
            << 0 << int(AboutText.size()) << false << AboutText << QStringLiteral("已复制选中的 2 行");
        // Equal positions mean no selection, so the whole text is copied and the note counts both
        // lines.
        QTest::newRow("nothing selected") << 4 << 4 << false << AboutText << all;
        QTest::newRow("part, Ctrl+C") << 3 << 6 << true << AboutText.mid(3, 3) << one;
        QTest::newRow("nothing selected, Ctrl+C") << 4 << 4 << true << AboutText << all;
    }
    void copyTakesTheSelectionOrAll()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, byKey);
        QFETCH(QString, copied);
        QFETCH(QString, note);
        ScriptedDialogs& script = m_script;
        MainWindow& window = createWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A known clipboard value makes a copy that changed nothing detectable.
        QApplication::clipboard()->setText(QStringLiteral("previous clipboard"));
        QTextCursor cursor = window.codeView()->textCursor();
        // Setting the position and then moving with KeepAnchor selects the range between from and
        // to.
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        window.codeView()->setTextCursor(cursor);
        if (byKey) {
            window.codeView()->setFocus();
            QTest::keyClick(window.codeView(), Qt::Key_C, Qt::ControlModifier);
        } else {
            triggerAction(&window, "copyAction");
        }
        QCOMPARE(QApplication::clipboard()->text(), copied);
        QVERIFY(window.noteLabel()->isVisible());
        QCOMPARE(window.noteLabel()->text(), note);
        // Copying shows only the note, never a dialog.
        QVERIFY(script.shown.isEmpty());
        // The note goes away by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!window.noteLabel()->isVisible(), 15000);
    }

    // The context menu's copy acts on the node it was opened on: an entry is opened and copied
    // whole, whatever the code window showed; on a category the command is disabled.
    void contextMenuCopiesTheEntryUnderIt_data()
    {
        // category is the top-level index; enabled is whether copy is expected to be active in the
        // menu.
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("name"); // empty: the category node itself
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("byKeyboard"); // Shift+F10 on the selected node, not a right-click
        QTest::newRow("entry") << 3 << "鼠标点击效果" << true << false;
        QTest::newRow("category") << 3 << "" << false << false;
        QTest::newRow("entry, Shift+F10") << 3 << "鼠标点击效果" << true << true;
        QTest::newRow("category, Shift+F10") << 3 << "" << false << true;
    }
    void contextMenuCopiesTheEntryUnderIt()
    {
        QFETCH(int, category);
        QFETCH(QString, name);
        QFETCH(bool, enabled);
        MainWindow& window = createWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::clipboard()->setText(QStringLiteral("previous clipboard"));
        CatalogueTree* tree = window.catalogueTree();
        // An empty name stands for the category node itself.
        QTreeWidgetItem* node
            = name.isEmpty() ? tree->topLevelItem(category) : catalogueEntry(tree, category, name);
        QVERIFY(node);
        QFETCH(bool, byKeyboard);
        if (byKeyboard) {
            tree->setCurrentItem(node);
            tree->setFocus();
            // Shift+F10 asks for the menu on the current node from the keyboard.
            QTest::keyClick(tree, Qt::Key_F10, Qt::ShiftModifier);
        } else {
            // The tree's request signal is emitted at the node's point instead of simulating a
            // right-click.
            emit tree->customContextMenuRequested(nodePoint(tree, node));
        }
        // The menu is waited for because it may appear after the event is handled.
        QTRY_VERIFY(window.contextMenu()->isVisible());
        auto* copy = window.findChild<QAction*>(QStringLiteral("copyAction"));
        // Copy is enabled only when the menu was opened on an entry.
        QCOMPARE(copy->isEnabled(), enabled);
        if (enabled)
            copy->trigger();
        window.contextMenu()->hide();
        if (enabled) {
            // The entry is opened and copied whole, and becomes the selected node.
            QCOMPARE(window.codeView()->text(), ClickEffect);
            QCOMPARE(QApplication::clipboard()->text(), ClickEffect);
            QCOMPARE(tree->selectedNode(), node);
        } else {
            // On a category, neither the text nor the clipboard changes.
            QCOMPARE(window.codeView()->text(), AboutText);
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("previous clipboard"));
        }
        // Once the menu is gone, the toolbar's copy is back to the code window.
        QTRY_VERIFY(copy->isEnabled());
    }

    // Each command replaces the whole text rather than adding to it.
    void textsReplaceEachOther()
    {
        MainWindow& window = createWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        triggerAction(&window, "helpAction");
        QCOMPARE(window.codeView()->toPlainText(), HelpText);
        open(window, 3, QStringLiteral("鼠标点击效果"));
        QCOMPARE(window.codeView()->toPlainText(), ClickEffect);
        triggerAction(&window, "aboutAction");
        QCOMPARE(window.codeView()->toPlainText(), AboutText);
        triggerAction(&window, "authorAction");
        QCOMPARE(window.codeView()->toPlainText(), AuthorText);
    }

    // The switch shows whether the music is on, pressed and in its hint. A piece that ends by
    // itself lets it up, and the next press plays at once.
    void musicSwitchShowsItsState()
    {
        // A local window is built because the test keeps a raw pointer to the player; the window
        // owns it after the move, and the pointer stays valid while the window lives.
        ProgramFolder program;
        ScriptedDialogs script;
        auto log = std::make_shared<QStringList>();
        auto owned = std::make_unique<RecordingPlayer>(log);
        RecordingPlayer* player = owned.get();
        MainWindow window(program.folder(), script.dialogs(), testParts(std::move(owned)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* button = window.findChild<QToolButton*>(QStringLiteral("musicButton"));
        QAction* action = button->defaultAction();
        // shows checks that the button's checked state, isMusicOn and the hint's state word all
        // agree.
        const auto shows = [&](bool on) {
            return button->isChecked() == on && window.isMusicOn() == on
                && action->toolTip().contains(on ? QStringLiteral("已打开") : QStringLiteral("已关闭"));
        };
        QVERIFY(shows(false));

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(shows(true));
        // endPiece acts as if the piece ended by itself; the switch must come up without a press.
        player->endPiece();
        QVERIFY(shows(false));
        // mid(1) skips the first log line, the open of a randomly chosen piece, leaving play and
        // close.
        QCOMPARE(log->mid(1), QStringList({ "play", "close" }));

        log->clear();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(shows(true));
        // The next press plays at once.
        QCOMPARE(log->mid(1), QStringList { "play" });
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(shows(false));
        // Switching off stops and closes the player.
        QCOMPARE(log->mid(1), QStringList({ "play", "stop", "close" }));
        QVERIFY(script.shown.isEmpty());
    }

    // Without a mail program or a browser, 信箱 and 主页 say so and offer the address.
    void addressOfferedWhenTheDesktopCannotOpenIt_data()
    {
        // answer is the user's reply to the offer to copy the address.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("answer");
        // Expected addresses come from the program's constants, not from text in the test.
        const QString mail = QLatin1String(MakersMailAddress);
        const QString home = QLatin1String(MakersHomePage);
        QTest::newRow("mail, copied") << "mailAction" << mail << int(ResultYes);
        QTest::newRow("mail, not copied") << "mailAction" << mail << int(ResultNo);
        QTest::newRow("home page, copied") << "homePageAction" << home << int(ResultYes);
        QTest::newRow("home page, box closed") << "homePageAction" << home << int(ResultNone);
    }
    void addressOfferedWhenTheDesktopCannotOpenIt()
    {
        QFETCH(QString, action);
        QFETCH(QString, address);
        QFETCH(int, answer);
        ProgramFolder program;
        ScriptedDialogs script;
        // The answer is queued before the window exists, so it is ready when the offer is made.
        script.answers << answer;
        MainWindow window(program.folder(), script.dialogs(), testParts());
        QList<QUrl> asked;
        // The opener records each URL and reports failure, which is the case that brings the
        // offer.
        window.setUrlOpener([&asked](const QUrl& url) {
            asked << url;
            return false;
        });
        // A preset clipboard shows whether the address was copied.
        QApplication::clipboard()->setText(QStringLiteral("之前的内容"));
        triggerAction(&window, action.toLatin1().constData());
        // The opener is tried once, then exactly one message names the address and offers to copy
        // it.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(script.shown.size(), 1);
        QVERIFY(script.shown[0].text.contains(address));
        QVERIFY(script.shown[0].text.contains(QStringLiteral("复制")));
        // Only yes puts the address on the clipboard; no and closing the box leave it as it was.
        QCOMPARE(
            QApplication::clipboard()->text(), answer == ResultYes ? address : QStringLiteral("之前的内容"));
    }

    // Tabs eleven times from the tree and compares the focus order with the controls' layout.
    void focusOrder()
    {
        MainWindow& window = createWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.catalogueTree()->setFocus();
        QStringList order { window.focusWidget()->objectName() };
        // Eleven presses plus the start give twelve names, so the comparison holds only when
        // toolbarPanel has nine direct QToolButton children.
        for (int i = 0; i < 11; ++i) {
            QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
            order << window.focusWidget()->objectName();
        }
        // The toolbar's buttons from left to right, as they stand.
        QList<QToolButton*> buttons = window.findChild<QWidget*>(QStringLiteral("toolbarPanel"))
                                          ->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
        // Sorting by x gives left-to-right order on screen, whatever order the buttons were
        // created in.
        std::sort(
            buttons.begin(), buttons.end(), [](QToolButton* a, QToolButton* b) { return a->x() < b->x(); });
        QStringList expected { "catalogueTree" };
        for (const QToolButton* button : std::as_const(buttons))
            expected << button->objectName();
        expected << "codeView"
                 << "logoButton";
        QCOMPARE(order, expected);
    }

    // A name the narrow tree cuts short is given whole in its hint; other places keep the
    // tree's own hint.
    void hintGivesTheWholeName_data()
    {
        // hint is the expected tooltip text at the chosen point.
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("entry"); // empty: the category's node; "-": below the last node
        QTest::addColumn<QString>("hint");
        const QString hint = QStringLiteral("双击显示代码");
        QTest::newRow("name cut short") << 3 << QStringLiteral("禁用右键并自动导航")
                                        << QStringLiteral("禁用右键并自动导航\n双击显示代码");
        QTest::newRow("whole name shown") << 3 << QStringLiteral("鼠标点击效果") << hint;
        QTest::newRow("category") << 3 << QString() << hint;
        QTest::newRow("below the last node") << 4 << QStringLiteral("-") << hint;
    }
    // Checks the hint at a point, both through hintAt and through a real tooltip event.
    void hintGivesTheWholeName()
    {
        QFETCH(int, category);
        QFETCH(QString, entry);
        QFETCH(QString, hint);
        MainWindow& window = createWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        CatalogueTree* tree = window.catalogueTree();
        // The design width must hold, since whether a name is cut depends on it.
        QCOMPARE(tree->width(), 161);
        QTreeWidgetItem* categoryNode = tree->topLevelItem(category);
        tree->expandItem(categoryNode);
        // Names are cut short once the open category needs the scroll bar's room.
        QTRY_COMPARE(tree->verticalScrollBar()->isVisible(), categoryNode->childCount() > 10);
        // The default point, 4 px above the viewport's bottom, is used for the "-" row.
        QPoint point(10, tree->viewport()->height() - 4);
        if (entry != "-") {
            QTreeWidgetItem* node = entry.isEmpty() ? categoryNode : catalogueEntry(tree, category, entry);
            QVERIFY(node);
            // Scrolling brings the node into view before its rectangle's centre is taken.
            tree->scrollToItem(node);
            point = tree->visualItemRect(node).center();
        } else {
            // For "-" no node may lie under the point, otherwise the row would test an entry.
            QVERIFY(!tree->itemAt(point));
        }
        QCOMPARE(tree->hintAt(point), hint);

        // The hint the pointer brings up.
        QHelpEvent request(QEvent::ToolTip, point, tree->viewport()->mapToGlobal(point));
        QApplication::sendEvent(tree->viewport(), &request);
        QTRY_COMPARE(QToolTip::text(), hint);
        // Hiding the tooltip keeps it from carrying over into the next row.
        QToolTip::hideText();
    }

    // The window opens where it was drawn, unless the screen is too small to hold it there.
    void opensWhereItWasDrawn()
    {
        // The window is expected 125 by 148 px from the screen's top-left; the test is skipped
        // where the available area cannot hold it there.
        MainWindow& window = createWindow();
        const QRect available = window.screen()->availableGeometry();
        if (!available.contains(
                QRect(window.screen()->geometry().topLeft() + QPoint(125, 148), window.size())))
            QSKIP("the screen is too small for the window's own place");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // QTRY allows for the window system placing the window after show.
        QTRY_COMPARE(window.geometry().topLeft(), window.screen()->geometry().topLeft() + QPoint(125, 148));
    }

    // Opens the studio window twice and checks it is a single modal window, blocks the main
    // window, and is deleted on close.
    void studioWindowIsFreshModalAndFreed()
    {
        MainWindow& window = createWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Counts top-level widgets of the studio window's class, so leftovers from the first round
        // would show.
        const auto studioWindows = [] {
            int count = 0;
            for (QWidget* widget : QApplication::topLevelWidgets())
                count += widget->inherits("zarnivo::StudioWindow") ? 1 : 0;
            return count;
        };

        QList<QPointer<QWidget>> opened;
        QStringList texts;
        // Each round must create a fresh studio window and free it again.
        for (int round = 0; round < 2; ++round) {
            // The callback runs while the modal studio window is open.
            ModalWatchdog watchdog([&](QWidget* studio) {
                opened << studio;
                QVERIFY(studio->inherits("zarnivo::StudioWindow"));
                QVERIFY(QTest::qWaitForWindowExposed(studio));
                texts << studio->findChild<QLabel*>("studioText")->text();
                QCOMPARE(studioWindows(), 1);
                // The main window takes no input meanwhile: a real click on About is blocked.
                triggerAction(&window, "helpAction");
                const QPoint about
                    = window.findChild<QToolButton*>("aboutButton")->mapTo(&window, QPoint(5, 5));
                QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, about);
                QCOMPARE(window.codeView()->toPlainText(), HelpText);
                studio->close();
            });
            triggerAction(&window, "studioAction");
            QVERIFY2(!watchdog.failed(), qPrintable(watchdog.failure()));
            // A null QPointer means the studio window was deleted, not just hidden.
            QTRY_VERIFY(opened.size() == round + 1 && opened.last().isNull());
            QCOMPARE(studioWindows(), 0);
        }
        // Both rounds show the same nine-line text.
        QCOMPARE(texts[0], texts[1]);
        QCOMPARE(texts[0].split('\n').size(), 9);
        QVERIFY(texts[0].contains(QStringLiteral("hi@kelvadri.example.com")));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
