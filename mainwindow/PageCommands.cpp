/*
 * Takes an effect out of the program in three ways: as a standalone page saved where the user
 * chooses, as a page written into a private temporary folder and handed to the desktop's browser,
 * or merged into, updated in or removed from a page the user already has. Each command asks its
 * questions through m_dialogs and the file chooser. A PageError from the page helpers is shown
 * with showError and ends the command. The command emits note only once it has succeeded. The
 * folder of the last page written is kept in QSettings and offered the next time.
 */
#include "mainwindow/PageCommands.h"

#include "webpage/EffectPage.h"
#include "webpage/HostPage.h"
#include "webpage/PageFile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace zarnivo {

namespace {

// Both save and insert limit the file chooser to pages; saveAsPage also adds the suffix itself
// when the user leaves it off.
const QString PageFilter = QStringLiteral("网页 (*.html *.htm)");
// Settings key that rememberFolder writes and lastFolder reads.
const char LastFolderKey[] = "pages/lastFolder";

// Every read and write goes through a fresh QSettings object under the same two names, so the
// remembered folder lasts from one run to the next.
QSettings settings()
{
    return QSettings(QStringLiteral("Kelvadri"), QStringLiteral("Zarnivo"));
}

// A file name made of the effect's name: nothing a file system refuses.
QString fileNameFor(const QString& name)
{
    // Each character in the set below becomes an underscore: "a/b:c" gives "a_b_c.html".
    QString safe = name;
    for (const QChar c : QStringLiteral("/\\\\:*?\"<>|"))
        safe.replace(c, QLatin1Char('_'));
    // A name that is empty or only spaces after the replacing falls back to a default name, so the
    // proposed file is never just ".html".
    return (safe.trimmed().isEmpty() ? QStringLiteral("特效") : safe.trimmed()) + QStringLiteral(".html");
}

// A question box with the Help icon and the program's title; the buttons carry their own result
// codes, so callers compare the answer against the Answer values.
MessageRequest question(const QString& text, QList<MessageButton> buttons)
{
    return { MessageIcon::Help, QStringLiteral("Zarnivo"), text, std::move(buttons), Qt::ArrowCursor };
}

// The preview of a change, short enough for a message box.
QString shortened(const QString& preview)
{
    // With 45 lines, the first 40 are kept, followed by a line saying that 5 more follow.
    const QStringList lines = preview.split(QLatin1Char('\n'));
    constexpr qsizetype MaxLines = 40;
    if (lines.size() <= MaxLines)
        return preview;
    return lines.mid(0, MaxLines).join(QLatin1Char('\n'))
        + QStringLiteral("\n……（还有 %1 行）").arg(lines.size() - MaxLines);
}

} // namespace

// The object is a child of window, so it lives and dies with the main window, and the temporary
// folder of browser pages goes with it.
PageCommands::PageCommands(QWidget* window, MessageDialogs dialogs, UrlOpener openUrl)
    : QObject(window)
    , m_window(window)
    , m_dialogs(std::move(dialogs))
    , m_openUrl(std::move(openUrl))
{
    // Qt's own overwrite question is turned off because saveAsPage may still add ".html" to the
    // chosen name, and only the completed name can be checked for an existing file.
    m_chooser.saveFile = [this](const QString& caption, const QString& proposed, const QString& filter) {
        // We ask about replacing a file ourselves, after the name is complete.
        return QFileDialog::getSaveFileName(
            m_window, caption, proposed, filter, nullptr, QFileDialog::DontConfirmOverwrite);
    };
    // The open dialog starts in the folder it is given and uses the same page filter; an empty
    // result means the user cancelled.
    m_chooser.openFile = [this](const QString& caption, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(m_window, caption, folder, filter);
    };
}

PageCommands::~PageCommands() = default;

// Falls back from the remembered folder to Documents, then to the home folder, skipping any folder
// that no longer exists.
QString PageCommands::lastFolder() const
{
    const QString folder = settings().value(QLatin1String(LastFolderKey)).toString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void PageCommands::rememberFolder(const QString& filePath)
{
    // Keeps the folder, not the file, so the next chooser opens beside the page last written.
    settings().setValue(QLatin1String(LastFolderKey), QFileInfo(filePath).absolutePath());
}

QString PageCommands::browserFolder() const
{
    // Empty until openInBrowser has made its folder, and again after a failed attempt to make one.
    return m_browserPages ? m_browserPages->path() : QString();
}

void PageCommands::saveAsPage(const QString& name, const QString& code)
{
    // The proposed path joins the remembered folder and a name made from the effect's name.
    QString path = m_chooser.saveFile(
        QStringLiteral("保存为网页"), QDir(lastFolder()).filePath(fileNameFor(name)), PageFilter);
    // An empty path is a cancelled dialog: nothing is written and no note is shown.
    if (path.isEmpty())
        return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    // "demo" becomes "demo.html", while "Demo.HTM" is kept as it is, because the suffix is
    // compared in lower case.
    if (suffix != QLatin1String("html") && suffix != QLatin1String("htm"))
        path += QStringLiteral(".html");
    const QFileInfo target(path);
    // Only an existing regular file leads to the question. Closing the box gives neither Replace
    // nor ResultNo, and that also stops the save.
    if (target.exists() && target.isFile()
        && m_dialogs.ask(question(QStringLiteral("“%1”已经存在。要替换它吗？").arg(target.fileName()),
               { { QStringLiteral("替换(&R)"), Replace }, { QStringLiteral("取消"), ResultNo } }))
            != Replace)
        return;
    try {
        writeFileAtomically(path, effectPage(name, code));
    } catch (const PageError& error) {
        m_dialogs.showError(error.message());
        return;
    }
    // The folder is remembered only after the write has succeeded.
    rememberFolder(path);
    emit note(QStringLiteral("已保存为网页：%1").arg(QDir::toNativeSeparators(path)));
}

void PageCommands::openInBrowser(const QString& name, const QString& code)
{
    // The folder is made once and reused by later calls. An effect with the same name is written
    // over its earlier page there.
    if (!m_browserPages || !m_browserPages->isValid()) {
        // Private to the user (0700), removed when the program ends.
        m_browserPages
            = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("zarnivo-pages-XXXXXX")));
        // On failure the pointer is reset, so the next call tries again instead of holding an
        // invalid folder.
        if (!m_browserPages->isValid()) {
            m_dialogs.showError(QStringLiteral("无法创建临时文件夹，不能在浏览器中打开：%1")
                                    .arg(m_browserPages->errorString()));
            m_browserPages.reset();
            return;
        }
    }
    const QString path = m_browserPages->filePath(fileNameFor(name));
    try {
        writeFileAtomically(path, effectPage(name, code));
    } catch (const PageError& error) {
        m_dialogs.showError(error.message());
        return;
    }
    // When the opener fails, the page stays in the temporary folder and the message gives its
    // path, so the user can open it by hand.
    if (!m_openUrl(QUrl::fromLocalFile(path))) {
        m_dialogs.showError(QStringLiteral("没有找到可以打开网页的浏览器。\n网页已经保存在：\n%1\n"
                                           "可以自己用浏览器打开它（程序退出时会删除这个文件）。")
                                .arg(QDir::toNativeSeparators(path)));
        return;
    }
    emit note(QStringLiteral("已交给浏览器打开：%1").arg(name));
}

std::optional<MarkupSpot> PageCommands::askSpot(const HostPage& page, const QString& fileName) const
{
    // A page with the marker is never asked about; the markup goes after the marker.
    if (page.hasMarker())
        return MarkupSpot::Marker;
    const int answer = m_dialogs.ask(question(
        QStringLiteral(
            "“%1”里没有 %2 标记。\n特效要显示的内容放在哪里？（样式总是放进 <head>，脚本放在 </body> 之前）")
            .arg(fileName, HostPage::markerComment()),
        { { QStringLiteral("<body> 开头(&S)"), AtBodyStart },
            { QStringLiteral("</body> 之前(&E)"), AtBodyEnd }, { QStringLiteral("取消"), ResultNo } }));
    // Any other answer, including closing the box, is a cancel and gives nullopt.
    if (answer == AtBodyStart)
        return MarkupSpot::BodyStart;
    if (answer == AtBodyEnd)
        return MarkupSpot::BodyEnd;
    return std::nullopt;
}

void PageCommands::insertIntoPage(const QString& name, const QString& code)
{
    const QString path = m_chooser.openFile(QStringLiteral("插入到我的网页"), lastFolder(), PageFilter);
    if (path.isEmpty())
        return;
    const QString fileName = QFileInfo(path).fileName();
    try {
        // Everything from reading the file to writing it sits in one try block, so a PageError at
        // any step shows its message and leaves the file as it was.
        const QByteArray bytes = readPageForChange(path);
        const HostPage page(bytes);
        HostPage::Change change;
        QString what;
        // An effect already in the page offers update or remove. Updating asks for the spot again,
        // because the inserted change replaces what is there with the code window's current code.
        if (page.contains(name)) {
            const int answer = m_dialogs.ask(question(
                QStringLiteral(
                    "“%1”里已经插入过特效“%2”。\n更新：换成现在代码窗口里的代码；删除：把它从网页中去掉。")
                    .arg(fileName, name),
                { { QStringLiteral("更新(&U)"), Update }, { QStringLiteral("删除(&D)"), Remove },
                    { QStringLiteral("取消"), ResultNo } }));
            if (answer == Update) {
                const std::optional<MarkupSpot> spot = askSpot(page, fileName);
                if (!spot)
                    return;
                change = page.inserted(name, code, *spot);
                what = QStringLiteral("已更新“%1”里的特效“%2”").arg(fileName, name);
            } else if (answer == Remove) {
                change = page.removed(name);
                what = QStringLiteral("已从“%1”中删除特效“%2”").arg(fileName, name);
            } else {
                return;
            }
        } else {
            const std::optional<MarkupSpot> spot = askSpot(page, fileName);
            if (!spot)
                return;
            change = page.inserted(name, code, *spot);
            what = QStringLiteral("已把特效“%1”插入到“%2”").arg(name, fileName);
        }
        // Only the backup's file name is shown; backupPath decides where it goes.
        const QString backup = QFileInfo(backupPath(path)).fileName();
        // The user sees the encoding, the backup name and a preview cut to 40 lines before
        // anything is written; anything but Write leaves the page untouched.
        if (m_dialogs.ask(question(QStringLiteral("将要这样修改“%1”（%2 编码），原来的网页备份为“%3”：\n\n%4")
                                       .arg(fileName, page.encoding(), backup, shortened(change.preview)),
                { { QStringLiteral("修改(&W)"), Write }, { QStringLiteral("取消"), ResultNo } }))
            != Write)
            return;
        // The original bytes are handed over together with the changed page.
        writeChangedPage(path, bytes, change.page);
        rememberFolder(path);
        emit note(QStringLiteral("%1（备份：%2）").arg(what, backup));
    } catch (const PageError& error) {
        m_dialogs.showError(error.message());
    }
}

} // namespace zarnivo
