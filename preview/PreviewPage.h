#pragma once

#include "preview/PreviewProtocol.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <optional>

class QDialog;
class QWebEngineLoadingInfo;

namespace zarnivo {

class PreviewProfile;

// A page that runs one effect at a time, contained: it stays on the effect's document, opens no
// windows, and reports each script error, refused request and dialog as it happens.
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

    PreviewPage(PreviewProfile* setup, DialogPolicy policy, QObject* parent = nullptr);
    ~PreviewPage() override;

    // Runs html as a new document, replacing the one shown (and any dialog it has open).
    void run(const QString& html);
    // Runs the current document again from the start.
    void rerun();
    // Stops the effect and shows an empty page.
    void clear();

    const QUrl& document() const { return m_document; }

signals:
    void reported(const PreviewEvent& event);
    // The document shown finished loading (again, after a rerun).
    void documentLoaded(bool ok);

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

    PreviewProfile* m_setup;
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
};

} // namespace zarnivo
