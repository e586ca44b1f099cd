#pragma once

#include "preview/PreviewProtocol.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <optional>

namespace zarnivo {

// The main program's way to the preview. The first show() starts the zarnivo-preview helper,
// which keeps running, so later previews find the engine warm; it ends when this object is
// destroyed (or the program ends, which closes its input), or a few minutes after the user closed
// its window. Nothing here waits, destruction included: the outcome comes back as signals, and
// after a failure the next show() starts a fresh helper. A helper let go is asked to end and
// left to the application, which kills it should it not end within a few seconds; only when the
// application itself ends, its windows gone, does it wait for those few seconds at most.
class PreviewClient : public QObject {
    Q_OBJECT

public:
    explicit PreviewClient(QObject* parent = nullptr);
    ~PreviewClient() override;

    // zarnivo-preview beside the running program.
    static QString defaultHelperPath();
    // Used from the next start of the helper on.
    void setHelperPath(const QString& path) { m_helperPath = path; }
    const QString& helperPath() const { return m_helperPath; }
    void setHelperArguments(const QStringList& arguments) { m_helperArguments = arguments; }

    // Shows html running in the preview window, titled with the effect's name (title may be
    // empty). A second call replaces the page shown. With a placement, a preview window that is
    // not open yet opens beside the main window. While the helper still prepares a page, further
    // calls (a held key) wait, and only the last of them is shown when it is done. Code larger
    // than PreviewMaxHtmlBytes is refused.
    void show(const QString& title, const QString& html,
        const std::optional<PreviewPlacement>& placement = std::nullopt);

    bool isRunning() const { return m_helper != nullptr; }

signals:
    // The page of the latest show() finished loading (again, when the user runs it again).
    void loaded(bool ok);
    // Something the page of the latest show() did: a script error, a request it was refused...
    void reported(const PreviewEvent& event);
    // The user clicked a problem of the latest page that names a line of the effect's code.
    void lineRequested(int line);
    // The preview could not be shown: the helper is missing, did not start, or ended. The
    // message says what failed and why; it may come during show() or later.
    void failed(const QString& message);

private:
    bool startHelper();
    void send(PreviewPageFrame frame);
    // The page awaited is ready (or will never be): the one waiting, if any, goes.
    void pageDone();
    void readOutput();
    void readErrors();
    void helperFinished(int exitCode, QProcess::ExitStatus status);
    void helperError(QProcess::ProcessError error);
    void fail(const QString& message);
    void dropHelper();
    void retireHelper();

    QString m_helperPath;
    QStringList m_helperArguments;
    QPointer<QProcess> m_helper;
    QByteArray m_output;
    QByteArray m_errorTail;
    QString m_fatal;
    quint64 m_lastPage = 0;
    quint64 m_awaited = 0; // sent, not loaded yet
    std::optional<PreviewPageFrame> m_waiting; // the latest call while one was awaited
    QTimer m_awaitLimit;
};

} // namespace zarnivo
