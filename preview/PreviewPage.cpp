/*
 * Runs one effect's html at a time under a URL that the PreviewProfile publishes, and turns engine
 * callbacks into PreviewEvent reports sent through `reported`. These callbacks cover console
 * errors, dialogs, refused navigations and requests, denied permissions and render-process ends.
 * run, rerun and clear all load through navigate. While a dialog is open, navigate stores the load
 * and rejects the dialog, and askWith starts that load once exec has returned. documentLoaded is
 * emitted at most once per load through finishLoading. It is fed by loadingChanged or, when a
 * refused navigation swallowed the engine's load report, by polling readyState. The shown
 * document's URL is withdrawn from the profile when it is replaced or cleared, or when the page is
 * destroyed.
 */
#include "preview/PreviewPage.h"

#include "preview/PreviewProfile.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace zarnivo {
namespace {

const QString DialogTitle = QStringLiteral("网页消息");

// Compares URLs with their fragments removed, so "doc#a" and "doc#b" count as the same document
// and in-page anchor jumps are not treated as leaving it.
bool sameDocument(const QUrl& a, const QUrl& b)
{
    return a.adjusted(QUrl::RemoveFragment) == b.adjusted(QUrl::RemoveFragment);
}

} // namespace

PreviewPage::PreviewPage(PreviewProfile* setup, DialogPolicy policy, QObject* parent)
    : QWebEnginePage(setup->profile(), parent)
    , m_setup(setup)
    , m_policy(policy)
{
    setBackgroundColor(Qt::white);

    // Load reports come in for every URL the main frame tries, so those for other URLs go to
    // leaveRefused. Only reports for the current document drive m_loading and documentLoaded.
    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (m_document.isEmpty())
            return;
        if (!sameDocument(info.url(), m_document)) {
            leaveRefused(info);
            return;
        }
        // A start seen here also covers loads the page starts by itself, so the per-run dialog
        // count is reset for those too.
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            m_dialogsAsked = 0;
            m_loading = true;
        } else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
            finishLoading(true);
        } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
            finishLoading(false);
        }
    });
    // The poll only runs after leaveRefused found the document's load report lost, and every path
    // that ends or replaces a load stops it.
    m_readyPoll.setInterval(50);
    connect(&m_readyPoll, &QTimer::timeout, this, &PreviewPage::pollReadyState);
    // The profile reports blocked requests together with the document that made them; one from a
    // document this page has already replaced is dropped here.
    connect(setup, &PreviewProfile::requestBlocked, this, [this](const QUrl& document, const QUrl& url) {
        if (!m_document.isEmpty() && sameDocument(document, m_document))
            report(PreviewEvent::Kind::BlockedRequest, url.toString());
    });
    // Download refusals carry the page that asked, so the pointer comparison keeps other pages'
    // refusals out of this page's reports.
    connect(setup, &PreviewProfile::downloadRefused, this, [this](QWebEnginePage* page, const QUrl& url) {
        if (page == this)
            report(PreviewEvent::Kind::Note, QStringLiteral("已阻止下载：%1").arg(url.toString()));
    });
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        // Not accepted: the engine refuses the window.
        report(PreviewEvent::Kind::BlockedWindow, request.requestedUrl().toString());
    });
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
        [this](const QUrl& origin, QWebEnginePage::Feature feature) {
            // Every feature request is denied whatever its origin or kind, and the page only
            // learns that something was refused.
            setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            report(PreviewEvent::Kind::Note, QStringLiteral("已拒绝网页的权限请求"));
        });
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
        [this](RenderProcessTerminationStatus status, int exitCode) {
            // Only abnormal ends are reported, with the exit code in the text. A normal
            // termination says nothing.
            if (status != NormalTerminationStatus)
                report(PreviewEvent::Kind::ScriptError,
                    QStringLiteral("网页进程意外结束（退出码 %1）").arg(exitCode));
        });
}

PreviewPage::~PreviewPage()
{
    if (!m_document.isEmpty())
        m_setup->withdraw(m_document);
}

void PreviewPage::run(const QString& html)
{
    const QUrl previous = m_document;
    // The new document is published before the previous URL is withdrawn, and the previous one is
    // remembered first because m_document is overwritten here.
    m_document = m_setup->publish(html);
    // Set here, not on the engine's start: a load that replaces an unfinished one starts unseen.
    m_loading = true;
    m_dialogsAsked = 0;
    // A poll left running by the previous document's interrupted load must not answer for this
    // one.
    m_readyPoll.stop();
    if (!previous.isEmpty())
        m_setup->withdraw(previous);
    navigate(m_document);
}

// Without a document there is nothing to run again. Otherwise the page reloads bypassing the
// cache, through navigate so an open dialog is closed first.
void PreviewPage::rerun()
{
    if (m_document.isEmpty())
        return;
    m_loading = true;
    m_dialogsAsked = 0;
    m_readyPoll.stop();
    navigate(m_document, true);
}

void PreviewPage::clear()
{
    if (!m_document.isEmpty())
        m_setup->withdraw(m_document);
    m_document.clear();
    // Cleared so that a late load report cannot emit documentLoaded. With m_document empty,
    // loadingChanged ignores the about:blank load.
    m_loading = false;
    m_readyPoll.stop();
    navigate(QUrl(QStringLiteral("about:blank")));
}

void PreviewPage::navigate(const QUrl& url, bool rerun)
{
    // Rejecting the dialog makes its exec in askWith return, and askWith then starts the stored
    // navigation. A later call overwrites m_pending, so only the last request is carried out.
    if (m_openDialog) {
        m_pending = Navigation { url, rerun };
        m_openDialog->reject();
        return;
    }
    m_pending.reset();
    if (rerun)
        triggerAction(QWebEnginePage::ReloadAndBypassCache);
    else
        load(url);
}

// Handles only stopped or failed loads of URLs other than the document. Refusals already reported
// by acceptNavigationRequest are matched through m_refusedNavigation, so each one is reported
// once.
void PreviewPage::leaveRefused(const QWebEngineLoadingInfo& info)
{
    if (info.status() != QWebEngineLoadingInfo::LoadStoppedStatus
        && info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
        return;
    // Our own pages stop when they are replaced.
    if (info.url() == QUrl(QStringLiteral("about:blank"))
        || info.url().scheme() == QLatin1String(PreviewProfile::SchemeName))
        return;
    // Schemes the engine refuses by itself (mailto:, tel:) never come by acceptNavigationRequest.
    if (info.url() != m_refusedNavigation)
        report(PreviewEvent::Kind::BlockedNavigation, info.url().toString());
    // Cleared after each stop, so the next stop of a different URL is reported again.
    m_refusedNavigation.clear();
    // Stopped while the document loads, the attempt takes the engine's report of that load with
    // it; the document is still there, and only it can tell when it is done.
    if (m_loading)
        m_readyPoll.start();
}

// The m_loading guard makes documentLoaded fire once per load, whichever of loadingChanged or the
// poll arrives first.
void PreviewPage::finishLoading(bool ok)
{
    if (!m_loading)
        return;
    m_loading = false;
    m_readyPoll.stop();
    emit documentLoaded(ok);
}

void PreviewPage::pollReadyState()
{
    // The script answers the URL only once the document is complete. Comparing it with m_document
    // keeps a late answer from an earlier document from finishing the current load. The QPointer
    // covers a page destroyed before the answer arrives.
    runJavaScript(QStringLiteral("document.readyState == 'complete' ? location.href : ''"),
        [self = QPointer(this)](const QVariant& href) {
            if (self && !self->m_document.isEmpty() && sameDocument(QUrl(href.toString()), self->m_document))
                self->finishLoading(true);
        });
}

void PreviewPage::report(PreviewEvent::Kind kind, const QString& text, int line)
{
    emit reported(PreviewEvent { kind, text, line });
}

void PreviewPage::javaScriptConsoleMessage(
    JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber, const QString& sourceID)
{
    // Only error-level messages are reported. Warnings and logs from the page are dropped.
    if (level != ErrorMessageLevel)
        return;
    // The guard reports the request itself.
    if (message.contains(QLatin1String("net::ERR_BLOCKED_BY_CLIENT")))
        return;
    const QUrl source(sourceID);
    // Late words from a document already replaced belong to nobody.
    if (source.scheme() == QLatin1String(PreviewProfile::SchemeName) && !sameDocument(source, m_document))
        return;
    // Errors with no source, or from the document itself, carry the line as a number. Errors from
    // other sources, such as a data: or blob: frame, get the source and line written into the text
    // instead.
    if (sourceID.isEmpty() || sameDocument(source, m_document))
        report(PreviewEvent::Kind::ScriptError, message, lineNumber);
    else
        report(PreviewEvent::Kind::ScriptError,
            QStringLiteral("%1（%2 第 %3 行）").arg(message, sourceID).arg(lineNumber));
}

// Counts only dialogs actually shown. With MaxDialogsAsked at 3, a fourth alert in the same run is
// only reported. With the AnswerAtOnce policy, or no visible view, nothing is ever shown.
bool PreviewPage::mayAsk()
{
    if (m_policy != DialogPolicy::Ask || m_dialogsAsked >= MaxDialogsAsked)
        return false;
    const QWebEngineView* view = QWebEngineView::forPage(this);
    if (!view || !view->isVisible())
        return false;
    ++m_dialogsAsked;
    return true;
}

int PreviewPage::askWith(QDialog& dialog)
{
    dialog.setWindowModality(Qt::WindowModal);
    // m_openDialog tells navigate, for the length of exec, that it has to reject this dialog
    // rather than load directly.
    m_openDialog = &dialog;
    const int result = dialog.exec();
    m_openDialog = nullptr;
    // The engine expects the answer before anything else happens to the page.
    if (m_pending) {
        // Deferred to the event loop so the engine gets this dialog's answer first. m_pending is
        // checked again because a direct navigate may have run and reset it before the timer
        // fires.
        QTimer::singleShot(0, this, [this] {
            if (m_pending)
                navigate(m_pending->url, m_pending->rerun);
        });
    }
    return result;
}

void PreviewPage::javaScriptAlert(const QUrl&, const QString& msg)
{
    // Reported whether or not a dialog is shown, so a page that pours out alerts still leaves a
    // trace.
    report(PreviewEvent::Kind::Alert, msg);
    if (!mayAsk())
        return;
    QMessageBox box(
        QMessageBox::Information, DialogTitle, msg, QMessageBox::Ok, QWebEngineView::forPage(this));
    askWith(box);
}

bool PreviewPage::javaScriptConfirm(const QUrl&, const QString& msg)
{
    report(PreviewEvent::Kind::Confirm, msg);
    // Unasked confirms count as OK.
    if (!mayAsk())
        return true;
    QMessageBox box(QMessageBox::Question, DialogTitle, msg, QMessageBox::Ok | QMessageBox::Cancel,
        QWebEngineView::forPage(this));
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    return askWith(box) == QMessageBox::Ok;
}

bool PreviewPage::javaScriptPrompt(
    const QUrl&, const QString& msg, const QString& defaultValue, QString* result)
{
    report(PreviewEvent::Kind::Prompt, msg);
    // Unasked prompts are answered with the page's own default value, as if accepted. A cancelled
    // dialog returns false and leaves *result unset.
    if (!mayAsk()) {
        *result = defaultValue;
        return true;
    }
    QInputDialog dialog(QWebEngineView::forPage(this));
    dialog.setWindowTitle(DialogTitle);
    dialog.setLabelText(msg);
    dialog.setTextValue(defaultValue);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (askWith(dialog) != QDialog::Accepted)
        return false;
    *result = dialog.textValue();
    return true;
}

bool PreviewPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    // Any URL the profile has published passes, not only the current document.
    if (m_setup->isPublished(url))
        return true;
    const QString scheme = url.scheme();
    // about:blank in the main frame is what clear loads.
    if (isMainFrame && url == QUrl(QStringLiteral("about:blank")))
        return true;
    // Subframes may load inline documents (about, data, blob), but never leave for another URL.
    if (!isMainFrame
        && (scheme == QLatin1String("about") || scheme == QLatin1String("data")
            || scheme == QLatin1String("blob")))
        return true;
    // A frame's document is a resource the effect wanted; leaving the page is a link followed.
    report(isMainFrame ? PreviewEvent::Kind::BlockedNavigation : PreviewEvent::Kind::BlockedRequest,
        url.toString());
    if (isMainFrame)
        m_refusedNavigation = url;
    return false;
}

} // namespace zarnivo
