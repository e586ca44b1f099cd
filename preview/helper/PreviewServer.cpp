/*
 * Reads page frames from the input descriptor, shows only the last frame of each read in the
 * window, and writes encoded lines about that page to the output descriptor, each tagged with
 * m_shown. Nothing about a page is sent until a frame has set m_shown. End of input or a failed
 * read quits with 0; malformed input sends a fatal line and quits with 2. Closing the window
 * starts the single-shot m_unused timer, and any new frame stops it.
 */
#include "preview/helper/PreviewServer.h"

#include "preview/helper/PreviewWindow.h"

#include <QCoreApplication>
#include <cerrno>
#include <unistd.h>
#include <utility>

namespace zarnivo {

PreviewServer::PreviewServer(PreviewWindow* window, int input, int output, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_input(input)
    , m_output(output)
    , m_inputNotifier(input, QSocketNotifier::Read)
{
    connect(&m_inputNotifier, &QSocketNotifier::activated, this, &PreviewServer::readInput);
    m_unused.setSingleShot(true);
    m_unused.setInterval(UnusedQuitMs);
    // Fires once, UnusedQuitMs after the window closed, unless a frame arrives first.
    connect(&m_unused, &QTimer::timeout, this, [this] { send(encodePreviewUnused(m_shown)); });
    connect(window, &PreviewWindow::closed, &m_unused, qOverload<>(&QTimer::start));
    connect(window->page(), &PreviewPage::documentLoaded, this, [this](bool ok) {
        if (m_shown)
            send(encodePreviewLoaded(m_shown, ok));
    });
    connect(window->page(), &PreviewPage::reported, this, [this](const PreviewEvent& event) {
        if (m_shown)
            send(encodePreviewEvent(m_shown, event));
    });
    connect(window, &PreviewWindow::lineRequested, this, [this](int line) {
        if (m_shown)
            send(encodePreviewShowLine(m_shown, line));
    });
}

void PreviewServer::readInput()
{
    char chunk[256 * 1024];
    const ssize_t got = ::read(m_input, chunk, sizeof chunk);
    if (got < 0) {
        // Interrupted or not-yet-ready reads are tried again when the notifier fires next.
        if (errno == EINTR || errno == EAGAIN)
            return;
        stop(0);
        return;
    }
    if (got == 0) {
        stop(0);
        return;
    }

    const QList<PreviewPageFrame> frames = m_reader.feed(QByteArrayView(chunk, got));
    if (m_reader.failed()) {
        send(encodePreviewFatal(m_reader.error()));
        stop(2);
        return;
    }
    // Pages that arrive together replace each other at once; only the last is worth loading.
    if (!frames.isEmpty()) {
        m_unused.stop();
        m_shown = frames.last().id;
        if (frames.last().placement)
            m_window->placeBeside(*frames.last().placement);
        m_window->showEffect(frames.last().title, frames.last().html);
        if (!m_firstPageNote.isEmpty())
            m_window->page()->addNote(std::exchange(m_firstPageNote, QString()));
    }
}

void PreviewServer::send(const QByteArray& line)
{
    qsizetype written = 0;
    // write may take fewer bytes than asked, so the rest is written until the whole line is out.
    while (written < line.size()) {
        const ssize_t n = ::write(m_output, line.constData() + written, size_t(line.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // nobody is listening any more; the input closes next
        }
        written += n;
    }
}

void PreviewServer::stop(int exitCode)
{
    // Disabled so that no further reads run while the event loop winds down.
    m_inputNotifier.setEnabled(false);
    QCoreApplication::exit(exitCode);
}

} // namespace zarnivo
