#include "CatalogueTree.h"
#include "DataFile.h"
#include "MainWindow.h"
#include "Skin.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QRegularExpression>
#include <unistd.h>

using namespace zarnivo;

namespace {

const QString AboutText = QStringLiteral("关于 Zarnivo\n第二行");
const QString HelpText = QStringLiteral("帮助主题");
const QString AuthorText = QStringLiteral("作者：Kelvadri 工作室");
const QString ClickEffect = QStringLiteral("<!-- 鼠标点击效果 -->\n<script>\n</script>");

// A program folder with a small data folder, written the way the build writes it: GBK, CR LF.
class ProgramFolder {
public:
    ProgramFolder()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QFile::setPermissions(m_dir.path(), QFile::Permissions(0x7777)));
        write(QStringLiteral("dat/about.wz"), AboutText);
        write(QStringLiteral("dat/help.wz"), HelpText);
        write(QStringLiteral("dat/me.wz"), AuthorText);
        write(QStringLiteral("dat/3/鼠标点击效果.wz"), ClickEffect);
        write(QStringLiteral("dat/5/页面自动刷新.wz"), QStringLiteral("技巧类的刷新"));
        write(QStringLiteral("dat/6/页面自动刷新.wz"), QStringLiteral("综合类的刷新"));
        for (const char* piece : { "dat/music0.mid", "dat/music1.mid", "dat/music2.mid" })
            writeBytes(QString::fromLatin1(piece), "MThd");
    }

    QString folder() const { return m_dir.path() + QLatin1Char('/'); }
    QString path(const QString& relative) const { return folder() + relative; }

    void write(const QString& relative, const QString& text) const
    {
        QStringEncoder gbk("GBK");
        QByteArray bytes = gbk(text);
        bytes.replace("\n", "\r\n");
        writeBytes(relative, bytes);
    }
    void writeBytes(const QString& relative, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void remove(const QString& relative) const { QVERIFY(QFile::remove(path(relative))); }

private:
    QTemporaryDir m_dir;
};

// Answers the program's message boxes without showing them, and remembers what was asked.
struct ScriptedDialogs {
    QList<MessageRequest> shown;
    QList<int> answers;

    MessageDialogs dialogs()
    {
        return MessageDialogs([this](const MessageRequest& request) {
            shown.append(request);
            return answers.isEmpty() ? int(ResultNone) : answers.takeFirst();
        });
    }
    QStringList captions() const
    {
        QStringList list;
        for (const MessageRequest& request : shown)
            list << request.caption;
        return list;
    }
};

// Stands in for the MIDI player: remembers what the music switch asked of it.
class RecordingPlayer : public MusicPlayer {
public:
    explicit RecordingPlayer(QStringList* log)
        : m_log(log)
    {
    }
    void setFileName(const QString& path) override { m_file = QFileInfo(path).fileName(); }
    void open() override { *m_log << "open " + m_file; }
    void play() override { *m_log << QStringLiteral("play"); }
    void stop() override { *m_log << QStringLiteral("stop"); }
    void rewind() override { *m_log << QStringLiteral("rewind"); }

private:
    QStringList* m_log;
    QString m_file;
};

const QString FileError = QStringLiteral("警 告");
const QString ExitQuestion = QStringLiteral("询  问");

QTreeWidgetItem* entry(CatalogueTree* tree, int category, const QString& name)
{
    QTreeWidgetItem* node = tree->topLevelItem(category);
    for (int i = 0; i < node->childCount(); ++i) {
        if (node->child(i)->text(0) == name)
            return node->child(i);
    }
    return nullptr;
}

void doubleClick(CatalogueTree* tree, QTreeWidgetItem* node)
{
    tree->scrollToItem(node);
    const QPoint point = tree->visualItemRect(node).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, point);
}

void open(MainWindow& window, int category, const QString& name)
{
    CatalogueTree* tree = window.catalogueTree();
    QTreeWidgetItem* node = entry(tree, category, name);
    QVERIFY(node);
    tree->expandItem(node->parent());
    doubleClick(tree, node);
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initSkin(); }

    void startUp_data()
    {
        QTest::addColumn<QString>("about"); // "file", "missing" or "folder"
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("dialogs");
        QTest::newRow("complete data folder") << "file" << AboutText << QStringList();
        QTest::newRow("about missing") << "missing" << QString() << QStringList { FileError };
        QTest::newRow("a folder in its place") << "folder" << QString() << QStringList { FileError };
    }
    void startUp()
    {
        QFETCH(QString, about);
        QFETCH(QString, text);
        QFETCH(QStringList, dialogs);
        ProgramFolder program;
        if (about != "file")
            program.remove("dat/about.wz");
        if (about == "folder")
            QVERIFY(QDir().mkpath(program.path("dat/about.wz")));

        ScriptedDialogs script;
        MainWindow window(program.folder(), script.dialogs());
        // The report comes while the window is being created, before it first shows.
        QCOMPARE(script.captions(), dialogs);
        QVERIFY(!window.isVisible());
        window.show();
        QCOMPARE(window.codeWindow()->toPlainText(), text);
        QCOMPARE(window.appFolder(), program.folder());
        QVERIFY(window.codeWindow()->isReadOnly());
    }

    void openEntry()
    {
        ProgramFolder program;
        ScriptedDialogs script;
        MainWindow window(program.folder(), script.dialogs());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        open(window, 3, QStringLiteral("鼠标点击效果"));
        QCOMPARE(window.codeWindow()->toPlainText(), ClickEffect);

        // The same name in two categories reads two different files.
        open(window, 5, QStringLiteral("页面自动刷新"));
        QCOMPARE(window.codeWindow()->toPlainText(), QStringLiteral("技巧类的刷新"));
        open(window, 6, QStringLiteral("页面自动刷新"));
        QCOMPARE(window.codeWindow()->toPlainText(), QStringLiteral("综合类的刷新"));
        QVERIFY(script.shown.isEmpty());
    }

    // What a double-click does besides opening a present, readable entry.
    void doubleClickCases_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("dialog");
        const QString path = QStringLiteral("%1dat/3/鼠标点击效果.wz");
        QTest::newRow("category") << "" << "category" << AboutText << "";
        QTest::newRow("no selection") << "" << "empty space" << AboutText << "";
        QTest::newRow("empty space opens the selected entry again") << "select" << "empty space" << ClickEffect << "";
        QTest::newRow("enter opens the selected entry") << "select" << "enter" << ClickEffect << "";
        QTest::newRow("missing snippet keeps the text") << "remove" << "entry" << AboutText << FileError;
        QTest::newRow("folder in place of the snippet") << "folder" << "entry" << AboutText << FileError;
        QTest::newRow("unreadable snippet keeps the text")
            << "unreadable" << "entry" << AboutText << "无法打开文件 " + path + "：没有访问权限";
        QTest::newRow("snippet over the capacity keeps the text")
            << "huge" << "entry" << AboutText << QString::fromLatin1(MemoCapacityMessage);
        QTest::newRow("empty snippet empties the window") << "empty" << "entry" << "" << "";
    }
    void doubleClickCases()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, gesture);
        QFETCH(QString, text);
        QFETCH(QString, dialog);

        ProgramFolder program;
        ScriptedDialogs script;
        MainWindow window(program.folder(), script.dialogs());
        window.resize(627, 1000); // room below the last node
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        CatalogueTree* tree = window.catalogueTree();
        QTreeWidgetItem* node = entry(tree, 3, QStringLiteral("鼠标点击效果"));
        tree->expandItem(node->parent());

        const QString snippet = QStringLiteral("dat/3/鼠标点击效果.wz");
        if (setUp == "select")
            tree->setCurrentItem(node);
        if (setUp == "remove")
            program.remove(snippet);
        if (setUp == "folder") {
            program.remove(snippet);
            QVERIFY(QDir().mkpath(program.path(snippet)));
        }
        if (setUp == "unreadable")
            QVERIFY(QFile::setPermissions(program.path(snippet), QFile::Permissions()));
        if (setUp == "huge") {
            QFile file(program.path(snippet));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(MemoCapacityBytes + 1));
        }
        if (setUp == "empty")
            program.writeBytes(snippet, {});

        // Root ignores permission bits; act as an unprivileged user so they apply.
        const bool dropPrivileges = ::geteuid() == 0;
        if (dropPrivileges)
            QVERIFY(::seteuid(65534) == 0);
        if (gesture == "category")
            doubleClick(tree, tree->topLevelItem(3));
        else if (gesture == "entry")
            doubleClick(tree, node);
        else if (gesture == "enter")
            QTest::keyClick(tree, Qt::Key_Return);
        else
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, QPoint(10, tree->viewport()->height() - 4));
        if (dropPrivileges)
            QVERIFY(::seteuid(0) == 0);

        QCOMPARE(window.codeWindow()->toPlainText(), text);
        QStringList expected;
        if (!dialog.isEmpty())
            expected << (dialog.contains("%1") ? dialog.arg(program.folder()) : dialog);
        QStringList shown;
        for (const MessageRequest& request : script.shown)
            shown << (request.caption == FileError ? request.caption : request.text);
        QCOMPARE(shown, expected);
    }

    void everyOpeningReadsTheFileAgain()
    {
        ProgramFolder program;
        ScriptedDialogs script;
        MainWindow window(program.folder(), script.dialogs());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy changes(window.codeWindow(), &QPlainTextEdit::textChanged);

        open(window, 3, QStringLiteral("鼠标点击效果"));
        QCOMPARE(changes.count(), 1); // one double-click, one opening
        program.write("dat/3/鼠标点击效果.wz", QStringLiteral("改过的代码"));
        open(window, 3, QStringLiteral("鼠标点击效果"));
        QCOMPARE(window.codeWindow()->toPlainText(), QStringLiteral("改过的代码"));
    }

    void closeRequest_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("terminates");
        QTest::newRow("yes") << int(ResultYes) << true;
        QTest::newRow("no") << int(ResultNo) << false;
        QTest::newRow("question closed") << int(ResultNone) << false;
    }
    void closeRequest()
    {
        QFETCH(int, answer);
        QFETCH(bool, terminates);
        for (const QString& how : { QStringLiteral("close button"), QStringLiteral("exit command") }) {
            ProgramFolder program;
            ScriptedDialogs script;
            MainWindow window(program.folder(), script.dialogs());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QSignalSpy terminate(&window, &MainWindow::terminateRequested);
            script.answers << answer;
            if (how == "close button")
                QVERIFY(!window.close()); // the close itself is always refused
            else
                window.FlatButton9Click();
            QCOMPARE(script.captions(), QStringList { ExitQuestion });
            QCOMPARE(terminate.count(), terminates ? 1 : 0);
            QVERIFY(window.isVisible());
            QCOMPARE(window.codeWindow()->toPlainText(), AboutText);
        }
    }

    // Every menu item does exactly what its toolbar button does, dialogs included.
    void menuItemMatchesItsButton_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("setUp");
        QTest::newRow("about") << "N5" << "FlatButton3" << "";
        QTest::newRow("about missing") << "N5" << "FlatButton3" << "remove dat/about.wz";
        QTest::newRow("help") << "N6" << "FlatButton6" << "";
        QTest::newRow("help missing") << "N6" << "FlatButton6" << "remove dat/help.wz";
        QTest::newRow("author") << "N7" << "FlatButton5" << "";
        QTest::newRow("author missing") << "N7" << "FlatButton5" << "remove dat/me.wz";
        QTest::newRow("copy") << "N2" << "FlatButton2" << "select all";
        QTest::newRow("music on") << "N3" << "FlatButton4" << "";
        QTest::newRow("music with its pieces missing")
            << "N3" << "FlatButton4" << "remove dat/music0.mid dat/music1.mid dat/music2.mid";
        QTest::newRow("mail") << "N9" << "FlatButton7" << "";
        QTest::newRow("home page") << "N10" << "FlatButton8" << "";
        QTest::newRow("exit answered no") << "N11" << "FlatButton9" << "answer no";
        QTest::newRow("exit answered yes") << "N11" << "FlatButton9" << "answer yes";
    }
    void menuItemMatchesItsButton()
    {
        QFETCH(QString, item);
        QFETCH(QString, button);
        QFETCH(QString, setUp);

        struct Outcome {
            QString text;
            QStringList dialogs;
            QList<QUrl> urls;
            QString clipboard;
            int terminations = 0;
            QStringList music;
            bool musicOn = false;
        };
        const auto run = [&](bool viaMenu) {
            ProgramFolder program;
            ScriptedDialogs script;
            Outcome outcome;
            MainWindow window(program.folder(), script.dialogs(), std::make_unique<RecordingPlayer>(&outcome.music));
            window.setUrlOpener([&outcome](const QUrl& url) {
                outcome.urls << url;
                return true;
            });
            QSignalSpy terminate(&window, &MainWindow::terminateRequested);
            window.show();
            QApplication::clipboard()->clear();
            window.catalogueTree()->setFocus();
            if (setUp.startsWith("remove ")) {
                for (const QString& file : setUp.mid(7).split(' '))
                    program.remove(file);
            }
            if (setUp == "select all")
                window.codeWindow()->selectAll();
            if (setUp == "answer no")
                script.answers << ResultNo;
            if (setUp == "answer yes")
                script.answers << ResultYes;
            if (viaMenu)
                window.contextMenu()->findChild<QAction*>(item)->trigger();
            else
                QTest::mouseClick(window.findChild<QToolButton*>(button), Qt::LeftButton);
            outcome.text = window.codeWindow()->toPlainText();
            outcome.dialogs = script.captions();
            outcome.clipboard = QApplication::clipboard()->text();
            outcome.terminations = int(terminate.count());
            outcome.musicOn = window.MusicOn();
            // Pieces are drawn at random: compare what was done, not which piece.
            outcome.music.replaceInStrings(QRegularExpression("music\\d"), "musicN");
            return outcome;
        };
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
        if (item == "N9")
            QCOMPARE(fromButton.urls, QList<QUrl> { QUrl("mailto:hi@kelvadri.example.com") });
        if (item == "N10")
            QCOMPARE(fromButton.urls, QList<QUrl> { QUrl("https://www.kelvadri.example.com/") });
        if (item == "N2")
            QCOMPARE(fromButton.clipboard, AboutText);
        if (setUp.startsWith("remove "))
            QCOMPARE(fromButton.dialogs, QStringList { FileError });
        if (item == "N11")
            QCOMPARE(fromButton.terminations, setUp == "answer yes" ? 1 : 0);
        if (item == "N3") {
            QVERIFY(fromButton.musicOn);
            QCOMPARE(fromButton.music, setUp.isEmpty() ? QStringList({ "open musicN.mid", "play" }) : QStringList());
        }
    }

    // The music goes on through everything but its own switch, and switching off after a start
    // that found no piece is quiet.
    void musicSwitch()
    {
        ProgramFolder program;
        ScriptedDialogs script;
        QStringList music;
        MainWindow window(program.folder(), script.dialogs(), std::make_unique<RecordingPlayer>(&music));
        window.show();
        QVERIFY(!window.MusicOn());

        for (const char* piece : { "dat/music0.mid", "dat/music1.mid", "dat/music2.mid" })
            program.remove(QString::fromLatin1(piece));
        window.FlatButton4Click();
        QVERIFY(window.MusicOn());
        QCOMPARE(script.captions(), QStringList { FileError });
        window.FlatButton4Click();
        QVERIFY(!window.MusicOn());
        QCOMPARE(script.captions(), QStringList { FileError });

        program.writeBytes("dat/music1.mid", "MThd");
        while (music.isEmpty() || !music.contains("open music1.mid")) {
            music.clear();
            window.FlatButton4Click();
            if (window.MusicOn() && music.isEmpty())
                window.FlatButton4Click(); // drew a missing piece: off again
            else if (!music.isEmpty())
                break;
        }
        QCOMPARE(music, QStringList({ "open music1.mid", "play" }));
        QVERIFY(window.MusicOn());

        script.answers << ResultNo;
        window.FlatButton9Click();
        QTimer::singleShot(0, &window, [] { QApplication::activeModalWidget()->close(); });
        window.FlatButton10Click();
        QCOMPARE(music, QStringList({ "open music1.mid", "play" }));
        QVERIFY(window.MusicOn());

        window.FlatButton4Click();
        QCOMPARE(music, QStringList({ "open music1.mid", "play", "stop", "rewind" }));
        QVERIFY(!window.MusicOn());
    }

    void maximizedWindowGivesTheRoomToTreeAndCode()
    {
        ProgramFolder program;
        ScriptedDialogs script;
        MainWindow window(program.folder(), script.dialogs());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto geometryOf = [&window](const char* name) { return window.findChild<QWidget*>(name)->geometry(); };
        const QRect tree = geometryOf("suiTreeView1");
        const QRect code = geometryOf("suiMemo1");
        const QRect logo = geometryOf("FlatButton10");
        const QRect toolbar = geometryOf("RzPanel1");

        window.resize(window.width() + 200, window.height() + 150);
        QTRY_COMPARE(geometryOf("suiTreeView1").height(), tree.height() + 150);
        QCOMPARE(geometryOf("suiTreeView1").width(), tree.width());
        QCOMPARE(geometryOf("suiMemo1").size(), code.size() + QSize(200, 150));
        QCOMPARE(geometryOf("suiMemo1").topLeft(), code.topLeft());
        QCOMPARE(geometryOf("FlatButton10"), logo.translated(200, 0));
        QCOMPARE(geometryOf("RzPanel1"), toolbar);

        window.resize(window.width() - 200, window.height() - 150);
        QTRY_COMPARE(geometryOf("suiMemo1"), code);
        QCOMPARE(geometryOf("suiTreeView1"), tree);
        QCOMPARE(geometryOf("FlatButton10"), logo);
    }

    void contextMenuItems()
    {
        ProgramFolder program;
        ScriptedDialogs script;
        MainWindow window(program.folder(), script.dialogs());
        QStringList layout;
        for (const QAction* action : window.contextMenu()->actions())
            layout << action->objectName() + (action->isSeparator() ? QStringLiteral(" -") : ' ' + action->text());
        QCOMPARE(layout,
            QStringList({ "N1 预览特效", "N2 复制代码", "N3 音乐开关", "N4 -", "N5 关于软件", "N6 帮助主题", "N7 作者信息",
                "N8 -", "N9 发送邮件", "N10 访问主页", "N11 退出系统" }));
    }

    void copyTakesTheSelectionOnly_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("copied");
        QTest::newRow("part") << 3 << 10 << AboutText.mid(3, 7);
        QTest::newRow("all") << 0 << int(AboutText.size()) << AboutText;
        QTest::newRow("nothing selected") << 4 << 4 << "previous clipboard";
    }
    void copyTakesTheSelectionOnly()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, copied);
        ProgramFolder program;
        ScriptedDialogs script;
        MainWindow window(program.folder(), script.dialogs());
        window.show();
        QApplication::clipboard()->setText(QStringLiteral("previous clipboard"));
        QTextCursor cursor = window.codeWindow()->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        window.codeWindow()->setTextCursor(cursor);
        window.FlatButton2Click();
        QCOMPARE(QApplication::clipboard()->text(), copied);
        QVERIFY(script.shown.isEmpty());
    }

    void textsReplaceEachOther()
    {
        ProgramFolder program;
        ScriptedDialogs script;
        MainWindow window(program.folder(), script.dialogs());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.FlatButton6Click();
        QCOMPARE(window.codeWindow()->toPlainText(), HelpText);
        open(window, 3, QStringLiteral("鼠标点击效果"));
        QCOMPARE(window.codeWindow()->toPlainText(), ClickEffect);
        window.FlatButton3Click();
        QCOMPARE(window.codeWindow()->toPlainText(), AboutText);
        window.FlatButton5Click();
        QCOMPARE(window.codeWindow()->toPlainText(), AuthorText);
    }

    void focusOrder()
    {
        ProgramFolder program;
        ScriptedDialogs script;
        MainWindow window(program.folder(), script.dialogs());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.catalogueTree()->setFocus();
        QStringList order { window.focusWidget()->objectName() };
        for (int i = 0; i < 11; ++i) {
            QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
            order << window.focusWidget()->objectName();
        }
        QCOMPARE(order,
            QStringList({ "suiTreeView1", "FlatButton1", "FlatButton2", "FlatButton3", "FlatButton4", "FlatButton5",
                "FlatButton6", "FlatButton7", "FlatButton8", "FlatButton9", "suiMemo1", "FlatButton10" }));
    }

    void studioWindowIsFreshModalAndFreed()
    {
        ProgramFolder program;
        ScriptedDialogs script;
        MainWindow window(program.folder(), script.dialogs());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto studioWindows = [] {
            int count = 0;
            for (QWidget* widget : QApplication::topLevelWidgets())
                count += widget->inherits("zarnivo::StudioWindow") ? 1 : 0;
            return count;
        };

        QList<QPointer<QWidget>> opened;
        QStringList texts;
        for (int round = 0; round < 2; ++round) {
            QTimer::singleShot(0, &window, [&] {
                QWidget* studio = QApplication::activeModalWidget();
                QVERIFY(studio && studio->inherits("zarnivo::StudioWindow"));
                QVERIFY(QTest::qWaitForWindowExposed(studio));
                opened << studio;
                texts << studio->findChild<QLabel*>("AAText1")->text();
                QCOMPARE(studioWindows(), 1);
                // The main window takes no input meanwhile: a real click on About is blocked.
                window.FlatButton6Click();
                const QPoint about = window.findChild<QToolButton*>("FlatButton3")->mapTo(&window, QPoint(5, 5));
                QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, about);
                QCOMPARE(window.codeWindow()->toPlainText(), HelpText);
                studio->close();
            });
            window.FlatButton10Click();
            QTRY_VERIFY(opened.size() == round + 1 && opened.last().isNull());
            QCOMPARE(studioWindows(), 0);
        }
        QCOMPARE(texts[0], texts[1]);
        QCOMPARE(texts[0].split('\n').size(), 9);
        QVERIFY(texts[0].contains(QStringLiteral("hi@kelvadri.example.com")));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
