#pragma once

#include "preview/PreviewProtocol.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <deque>
#include <optional>

class QDialog;
class QWebEngineLoadingInfo;

namespace zarnivo {

class PreviewProfile;

// A page that runs one effect at a time, contained: it stays on the effect's document, opens no
// windows, and reports each script error, refused request and dialog as it happens. A page that
// stops answering, keeps a core busy, grows past a memory bound or pours out dialogs or windows is
// stopped (its web process killed), so that the next effect always gets a working page.
class PreviewPage : public QWebEnginePage {
    Q_OBJECT

public:
    enum class DialogPolicy {
        Ask, // alert, confirm and prompt show small dialogs over the view
        AnswerAtOnce, // they are only reported and answered with OK at once: nobody is there
    };

    // Dialogs asked per run; after that they are only reported, so a loop of alerts cannot
    // hold the preview.
    static constexpr int MaxDialogsAsked = 3;

    struct Limits {
        int answerMs = 3000; // a page that answers nothing this long is stuck in a loop
        int busyMs = 10000; // a page that keeps its process this busy this long is stopped
        double busyShare = 0.9; // of one core, running or waiting to run
        qint64 memoryBytes = qint64(1) << 30; // across all the engine's processes
        int dialogs = 10; // alert, confirm and prompt per run
        int windows = 10; // window.open per run
    };
    // How often the page is watched.
    static constexpr int WatchMs = 250;

    PreviewPage(PreviewProfile* profile, DialogPolicy policy, QObject* parent = nullptr);
    ~PreviewPage() override;

    void setLimits(const Limits& limits) { m_limits = limits; }
    // False while the page has left the watch's last question unanswered for a while; such a
    // page is stopped at once when it is replaced.
    bool isAnswering() const;
    const Limits& limits() const { return m_limits; }
    // Proportional set size of this process and all it started, in bytes; 0 when unknown.
    static qint64 engineMemory();

    // Runs html as a new document, replacing the one shown (and any dialog it has open).
    void run(const QString& html);
    // Runs the current document again from the start.
    void rerun();
    // Stops the effect and shows an empty page.
    void clear();

    const QUrl& document() const { return m_document; }

    // Back, Forward, SavePage and ViewSource do nothing here; Reload runs the effect again.
    void triggerAction(WebAction action, bool checked = false) override;

signals:
    void reported(const PreviewEvent& event);
    // The document shown finished loading (again, after a rerun).
    void documentLoaded(bool ok);
    // The user pressed Esc in the page, and the page did not take it for itself.
    void escapeNotTaken();

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
        const QString& sourceID) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
        QString* result) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    void leaveRefused(const QWebEngineLoadingInfo& info);
    void finishLoading(bool ok);
    void pollReadyState();
    void report(PreviewEvent::Kind kind, const QString& text, int line = 0);
    bool mayAsk();
    int askWith(QDialog& dialog);
    // Loads url, or, while a dialog is open, closes it and loads once its call has returned.
    void navigate(const QUrl& url, bool rerun = false);
    void watch();
    bool probeOverdue(int ms) const;
    void resetWatch();
    // Kills the page's process; why goes to the strip.
    void stopRunaway(const QString& why);
    void renderProcessEnded(RenderProcessTerminationStatus status, int exitCode);

    PreviewProfile* m_profile;
    DialogPolicy m_policy;
    QUrl m_document;
    QUrl m_refusedNavigation;
    bool m_loading = false;
    QTimer m_readyPoll;
    int m_dialogsAsked = 0;
    QPointer<QDialog> m_openDialog;
    struct Navigation {
        QUrl url;
        bool rerun;
    };
    std::optional<Navigation> m_pending;

    Limits m_limits;
    QTimer m_watch;
    QElapsedTimer m_probeSent;
    quint64 m_probe = 0; // the probe waiting for its answer; 0 for none
    quint64 m_lastProbe = 0;
    struct CpuSample {
        qint64 atMs;
        double demandMs;
    };
    qint64 m_watchedPid = 0;
    std::deque<CpuSample> m_cpu;
    QElapsedTimer m_clock;
    bool m_killing = false; // the page's process was killed; its end is not yet reported
    int m_dialogs = 0;
    int m_windows = 0;
    QString m_html; // of the document, for loading it again after a kill
    bool m_triedAgain = false;
};

} // namespace zarnivo
