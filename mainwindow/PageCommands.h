#pragma once

#include "core/MessageDialogs.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QTemporaryDir;
class QWidget;

namespace zarnivo {

class HostPage;
enum class MarkupSpot;

// The commands that take an effect out of the program: save it as a page, open it in the
// desktop's browser, insert it into (update it in, remove it from) the user's own page. They ask
// through the window's message dialogs and file chooser, and say what they did in a note.
class PageCommands : public QObject {
    Q_OBJECT

public:
    // How the user picks files; Qt's file dialogs by default.
    struct FileChooser {
        std::function<QString(const QString& caption, const QString& proposedPath, const QString& filter)>
            saveFile;
        std::function<QString(const QString& caption, const QString& folder, const QString& filter)> openFile;
    };
    using UrlOpener = std::function<bool(const QUrl&)>;

    // Results of the questions' own buttons.
    enum Answer { Write = 100, Update, Remove, AtBodyStart, AtBodyEnd, Replace };

    PageCommands(QWidget* window, MessageDialogs dialogs, UrlOpener openUrl);
    ~PageCommands() override;

    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    void saveAsPage(const QString& name, const QString& code);
    void openInBrowser(const QString& name, const QString& code);
    void insertIntoPage(const QString& name, const QString& code);

    // The folder of the pages opened in the browser, removed with this object; empty before
    // the first.
    QString browserFolder() const;

signals:
    void note(const QString& text);

private:
    QString lastFolder() const;
    // Where the markup goes: after the page's marker, else where the user says; none: cancelled.
    std::optional<MarkupSpot> askSpot(const HostPage& page, const QString& fileName) const;
    void rememberFolder(const QString& filePath);

    QWidget* m_window;
    MessageDialogs m_dialogs;
    UrlOpener m_openUrl;
    FileChooser m_chooser;
    std::unique_ptr<QTemporaryDir> m_browserPages;
};

} // namespace zarnivo
