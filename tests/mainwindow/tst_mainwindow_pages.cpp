// Save as a page, open in the browser, insert into the user's page: the main window's commands
// with scripted file choosers and answers.
#include "catalogue/CatalogueTree.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/PageCommands.h"
#include "skin/Skin.h"
#include "tests/support/Commands.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedDialogs.h"
#include "webpage/EffectPage.h"
#include "webpage/HostPage.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace zarnivo;
using namespace zarnivo::test;

namespace {

// Name of the entry under category 3 that openEffect opens. Expected pages are built from it with
// Effect, and the proposed save name must end in it plus ".html".
const QString EffectName = QStringLiteral("鼠标点击效果");
// The code the code window must show once the entry is open; every expected page is effectPage or
// HostPage output over EffectName and this text.
const QString Effect = ProgramFolder::ClickEffect;

// A file that cannot be opened reads as the text "(missing)" rather than as empty bytes, so it
// never matches an expected empty or short content, and a failed comparison prints why.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A failed open fails the test and returns from this helper only; the caller goes on with its next
// step.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestMainWindowPages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode sends every QStandardPaths location the window uses to test folders, so runs
        // never read or change the user's own settings or caches.
        QStandardPaths::setTestModeEnabled(true);
        initSkin();
    }
    // Runs before every test function and every data row, so each row starts from a fresh program
    // folder, dialog script, temporary folder and window. m_program and m_script must be rebuilt
    // before the window, whose constructor takes their folder and dialogs.
    void init()
    {
        m_program.emplace();
        m_script = {};
        m_folder.emplace();
        m_window = std::make_unique<MainWindow>(m_program->folder(), m_script.dialogs(), testParts());
        // Each URL the window opens is recorded, and the lambda returns m_browserAnswers as the
        // opener's result. Because the value is read at call time, a test can set it to false
        // after init to make opening fail.
        m_window->setUrlOpener([this](const QUrl& url) {
            m_opened << url;
            return m_browserAnswers;
        });
        // These members outlive each test, so values left by the previous one are cleared here.
        m_opened.clear();
        m_browserAnswers = true;
        m_proposed.clear();
        m_chosen.clear();
        // Both choosers store their second argument, the suggested file or folder, in m_proposed
        // and return m_chosen. A test therefore sees what the window suggested and answers with
        // m_chosen; an empty m_chosen means the dialog was cancelled.
        m_window->pageCommands()->setFileChooser(
            { [this](const QString&, const QString& proposed, const QString&) {
                 m_proposed = proposed;
                 return m_chosen;
             },
                [this](const QString&, const QString& folder, const QString&) {
                    m_proposed = folder;
                    return m_chosen;
                } });
        m_window->show();
        // Commands and visibility checks, such as noteLabel()->isVisible(), need the window
        // actually on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // The window is destroyed first, before the temporary folder and the program folder it was
    // built over. Destroying it also removes the browser copy that openInBrowser checks for.
    void cleanup()
    {
        m_window.reset();
        m_folder.reset();
        m_program.reset();
    }

    // Each row prepares the temporary folder, picks a name and scripts the message box answers in
    // order. Example: "no suffix" chooses "a", and the page must land in "a.html". "replace, no"
    // keeps the old bytes, and "a folder's name" shows one message without asking anything.
    void saveAsPage_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("chosen"); // in the temporary folder; empty: cancelled
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QString>("written"); // where the page ends up; empty: nowhere
        QTest::addColumn<QString>("shown"); // the message box's text, in part; empty: none
        QTest::newRow("new file") << ""
                                  << "a.html" << QList<int>() << "a.html"
                                  << "";
        QTest::newRow("no suffix") << ""
                                   << "a" << QList<int>() << "a.html"
                                   << "";
        QTest::newRow("replace, yes") << "a.html exists"
                                      << "a.html" << QList<int> { PageCommands::Replace } << "a.html"
                                      << "已经存在";
        QTest::newRow("replace, no") << "a.html exists"
                                     << "a.html" << QList<int> { ResultNo } << ""
                                     << "已经存在";
        QTest::newRow("a folder's name") << "a.html is a folder"
                                         << "a.html" << QList<int>() << ""
                                         << "文件夹";
        QTest::newRow("cancelled") << ""
                                   << "" << QList<int>() << ""
                                   << "";
    }
    // Sets up the folder, opens the effect, answers the chooser and the boxes, triggers the save,
    // then checks the suggested name, any message, the written bytes and the note.
    void saveAsPage()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, chosen);
        QFETCH(QList<int>, answers);
        QFETCH(QString, written);
        QFETCH(QString, shown);
        QDir folder(m_folder->path());
        if (setUp == "a.html exists")
            writeFile(folder.filePath("a.html"), "old");
        if (setUp == "a.html is a folder")
            QVERIFY(folder.mkdir("a.html"));
        openEffect();
        // An empty column becomes a null QString, so the chooser returns nothing and the save is
        // cancelled.
        m_chosen = chosen.isEmpty() ? QString() : folder.filePath(chosen);
        m_script.answers = answers;
        triggerAction(m_window.get(), "saveAsPageAction");

        // Checked on every row, including "cancelled": the chooser is always asked, with the
        // entry's name plus ".html".
        QVERIFY(m_proposed.endsWith(QStringLiteral("/鼠标点击效果.html")));
        if (shown.isEmpty())
            QVERIFY(m_script.shown.isEmpty());
        else
            QVERIFY(m_script.shown.size() == 1 && m_script.shown[0].text.contains(shown));
        if (!written.isEmpty()) {
            QCOMPARE(readFile(folder.filePath(written)), effectPage(EffectName, Effect));
            QVERIFY(m_window->noteLabel()->text().contains(QStringLiteral("已保存为网页")));
        } else if (setUp == "a.html exists") {
            QCOMPARE(readFile(folder.filePath("a.html")), QByteArray("old"));
        } else if (setUp == "a.html is a folder") {
            QVERIFY(QFileInfo(folder.filePath("a.html")).isDir());
        }
        // Nothing else is left behind, no temporary file either.
        QVERIFY(folder.entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size() <= 1);
    }

    // The next dialog opens in the folder last saved to.
    void remembersTheFolder()
    {
        // The save must really happen for its folder to be remembered, so an effect is opened
        // first.
        openEffect();
        QDir folder(m_folder->path());
        QVERIFY(folder.mkdir("site"));
        m_chosen = folder.filePath("site/x.html");
        triggerAction(m_window.get(), "saveAsPageAction");
        // Cleared so the insert dialog is cancelled; only what it suggests is checked.
        m_chosen.clear();
        triggerAction(m_window.get(), "insertIntoPageAction");
        // The folder of the last save, "site", rather than the temporary root.
        QCOMPARE(m_proposed, folder.filePath("site"));
    }

    void withoutAnEffectNothingHappens()
    {
        // The about text is shown at start: no effect to take out.
        m_chosen = QDir(m_folder->path()).filePath("a.html");
        // m_chosen is set, so if any of these commands reached a chooser, m_proposed would no
        // longer be empty.
        for (const char* action : { "saveAsPageAction", "openInBrowserAction", "insertIntoPageAction" }) {
            m_proposed.clear();
            triggerAction(m_window.get(), action);
            QVERIFY(m_proposed.isEmpty());
            QVERIFY(m_window->noteLabel()->isVisible());
        }
        // No browser was called and no message box was shown for any of the three commands.
        QVERIFY(m_opened.isEmpty());
        QVERIFY(m_script.shown.isEmpty());
    }

    // Rows cover an opener that reports success and one that reports failure.
    void openInBrowser_data()
    {
        QTest::addColumn<bool>("browser");
        QTest::newRow("a browser") << true;
        QTest::newRow("no browser") << false;
    }
    void openInBrowser()
    {
        QFETCH(bool, browser);
        openEffect();
        m_browserAnswers = browser;
        // The page is written to a file and its local-file URL passed to the opener, whatever the
        // opener returns.
        triggerAction(m_window.get(), "openInBrowserAction");
        QCOMPARE(m_opened.size(), 1);
        const QString path = m_opened[0].toLocalFile();
        QCOMPARE(readFile(path), effectPage(EffectName, Effect));
        // The copy lives directly in the command object's browser folder.
        QCOMPARE(QFileInfo(path).dir().path(), m_window->pageCommands()->browserFolder());
        // The folder holding the copy must have neither its group-read nor its other-read bit set.
        QCOMPARE(QFileInfo(QFileInfo(path).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
            QFile::Permissions());
        if (browser) {
            QVERIFY(m_script.shown.isEmpty());
        } else {
            QCOMPARE(m_script.shown.size(), 1);
            // When opening fails, the single message names the copy's path in native separators.
            QVERIFY(m_script.shown[0].text.contains(QDir::toNativeSeparators(path)));
        }
        // Gone when the program ends.
        m_window.reset();
        QVERIFY(!QFileInfo::exists(path));
    }

    // Insert, update, remove through the window, each shown first and asked; the page's backup
    // beside it.
    void insertUpdateRemove()
    {
        // The page holds the marker comment, so insertion needs no question about where the markup
        // goes.
        const QString page = QDir(m_folder->path()).filePath("index.html");
        const QByteArray original
            = "<html>\n<head>\n<title>t</title>\n</head>\n<body>\n<!-- 特效放这里 -->\n</body>\n</html>\n";
        writeFile(page, original);
        openEffect();
        m_chosen = page;

        // Cancelled at the preview: nothing written.
        m_script.answers = { ResultNo };
        triggerAction(m_window.get(), "insertIntoPageAction");
        QCOMPARE(readFile(page), original);
        QVERIFY(!QFileInfo::exists(page + ".bak"));
        QVERIFY(
            m_script.shown.last().text.contains(QStringLiteral("+ <!-- Zarnivo 特效开始：鼠标点击效果 -->")));

        m_script.answers = { PageCommands::Write };
        triggerAction(m_window.get(), "insertIntoPageAction");
        // The expected page comes from the same HostPage insertion the command uses, placed at the
        // marker.
        const QByteArray inserted = HostPage(original).inserted(EffectName, Effect, MarkupSpot::Marker).page;
        QCOMPARE(readFile(page), inserted);
        // The backup holds the page as it was before this write.
        QCOMPARE(readFile(page + ".bak"), original);
        QVERIFY(m_window->noteLabel()->text().contains(QStringLiteral("index.html.bak")));

        // Once the page already holds the effect, a box asking what to do comes before the
        // preview; the answers are used in order.
        m_script.answers = { PageCommands::Update, PageCommands::Write };
        triggerAction(m_window.get(), "insertIntoPageAction");
        // Updating with the same effect gives the same bytes, but the backup is rewritten from the
        // page before this write.
        QCOMPARE(readFile(page), inserted);
        QCOMPARE(readFile(page + ".bak"), inserted);

        m_script.answers = { PageCommands::Remove, PageCommands::Write };
        triggerAction(m_window.get(), "insertIntoPageAction");
        // Removal restores the original page byte for byte, while the backup keeps the inserted
        // version.
        QCOMPARE(readFile(page), original);
        QCOMPARE(readFile(page + ".bak"), inserted);
    }

    // Without the marker the user says where the markup goes.
    void insertWithoutMarkerAsksWhere_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("written");
        // The first answer picks the place and the second confirms the preview. ResultNo ends the
        // command at the first box.
        QTest::newRow("start of body") << int(PageCommands::AtBodyStart) << true;
        QTest::newRow("end of body") << int(PageCommands::AtBodyEnd) << true;
        QTest::newRow("cancelled") << int(ResultNo) << false;
    }
    void insertWithoutMarkerAsksWhere()
    {
        QFETCH(int, answer);
        QFETCH(bool, written);
        const QString page = QDir(m_folder->path()).filePath("index.htm");
        const QByteArray original = "<body>\n<p>x</p>\n</body>\n";
        writeFile(page, original);
        openEffect();
        m_chosen = page;
        m_script.answers = { answer, PageCommands::Write };
        triggerAction(m_window.get(), "insertIntoPageAction");
        // For the cancelled row, spot falls to BodyEnd but goes unused, since written is false.
        const MarkupSpot spot
            = answer == PageCommands::AtBodyStart ? MarkupSpot::BodyStart : MarkupSpot::BodyEnd;
        QCOMPARE(
            readFile(page), written ? HostPage(original).inserted(EffectName, Effect, spot).page : original);
    }

    void refusedPageIsLeftAlone()
    {
        const QString page = QDir(m_folder->path()).filePath("notes.html");
        // The explicit length keeps the embedded zero bytes. The content starts with a UTF-16 byte
        // order mark, which the command refuses with a message.
        const QByteArray bytes("\xFF\xFE<\0p\0>\0", 8);
        writeFile(page, bytes);
        openEffect();
        m_chosen = page;
        triggerAction(m_window.get(), "insertIntoPageAction");
        // Exactly one message: the refusal comes before any preview. The page keeps its bytes and
        // no backup appears.
        QCOMPARE(m_script.shown.size(), 1);
        QVERIFY(m_script.shown[0].text.contains(QStringLiteral("UTF-16")));
        QCOMPARE(readFile(page), bytes);
        QVERIFY(!QFileInfo::exists(page + ".bak"));
    }

    // The context menu's commands act on the entry it was opened on, and are disabled on a
    // category.
    void contextMenuActsOnItsEntry()
    {
        CatalogueTree* tree = m_window->catalogueTree();
        // The category node comes first, then the entry, so the menu is tried on both.
        for (QTreeWidgetItem* node : { tree->topLevelItem(3), catalogueEntry(tree, 3, EffectName) }) {
            emit tree->customContextMenuRequested(nodePoint(tree, node));
            QTRY_VERIFY(m_window->contextMenu()->isVisible());
            auto* open = m_window->findChild<QAction*>(QStringLiteral("openInBrowserAction"));
            // The command is enabled only while the menu is open on an entry.
            QCOMPARE(open->isEnabled(), CatalogueTree::isEntry(node));
            if (open->isEnabled())
                open->trigger();
            m_window->contextMenu()->hide();
            // After the menu closes, the command is enabled again, so the disabling lasts only
            // while the menu is open on a category.
            QTRY_VERIFY(open->isEnabled());
        }
        // Triggering the command from the entry's menu opened that entry in the code window and
        // sent exactly one URL; the category sent none.
        QCOMPARE(m_window->codeView()->text(), Effect);
        QCOMPARE(m_opened.size(), 1);
    }

private:
    // Double-clicks the entry so the commands have an effect to act on. If the entry is not found,
    // the failure returns from this helper only.
    void openEffect()
    {
        CatalogueTree* tree = m_window->catalogueTree();
        QTreeWidgetItem* node = catalogueEntry(tree, 3, EffectName);
        QVERIFY(node);
        doubleClickNode(tree, node);
        QCOMPARE(m_window->codeView()->text(), Effect);
    }

    // Optional so that init can build a new program folder for each test and cleanup can destroy
    // it.
    std::optional<ProgramFolder> m_program;
    ScriptedDialogs m_script;
    // A new temporary folder for each test, removed when it is reset.
    std::optional<QTemporaryDir> m_folder;
    std::unique_ptr<MainWindow> m_window;
    QList<QUrl> m_opened;
    bool m_browserAnswers = true;
    // Whatever the last chooser call suggested, either a file path or a folder.
    QString m_proposed;
    // The chooser's answer; empty means cancelled.
    QString m_chosen;
};

QTEST_MAIN(TestMainWindowPages)
#include "tst_mainwindow_pages.moc"
