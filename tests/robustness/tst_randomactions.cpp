// Thousands of random user actions on the real main window, with the data folder damaged and
// repaired between them. After every action the window must show what a model of the data
// folder says it shows, ask exactly the dialogs the rules call for, and leave no window behind.
// The damage comes from FaultyProgramFolder, the expectations from RandomActionModel; this file
// holds the actions and the checks.
//
//   ZARNIVO_SEED=n     repeat a run (the seed is printed at the start and in every failure)
//   ZARNIVO_ACTIONS=n  how many actions (25000 by default)
//
// The seed fixes every action and every change to the folder. Only the piece the music switch
// draws comes from the clock: the test finds out which one it was, and a repeated run does the
// same things, though the music may try another piece.

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueTree.h"
#include "core/DataFile.h"
#include "mainwindow/MainWindow.h"
#include "music/MidiPlayer.h"
#include "skin/Skin.h"
#include "skin/SkinFrame.h"
#include "tests/robustness/FaultyProgramFolder.h"
#include "tests/robustness/RandomActionModel.h"
#include "tests/support/Commands.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalWatchdog.h"
#include "tests/support/PrivilegeGuard.h"
#include "tests/support/RecordingPlayer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRandomGenerator>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <optional>

using namespace zarnivo;
using namespace zarnivo::test;

namespace {

// True as soon as one default SoundFont path exists; this decides whether the window's player and
// the model's probe get a real MidiPlayer.
bool soundFontInstalled()
{
    for (const QString& candidate : MidiPlayerOptions::defaultSoundFonts()) {
        if (dataFileExists(candidate))
            return true;
    }
    return false;
}

// Options for a real MidiPlayer with its output set to Offline; the same options serve the
// window's player and the model's probe.
MidiPlayerOptions offline()
{
    MidiPlayerOptions options;
    options.output = MidiPlayerOptions::Output::Offline;
    return options;
}

enum class Command { About, Help, Author, Copy, Music, Mail, Home, Exit, Studio };
// How a command is given: its toolbar button clicked, its action triggered, its menu item triggered,
// the catalogue's context menu popped up and the item chosen with the keyboard, or (exit only)
// the window's close button or a close request.
enum class Route { Button, Action, MenuItem, PopupMenu, CloseButton, CloseRequest };

// button and action are object names looked up in the window; inMenu says whether the context menu
// holds the action, which decides whether the MenuItem and PopupMenu routes are offered.
struct CommandInfo {
    Command command;
    const char* name;
    const char* button;
    const char* action;
    bool inMenu;
};

const CommandInfo Commands[] = {
    { Command::About, "about", "aboutButton", "aboutAction", true },
    { Command::Help, "help", "helpButton", "helpAction", true },
    { Command::Author, "author", "authorButton", "authorAction", true },
    { Command::Copy, "copy", "copyButton", "copyAction", true },
    { Command::Music, "music", "musicButton", "musicAction", true },
    { Command::Mail, "mail", "mailButton", "mailAction", true },
    { Command::Home, "home page", "homePageButton", "homePageAction", true },
    { Command::Exit, "exit", "exitButton", "exitAction", true },
    { Command::Studio, "studio window", "logoButton", "studioAction", false },
};

// The context menu's item for an action, as the user finds it in the menu.
QAction* menuItem(QMenu* menu, const char* action)
{
    // Items are matched by object name, so a menu item must carry the same object name as its
    // action; nullptr when none does.
    for (QAction* item : menu->actions()) {
        if (item->objectName() == QLatin1String(action))
            return item;
    }
    return nullptr;
}

// Only for the event notes that failure messages show.
const char* routeName(Route route)
{
    switch (route) {
    case Route::Button:
        return "button";
    case Route::Action:
        return "action";
    case Route::MenuItem:
        return "menu item";
    case Route::PopupMenu:
        return "context menu";
    case Route::CloseButton:
        return "close button";
    case Route::CloseRequest:
        return "close request";
    }
    return "?";
}

// How long the studio window may stay open before the test closes it and fails.
constexpr int StudioLimitMs = 5000;

} // namespace

// A single test slot runs the whole random run; the members hold the window, the folder and the
// model, together with what the window reported through its hooks, which is compared with the
// model after every action.
class TestRandomActions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void randomActions();

private:
    // The actions.
    void treeAction();
    void command(const CommandInfo& info, Route route);
    void performCommand(const CommandInfo& info, Route route);
    void textCommand(const CommandInfo& info, Route route, const QString& relative);
    void copyCommand(const CommandInfo& info, Route route);
    void musicCommand(const CommandInfo& info, Route route);
    void exitCommand(const CommandInfo& info, Route route);
    void urlCommand(const CommandInfo& info, Route route, const QUrl& url);
    void studioCommand(const CommandInfo& info, Route route);
    void renderBlock();
    void injectFault();

    // Gestures on the catalogue.
    void popUpMenu(QTreeWidgetItem* node);
    void openExpectation(QTreeWidgetItem* target, const QString& gesture);

    // Checks against the model.
    void checkDisplay(const Expected& expected, const QString& what);
    void checkInvariants();

    QString where() const;
    void note(const QString& event);

    // m_seed fixes m_rng; m_action counts from 0 but is shown from 1.
    quint32 m_seed = 0;
    int m_actionCount = 0;
    int m_action = 0;
    QRandomGenerator m_rng;
    // The last twelve events, for failure messages.
    QStringList m_recent;

    std::unique_ptr<FaultyProgramFolder> m_program;
    std::optional<RandomActionModel> m_model;
    // Declared after m_program and m_model, so the window is destroyed before either of them;
    // randomActions also resets it before the folder.
    std::unique_ptr<MainWindow> m_window;
    RecordingPlayer* m_player = nullptr; // owned by the window
    // Shared with the RecordingPlayer, which writes its calls into it; the list is cleared before
    // each action and read after it.
    std::shared_ptr<QStringList> m_musicLog = std::make_shared<QStringList>();

    // Dialogs requested during the current action, cleared at its start; checkDisplay compares
    // them with the expected ones.
    QList<MessageRequest> m_shown;
    // The answer the dialog callback gives to the exit question; exitCommand sets it before each
    // exit.
    int m_exitAnswer = ResultNone;
    int m_terminations = 0;
    QList<QUrl> m_urls;

    // The figures.
    QMap<QString, int> m_actions;
    QMap<QString, int> m_faults;
    int m_blocks = 0;
    int m_audibleBlocks = 0;
};

// Fails the test with the seed, the action and the last events.
#define CHECK(condition, what)                                                                               \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            QFAIL(qPrintable(where() + QStringLiteral("\n  ") + (what)));                                    \
    } while (false)

// QFAIL inside a helper returns only from that helper, so every caller checks currentTestFailed
// after each call that can fail, and returns in turn.
#define RETURN_IF_FAILED()                                                                                   \
    do {                                                                                                     \
        if (QTest::currentTestFailed())                                                                      \
            return;                                                                                          \
    } while (false)

namespace {
// The handler that was in place before initTestCase installed its own; every message the filter
// lets through is passed on to it.
QtMessageHandler g_testHandler = nullptr;
} // namespace

void TestRandomActions::initTestCase()
{
    initSkin();
    // The offscreen platform says this on every popped-up menu.
    g_testHandler
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
              // Only warnings that begin with this text are dropped; anything else, including
              // other warnings, goes on to the previous handler.
              if (type == QtWarningMsg && text.startsWith(QLatin1String("This plugin does not support")))
                  return;
              g_testHandler(type, context, text);
          });
}

// The action number is 1-based, to match the notes.
QString TestRandomActions::where() const
{
    return QStringLiteral("seed %1 (repeat with ZARNIVO_SEED=%1), action %2 of %3; last events:\n    %4")
        .arg(m_seed)
        .arg(m_action + 1)
        .arg(m_actionCount)
        .arg(m_recent.join(QStringLiteral("\n    ")));
}

// For example, a note made while m_action is 4 reads "#5 render a block"; past twelve notes the
// oldest one is dropped.
void TestRandomActions::note(const QString& event)
{
    m_recent << QStringLiteral("#%1 %2").arg(m_action + 1).arg(event);
    if (m_recent.size() > 12)
        m_recent.removeFirst();
}

void TestRandomActions::randomActions()
{
    bool ok = false;
    // The seed comes from ZARNIVO_SEED when it parses as an unsigned number; otherwise from the
    // clock's milliseconds, cut to 32 bits.
    m_seed = qEnvironmentVariable("ZARNIVO_SEED").toUInt(&ok);
    if (!ok)
        m_seed = quint32(QDateTime::currentMSecsSinceEpoch());
    // A value that does not parse, or is below 1, gives 25000 actions.
    m_actionCount = qEnvironmentVariableIntValue("ZARNIVO_ACTIONS", &ok);
    if (!ok || m_actionCount < 1)
        m_actionCount = 25000;
    m_rng.seed(m_seed);
    qInfo("seed %u, %d actions (repeat with ZARNIVO_SEED=%u)", m_seed, m_actionCount, m_seed);

    // The folder draws its snippets from m_rng, so the seed decides them too.
    m_program = std::make_unique<FaultyProgramFolder>(m_rng);
    RETURN_IF_FAILED();
    std::optional<MidiPlayerOptions> real;
    if (soundFontInstalled())
        real = offline();
    else
        qWarning("no General MIDI SoundFont installed: the music runs on a silent stand-in player");
    // The RecordingPlayer wraps a real MidiPlayer or an empty pointer; renderBlock later finds the
    // MidiPlayer again through inner().
    auto player = std::make_unique<RecordingPlayer>(
        m_musicLog, real ? std::make_unique<MidiPlayer>(*real) : std::unique_ptr<MusicPlayer>());
    // The raw pointer is taken before ownership moves into the window.
    m_player = player.get();

    // Every request is recorded; the exit question, recognised by its caption, gets m_exitAnswer,
    // and every other dialog gets Ok.
    MessageDialogs dialogs([this](const MessageRequest& request) {
        m_shown << request;
        return request.caption == MessageDialogs::exitQuestionRequest().caption ? m_exitAnswer
                                                                                : int(ResultOk);
    });
    m_window = std::make_unique<MainWindow>(m_program->folder(), dialogs, testParts(std::move(player)));
    // The opener records each URL and reports success, so no URL is really opened.
    m_window->setUrlOpener([this](const QUrl& url) {
        m_urls << url;
        return true;
    });
    connect(m_window.get(), &MainWindow::terminateRequested, this, [this] { ++m_terminations; });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    // The about text is shown at start-up, from an untouched folder.
    m_model.emplace(m_program->folder(), loadDataText(m_program->path(QStringLiteral("dat/about.wz"))), real);
    QCOMPARE(m_window->codeView()->toPlainText(), m_model->text());
    QVERIFY(m_shown.isEmpty());

    for (m_action = 0; m_action < m_actionCount; ++m_action) {
        // A fault comes before 35% of actions; after that m_shown and the music log are emptied so
        // the checks see only this action.
        if (m_rng.bounded(100) < 35)
            injectFault();
        RETURN_IF_FAILED();
        m_shown.clear();
        m_musicLog->clear();
        // 30% catalogue gestures, 67% commands, 3% rendered music blocks.
        const int pick = m_rng.bounded(100);
        if (pick < 30) {
            treeAction();
        } else if (pick < 97) {
            const CommandInfo& info = Commands[m_rng.bounded(int(std::size(Commands)))];
            // Button and Action are always offered; exit adds the close button and close request,
            // so it can be given five ways, and the studio command only two.
            QList<Route> routes { Route::Button, Route::Action };
            if (info.inMenu)
                routes << Route::MenuItem;
            // The menu's copy acts on the node the menu was opened on (tst_mainwindow and
            // tst_realmouse cover it); here copy stands for the code window's command.
            if (info.inMenu && info.command != Command::Copy)
                routes << Route::PopupMenu;
            if (info.command == Command::Exit)
                routes << Route::CloseButton << Route::CloseRequest;
            command(info, routes.at(m_rng.bounded(int(routes.size()))));
        } else {
            renderBlock();
        }
        RETURN_IF_FAILED();
        checkInvariants();
        RETURN_IF_FAILED();
    }

    // For example, counts {a: 2, b: 3} give "5 (a 2, b 3)".
    const auto figures = [](const QMap<QString, int>& counts) {
        QStringList list;
        int total = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            list << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
            total += it.value();
        }
        return QStringLiteral("%1 (%2)").arg(total).arg(list.join(QStringLiteral(", ")));
    };
    qInfo("seed %u: %d actions: %s", m_seed, m_actionCount, qPrintable(figures(m_actions)));
    qInfo("faults injected: %s", qPrintable(figures(m_faults)));
    qInfo("outcomes checked: %s", qPrintable(figures(m_model->outcomes())));
    qInfo("files checked: %d displays of %lld files; music blocks rendered: %d (%d audible)%s",
        m_model->displaysChecked(), qlonglong(m_model->filesChecked()), m_blocks, m_audibleBlocks,
        m_model->probesMusic() ? "" : " (silent stand-in player)");

    // Everything back in place, so the folder can go.
    m_program->restoreAll(m_rng);
    // The window goes before the folder it reads from.
    m_window.reset();
    m_program.reset();
}

void TestRandomActions::injectFault()
{
    // Restored is counted among the faults as well, under its own name.
    const FaultyProgramFolder::File& file = m_program->injectRandomFault(m_rng);
    ++m_faults[QString::fromLatin1(faultName(file.state))];
    note(QStringLiteral("%1: %2").arg(file.relative, QLatin1String(faultName(file.state))));
}

// ---------------------------------------------------------------------------------------------
// The checks: the window against the model.

void TestRandomActions::checkDisplay(const Expected& expected, const QString& what)
{
    // CHECK returns before settle when the window disagrees, so the model only moves on to a state
    // the window has shown.
    const QString mismatch
        = RandomActionModel::mismatch(expected, m_window->codeView()->toPlainText(), m_shown);
    CHECK(mismatch.isEmpty(), what + QStringLiteral(": ") + mismatch);
    m_model->settle(expected);
}

void TestRandomActions::checkInvariants()
{
    // A studio window frees itself once its event loop is left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Checked after each action's own check, so any later change to the text is caught.
    CHECK(m_window->codeView()->toPlainText() == m_model->text(), QStringLiteral("the code window changed"));
    CHECK(m_window->codeView()->isReadOnly(), QStringLiteral("the code window became editable"));
    CHECK(m_window->isMusicOn() == m_model->musicOn(),
        QStringLiteral("isMusicOn() is %1, expected %2").arg(m_window->isMusicOn()).arg(m_model->musicOn()));
    CHECK(m_terminations == m_model->terminations(),
        QStringLiteral("%1 terminations requested, expected %2")
            .arg(m_terminations)
            .arg(m_model->terminations()));
    CHECK(m_urls == m_model->urls(), QStringLiteral("unexpected URLs opened"));
    CHECK(m_window->isVisible(), QStringLiteral("the main window went away"));
    // The message argument is evaluated only when the condition fails, so activeModalWidget() is
    // non-null when it is used.
    CHECK(!QApplication::activeModalWidget(),
        QStringLiteral("a modal window is left: %1")
            .arg(QApplication::activeModalWidget()->metaObject()->className()));
    CHECK(!QApplication::activePopupWidget(), QStringLiteral("a popup is left open"));
    // Each studio window fails, visible or hidden; any other top-level window than the main one
    // must be hidden.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        CHECK(!widget->inherits("zarnivo::StudioWindow"), QStringLiteral("a studio window is left behind"));
        CHECK(widget == m_window.get() || !widget->isVisible(),
            QStringLiteral("a window is left open: %1").arg(widget->metaObject()->className()));
    }
    // Taking the list empties it, so each check sees only FIFOs opened since the previous check.
    const QStringList fifos = m_program->takeOpenedFifos();
    CHECK(fifos.isEmpty(),
        QStringLiteral("the program opened a FIFO for reading: %1").arg(fifos.join(QStringLiteral(", "))));
}

// ---------------------------------------------------------------------------------------------
// The catalogue.

// Right-clicks the node (or empty space) so that the catalogue's context menu pops up.
void TestRandomActions::popUpMenu(QTreeWidgetItem* node)
{
    CatalogueTree* tree = m_window->catalogueTree();
    QWidget* viewport = tree->viewport();
    // With no node, the point lies 4 pixels above the viewport's bottom edge, which callers make
    // empty by collapsing the tree.
    const QPoint point = node ? nodePoint(tree, node) : QPoint(4, viewport->height() - 4);
    QTest::mousePress(viewport, Qt::RightButton, {}, point);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, point);
    // The context menu event is sent on its own after the press and release; the menu must then be
    // visible.
    QContextMenuEvent request(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
    QApplication::sendEvent(viewport, &request);
    CHECK(m_window->contextMenu()->isVisible(), QStringLiteral("no context menu popped up"));
    if (node)
        CHECK(tree->selectedNode() == node, QStringLiteral("the right click did not select the node"));
}

// An entry's file is found through its category's number, read at the parent's top-level index:
// entry "x" under a category numbered 2 gives "dat/2/x.wz".
void TestRandomActions::openExpectation(QTreeWidgetItem* target, const QString& gesture)
{
    // A category, or nothing selected: the gesture opens nothing.
    if (!target || !target->parent()) {
        checkDisplay(m_model->unchanged(QStringLiteral("nothing to open")),
            gesture + (target ? QStringLiteral(" on a category") : QStringLiteral(" without a selection")));
        return;
    }
    const int categoryIndex = m_window->catalogueTree()->indexOfTopLevelItem(target->parent());
    const QString relative
        = FaultyProgramFolder::snippetPath(catalogue()[size_t(categoryIndex)].number, target->text(0));
    checkDisplay(m_model->display(relative), gesture + QStringLiteral(" opening ") + relative);
}

void TestRandomActions::treeAction()
{
    CatalogueTree* tree = m_window->catalogueTree();

    // Mostly entries whose snippets the folder holds (whatever was done to them since).
    QTreeWidgetItem* target = nullptr;
    // 60% entries whose snippets were copied, 30% any catalogue entry, which is mostly not in the
    // folder, 10% a category.
    const int kind = m_rng.bounded(100);
    if (kind < 60) {
        QList<QString> snippets;
        for (const FaultyProgramFolder::File& file : m_program->files()) {
            // Snippet paths such as "dat/3/x.wz" hold two slashes; the texts and pieces hold one.
            if (file.relative.count(QLatin1Char('/')) == 2)
                snippets << file.relative;
        }
        const QStringList parts = snippets.at(m_rng.bounded(int(snippets.size()))).split(QLatin1Char('/'));
        const int number = parts[1].toInt();
        for (size_t i = 0; i < catalogue().size(); ++i) {
            if (catalogue()[i].number == number)
                target = catalogueEntry(tree, int(i), parts[2].chopped(3));
        }
    } else if (kind < 90) {
        const int categoryIndex = m_rng.bounded(int(catalogue().size()));
        const QStringList& entries = catalogue()[size_t(categoryIndex)].entries;
        target = catalogueEntry(tree, categoryIndex, entries.at(m_rng.bounded(int(entries.size()))));
    } else {
        target = tree->topLevelItem(m_rng.bounded(tree->topLevelItemCount()));
    }
    CHECK(target, QStringLiteral("a catalogue entry is missing from the tree"));

    PrivilegeGuard asNobody;
    // Cases 0 and 1 both double-click, so that gesture is drawn two times in eight; default takes
    // case 7.
    switch (m_rng.bounded(8)) {
    case 0:
    case 1:
        note(QStringLiteral("double-click on \"%1\"").arg(target->text(0)));
        ++m_actions[QStringLiteral("tree: double-click")];
        doubleClickNode(tree, target);
        CHECK(tree->selectedNode() == target, QStringLiteral("the double-click selected another node"));
        openExpectation(target, QStringLiteral("double-click"));
        break;
    case 2: {
        // Return and Enter are both tried, each half the time.
        const Qt::Key key = m_rng.bounded(2) ? Qt::Key_Return : Qt::Key_Enter;
        note(QStringLiteral("%1 on \"%2\"").arg(key == Qt::Key_Return ? "Return" : "Enter", target->text(0)));
        ++m_actions[QStringLiteral("tree: Enter")];
        tree->setCurrentItem(target);
        QTest::keyClick(tree, key);
        openExpectation(target, QStringLiteral("Enter"));
        break;
    }
    case 3:
        note(QStringLiteral("open \"%1\" by the handler").arg(target->text(0)));
        ++m_actions[QStringLiteral("tree: handler")];
        tree->setCurrentItem(target);
        m_window->openSelectedEntry();
        openExpectation(target, QStringLiteral("handler"));
        break;
    case 4: {
        // Walk with the keyboard from wherever the tree stands, then Enter.
        static const Qt::Key keys[] = { Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right,
            Qt::Key_Right, Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown, Qt::Key_PageUp };
        const int steps = 1 + m_rng.bounded(8);
        for (int i = 0; i < steps; ++i)
            QTest::keyClick(tree, keys[m_rng.bounded(int(std::size(keys)))]);
        // The walk may end on a category or on nothing, and openExpectation then expects nothing
        // to open.
        QTreeWidgetItem* selected = tree->selectedNode();
        note(QStringLiteral("keyboard walk to \"%1\", Return").arg(selected ? selected->text(0) : QString()));
        ++m_actions[QStringLiteral("tree: keyboard walk")];
        QTest::keyClick(tree, Qt::Key_Return);
        openExpectation(selected, QStringLiteral("keyboard walk"));
        break;
    }
    case 5: {
        // A double-click on empty space opens whatever is selected.
        tree->collapseAll();
        QTreeWidgetItem* selected = tree->selectedNode();
        note(QStringLiteral("double-click on empty space, \"%1\" selected")
                 .arg(selected ? selected->text(0) : QString()));
        ++m_actions[QStringLiteral("tree: empty space")];
        const QPoint point(10, tree->viewport()->height() - 4);
        CHECK(!tree->itemAt(point), QStringLiteral("no empty space below the categories"));
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, point);
        CHECK(
            tree->selectedNode() == selected, QStringLiteral("a click on empty space changed the selection"));
        openExpectation(selected, QStringLiteral("double-click on empty space"));
        break;
    }
    case 6:
        note(QStringLiteral("open with nothing selected"));
        ++m_actions[QStringLiteral("tree: nothing selected")];
        // Both the handler and Return are tried; neither may open anything.
        tree->clearSelection();
        if (m_rng.bounded(2))
            m_window->openSelectedEntry();
        else
            QTest::keyClick(tree, Qt::Key_Return);
        openExpectation(nullptr, QStringLiteral("open"));
        break;
    default: {
        // A double-click on a category only folds it.
        QTreeWidgetItem* category = target->parent() ? target->parent() : target;
        note(QStringLiteral("double-click on category \"%1\"").arg(category->text(0)));
        ++m_actions[QStringLiteral("tree: category")];
        const bool wasExpanded = category->isExpanded();
        doubleClickNode(tree, category);
        CHECK(category->isExpanded() != wasExpanded, QStringLiteral("the category did not fold or unfold"));
        openExpectation(category, QStringLiteral("double-click"));
        break;
    }
    }
}

// ---------------------------------------------------------------------------------------------
// The commands.

void TestRandomActions::performCommand(const CommandInfo& info, Route route)
{
    switch (route) {
    case Route::Button:
        QTest::mouseClick(m_window->findChild<QToolButton*>(QLatin1String(info.button)), Qt::LeftButton);
        break;
    case Route::Action:
        triggerAction(m_window.get(), info.action);
        break;
    case Route::MenuItem:
        menuItem(m_window->contextMenu(), info.action)->trigger();
        break;
    case Route::PopupMenu: {
        // On an entry, a category or empty space; the command does not care.
        QTreeWidgetItem* on = nullptr;
        CatalogueTree* tree = m_window->catalogueTree();
        // Three times in four the menu opens on a random category, and on a random child of it two
        // times in three; otherwise the tree is collapsed and empty space is right-clicked.
        if (m_rng.bounded(4)) {
            QTreeWidgetItem* category = tree->topLevelItem(m_rng.bounded(tree->topLevelItemCount()));
            on = m_rng.bounded(3) ? category->child(m_rng.bounded(category->childCount())) : category;
        } else {
            tree->collapseAll();
        }
        popUpMenu(on);
        RETURN_IF_FAILED();
        QMenu* menu = m_window->contextMenu();
        // The item is made active first so that Return triggers it, as choosing it with the
        // keyboard would.
        menu->setActiveAction(menuItem(menu, info.action));
        QTest::keyClick(menu, Qt::Key_Return);
        CHECK(!menu->isVisible(), QStringLiteral("the context menu stayed open"));
        break;
    }
    case Route::CloseButton:
        QTest::mouseClick(
            m_window->findChild<SkinFrame*>()->titleButton(QStringLiteral("close")), Qt::LeftButton);
        break;
    case Route::CloseRequest:
        // The window must refuse to close, whatever the answer; termination is counted through
        // terminateRequested instead.
        CHECK(!m_window->close(), QStringLiteral("the main window closed"));
        break;
    }
}

void TestRandomActions::command(const CommandInfo& info, Route route)
{
    note(QStringLiteral("%1 by %2").arg(QLatin1String(info.name), QLatin1String(routeName(route))));
    ++m_actions[QLatin1String(info.name)];
    switch (info.command) {
    case Command::About:
        textCommand(info, route, QStringLiteral("dat/about.wz"));
        break;
    case Command::Help:
        textCommand(info, route, QStringLiteral("dat/help.wz"));
        break;
    case Command::Author:
        textCommand(info, route, QStringLiteral("dat/me.wz"));
        break;
    case Command::Copy:
        copyCommand(info, route);
        break;
    case Command::Music:
        musicCommand(info, route);
        break;
    case Command::Mail:
        // The mail and home page URLs are built from constants; urlCommand expects exactly that
        // URL to be handed on.
        urlCommand(info, route, QUrl(QStringLiteral("mailto:") + QLatin1String(MakersMailAddress)));
        break;
    case Command::Home:
        urlCommand(info, route, QUrl(QLatin1String(MakersHomePage)));
        break;
    case Command::Exit:
        exitCommand(info, route);
        break;
    case Command::Studio:
        studioCommand(info, route);
        break;
    }
}

void TestRandomActions::textCommand(const CommandInfo& info, Route route, const QString& relative)
{
    PrivilegeGuard asNobody;
    performCommand(info, route);
    RETURN_IF_FAILED();
    checkDisplay(m_model->display(relative), QLatin1String(info.name));
}

void TestRandomActions::copyCommand(const CommandInfo& info, Route route)
{
    QPlainTextEdit* code = m_window->codeView();
    const QString text = code->toPlainText();
    // from and to lie in 0 to size inclusive; one time in four to equals from, so nothing is
    // selected.
    const int from = m_rng.bounded(int(text.size()) + 1);
    const int to = m_rng.bounded(4) ? m_rng.bounded(int(text.size()) + 1) : from;
    QTextCursor cursor = code->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    code->setTextCursor(cursor);
    const QString before = QStringLiteral("clipboard before #%1").arg(m_action);
    // A marker on the clipboard shows whether the command wrote to it at all.
    QApplication::clipboard()->setText(before);

    performCommand(info, route);
    RETURN_IF_FAILED();
    // Nothing selected: the whole text, when there is one.
    const QString expected = from != to ? text.mid(std::min(from, to), std::abs(to - from))
        : text.isEmpty()                ? before
                                        : m_window->codeView()->text();
    CHECK(QApplication::clipboard()->text() == expected,
        QStringLiteral("copying %1..%2 put %3 characters on the clipboard, expected %4")
            .arg(from)
            .arg(to)
            .arg(QApplication::clipboard()->text().size())
            .arg(expected.size()));
    checkDisplay(m_model->unchanged(QStringLiteral("copied")), QStringLiteral("copy"));
}

void TestRandomActions::musicCommand(const CommandInfo& info, Route route)
{
    PrivilegeGuard asNobody;
    const bool wasOn = m_model->musicOn();
    performCommand(info, route);
    RETURN_IF_FAILED();
    // The switch flips first, whatever happens next.
    m_model->switchMusic();
    const QStringList& calls = *m_musicLog;
    if (wasOn) {
        // Switching off must call exactly stop and then close.
        CHECK(calls == QStringList({ "stop", "close" }),
            QStringLiteral("switching off did %1").arg(calls.join(QStringLiteral(", "))));
        checkDisplay(m_model->unchanged(QStringLiteral("music off")), QStringLiteral("music off"));
        return;
    }

    // An empty log means no piece was opened, which is only correct when some piece is not there;
    // the window must then report a file error.
    if (calls.isEmpty()) {
        // The piece drawn is not there.
        CHECK(
            m_model->anyPieceMissing(), QStringLiteral("every piece is there, yet the music did not start"));
        checkDisplay(m_model->missingPiece(), QStringLiteral("music on"));
        return;
    }
    // The piece the player was given; it must be one of the three and still exist.
    const QString piece = m_player->file();
    CHECK(m_model->pieces().contains(piece), QStringLiteral("the music played %1").arg(piece));
    CHECK(dataFileExists(piece), QStringLiteral("the music opened %1, which is not there").arg(piece));
    const Expected expected = m_model->playing(piece);
    const QString open = QStringLiteral("open ") + QFileInfo(piece).fileName();
    // If the probe says opening fails, the log holds only the open; otherwise the open and then
    // play.
    const QStringList wanted
        = expected.dialogs.isEmpty() ? QStringList { open, QStringLiteral("play") } : QStringList { open };
    CHECK(calls == wanted, QStringLiteral("switching on did %1").arg(calls.join(QStringLiteral(", "))));
    checkDisplay(expected, QStringLiteral("music on with ") + QFileInfo(piece).fileName());
}

void TestRandomActions::urlCommand(const CommandInfo& info, Route route, const QUrl& url)
{
    performCommand(info, route);
    RETURN_IF_FAILED();
    m_model->expectUrl(url);
    checkDisplay(m_model->unchanged(QStringLiteral("URL handed on")), QLatin1String(info.name));
}

void TestRandomActions::exitCommand(const CommandInfo& info, Route route)
{
    // Yes, no, the question closed, and answers the question does not offer.
    static const int answers[] = { ResultYes, ResultNo, ResultNone, ResultOk, 2 };
    m_exitAnswer = answers[m_rng.bounded(int(std::size(answers)))];
    note(QStringLiteral("  answered %1").arg(m_exitAnswer));
    performCommand(info, route);
    RETURN_IF_FAILED();
    // Only ResultYes counts as a termination; the exit question is expected every time, whatever
    // the route, with the text unchanged.
    if (m_exitAnswer == ResultYes)
        m_model->expectTermination();
    checkDisplay(
        { m_model->text(), { MessageDialogs::exitQuestionRequest() },
            m_exitAnswer == ResultYes ? QStringLiteral("exit: yes") : QStringLiteral("exit: not yes") },
        QStringLiteral("exit"));
}

void TestRandomActions::studioCommand(const CommandInfo& info, Route route)
{
    // The window runs its own event loop: it is closed from inside it, the way the user would.
    // It is found whether modal or not, so that a window shown the wrong way is reported, not
    // waited for.
    const int how = m_rng.bounded(3);
    QPointer<QWidget> studio;
    QString found;
    const auto findStudio = [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            return modal;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("zarnivo::StudioWindow") && widget->isVisible())
                return widget;
        }
        return static_cast<QWidget*>(nullptr);
    };
    const auto closeStudio = [&](QWidget* target) {
        studio = target;
        // Counts studio windows at the moment of closing, hidden ones included.
        int studios = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            studios += widget->inherits("zarnivo::StudioWindow") ? 1 : 0;
        found = QStringLiteral("%1, %2, %3 studio windows")
                    .arg(QLatin1String(target->metaObject()->className()),
                        target == QApplication::activeModalWidget() ? QStringLiteral("modal")
                                                                    : QStringLiteral("not modal"))
                    .arg(studios);
        if (how == 0)
            target->close();
        else if (how == 1)
            QTest::keyClick(target, Qt::Key_Escape);
        else if (auto* frame = target->findChild<SkinFrame*>())
            QTest::mouseClick(frame->titleButton(QStringLiteral("close")), Qt::LeftButton);
    };
    {
        // The watchdog is given closeStudio, StudioLimitMs and findStudio; its failure text goes
        // into the failure message.
        ModalWatchdog watchdog(closeStudio, StudioLimitMs, findStudio);
        performCommand(info, route);
        CHECK(!watchdog.failed(),
            QStringLiteral("closing the studio window by %1: %2")
                .arg(QLatin1String(how == 0 ? "close()"
                             : how == 1     ? "Escape"
                                            : "its close button"),
                    watchdog.failure()));
    }
    RETURN_IF_FAILED();
    // found is empty unless closeStudio ran; it must name exactly one StudioWindow, and a modal
    // one.
    CHECK(found == QStringLiteral("zarnivo::StudioWindow, modal, 1 studio windows"),
        QStringLiteral("the studio window command showed: %1")
            .arg(found.isEmpty() ? QStringLiteral("nothing") : found));
    // Deferred deletes are flushed, after which the QPointer must be null, showing the closed
    // window was freed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CHECK(studio.isNull(), QStringLiteral("the closed studio window was not freed"));
    checkDisplay(m_model->unchanged(QStringLiteral("studio window shown")), QStringLiteral("studio window"));
}

void TestRandomActions::renderBlock()
{
    ++m_actions[QStringLiteral("render a block")];
    note(QStringLiteral("render a block"));
    auto* midi = dynamic_cast<MidiPlayer*>(m_player->inner());
    if (!midi)
        return;
    // A block of 4096 floats; each sample must be finite, and the block counts as audible when its
    // peak magnitude exceeds 0.001.
    std::vector<float> block(2 * 2048);
    midi->render(block);
    float peak = 0;
    for (const float sample : block) {
        CHECK(std::isfinite(sample), QStringLiteral("the music rendered a sample that is not a number"));
        peak = std::max(peak, std::fabs(sample));
    }
    ++m_blocks;
    m_audibleBlocks += peak > 0.001F ? 1 : 0;
}

QTEST_MAIN(TestRandomActions)
#include "tst_randomactions.moc"
