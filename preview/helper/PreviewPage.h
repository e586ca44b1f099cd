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

    // Time in these rules is processor time the page really ran, not time on the clock: on a busy
    // machine a page runs slower and is judged the same.
    struct Limits {
        int answerMs = 3000; // a page whose main thread runs this long without answering is stuck
        int busyMs = 10000; // a page that keeps this busy this long is stopped
        double busyShare = 0.9; // of one core: every thread of its web process, and its share of
                                // this process's own work (compositing, its reports)
        qint64 memoryBytes = qint64(1) << 30; // across all the engine's processes
        int dialogs = 10; // alert, confirm and prompt per run
        int windows = 10; // window.open per run
    };
    // How often the page is watched.
    static constexpr int WatchMs = 250;
    // Reports sent one by one, at most, after a first burst of ReportBurst.
    static constexpr int ReportsPerSecond = 20;
    static constexpr int ReportBurst = 50;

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
    // Says something about the preview itself in the strip, with the document shown.
    void addNote(const QString& text) { reportNow(PreviewEvent { PreviewEvent::Kind::Note, text, 0 }); }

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
    // Reports go out at a bounded rate: a repeat of the last one is only counted, and what comes
    // faster than ReportsPerSecond (after a first burst) is counted and summed up each second.
    void report(PreviewEvent::Kind kind, const QString& text, int line = 0);
    // What the preview itself says (a runaway stopped) is never held back.
    void reportNow(const PreviewEvent& event);
    void sumUpReports();
    void resetReports();
    bool mayAsk();
    int askWith(QDialog& dialog);
    // Loads url, or, while a dialog is open, closes it and loads once its call has returned.
    void navigate(const QUrl& url, bool rerun = false);
    // Carries out the navigation that was held back, if any (a reload only where mayReload);
    // false when none was waiting.
    bool navigatePending(bool mayReload = true);
    void watch();
    // The probe has waited while the page's main thread ran ms of processor time.
    bool probeOverdue(int ms) const;
    struct Work {
        double mainThreadMs; // the web process's main thread, where the page's scripts run
        double pageMs; // all the web process's threads, and this process's share
    };
    // Processor time the page has run so far; nothing when its process is gone. Where the system
    // gives no such figures, the main thread's is the time on the clock and the page's unknown
    // (-1): a stuck page is still stopped, by the clock, and a busy one is not judged.
    std::optional<Work> workOf(qint64 pid) const;
    // The main thread's processor time (or the clock's, as above); -1 when its process is gone.
    double mainThreadMs(qint64 pid) const;
    void resetWatch();
    enum class AfterStop {
        LoadAgain, // a load the kill broke is tried once more: the page before may have been at fault
        AskNoMore, // the page poured out dialogs or windows: tried again, it asks the user nothing
    };
    // Kills the page's process; why goes to the strip.
    void stopRunaway(const QString& why, AfterStop after = AfterStop::LoadAgain);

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
    double m_probeSentMs = 0; // the main thread's processor time when the probe was sent
    quint64 m_probe = 0; // the probe waiting for its answer; 0 for none
    quint64 m_lastProbe = 0;
    struct CpuSample {
        qint64 atMs;
        double pageMs;
    };
    qint64 m_watchedPid = 0;
    std::deque<CpuSample> m_cpu;
    QElapsedTimer m_clock;
    bool m_killing = false; // the page's process was killed; its end is not yet reported
    // The blank page asked for on clear() has not finished loading. The engine drops a load asked
    // for while the blank page commits, without a word; the next effect waits for it.
    bool m_blanking = false;
    int m_dialogs = 0;
    int m_windows = 0;
    QString m_html; // of the document, for loading it again after a kill
    bool m_triedAgain = false;
    bool m_askNoMore = false; // until the user runs an effect again

    std::optional<PreviewEvent> m_lastReported;
    qint64 m_repeats = 0; // of m_lastReported, not sent yet
    qint64 m_unlisted = 0; // reports that came too fast, not sent
    double m_reportBudget = 0;
    qint64 m_budgetAtMs = 0;
    QTimer m_sumUp;
};

} // namespace zarnivo
