#include "preview/client/PreviewClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTimer>

namespace zarnivo {
namespace {

// What the helper last said on its error output, for the log when it ends.
constexpr qsizetype ErrorTailBytes = 4096;
// How long a helper asked to end gets to close its engine properly before it is killed.
constexpr int ExitGraceMs = 3000;
// A page the helper never reports loaded (its window was closed meanwhile) holds the next no
// longer than this.
constexpr int AwaitLimitMs = 3000;

qsizetype utf8Size(const QString& text)
{
    qsizetype bytes = 0;
    for (const QChar c : text)
        bytes += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : c.isSurrogate() ? 2 : 3;
    return bytes;
}

// Helpers on their way out. The window never waits for one: each is handed over here, gets its
// grace period to end by itself, is killed after it, and goes once it has ended. Held by the
// application, so that a client can go at any time. When the application itself ends (its windows
// are gone by then), the helpers still running get what is left of their grace period, and are
// killed after it.
class HelperReaper : public QObject {
public:
    using QObject::QObject;

    // Takes helper over; graceMs 0 kills it at once.
    static void take(QProcess* helper, int graceMs)
    {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) {
            // No event loop to wait in: killed now, and QProcess collects it.
            helper->kill();
            delete helper;
            return;
        }
        auto* reaper = application->findChild<HelperReaper*>(Name, Qt::FindDirectChildrenOnly);
        if (!reaper) {
            reaper = new HelperReaper(application);
            reaper->setObjectName(Name);
        }
        helper->setParent(reaper);
        if (helper->state() == QProcess::NotRunning) {
            helper->deleteLater();
            return;
        }
        connect(helper, &QProcess::finished, helper, &QObject::deleteLater);
        // One that failed to start never finishes.
        connect(helper, &QProcess::errorOccurred, helper, [helper](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                helper->deleteLater();
        });
        helper->setProperty(EndBy, QVariant::fromValue(QDeadlineTimer(graceMs).deadlineNSecs()));
        if (graceMs <= 0)
            helper->kill();
        else
            QTimer::singleShot(graceMs, helper, &QProcess::kill);
    }

    ~HelperReaper() override
    {
        for (QProcess* helper : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
            if (helper->state() == QProcess::NotRunning)
                continue;
            QDeadlineTimer endBy;
            endBy.setPreciseDeadline(0, helper->property(EndBy).toLongLong());
            if (!helper->waitForFinished(int(std::max<qint64>(0, endBy.remainingTime())))) {
                helper->kill();
                helper->waitForFinished(ExitGraceMs);
            }
        }
    }

private:
    static constexpr const char* Name = "zarnivo-preview-reaper";
    static constexpr const char* EndBy = "zarnivoEndBy";
};

} // namespace

PreviewClient::PreviewClient(QObject* parent)
    : QObject(parent)
    , m_helperPath(defaultHelperPath())
{
    m_awaitLimit.setSingleShot(true);
    m_awaitLimit.setInterval(AwaitLimitMs);
    connect(&m_awaitLimit, &QTimer::timeout, this, &PreviewClient::pageDone);
}

PreviewClient::~PreviewClient()
{
    if (!m_helper)
        return;
    // A closed input tells the helper to end; the reaper sees to the rest, the window goes on.
    QProcess* helper = m_helper;
    helper->disconnect(this);
    helper->closeWriteChannel();
    HelperReaper::take(helper, ExitGraceMs);
}

QString PreviewClient::defaultHelperPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/" ZARNIVO_PREVIEW_HELPER_FILE);
}

void PreviewClient::show(
    const QString& title, const QString& html, const std::optional<PreviewPlacement>& placement)
{
    // Counted, not encoded: a held key on a huge file must not copy it each time.
    const qsizetype bytes = utf8Size(html);
    if (bytes > PreviewMaxHtmlBytes) {
        emit failed(QStringLiteral("无法预览：特效代码太大（%1 MB），预览最多显示 %2 MB。")
                        .arg(double(bytes) / (1024 * 1024), 0, 'f', 1)
                        .arg(PreviewMaxHtmlBytes / (1024 * 1024)));
        return;
    }
    PreviewPageFrame frame { 0, title.left(1000), html, placement };
    if (m_helper && m_awaited != 0) {
        m_waiting = std::move(frame);
        return;
    }
    send(std::move(frame));
}

void PreviewClient::send(PreviewPageFrame frame)
{
    if (!m_helper && !startHelper())
        return;
    frame.id = m_lastPage + 1;
    m_lastPage = frame.id;
    m_awaited = frame.id;
    m_awaitLimit.start();
    m_helper->write(encodePreviewPage(frame));
}

void PreviewClient::pageDone()
{
    m_awaited = 0;
    m_awaitLimit.stop();
    if (m_waiting && m_helper) {
        PreviewPageFrame next = std::move(*m_waiting);
        m_waiting.reset();
        send(std::move(next));
    }
}

bool PreviewClient::startHelper()
{
    const QFileInfo program(m_helperPath);
    if (!program.exists()) {
        fail(QStringLiteral("无法预览：找不到预览程序 %1。").arg(m_helperPath));
        return false;
    }
    if (!program.isFile() || !program.isExecutable()) {
        fail(QStringLiteral("无法预览：%1 不是可以运行的程序。").arg(m_helperPath));
        return false;
    }

    m_output.clear();
    m_errorTail.clear();
    m_fatal.clear();
    m_helper = new QProcess(this);
    m_helper->setProgram(m_helperPath);
    m_helper->setArguments(m_helperArguments);
    connect(m_helper, &QProcess::readyReadStandardOutput, this, &PreviewClient::readOutput);
    connect(m_helper, &QProcess::readyReadStandardError, this, &PreviewClient::readErrors);
    connect(m_helper, &QProcess::finished, this, &PreviewClient::helperFinished);
    connect(m_helper, &QProcess::errorOccurred, this, &PreviewClient::helperError);
    m_helper->start(QIODevice::ReadWrite);
    return m_helper != nullptr; // a start that fails at once has reported it already
}

void PreviewClient::readOutput()
{
    if (!m_helper)
        return;
    m_output += m_helper->readAllStandardOutput();
    qsizetype start = 0;
    for (qsizetype end = m_output.indexOf('\n'); end >= 0; end = m_output.indexOf('\n', start)) {
        const auto message = parsePreviewHelperLine(QByteArrayView(m_output).sliced(start, end - start));
        start = end + 1;
        if (!message)
            continue;
        switch (message->type) {
        // Words about a page that a waiting one replaces are nobody's concern.
        case PreviewHelperMessage::Type::Loaded:
            if (message->id == m_lastPage && !m_waiting)
                emit loaded(message->ok);
            if (message->id == m_awaited)
                pageDone();
            break;
        case PreviewHelperMessage::Type::Event:
            if (message->id == m_lastPage && !m_waiting)
                emit reported(message->event);
            break;
        case PreviewHelperMessage::Type::ShowLine:
            if (message->id == m_lastPage && !m_waiting)
                emit lineRequested(message->line);
            break;
        case PreviewHelperMessage::Type::Fatal:
            m_fatal = message->text;
            break;
        case PreviewHelperMessage::Type::Unused:
            // Not when a page is on its way that the helper had not seen yet.
            if (message->id == m_lastPage)
                retireHelper();
            break;
        }
        if (!m_helper) // a slot gave up on the preview
            return;
    }
    m_output.remove(0, start);
}

void PreviewClient::readErrors()
{
    if (!m_helper)
        return;
    m_errorTail += m_helper->readAllStandardError();
    if (m_errorTail.size() > ErrorTailBytes)
        m_errorTail.remove(0, m_errorTail.size() - ErrorTailBytes);
}

void PreviewClient::helperFinished(int exitCode, QProcess::ExitStatus status)
{
    readOutput();
    readErrors();
    if (!m_helper)
        return;
    // The helper's own words say best why it could not go on.
    if (!m_fatal.isEmpty()) {
        fail(QStringLiteral("无法预览：%1").arg(m_fatal));
        return;
    }
    // What the engine said last is rarely why it ended (Chromium logs freely); it goes to this
    // program's own error output, for whoever looks into it, and the user reads the exit status.
    if (!m_errorTail.trimmed().isEmpty())
        qWarning("zarnivo-preview ended; its last words:\n%s", m_errorTail.trimmed().constData());
    const QString details = QStringLiteral("详细情况已写入本程序的错误输出。");
    // One arg() call: a path holding "%1" is not filled in again.
    if (status == QProcess::CrashExit)
        fail(QStringLiteral("无法预览：预览意外停止了（预览程序 %1 崩溃，信号 %2）。%3")
                 .arg(m_helperPath, QString::number(exitCode), details));
    else
        fail(QStringLiteral("无法预览：预览意外停止了（预览程序 %1 的退出码为 %2）。%3")
                 .arg(m_helperPath, QString::number(exitCode), details));
}

void PreviewClient::helperError(QProcess::ProcessError error)
{
    // A crash or an exit is reported when the process has finished.
    if (error != QProcess::FailedToStart || !m_helper)
        return;
    fail(QStringLiteral("无法预览：预览程序 %1 没能启动（%2）。").arg(m_helperPath, m_helper->errorString()));
}

void PreviewClient::fail(const QString& message)
{
    dropHelper();
    emit failed(message);
}

void PreviewClient::retireHelper()
{
    m_awaited = 0;
    m_waiting.reset();
    m_awaitLimit.stop();
    QProcess* helper = m_helper;
    m_helper = nullptr;
    helper->disconnect(this);
    // It ends by itself once its input is closed; the next preview starts a new one.
    helper->closeWriteChannel();
    HelperReaper::take(helper, ExitGraceMs);
}

void PreviewClient::dropHelper()
{
    m_awaited = 0;
    m_waiting.reset();
    m_awaitLimit.stop();
    if (!m_helper)
        return;
    QProcess* helper = m_helper;
    m_helper = nullptr;
    helper->disconnect(this);
    // Nothing more is expected of it: killed at once, and collected by the reaper.
    HelperReaper::take(helper, 0);
}

} // namespace zarnivo
