#include "tests/support/ModalWatchdog.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace zarnivo::test {

namespace {
constexpr int PollMs = 20;
}

ModalWatchdog::ModalWatchdog(std::function<void(QWidget*)> handle, int limitMs)
    : m_handle(std::move(handle))
    , m_timer(new QTimer(this))
    , m_limitMs(limitMs)
{
    connect(m_timer, &QTimer::timeout, this, &ModalWatchdog::poll);
    m_timer->start(PollMs);
}

ModalWatchdog::~ModalWatchdog() = default;

void ModalWatchdog::poll()
{
    m_elapsedMs += PollMs;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && !m_handled) {
        m_handled = true;
        m_handle(modal);
        return;
    }
    if (m_elapsedMs < m_limitMs)
        return;
    m_timer->stop();
    if (!modal)
        return;
    m_failure = QStringLiteral("a modal %1 was still open after %2 ms")
                    .arg(QString::fromLatin1(modal->metaObject()->className()))
                    .arg(m_limitMs);
    while (QWidget* open = QApplication::activeModalWidget())
        open->close();
}

} // namespace zarnivo::test
