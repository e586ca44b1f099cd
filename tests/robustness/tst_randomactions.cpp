// Thousands of random user actions on the real main window, with the data folder damaged and
// repaired between them. After every action the window must show what a model of the data
// folder says it shows, ask exactly the dialogs the rules call for, and leave no window behind.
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
#include "tests/support/Commands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace zarnivo;
using namespace zarnivo::test;

namespace {

// ---------------------------------------------------------------------------------------------
// The program folder and what can be done to its files.

enum class Fault {
    Removed,
    Folder,
    Fifo,
    Unreadable,
    Emptied,
    InvalidBytes,
    OverCapacity,
    Rewritten,
    Restored
};

const char* faultName(Fault fault)
{
    switch (fault) {
    case Fault::Removed:
        return "removed";
    case Fault::Folder:
        return "folder in its place";
    case Fault::Fifo:
        return "FIFO in its place";
    case Fault::Unreadable:
        return "unreadable";
    case Fault::Emptied:
        return "emptied";
    case Fault::InvalidBytes:
        return "invalid bytes";
    case Fault::OverCapacity:
        return "over the capacity";
    case Fault::Rewritten:
        return "rewritten";
    case Fault::Restored:
        return "restored";
    }
    return "?";
}

struct FixtureFile {
    QString relative;
    QByteArray original;
    bool piece = false;
    Fault state = Fault::Restored;
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// Whatever is at the path goes: file, FIFO, folder.
void clearPath(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    struct stat info { };
    if (::lstat(local.constData(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode))
        QDir(path).removeRecursively();
    else
        ::unlink(local.constData());
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Bytes that trip decoders: lone and truncated GBK lead bytes, bytes GBK never uses, NULs, lone
// CRs, broken and overlong UTF-8, and some plain text between them.
QByteArray garbage(QRandomGenerator& rng, int length)
{
    static const QList<QByteArray> pieces {
        "\x80",
        "\xFF",
        "\x81",
        "\xFE",
        "\xA1",
        "\x81\x30",
        QByteArray("\x00", 1),
        "\r",
        "\n",
        "\r\n",
        "\n\r",
        "\xC3",
        "\xE4\xB8",
        "\xED\xA0\x80",
        "\xC0\xAF",
        "\xD6\xD0",
        "\xB9\xFA",
        "<script>",
        "a",
        " ",
        "\t",
        "\xEF\xBB\xBF",
        "\xA1\xA1",
        "\x81\x39\xEE\x39",
    };
    QByteArray bytes;
    while (bytes.size() < length) {
        if (rng.bounded(4) == 0)
            bytes.append(char(rng.bounded(256)));
        else
            bytes.append(pieces.at(rng.bounded(int(pieces.size()))));
    }
    return bytes;
}

// The built file with some of its bytes overwritten, and perhaps cut short.
QByteArray corrupted(QRandomGenerator& rng, QByteArray bytes)
{
    if (bytes.isEmpty())
        return garbage(rng, 64);
    const int hits = 1 + rng.bounded(8);
    for (int i = 0; i < hits; ++i) {
        const int at = rng.bounded(int(bytes.size()));
        const QByteArray part = garbage(rng, 1 + rng.bounded(6));
        bytes.replace(at, std::min<qsizetype>(part.size(), bytes.size() - at), part);
    }
    if (rng.bounded(3) == 0)
        bytes.truncate(rng.bounded(int(bytes.size()) + 1));
    return bytes;
}

QByteArray gbkText(const QString& text)
{
    QStringEncoder gbk("GBK");
    QByteArray bytes = gbk(text);
    return bytes.replace("\n", "\r\n");
}

// A copy of the program's folder: the three texts, the three pieces and a few real snippets
// from the built data folder. Entries whose snippet was not copied are simply missing.
class ProgramFolder {
public:
    explicit ProgramFolder(QRandomGenerator& rng)
    {
        if (!m_dir.isValid())
            qFatal("no temporary folder");
        // Others (the unprivileged user the actions run as) may enter it.
        QFile::setPermissions(m_dir.path(), QFile::Permissions(0x7777));
        const QString dat = QStringLiteral(ZARNIVO_DAT_DIR "/");
        for (const char* text : { "about.wz", "help.wz", "me.wz" })
            add(QStringLiteral("dat/") + QLatin1String(text), readAll(dat + QLatin1String(text)), false);
        for (int piece = 0; piece < 3; ++piece) {
            const QString name = QStringLiteral("music%1.mid").arg(piece);
            add(QStringLiteral("dat/") + name, readAll(dat + name), true);
        }

        QList<QPair<int, QString>> entries;
        for (const Category& category : catalogue()) {
            for (const QString& entry : category.entries)
                entries.append({ category.number, entry });
        }
        // The one name found in two categories, so that each must read its own file.
        QList<QPair<int, QString>> chosen { { 5, QStringLiteral("页面自动刷新") },
            { 6, QStringLiteral("页面自动刷新") } };
        while (chosen.size() < 10) {
            const auto& entry = entries.at(rng.bounded(int(entries.size())));
            if (!chosen.contains(entry))
                chosen.append(entry);
        }
        for (const auto& [category, name] : chosen) {
            const QString relative = snippetPath(category, name);
            add(relative, readAll(dat + relative.mid(4)), false);
        }
    }

    static QString snippetPath(int category, const QString& name)
    {
        return QStringLiteral("dat/%1/%2.wz").arg(category).arg(name);
    }

    QString folder() const { return m_dir.path() + QLatin1Char('/'); }
    QString path(const QString& relative) const { return folder() + relative; }
    QList<FixtureFile>& files() { return m_files; }

    void inject(FixtureFile& file, Fault fault, QRandomGenerator& rng)
    {
        const QString path = this->path(file.relative);
        const QByteArray local = QFile::encodeName(path);
        clearPath(path);
        switch (fault) {
        case Fault::Removed:
            break;
        case Fault::Folder:
            writeBytes(path + QStringLiteral("/inside.wz"), file.original);
            break;
        case Fault::Fifo:
            if (::mkfifo(local.constData(), 0666) != 0 || ::chmod(local.constData(), 0666) != 0)
                qFatal("cannot make a FIFO at %s", local.constData());
            break;
        case Fault::Unreadable:
            writeBytes(path, file.original);
            ::chmod(local.constData(), 0);
            break;
        case Fault::Emptied:
            writeBytes(path, {});
            break;
        case Fault::InvalidBytes:
            if (rng.bounded(2) == 0)
                writeBytes(path, corrupted(rng, file.original));
            else
                writeBytes(path,
                    (file.piece && rng.bounded(2) == 0 ? QByteArray("MThd") : QByteArray())
                        + garbage(rng, 1 + rng.bounded(4096)));
            break;
        case Fault::OverCapacity: {
            // Sparse: the size is all that counts.
            QFile huge(path);
            if (!huge.open(QIODevice::WriteOnly)
                || !huge.resize(CodeViewCapacityBytes + 1 + rng.bounded(65536)))
                qFatal("cannot grow %s", local.constData());
            break;
        }
        case Fault::Rewritten:
            if (file.piece)
                writeBytes(path, m_files.at(rng.bounded(3) + 3).original); // another (or the same) piece
            else
                writeBytes(path,
                    gbkText(
                        QStringLiteral("<!-- 改写过的代码 %1 -->\n<script>\nalert(\"第%1次\");\n</script>")
                            .arg(++m_rewrites)));
            break;
        case Fault::Restored:
            writeBytes(path, file.original);
            break;
        }
        file.state = fault;
    }

    QStringList fifos() const
    {
        QStringList list;
        for (const FixtureFile& file : m_files) {
            if (file.state == Fault::Fifo)
                list << path(file.relative);
        }
        return list;
    }

private:
    void add(const QString& relative, const QByteArray& bytes, bool piece)
    {
        writeBytes(path(relative), bytes);
        m_files.append({ relative, bytes, piece, Fault::Restored });
    }

    QTemporaryDir m_dir;
    QList<FixtureFile> m_files;
    int m_rewrites = 0;
};

// ---------------------------------------------------------------------------------------------
// What stands around the window: dialogs, the URL opener, the music player.

// Root reads every file whatever its permission bits: the actions run as nobody, so that an
// unreadable file is one.
class Unprivileged {
public:
    Unprivileged()
        : m_drop(::geteuid() == 0)
    {
        if (m_drop && ::seteuid(65534) != 0)
            qFatal("cannot drop privileges");
    }
    ~Unprivileged()
    {
        if (m_drop && ::seteuid(0) != 0)
            qFatal("cannot take privileges back");
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    bool m_drop;
};

QString describe(const MessageRequest& request)
{
    return QStringLiteral("[%1] %2: %3").arg(int(request.icon)).arg(request.caption, request.text);
}

QStringList describe(const QList<MessageRequest>& requests)
{
    QStringList list;
    for (const MessageRequest& request : requests)
        list << describe(request);
    return list;
}

// Passes everything on to the real player and remembers the piece it was given.
class TracedPlayer final : public MusicPlayer {
public:
    explicit TracedPlayer(std::unique_ptr<MusicPlayer> inner)
        : m_inner(std::move(inner))
    {
    }
    void setFileName(const QString& path) override
    {
        calls << QStringLiteral("setFileName");
        file = path;
        m_inner->setFileName(path);
    }
    void open() override
    {
        calls << QStringLiteral("open");
        m_inner->open();
    }
    void play() override
    {
        calls << QStringLiteral("play");
        m_inner->play();
    }
    void stop() override
    {
        calls << QStringLiteral("stop");
        m_inner->stop();
    }
    void rewind() override
    {
        calls << QStringLiteral("rewind");
        m_inner->rewind();
    }
    MidiPlayer* midi() const { return dynamic_cast<MidiPlayer*>(m_inner.get()); }

    QStringList calls;
    QString file;

private:
    std::unique_ptr<MusicPlayer> m_inner;
};

// Stands in for the MIDI player where no SoundFont is installed.
class SilentPlayer final : public MusicPlayer {
public:
    void setFileName(const QString&) override { }
    void open() override { }
    void play() override { }
    void stop() override { }
    void rewind() override { }
};

bool soundFontInstalled()
{
    for (const QString& candidate : MidiPlayerOptions::defaultSoundFonts()) {
        if (dataFileExists(candidate))
            return true;
    }
    return false;
}

MidiPlayerOptions offline()
{
    MidiPlayerOptions options;
    options.output = MidiPlayerOptions::Output::Offline;
    return options;
}

// Watches the FIFOs put into the data folder. Opening one for writing without blocking succeeds
// only while someone has it open for reading, and nobody but the program could: that is a
// fault, and a blocked program is let go again by it.
class FifoWatch {
public:
    FifoWatch()
        : m_thread([this] { watch(); })
    {
    }
    ~FifoWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    void setFifos(const QStringList& paths)
    {
        std::lock_guard lock(m_mutex);
        m_paths.clear();
        for (const QString& path : paths)
            m_paths.push_back(QFile::encodeName(path));
    }
    QStringList takeOpened()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_opened, {});
    }

private:
    void watch()
    {
        while (!m_stop) {
            {
                std::lock_guard lock(m_mutex);
                for (const QByteArray& path : m_paths) {
                    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd < 0)
                        continue;
                    struct stat info { };
                    if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode))
                        m_opened << QFile::decodeName(path);
                    ::close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::mutex m_mutex;
    std::vector<QByteArray> m_paths;
    QStringList m_opened;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

// ---------------------------------------------------------------------------------------------

enum class Command { About, Help, Author, Copy, Music, Mail, Home, Exit, Studio };
// How a command is given: its toolbar button clicked, its action triggered, its menu item triggered,
// the catalogue's context menu popped up and the item chosen with the keyboard, or (exit only)
// the window's close button or a close request.
enum class Route { Button, Action, MenuItem, PopupMenu, CloseButton, CloseRequest };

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
    for (QAction* item : menu->actions()) {
        if (item->objectName() == QLatin1String(action))
            return item;
    }
    return nullptr;
}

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

struct Expected {
    QString text;
    QList<MessageRequest> dialogs;
    QString outcome; // for the figures
};

} // namespace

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
    QTreeWidgetItem* node(int categoryIndex, const QString& name) const;
    QPoint pointOf(QTreeWidgetItem* node);
    void doubleClickNode(QTreeWidgetItem* node);
    void popUpMenu(QTreeWidgetItem* node);

    // The model.
    Expected expectDisplay(const QString& relative);
    void openExpectation(QTreeWidgetItem* target, const QString& gesture);
    void checkDisplay(const Expected& expected, const QString& what);
    void checkDialogs(const QList<MessageRequest>& expected, const QString& what);
    void checkInvariants();

    QString where() const;
    void note(const QString& event);

    quint32 m_seed = 0;
    int m_actionCount = 0;
    int m_action = 0;
    QRandomGenerator m_rng;
    QStringList m_recent;

    std::unique_ptr<ProgramFolder> m_program;
    std::unique_ptr<MainWindow> m_window;
    TracedPlayer* m_player = nullptr; // owned by the window
    std::optional<MidiPlayer> m_probe; // tells what the real player makes of a piece
    FifoWatch* m_fifoWatch = nullptr;

    QList<MessageRequest> m_shown;
    int m_exitAnswer = ResultNone;
    int m_terminations = 0;
    QList<QUrl> m_urls;

    // The model's state.
    QString m_text;
    bool m_musicOn = false;
    int m_expectedTerminations = 0;
    QList<QUrl> m_expectedUrls;

    // The figures.
    QMap<QString, int> m_actions;
    QMap<QString, int> m_faults;
    QMap<QString, int> m_outcomes;
    QSet<QString> m_filesChecked;
    int m_displaysChecked = 0;
    int m_blocks = 0;
    int m_audibleBlocks = 0;
};

// Fails the test with the seed, the action and the last events.
#define CHECK(condition, what)                                                                               \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            QFAIL(qPrintable(where() + QStringLiteral("\n  ") + (what)));                                    \
    } while (false)

#define RETURN_IF_FAILED()                                                                                   \
    do {                                                                                                     \
        if (QTest::currentTestFailed())                                                                      \
            return;                                                                                          \
    } while (false)

namespace {
QtMessageHandler g_testHandler = nullptr;
} // namespace

void TestRandomActions::initTestCase()
{
    initSkin();
    // The offscreen platform says this on every popped-up menu.
    g_testHandler
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
              if (type == QtWarningMsg && text.startsWith(QLatin1String("This plugin does not support")))
                  return;
              g_testHandler(type, context, text);
          });
}

QString TestRandomActions::where() const
{
    return QStringLiteral("seed %1 (repeat with ZARNIVO_SEED=%1), action %2 of %3; last events:\n    %4")
        .arg(m_seed)
        .arg(m_action + 1)
        .arg(m_actionCount)
        .arg(m_recent.join(QStringLiteral("\n    ")));
}

void TestRandomActions::note(const QString& event)
{
    m_recent << QStringLiteral("#%1 %2").arg(m_action + 1).arg(event);
    if (m_recent.size() > 12)
        m_recent.removeFirst();
}

void TestRandomActions::randomActions()
{
    bool ok = false;
    m_seed = qEnvironmentVariable("ZARNIVO_SEED").toUInt(&ok);
    if (!ok)
        m_seed = quint32(QDateTime::currentMSecsSinceEpoch());
    m_actionCount = qEnvironmentVariableIntValue("ZARNIVO_ACTIONS", &ok);
    if (!ok || m_actionCount < 1)
        m_actionCount = 25000;
    m_rng.seed(m_seed);
    qInfo("seed %u, %d actions (repeat with ZARNIVO_SEED=%u)", m_seed, m_actionCount, m_seed);

    m_program = std::make_unique<ProgramFolder>(m_rng);
    std::unique_ptr<MusicPlayer> inner;
    if (soundFontInstalled()) {
        inner = std::make_unique<MidiPlayer>(offline());
        m_probe.emplace(offline());
    } else {
        qWarning("no General MIDI SoundFont installed: the music runs on a silent stand-in player");
        inner = std::make_unique<SilentPlayer>();
    }
    auto traced = std::make_unique<TracedPlayer>(std::move(inner));
    m_player = traced.get();

    MessageDialogs dialogs([this](const MessageRequest& request) {
        m_shown << request;
        return request.caption == MessageDialogs::exitQuestionRequest().caption ? m_exitAnswer
                                                                                : int(ResultOk);
    });
    m_window = std::make_unique<MainWindow>(m_program->folder(), dialogs, std::move(traced));
    m_window->setUrlOpener([this](const QUrl& url) {
        m_urls << url;
        return true;
    });
    connect(m_window.get(), &MainWindow::terminateRequested, this, [this] { ++m_terminations; });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    // The about text is shown at start-up, from an untouched folder.
    m_text = loadDataText(m_program->path(QStringLiteral("dat/about.wz")));
    QCOMPARE(m_window->codeView()->toPlainText(), m_text);
    QVERIFY(m_shown.isEmpty());

    FifoWatch fifoWatch;
    m_fifoWatch = &fifoWatch;
    for (m_action = 0; m_action < m_actionCount; ++m_action) {
        if (m_rng.bounded(100) < 35)
            injectFault();
        m_shown.clear();
        m_player->calls.clear();
        const int pick = m_rng.bounded(100);
        if (pick < 30) {
            treeAction();
        } else if (pick < 97) {
            const CommandInfo& info = Commands[m_rng.bounded(int(std::size(Commands)))];
            QList<Route> routes { Route::Button, Route::Action };
            if (info.inMenu)
                routes << Route::MenuItem << Route::PopupMenu;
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
    m_fifoWatch = nullptr;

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
    qInfo("outcomes checked: %s", qPrintable(figures(m_outcomes)));
    qInfo("files checked: %d displays of %lld files; music blocks rendered: %d (%d audible)%s",
        m_displaysChecked, qlonglong(m_filesChecked.size()), m_blocks, m_audibleBlocks,
        m_probe ? "" : " (silent stand-in player)");

    // Everything back in place, so the folder can go.
    for (FixtureFile& file : m_program->files())
        m_program->inject(file, Fault::Restored, m_rng);
    m_window.reset();
    m_program.reset();
}

void TestRandomActions::injectFault()
{
    QList<FixtureFile>& files = m_program->files();
    FixtureFile& file = files[m_rng.bounded(int(files.size()))];
    static const Fault faults[] = { Fault::Removed, Fault::Folder, Fault::Fifo, Fault::Unreadable,
        Fault::Emptied, Fault::InvalidBytes, Fault::OverCapacity, Fault::Rewritten, Fault::Restored,
        Fault::Restored, Fault::Restored, Fault::Restored };
    const Fault fault = faults[m_rng.bounded(int(std::size(faults)))];
    m_program->inject(file, fault, m_rng);
    ++m_faults[QString::fromLatin1(faultName(fault))];
    m_fifoWatch->setFifos(m_program->fifos());
    note(QStringLiteral("%1: %2").arg(file.relative, QLatin1String(faultName(fault))));
}

// ---------------------------------------------------------------------------------------------
// The model: what showing a data file does, worked out from the folder with the program's own
// reading functions.

Expected TestRandomActions::expectDisplay(const QString& relative)
{
    const QString path = m_program->path(relative);
    ++m_displaysChecked;
    m_filesChecked.insert(relative);
    if (!dataFileExists(path))
        return { m_text, { MessageDialogs::fileErrorRequest() }, QStringLiteral("file error report") };
    try {
        return { loadDataText(path), {}, QStringLiteral("shown") };
    } catch (const DataFileError& error) {
        return { m_text, { MessageDialogs::errorRequest(error.message()) }, QStringLiteral("error display") };
    }
}

void TestRandomActions::checkDialogs(const QList<MessageRequest>& expected, const QString& what)
{
    const QStringList shown = describe(m_shown);
    const QStringList wanted = describe(expected);
    CHECK(shown == wanted,
        QStringLiteral("%1: dialogs shown\n      %2\n    expected\n      %3")
            .arg(what, shown.join(QStringLiteral("\n      ")), wanted.join(QStringLiteral("\n      "))));
}

void TestRandomActions::checkDisplay(const Expected& expected, const QString& what)
{
    checkDialogs(expected.dialogs, what);
    RETURN_IF_FAILED();
    const QString shown = m_window->codeView()->toPlainText();
    if (shown != expected.text) {
        qsizetype at = 0;
        while (at < shown.size() && at < expected.text.size() && shown[at] == expected.text[at])
            ++at;
        CHECK(false,
            QStringLiteral("%1: the code window holds %2 characters, expected %3; first difference at %4: "
                           "\"%5\" instead of \"%6\"")
                .arg(what)
                .arg(shown.size())
                .arg(expected.text.size())
                .arg(at)
                .arg(shown.mid(at, 40), expected.text.mid(at, 40)));
    }
    m_text = expected.text;
    ++m_outcomes[expected.outcome];
}

void TestRandomActions::checkInvariants()
{
    // A studio window frees itself once its event loop is left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    CHECK(m_window->codeView()->toPlainText() == m_text, QStringLiteral("the code window changed"));
    CHECK(m_window->codeView()->isReadOnly(), QStringLiteral("the code window became editable"));
    CHECK(m_window->isMusicOn() == m_musicOn,
        QStringLiteral("isMusicOn() is %1, expected %2").arg(m_window->isMusicOn()).arg(m_musicOn));
    CHECK(m_terminations == m_expectedTerminations,
        QStringLiteral("%1 terminations requested, expected %2")
            .arg(m_terminations)
            .arg(m_expectedTerminations));
    CHECK(m_urls == m_expectedUrls, QStringLiteral("unexpected URLs opened"));
    CHECK(m_window->isVisible(), QStringLiteral("the main window went away"));
    CHECK(!QApplication::activeModalWidget(),
        QStringLiteral("a modal window is left: %1")
            .arg(QApplication::activeModalWidget()->metaObject()->className()));
    CHECK(!QApplication::activePopupWidget(), QStringLiteral("a popup is left open"));
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        CHECK(!widget->inherits("zarnivo::StudioWindow"), QStringLiteral("a studio window is left behind"));
        CHECK(widget == m_window.get() || !widget->isVisible(),
            QStringLiteral("a window is left open: %1").arg(widget->metaObject()->className()));
    }
    const QStringList fifos = m_fifoWatch->takeOpened();
    CHECK(fifos.isEmpty(),
        QStringLiteral("the program opened a FIFO for reading: %1").arg(fifos.join(QStringLiteral(", "))));
}

// ---------------------------------------------------------------------------------------------
// The catalogue.

QTreeWidgetItem* TestRandomActions::node(int categoryIndex, const QString& name) const
{
    QTreeWidgetItem* category = m_window->catalogueTree()->topLevelItem(categoryIndex);
    for (int i = 0; i < category->childCount(); ++i) {
        if (category->child(i)->text(0) == name)
            return category->child(i);
    }
    return nullptr;
}

QPoint TestRandomActions::pointOf(QTreeWidgetItem* node)
{
    CatalogueTree* tree = m_window->catalogueTree();
    if (node->parent())
        tree->expandItem(node->parent());
    tree->scrollToItem(node);
    const QRect rect = tree->visualItemRect(node);
    const int width = tree->viewport()->width();
    return { std::clamp(rect.left() + 12, 2, width - 2), rect.center().y() };
}

void TestRandomActions::doubleClickNode(QTreeWidgetItem* node)
{
    QWidget* viewport = m_window->catalogueTree()->viewport();
    const QPoint point = pointOf(node);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
}

// Right-clicks the node (or empty space) so that the catalogue's context menu pops up.
void TestRandomActions::popUpMenu(QTreeWidgetItem* node)
{
    CatalogueTree* tree = m_window->catalogueTree();
    QWidget* viewport = tree->viewport();
    const QPoint point = node ? pointOf(node) : QPoint(4, viewport->height() - 4);
    QTest::mousePress(viewport, Qt::RightButton, {}, point);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, point);
    QContextMenuEvent request(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
    QApplication::sendEvent(viewport, &request);
    CHECK(m_window->contextMenu()->isVisible(), QStringLiteral("no context menu popped up"));
    if (node)
        CHECK(tree->selectedNode() == node, QStringLiteral("the right click did not select the node"));
}

void TestRandomActions::openExpectation(QTreeWidgetItem* target, const QString& gesture)
{
    // A category, or nothing selected: the gesture opens nothing.
    if (!target || !target->parent()) {
        checkDisplay({ m_text, {}, QStringLiteral("nothing to open") },
            gesture + (target ? QStringLiteral(" on a category") : QStringLiteral(" without a selection")));
        return;
    }
    const int categoryIndex = m_window->catalogueTree()->indexOfTopLevelItem(target->parent());
    const QString relative
        = ProgramFolder::snippetPath(catalogue()[size_t(categoryIndex)].number, target->text(0));
    checkDisplay(expectDisplay(relative), gesture + QStringLiteral(" opening ") + relative);
}

void TestRandomActions::treeAction()
{
    CatalogueTree* tree = m_window->catalogueTree();

    // Mostly entries whose snippets the folder holds (whatever was done to them since).
    QTreeWidgetItem* target = nullptr;
    const int kind = m_rng.bounded(100);
    if (kind < 60) {
        QList<QString> snippets;
        for (const FixtureFile& file : m_program->files()) {
            if (file.relative.count(QLatin1Char('/')) == 2)
                snippets << file.relative;
        }
        const QStringList parts = snippets.at(m_rng.bounded(int(snippets.size()))).split(QLatin1Char('/'));
        const int number = parts[1].toInt();
        for (size_t i = 0; i < catalogue().size(); ++i) {
            if (catalogue()[i].number == number)
                target = node(int(i), parts[2].chopped(3));
        }
    } else if (kind < 90) {
        const int categoryIndex = m_rng.bounded(int(catalogue().size()));
        const QStringList& entries = catalogue()[size_t(categoryIndex)].entries;
        target = node(categoryIndex, entries.at(m_rng.bounded(int(entries.size()))));
    } else {
        target = tree->topLevelItem(m_rng.bounded(tree->topLevelItemCount()));
    }
    CHECK(target, QStringLiteral("a catalogue entry is missing from the tree"));

    Unprivileged asNobody;
    switch (m_rng.bounded(8)) {
    case 0:
    case 1:
        note(QStringLiteral("double-click on \"%1\"").arg(target->text(0)));
        ++m_actions[QStringLiteral("tree: double-click")];
        doubleClickNode(target);
        CHECK(tree->selectedNode() == target, QStringLiteral("the double-click selected another node"));
        openExpectation(target, QStringLiteral("double-click"));
        break;
    case 2: {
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
        doubleClickNode(category);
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
        if (m_rng.bounded(4)) {
            QTreeWidgetItem* category = tree->topLevelItem(m_rng.bounded(tree->topLevelItemCount()));
            on = m_rng.bounded(3) ? category->child(m_rng.bounded(category->childCount())) : category;
        } else {
            tree->collapseAll();
        }
        popUpMenu(on);
        RETURN_IF_FAILED();
        QMenu* menu = m_window->contextMenu();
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
    Unprivileged asNobody;
    performCommand(info, route);
    RETURN_IF_FAILED();
    checkDisplay(expectDisplay(relative), QLatin1String(info.name));
}

void TestRandomActions::copyCommand(const CommandInfo& info, Route route)
{
    QPlainTextEdit* code = m_window->codeView();
    const QString text = code->toPlainText();
    const int from = m_rng.bounded(int(text.size()) + 1);
    const int to = m_rng.bounded(4) ? m_rng.bounded(int(text.size()) + 1) : from;
    QTextCursor cursor = code->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    code->setTextCursor(cursor);
    const QString before = QStringLiteral("clipboard before #%1").arg(m_action);
    QApplication::clipboard()->setText(before);

    performCommand(info, route);
    RETURN_IF_FAILED();
    const QString expected = from == to ? before : text.mid(std::min(from, to), std::abs(to - from));
    CHECK(QApplication::clipboard()->text() == expected,
        QStringLiteral("copying %1..%2 put %3 characters on the clipboard, expected %4")
            .arg(from)
            .arg(to)
            .arg(QApplication::clipboard()->text().size())
            .arg(expected.size()));
    checkDisplay({ m_text, {}, QStringLiteral("copied") }, QStringLiteral("copy"));
}

void TestRandomActions::musicCommand(const CommandInfo& info, Route route)
{
    Unprivileged asNobody;
    const bool wasOn = m_musicOn;
    performCommand(info, route);
    RETURN_IF_FAILED();
    // The switch flips first, whatever happens next.
    m_musicOn = !wasOn;
    if (wasOn) {
        CHECK(m_player->calls == QStringList({ "stop", "rewind" }),
            QStringLiteral("switching off did %1").arg(m_player->calls.join(QStringLiteral(", "))));
        checkDisplay({ m_text, {}, QStringLiteral("music off") }, QStringLiteral("music off"));
        return;
    }

    QStringList pieces;
    bool anyMissing = false;
    for (int piece = 0; piece < 3; ++piece) {
        pieces << m_program->path(QStringLiteral("dat/music%1.mid").arg(piece));
        anyMissing = anyMissing || !dataFileExists(pieces.last());
    }
    if (m_player->calls.isEmpty()) {
        // The piece drawn is not there.
        CHECK(anyMissing, QStringLiteral("every piece is there, yet the music did not start"));
        checkDisplay(
            { m_text, { MessageDialogs::fileErrorRequest() }, QStringLiteral("music: file error report") },
            QStringLiteral("music on"));
        return;
    }
    CHECK(pieces.contains(m_player->file), QStringLiteral("the music played %1").arg(m_player->file));
    CHECK(dataFileExists(m_player->file),
        QStringLiteral("the music opened %1, which is not there").arg(m_player->file));
    Expected expected { m_text, {}, QStringLiteral("music: playing") };
    if (m_probe) {
        m_probe->setFileName(m_player->file);
        try {
            m_probe->open();
            m_probe->close();
        } catch (const MusicError& error) {
            expected = { m_text, { MessageDialogs::errorRequest(error.message()) },
                QStringLiteral("music: error display") };
        }
    }
    const QStringList calls = expected.dialogs.isEmpty() ? QStringList { "setFileName", "open", "play" }
                                                         : QStringList { "setFileName", "open" };
    CHECK(m_player->calls == calls,
        QStringLiteral("switching on did %1").arg(m_player->calls.join(QStringLiteral(", "))));
    checkDisplay(expected, QStringLiteral("music on with ") + QFileInfo(m_player->file).fileName());
}

void TestRandomActions::urlCommand(const CommandInfo& info, Route route, const QUrl& url)
{
    performCommand(info, route);
    RETURN_IF_FAILED();
    m_expectedUrls << url;
    checkDisplay({ m_text, {}, QStringLiteral("URL handed on") }, QLatin1String(info.name));
}

void TestRandomActions::exitCommand(const CommandInfo& info, Route route)
{
    // Yes, no, the question closed, and answers the question does not offer.
    static const int answers[] = { ResultYes, ResultNo, ResultNone, ResultOk, 2 };
    m_exitAnswer = answers[m_rng.bounded(int(std::size(answers)))];
    note(QStringLiteral("  answered %1").arg(m_exitAnswer));
    performCommand(info, route);
    RETURN_IF_FAILED();
    if (m_exitAnswer == ResultYes)
        ++m_expectedTerminations;
    checkDisplay(
        { m_text, { MessageDialogs::exitQuestionRequest() },
            m_exitAnswer == ResultYes ? QStringLiteral("exit: yes") : QStringLiteral("exit: not yes") },
        QStringLiteral("exit"));
}

void TestRandomActions::studioCommand(const CommandInfo& info, Route route)
{
    // The window is modal: it is closed from inside its own event loop, the way the user would.
    const int how = m_rng.bounded(3);
    QPointer<QWidget> studio;
    QString found;
    QTimer closer;
    closer.setInterval(0);
    connect(&closer, &QTimer::timeout, this, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* target = modal;
        if (!target) {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->inherits("zarnivo::StudioWindow") && widget->isVisible())
                    target = widget;
            }
        }
        if (!target)
            return;
        closer.stop();
        studio = target;
        int studios = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            studios += widget->inherits("zarnivo::StudioWindow") ? 1 : 0;
        found = QStringLiteral("%1, %2, %3 studio windows")
                    .arg(QLatin1String(target->metaObject()->className()),
                        modal ? QStringLiteral("modal") : QStringLiteral("not modal"))
                    .arg(studios);
        if (how == 0)
            target->close();
        else if (how == 1)
            QTest::keyClick(target, Qt::Key_Escape);
        else
            QTest::mouseClick(
                target->findChild<SkinFrame*>()->titleButton(QStringLiteral("close")), Qt::LeftButton);
    });
    closer.start();
    performCommand(info, route);
    closer.stop();
    RETURN_IF_FAILED();
    CHECK(found == QStringLiteral("zarnivo::StudioWindow, modal, 1 studio windows"),
        QStringLiteral("the studio window command showed: %1")
            .arg(found.isEmpty() ? QStringLiteral("nothing") : found));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CHECK(studio.isNull(), QStringLiteral("the closed studio window was not freed"));
    checkDisplay({ m_text, {}, QStringLiteral("studio window shown") }, QStringLiteral("studio window"));
}

void TestRandomActions::renderBlock()
{
    ++m_actions[QStringLiteral("render a block")];
    note(QStringLiteral("render a block"));
    MidiPlayer* midi = m_player->midi();
    if (!midi)
        return;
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
