#include "tests/support/ModalWatchdog.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace zarnivo::test {

namespace {

constexpr int PollMs = 20;

// A window that refuses to close is still hidden, which ends a dialog's event loop.
void closeWindow(QWidget* window)
{
    if (!window->close())
        window->hide();
}

} // namespace

ModalWatchdog::ModalWatchdog(std::function<void(QWidget*)> handle, int limitMs, Finder find)
    : m_handle(std::move(handle))
    , m_find(std::move(find))
    , m_timer(new QTimer(this))
    , m_limitMs(limitMs)
{
    connect(m_timer, &QTimer::timeout, this, &ModalWatchdog::poll);
    // The first look comes as soon as the box's event loop runs; tests that open many boxes
    // would otherwise wait a whole interval for each.
    m_timer->start(0);
    m_clock.start();
}

ModalWatchdog::~ModalWatchdog() = default;

QWidget* ModalWatchdog::find() const
{
    return m_find ? m_find() : QApplication::activeModalWidget();
}

void ModalWatchdog::poll()
{
    m_timer->setInterval(PollMs);
    QWidget* open = find();
    if (!open)
        m_current = nullptr;
    if (open && open != m_current && (m_each || !m_handled)) {
        m_handled = true;
        m_current = open;
        if (m_each)
            m_clock.restart();
        m_handle(open);
        return;
    }
    if (m_clock.elapsed() < m_limitMs)
        return;
    if (!m_each)
        m_timer->stop();
    if (!open)
        return;
    // The first failure says most; later ones follow from it.
    if (m_failure.isEmpty())
        m_failure = QStringLiteral("a %1 was still open after %2 ms")
                        .arg(QString::fromLatin1(open->metaObject()->className()))
                        .arg(m_limitMs);
    m_current = nullptr;
    closeWindow(open);
    while (QWidget* modal = QApplication::activeModalWidget()) {
        closeWindow(modal);
        if (modal == QApplication::activeModalWidget())
            break;
    }
}

} // namespace zarnivo::test
