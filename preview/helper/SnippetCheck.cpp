#include "preview/helper/SnippetCheck.h"

#include "core/DataFile.h"
#include "preview/helper/PreviewPage.h"
#include "preview/helper/PreviewProfile.h"
#include "preview/helper/ProcessUsage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEngineView>
#include <functional>

namespace zarnivo {
namespace {

constexpr int Categories = 7;
constexpr int TickMs = 20;
constexpr int ResponseTimeoutMs = 3000;
// A page that has not answered when its time is up, but whose main thread ran less than that
// (the machine gave it too little), gets the time again, this many times at most.
constexpr int MaxStarvedExtensions = 9;
// An effect that fails on every frame says the same thing hundreds of times.
constexpr qsizetype MaxEventsKept = 20;
const QSize ViewSize(800, 600);

void keepOnce(QList<PreviewEvent>& events, const PreviewEvent& event)
{
    if (events.size() < MaxEventsKept && !events.contains(event))
        events.append(event);
}

PreviewEvent problem(const QString& text)
{
    return { PreviewEvent::Kind::Note, text, 0 };
}

// Where the pointer goes while an effect runs: corner to centre (the click), to the other
// corners, in straight lines.
QPointF pointerAt(double progress)
{
    const QList<QPointF> stops
        = { { 0.05, 0.05 }, { 0.5, 0.5 }, { 0.95, 0.95 }, { 0.95, 0.05 }, { 0.05, 0.95 } };
    const double scaled = std::clamp(progress, 0.0, 1.0) * double(stops.size() - 1);
    const qsizetype leg = std::min<qsizetype>(qsizetype(scaled), stops.size() - 2);
    const QPointF at = stops[leg] + (stops[leg + 1] - stops[leg]) * (scaled - double(leg));
    return { at.x() * ViewSize.width(), at.y() * ViewSize.height() };
}

} // namespace

// Checks one effect at a time in a view of its own.
class SnippetCheck::Runner : public QObject {
public:
    using Done = std::function<void(Runner* runner, qsizetype index, const SnippetVerdict&)>;

    Runner(PreviewProfile* profile, const Options& options, Done done)
        : m_profile(profile)
        , m_options(options)
        , m_done(std::move(done))
    {
        m_ticker.setInterval(TickMs);
        connect(&m_ticker, &QTimer::timeout, this, &Runner::tick);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, &Runner::timedOut);
        createView();
    }

    ~Runner() override { dropView(); }

    void check(qsizetype index, const QString& path)
    {
        m_index = index;
        m_verdict = SnippetVerdict { path, {}, {} };
        QString html;
        try {
            html = loadDataText(path);
        } catch (const std::exception& error) {
            keepOnce(m_verdict.problems,
                problem(QStringLiteral("无法读取：%1").arg(QString::fromUtf8(error.what()))));
            QTimer::singleShot(0, this, &Runner::finish);
            return;
        }
        m_phase = Phase::Loading;
        m_page->run(html);
        startDeadline(m_options.loadTimeoutMs);
    }

private:
    enum class Phase { Idle, Loading, Settling, Pointing, Ending };

    void createView()
    {
        m_view = new QWebEngineView;
        // Visible to the engine (so animation frames run) without windows popping up on a desktop.
        m_view->setAttribute(Qt::WA_DontShowOnScreen);
        m_page = new PreviewPage(m_profile, PreviewPage::DialogPolicy::AnswerAtOnce, m_view);
        m_view->setPage(m_page);
        m_view->resize(ViewSize);
        m_view->show();
        connect(m_page, &PreviewPage::documentLoaded, this, &Runner::loaded);
        connect(m_page, &PreviewPage::reported, this, &Runner::reported);
    }

    void dropView()
    {
        delete m_page;
        delete m_view;
        m_page = nullptr;
        m_view = nullptr;
    }

    // After a hang the page's engine process may still be busy; a fresh page gets a fresh one.
    void replaceView()
    {
        dropView();
        createView();
    }

    void loaded(bool ok)
    {
        if (m_phase != Phase::Loading)
            return;
        if (!ok) {
            keepOnce(m_verdict.problems, problem(QStringLiteral("页面没有载入成功")));
            finish();
            return;
        }
        m_phase = Phase::Settling;
        m_clock.start();
        m_deadline.stop();
        m_ticker.start();
    }

    void reported(const PreviewEvent& event)
    {
        switch (m_phase) {
        case Phase::Idle:
            return;
        case Phase::Loading:
        case Phase::Settling:
            // Nobody has touched the page yet: a dialog now would greet every visitor.
            if (event.isDialog()) {
                keepOnce(m_verdict.problems, event);
                return;
            }
            break;
        case Phase::Pointing:
        case Phase::Ending:
            break;
        }
        if (event.kind == PreviewEvent::Kind::ScriptError || event.kind == PreviewEvent::Kind::BlockedRequest)
            keepOnce(m_verdict.problems, event);
        else
            keepOnce(m_verdict.notes, event);
    }

    void tick()
    {
        const qint64 elapsed = m_clock.elapsed();
        if (elapsed < m_options.settleMs)
            return;
        if (elapsed >= m_options.runMs) {
            m_ticker.stop();
            askForResponse();
            return;
        }
        m_phase = Phase::Pointing;
        const double progress
            = double(elapsed - m_options.settleMs) / double(m_options.runMs - m_options.settleMs);
        const QPointF at = pointerAt(progress / 0.8); // the pointer rests for the last fifth
        send(QEvent::MouseMove, at, Qt::NoButton);
        if (!m_clicked && progress >= 0.25 * 0.8) {
            m_clicked = true;
            send(QEvent::MouseButtonPress, at, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, at, Qt::LeftButton);
        }
    }

    void send(QEvent::Type type, QPointF at, Qt::MouseButton button)
    {
        QWidget* target = m_view->focusProxy() ? m_view->focusProxy() : m_view;
        const Qt::MouseButtons buttons
            = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

    // An effect stuck in a loop would take the next one down with it.
    void askForResponse()
    {
        m_phase = Phase::Ending;
        startDeadline(ResponseTimeoutMs);
        QPointer<Runner> self(this);
        const quint64 run = ++m_run;
        m_page->runJavaScript(QStringLiteral("0"), [self, run](const QVariant&) {
            if (self && self->m_run == run && self->m_phase == Phase::Ending)
                self->finish();
        });
    }

    // Processor time the page's main thread has run; 0 without a process yet.
    double mainThreadMs() const
    {
        const qint64 pid = m_page->renderProcessPid();
        return pid > 0 ? std::max(0.0, ProcessUsage::threadCpuMs(pid, pid)) : 0.0;
    }

    void startDeadline(int ms)
    {
        m_deadlineMs = ms;
        m_deadlineRanFrom = mainThreadMs();
        m_extensions = 0;
        m_deadline.start(ms);
    }

    void timedOut()
    {
        // Judged by what the page ran, not by the clock: a starved page is slow, not stuck.
        // Without figures from the system, the clock is all there is.
        if (ProcessUsage::available() && mainThreadMs() - m_deadlineRanFrom < 0.9 * m_deadlineMs
            && ++m_extensions <= MaxStarvedExtensions) {
            m_deadline.start(m_deadlineMs);
            return;
        }
        if (m_phase == Phase::Loading)
            keepOnce(m_verdict.problems,
                problem(QStringLiteral("%1 秒内没有载入完成（脚本可能陷入了死循环）")
                            .arg(m_options.loadTimeoutMs / 1000)));
        else
            keepOnce(m_verdict.problems, problem(QStringLiteral("脚本没有响应（可能陷入了死循环）")));
        m_phase = Phase::Idle;
        replaceView();
        finish();
    }

    void finish()
    {
        m_ticker.stop();
        m_deadline.stop();
        m_phase = Phase::Idle;
        m_clicked = false;
        ++m_run;
        m_done(this, m_index, m_verdict);
    }

    PreviewProfile* m_profile;
    Options m_options;
    Done m_done;
    QWebEngineView* m_view = nullptr;
    PreviewPage* m_page = nullptr;
    Phase m_phase = Phase::Idle;
    QTimer m_ticker;
    QTimer m_deadline;
    int m_deadlineMs = 0;
    double m_deadlineRanFrom = 0;
    int m_extensions = 0;
    QElapsedTimer m_clock;
    bool m_clicked = false;
    quint64 m_run = 0;
    qsizetype m_index = 0;
    SnippetVerdict m_verdict;
};

SnippetCheck::SnippetCheck(PreviewProfile* profile, Options options, QObject* parent)
    : QObject(parent)
    , m_profile(profile)
    , m_options(options)
{
}

SnippetCheck::~SnippetCheck() = default;

QStringList SnippetCheck::findSnippets(const QString& dataFolder)
{
    QStringList paths;
    for (int category = 0; category < Categories; ++category) {
        const QDir folder(QStringLiteral("%1/%2").arg(dataFolder).arg(category));
        for (const QString& name : folder.entryList({ QStringLiteral("*.wz") }, QDir::Files, QDir::Name))
            paths.append(folder.filePath(name));
    }
    return paths;
}

void SnippetCheck::start(const QStringList& paths)
{
    m_paths = paths;
    m_verdicts = QList<SnippetVerdict>(paths.size());
    m_next = 0;
    m_remaining = paths.size();
    if (paths.isEmpty()) {
        QMetaObject::invokeMethod(this, &SnippetCheck::finished, Qt::QueuedConnection);
        return;
    }
    const auto runners = size_t(std::clamp<qsizetype>(m_options.parallel, 1, paths.size()));
    while (m_runners.size() < runners) {
        m_runners.push_back(std::make_unique<Runner>(
            m_profile, m_options, [this](Runner* runner, qsizetype index, const SnippetVerdict& verdict) {
                done(runner, index, verdict);
            }));
    }
    for (auto& runner : m_runners)
        startNext(runner.get());
}

void SnippetCheck::startNext(Runner* runner)
{
    if (m_next < m_paths.size()) {
        const qsizetype index = m_next++;
        runner->check(index, m_paths[index]);
    }
}

void SnippetCheck::done(Runner* runner, qsizetype index, const SnippetVerdict& verdict)
{
    m_verdicts[index] = verdict;
    emit checked(verdict);
    if (--m_remaining == 0) {
        // Queued: whoever listens may delete the check, and the runner is still on the stack.
        QMetaObject::invokeMethod(this, &SnippetCheck::finished, Qt::QueuedConnection);
        return;
    }
    startNext(runner);
}

QString SnippetCheck::describeProblem(const PreviewEvent& event)
{
    if (event.isDialog())
        return QStringLiteral("没等访客操作就弹出了对话框（%1）").arg(describePreviewEvent(event));
    return describePreviewEvent(event);
}

} // namespace zarnivo
