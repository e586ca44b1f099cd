#include "preview/helper/PreviewPage.h"

#include "preview/helper/PreviewProfile.h"
#include "preview/helper/ProcessUsage.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <csignal>
#include <unistd.h>
#include <utility>

namespace zarnivo {
namespace {

const QString DialogTitle = QStringLiteral("网页消息");

// A page that is replaced while its last probe has waited this long is taken for stuck: its
// process is killed at once rather than left to hold up the next effect.
constexpr int StuckOnReplaceMs = 500;

bool sameDocument(const QUrl& a, const QUrl& b)
{
    return a.adjusted(QUrl::RemoveFragment) == b.adjusted(QUrl::RemoveFragment);
}

const QUrl BlankPage(QStringLiteral("about:blank"));

// Pages alive in this process, among which its own work is shared.
int livePages = 0;

// Esc belongs to the page first: it is the window's only when no key handler of the page saw
// it (listeners added with addEventListener, or onkeydown and the like on its way) and nothing
// prevented its default action or stopped it before it reached the window. The engine itself
// keeps Esc, so the page has to say so. It names the document it was made for (the address it was
// loaded at, whatever the page does to its location since): on a busy machine its word can come
// after the window closed and the next effect opened, and must not close that one.
const QString EscapeMarker = QStringLiteral("\u0001zarnivo-escape ");
const QString EscapeWatcher = QStringLiteral(R"(
(() => {
    const home = location.href;
    const say = console.info.bind(console);
    const seen = new WeakSet();
    const keyTypes = ['keydown', 'keyup', 'keypress'];
    const add = EventTarget.prototype.addEventListener;
    const wrapped = new WeakMap();
    EventTarget.prototype.addEventListener = function (type, listener, options) {
        if (keyTypes.includes(type) && typeof listener === 'function') {
            if (!wrapped.has(listener))
                wrapped.set(listener, function (e) { seen.add(e); return listener.apply(this, arguments); });
            return add.call(this, type, wrapped.get(listener), options);
        }
        return add.call(this, type, listener, options);
    };
    const remove = EventTarget.prototype.removeEventListener;
    EventTarget.prototype.removeEventListener = function (type, listener, options) {
        return remove.call(this, type, (listener && wrapped.get(listener)) || listener, options);
    };
    add.call(window, 'keydown', e => {
        if (e.key !== 'Escape' || !e.isTrusted || e.repeat || e.ctrlKey || e.altKey || e.metaKey || e.shiftKey)
            return;
        const path = e.composedPath();
        // Handlers of the window added later have their turn first.
        setTimeout(() => {
            const handled = path.some(node => node && (node.onkeydown || node.onkeyup || node.onkeypress));
            if (!e.defaultPrevented && !seen.has(e) && !handled)
                say('\u0001zarnivo-escape ' + home);
        }, 0);
    });
})();
)");

// Runs before the page's own scripts, in every frame it reaches, and in the empty frames (a fresh
// about:blank) the engine leaves out as soon as the page reaches into them: a peer-to-peer
// connection is refused and named in the strip. A page can still get round it (window[0] reaches
// a frame unseen); the helper's network namespace and its socket filter are what hold then.
const QString PeerConnectionMarker = QStringLiteral("\u0001zarnivo-webrtc ");
const QString PeerConnectionRefuser = QStringLiteral(R"(
(() => {
    const marker = '\u0001zarnivo-webrtc ';
    const info = console.info.bind(console);
    const refused = Symbol();
    const refuse = (w) => {
        if (!w || w[refused])
            return;
        Object.defineProperty(w, refused, { value: true });
        for (const name of ['RTCPeerConnection', 'webkitRTCPeerConnection']) {
            if (typeof w[name] !== 'function')
                continue;
            const Refused = function () {
                let servers = [];
                try {
                    for (const server of (arguments[0] && arguments[0].iceServers) || [])
                        servers = servers.concat(server.urls || server.url || []);
                } catch (e) {}
                info(marker + servers.join(' '));
                throw new w.DOMException('预览中不能建立 WebRTC 连接', 'NotSupportedError');
            };
            Object.defineProperty(w, name, { value: Refused, writable: true, configurable: true });
        }
    };
    refuse(window);
    for (const type of [HTMLIFrameElement, HTMLFrameElement, HTMLObjectElement]) {
        for (const property of ['contentWindow', 'contentDocument']) {
            const original = Object.getOwnPropertyDescriptor(type.prototype, property);
            if (!original || !original.get)
                continue;
            Object.defineProperty(type.prototype, property, { ...original, get() {
                const value = original.get.call(this);
                try {
                    refuse(property === 'contentWindow' ? value : value && value.defaultView);
                } catch (e) {}
                return value;
            } });
        }
    }
})();
)");

} // namespace

PreviewPage::PreviewPage(PreviewProfile* profile, DialogPolicy policy, QObject* parent)
    : QWebEnginePage(profile->profile(), parent)
    , m_profile(profile)
    , m_policy(policy)
{
    ++livePages;
    setBackgroundColor(Qt::white);

    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (m_blanking && info.url() == BlankPage
            && info.status() != QWebEngineLoadingInfo::LoadStartedStatus) {
            m_blanking = false;
            navigatePending();
            return;
        }
        if (m_document.isEmpty())
            return;
        if (!sameDocument(info.url(), m_document)) {
            leaveRefused(info);
            return;
        }
        // A probe sent before the document changed may never be answered.
        m_probe = 0;
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            m_dialogsAsked = 0;
            m_loading = true;
        } else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
            finishLoading(true);
        } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && !m_killing) {
            // A load the kill broke is tried again once its process has gone.
            finishLoading(false);
        }
    });
    m_clock.start();
    m_watch.setInterval(WatchMs);
    connect(&m_watch, &QTimer::timeout, this, &PreviewPage::watch);
    m_sumUp.setSingleShot(true);
    m_sumUp.setInterval(1000);
    connect(&m_sumUp, &QTimer::timeout, this, &PreviewPage::sumUpReports);
    resetReports();
    m_readyPoll.setInterval(50);
    connect(&m_readyPoll, &QTimer::timeout, this, &PreviewPage::pollReadyState);
    connect(profile, &PreviewProfile::requestBlocked, this, [this](const QUrl& document, const QUrl& url) {
        if (!m_document.isEmpty() && sameDocument(document, m_document))
            report(PreviewEvent::Kind::BlockedRequest, url.toString());
    });
    connect(profile, &PreviewProfile::downloadRefused, this, [this](QWebEnginePage* page, const QUrl& url) {
        if (page == this)
            report(PreviewEvent::Kind::Note, QStringLiteral("已阻止下载：%1").arg(url.toString()));
    });
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        // Not accepted: the engine refuses the window.
        if (++m_windows > m_limits.windows) {
            stopRunaway(
                QStringLiteral("网页接连打开了 %1 个以上的新窗口，已停止运行。").arg(m_limits.windows),
                AfterStop::AskNoMore);
            return;
        }
        report(PreviewEvent::Kind::BlockedWindow, request.requestedUrl().toString());
    });
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
        [this](const QUrl& origin, QWebEnginePage::Feature feature) {
            setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            report(PreviewEvent::Kind::Note, QStringLiteral("已拒绝网页的权限请求"));
        });
    connect(this, &QWebEnginePage::renderProcessTerminated, this, &PreviewPage::renderProcessEnded);

    QWebEngineScript reporter;
    reporter.setName(QStringLiteral("zarnivo-webrtc"));
    reporter.setSourceCode(PeerConnectionRefuser);
    reporter.setInjectionPoint(QWebEngineScript::DocumentCreation);
    reporter.setWorldId(QWebEngineScript::MainWorld);
    reporter.setRunsOnSubFrames(true);
    scripts().insert(reporter);

    QWebEngineScript escape;
    escape.setName(QStringLiteral("zarnivo-escape"));
    escape.setSourceCode(EscapeWatcher);
    escape.setInjectionPoint(QWebEngineScript::DocumentCreation);
    escape.setWorldId(QWebEngineScript::MainWorld);
    escape.setRunsOnSubFrames(false);
    scripts().insert(escape);
}

PreviewPage::~PreviewPage()
{
    --livePages;
    if (!m_document.isEmpty())
        m_profile->withdraw(m_document);
}

void PreviewPage::run(const QString& html)
{
    const QUrl previous = m_document;
    m_askNoMore = false;
    if (probeOverdue(StuckOnReplaceMs))
        stopRunaway(QStringLiteral("上一个特效没有响应，已停止运行。"));
    m_document = m_profile->publish(html);
    m_html = html;
    m_triedAgain = false;
    resetReports();
    // Set here, not on the engine's start: a load that replaces an unfinished one starts unseen.
    m_loading = true;
    m_dialogsAsked = 0;
    m_readyPoll.stop();
    resetWatch();
    if (!previous.isEmpty())
        m_profile->withdraw(previous);
    navigate(m_document);
}

void PreviewPage::rerun()
{
    if (m_document.isEmpty())
        return;
    m_askNoMore = false;
    if (probeOverdue(StuckOnReplaceMs))
        stopRunaway(QStringLiteral("特效没有响应，已停止运行。"));
    m_loading = true;
    m_triedAgain = false;
    resetReports();
    m_dialogsAsked = 0;
    m_readyPoll.stop();
    resetWatch();
    // A killed page cannot reload; it loads anew. So does a page that has left the effect's
    // document (gone back to the blank page, say): reloading would only bring back where it went.
    navigate(m_document, !m_killing && renderProcessPid() > 0 && sameDocument(url(), m_document));
}

void PreviewPage::triggerAction(WebAction action, bool checked)
{
    // A preview stays on its effect: no history to walk, no page to save, no source to show
    // (the code window has it). Reload is the effect run again.
    switch (action) {
    case Back:
    case Forward:
    case SavePage:
    case ViewSource:
        return;
    case Reload:
    case ReloadAndBypassCache:
        if (!m_document.isEmpty() && !sameDocument(url(), m_document)) {
            rerun();
            return;
        }
        break;
    default:
        break;
    }
    QWebEnginePage::triggerAction(action, checked);
}

void PreviewPage::clear()
{
    if (!m_document.isEmpty())
        m_profile->withdraw(m_document);
    if (probeOverdue(StuckOnReplaceMs))
        stopRunaway(QString());
    m_document.clear();
    resetReports();
    m_loading = false;
    m_readyPoll.stop();
    m_watch.stop();
    navigate(BlankPage);
}

void PreviewPage::navigate(const QUrl& url, bool rerun)
{
    // A blank page that has stopped loading without saying so holds nothing up.
    if (m_blanking && !isLoading())
        m_blanking = false;
    if (m_openDialog || m_killing || (m_blanking && url != BlankPage)) {
        m_pending = Navigation { url, rerun };
        if (m_openDialog)
            m_openDialog->reject();
        return;
    }
    m_pending.reset();
    m_blanking = url == BlankPage;
    if (rerun)
        triggerAction(QWebEnginePage::ReloadAndBypassCache);
    else
        load(url);
}

bool PreviewPage::navigatePending(bool mayReload)
{
    if (!m_pending)
        return false;
    const Navigation next = *std::exchange(m_pending, std::nullopt);
    navigate(next.url, mayReload && next.rerun);
    return true;
}

void PreviewPage::leaveRefused(const QWebEngineLoadingInfo& info)
{
    if (info.status() != QWebEngineLoadingInfo::LoadStoppedStatus
        && info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
        return;
    // Our own pages stop when they are replaced.
    if (info.url() == BlankPage || info.url().scheme() == QLatin1String(PreviewProfile::SchemeName))
        return;
    // Schemes the engine refuses by itself (mailto:, tel:) never come by acceptNavigationRequest.
    if (info.url() != m_refusedNavigation)
        report(PreviewEvent::Kind::BlockedNavigation, info.url().toString());
    m_refusedNavigation.clear();
    // Stopped while the document loads, the attempt takes the engine's report of that load with
    // it; the document is still there, and only it can tell when it is done.
    if (m_loading)
        m_readyPoll.start();
}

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
    runJavaScript(QStringLiteral("document.readyState == 'complete' ? location.href : ''"),
        [self = QPointer(this)](const QVariant& href) {
            if (self && !self->m_document.isEmpty() && sameDocument(QUrl(href.toString()), self->m_document))
                self->finishLoading(true);
        });
}

void PreviewPage::resetWatch()
{
    m_probe = 0;
    m_cpu.clear();
    m_dialogs = 0;
    m_windows = 0;
    m_watch.start();
}

bool PreviewPage::probeOverdue(int ms) const
{
    if (m_probe == 0 || m_openDialog || m_killing || m_watchedPid <= 0)
        return false;
    const double ran = mainThreadMs(m_watchedPid);
    return ran >= 0 && ran - m_probeSentMs >= ms;
}

double PreviewPage::mainThreadMs(qint64 pid) const
{
    if (!ProcessUsage::available())
        return double(m_clock.elapsed());
    // A renderer's main thread is the one its process started with.
    return ProcessUsage::threadCpuMs(pid, pid);
}

std::optional<PreviewPage::Work> PreviewPage::workOf(qint64 pid) const
{
    if (!ProcessUsage::available())
        return Work { mainThreadMs(pid), -1 };
    const double mainThreadMs = this->mainThreadMs(pid);
    const double rendererMs = ProcessUsage::cpuMs(pid);
    if (mainThreadMs < 0 || rendererMs < 0)
        return std::nullopt;
    // This process composites the pages and passes on what they report; with one page (the
    // preview) all of that is the page's doing.
    const double ownMs = std::max(0.0, ProcessUsage::cpuMs(::getpid()));
    return Work { mainThreadMs, rendererMs + ownMs / std::max(1, livePages) };
}

bool PreviewPage::isAnswering() const
{
    return !probeOverdue(StuckOnReplaceMs);
}

qint64 PreviewPage::engineMemory()
{
    return ProcessUsage::engineMemory();
}

void PreviewPage::watch()
{
    const qint64 pid = renderProcessPid();
    if (m_document.isEmpty() || m_killing || pid <= 0)
        return;
    if (pid != m_watchedPid) {
        m_watchedPid = pid;
        m_cpu.clear();
        m_probe = 0;
    }
    const std::optional<Work> work = workOf(pid);
    if (!work)
        return;

    // A dialog waiting for the user holds the page on purpose.
    if (m_openDialog) {
        m_probe = 0;
    } else if (m_probe == 0) {
        m_probe = ++m_lastProbe;
        m_probeSentMs = work->mainThreadMs;
        runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
            [self = QPointer(this), probe = m_probe](const QVariant&) {
                if (self && self->m_probe == probe)
                    self->m_probe = 0;
            });
    } else if (work->mainThreadMs - m_probeSentMs >= m_limits.answerMs) {
        stopRunaway(QStringLiteral("特效 %1 秒没有响应（可能陷入了死循环），已停止运行。")
                        .arg(m_limits.answerMs / 1000.0, 0, 'g', 2));
        return;
    }

    // The exact figure is costly, and read four times a second it starved the engine's own work
    // on a busy machine: it is read only once the quick one is over the limit.
    if (const qint64 memory = ProcessUsage::engineMemoryAgainst(m_limits.memoryBytes);
        memory > m_limits.memoryBytes) {
        stopRunaway(QStringLiteral("特效占用的内存超过了 %1 MB（已用 %2 MB），已停止运行。")
                        .arg(m_limits.memoryBytes >> 20)
                        .arg(memory >> 20));
        return;
    }

    if (work->pageMs < 0)
        return;
    const qint64 now = m_clock.elapsed();
    m_cpu.push_back({ now, work->pageMs });
    while (m_cpu.size() > 2 && now - m_cpu[1].atMs >= m_limits.busyMs)
        m_cpu.pop_front();
    const qint64 span = now - m_cpu.front().atMs;
    if (span >= m_limits.busyMs) {
        const double share = (work->pageMs - m_cpu.front().pageMs) / double(span);
        if (share >= m_limits.busyShare)
            stopRunaway(QStringLiteral("特效持续占满处理器 %1 秒，已停止运行。").arg(span / 1000));
    }
}

void PreviewPage::stopRunaway(const QString& why, AfterStop after)
{
    const qint64 pid = renderProcessPid();
    if (m_killing || pid <= 0)
        return;
    if (!why.isEmpty())
        reportNow(PreviewEvent { PreviewEvent::Kind::Note, why, 0 });
    m_killing = true;
    // Whether the kill takes the page before down with it or not, the load is tried once more
    // (the engine may still deliver the old page's dialogs to the next); after a storm, without
    // asking the user anything more, so that nobody answers the same storm twice.
    if (after == AfterStop::AskNoMore)
        m_askNoMore = true;
    m_probe = 0;
    m_cpu.clear();
    if (m_openDialog)
        m_openDialog->reject();
    ::kill(pid_t(pid), SIGKILL);
}

void PreviewPage::renderProcessEnded(RenderProcessTerminationStatus status, int exitCode)
{
    const bool killedHere = m_killing;
    m_killing = false;
    m_blanking = false;
    m_probe = 0;
    if (!killedHere && status != NormalTerminationStatus)
        report(
            PreviewEvent::Kind::ScriptError, QStringLiteral("网页进程意外结束（退出码 %1）").arg(exitCode));
    // The stuck page was in the way of the next one; what was to be reloaded is gone with it,
    // so it is loaded afresh.
    if (navigatePending(false))
        return;
    if (!killedHere || !m_loading || m_document.isEmpty())
        return;
    if (m_triedAgain) {
        // The effect itself ran away before it finished loading, and did so again.
        finishLoading(false);
        return;
    }
    // Whichever page ran away, the page before or the effect itself, the effect's load went down
    // with it: it loads once more, at a new address, so that late words about the broken load
    // are not taken for the new one.
    m_triedAgain = true;
    const QUrl broken = m_document;
    m_document = m_profile->publish(m_html);
    m_profile->withdraw(broken);
    resetWatch();
    navigate(m_document);
}

void PreviewPage::report(PreviewEvent::Kind kind, const QString& text, int line)
{
    const PreviewEvent event { kind, text, line };
    if (m_lastReported && *m_lastReported == event) {
        ++m_repeats;
        if (!m_sumUp.isActive())
            m_sumUp.start();
        return;
    }
    const qint64 now = m_clock.elapsed();
    m_reportBudget
        = std::min<double>(ReportBurst, m_reportBudget + (now - m_budgetAtMs) * ReportsPerSecond / 1000.0);
    m_budgetAtMs = now;
    if (m_reportBudget < 1) {
        ++m_unlisted;
        if (!m_sumUp.isActive())
            m_sumUp.start();
        return;
    }
    m_reportBudget -= 1;
    reportNow(event);
}

void PreviewPage::reportNow(const PreviewEvent& event)
{
    // The count of repeats comes before anything else, so that it follows what it counts.
    if (m_repeats > 0) {
        const qint64 repeats = std::exchange(m_repeats, 0);
        emit reported(PreviewEvent {
            PreviewEvent::Kind::Note, QStringLiteral("上一条消息又重复了 %1 次").arg(repeats), 0 });
    }
    m_lastReported = event;
    emit reported(event);
}

void PreviewPage::sumUpReports()
{
    if (m_repeats > 0) {
        const qint64 repeats = std::exchange(m_repeats, 0);
        emit reported(PreviewEvent {
            PreviewEvent::Kind::Note, QStringLiteral("上一条消息又重复了 %1 次").arg(repeats), 0 });
    }
    if (m_unlisted > 0) {
        const qint64 unlisted = std::exchange(m_unlisted, 0);
        m_lastReported.reset();
        emit reported(PreviewEvent { PreviewEvent::Kind::Note,
            QStringLiteral("另有 %1 条消息来得太快，没有逐条列出").arg(unlisted), 0 });
    }
}

void PreviewPage::resetReports()
{
    m_lastReported.reset();
    m_repeats = 0;
    m_unlisted = 0;
    m_reportBudget = ReportBurst;
    m_budgetAtMs = m_clock.elapsed();
    m_sumUp.stop();
}

void PreviewPage::javaScriptConsoleMessage(
    JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber, const QString& sourceID)
{
    if (level == InfoMessageLevel && message.startsWith(EscapeMarker)) {
        // Our own script speaks from no document of the page's.
        if (!m_document.isEmpty() && sameDocument(QUrl(message.mid(EscapeMarker.size())), m_document))
            emit escapeNotTaken();
        return;
    }
    if (level == InfoMessageLevel && message.startsWith(PeerConnectionMarker)) {
        const QString servers = message.mid(PeerConnectionMarker.size()).left(1000);
        report(PreviewEvent::Kind::Note,
            servers.isEmpty() ? QStringLiteral("已阻止网络连接：WebRTC")
                              : QStringLiteral("已阻止网络连接：WebRTC（%1）").arg(servers));
        return;
    }
    if (level != ErrorMessageLevel)
        return;
    // The guard reports the request itself.
    if (message.contains(QLatin1String("net::ERR_BLOCKED_BY_CLIENT")))
        return;
    const QUrl source(sourceID);
    // Late words from a document already replaced belong to nobody.
    if (source.scheme() == QLatin1String(PreviewProfile::SchemeName) && !sameDocument(source, m_document))
        return;
    if (sourceID.isEmpty() || sameDocument(source, m_document))
        report(PreviewEvent::Kind::ScriptError, message, lineNumber);
    else
        report(PreviewEvent::Kind::ScriptError,
            QStringLiteral("%1（%2 第 %3 行）").arg(message, sourceID).arg(lineNumber));
}

bool PreviewPage::mayAsk()
{
    if (m_policy != DialogPolicy::Ask || m_dialogsAsked >= MaxDialogsAsked || m_pending || m_killing
        || m_askNoMore)
        return false;
    // A page on its way out (stuck in a loop of dialogs, say) asks nobody anything.
    if (!sameDocument(url(), m_document))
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
    m_openDialog = &dialog;
    const int result = dialog.exec();
    m_openDialog = nullptr;
    // The engine expects the answer before anything else happens to the page.
    if (m_pending) {
        QTimer::singleShot(0, this, [this] { navigatePending(); });
    }
    return result;
}

void PreviewPage::javaScriptAlert(const QUrl&, const QString& msg)
{
    if (++m_dialogs > m_limits.dialogs) {
        stopRunaway(QStringLiteral("特效接连弹出了 %1 个以上的对话框，已停止运行。").arg(m_limits.dialogs),
            AfterStop::AskNoMore);
        return;
    }
    report(PreviewEvent::Kind::Alert, msg);
    if (!mayAsk())
        return;
    QMessageBox box(
        QMessageBox::Information, DialogTitle, msg, QMessageBox::Ok, QWebEngineView::forPage(this));
    askWith(box);
}

bool PreviewPage::javaScriptConfirm(const QUrl&, const QString& msg)
{
    if (++m_dialogs > m_limits.dialogs) {
        stopRunaway(QStringLiteral("特效接连弹出了 %1 个以上的对话框，已停止运行。").arg(m_limits.dialogs),
            AfterStop::AskNoMore);
        return false;
    }
    report(PreviewEvent::Kind::Confirm, msg);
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
    if (++m_dialogs > m_limits.dialogs) {
        stopRunaway(QStringLiteral("特效接连弹出了 %1 个以上的对话框，已停止运行。").arg(m_limits.dialogs),
            AfterStop::AskNoMore);
        return false;
    }
    report(PreviewEvent::Kind::Prompt, msg);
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
    if (m_profile->isPublished(url))
        return true;
    const QString scheme = url.scheme();
    if (isMainFrame && url == BlankPage)
        return true;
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
