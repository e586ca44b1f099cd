/*
 * Runs the wrapped player's requests one at a time on a worker thread that the first request
 * starts. Callers queue requests through post(), and run() takes them off the queue and hands them
 * to execute(). Each open(), stop() or close() starts a new generation, and waiting and playing
 * requests carry the generation they were posted in. Failures and ends are sent back to the
 * owner's thread through m_home, and only a report from the current generation reaches the
 * callbacks. The destructor stops and joins the worker before the wrapped player is destroyed.
 */
#include "music/BackgroundMusicPlayer.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>

namespace zarnivo {

BackgroundMusicPlayer::BackgroundMusicPlayer(std::unique_ptr<MusicPlayer> player)
    : m_player(std::move(player))
    , m_home(std::make_unique<QObject>())
{
}

BackgroundMusicPlayer::~BackgroundMusicPlayer()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the lock so that the worker's wait predicate cannot miss it between its check
        // and its sleep.
        m_quit = true;
        m_waiting.clear();
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    // Failures still on their way are dropped with the object that was to deliver them.
    m_home.reset();
    // Only after the join, so the wrapped player is never destroyed while execute() or hasEnded()
    // is still using it.
    m_player.reset();
}

void BackgroundMusicPlayer::setFailureReport(FailureReport report)
{
    m_report = std::move(report);
}

void BackgroundMusicPlayer::setFileName(const QString& path)
{
    m_fileName = path;
}

void BackgroundMusicPlayer::open()
{
    post(Step::Open, true);
}

void BackgroundMusicPlayer::play()
{
    post(Step::Play, false);
}

void BackgroundMusicPlayer::stop()
{
    post(Step::Stop, true);
}

void BackgroundMusicPlayer::rewind()
{
    post(Step::Rewind, false);
}

void BackgroundMusicPlayer::close()
{
    post(Step::Close, true);
}

void BackgroundMusicPlayer::setEndReport(EndReport report)
{
    m_endReport = std::move(report);
}

bool BackgroundMusicPlayer::isIdle() const
{
    const std::lock_guard lock(m_mutex);
    return m_waiting.empty() && !m_running;
}

void BackgroundMusicPlayer::post(Step step, bool supersedes)
{
    // For example, open() posts generation 1 and play() also posts 1; a later stop() posts 2,
    // which turns any report from generation 1 into a stale one.
    if (supersedes)
        ++m_generation;
    {
        const std::lock_guard lock(m_mutex);
        if (step == Step::Open) {
            // The new piece closes whatever came before it anyway.
            m_waiting.clear();
        } else if (step == Step::Stop || step == Step::Close) {
            // A piece that has not begun to open need not open to be stopped.
            std::erase_if(
                m_waiting, [](const Request& r) { return r.step == Step::Open || r.step == Step::Play; });
        }
        m_waiting.push_back({ step, m_fileName, m_generation });
        // Started lazily, so a player that never gets a request never creates a thread.
        if (!m_worker.joinable())
            m_worker = std::thread(&BackgroundMusicPlayer::run, this);
    }
    m_wake.notify_one();
}

void BackgroundMusicPlayer::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto woken = [this] { return m_quit || !m_waiting.empty(); };
        if (m_playing) {
            // A piece plays: look now and then whether it has ended by itself.
            if (!m_wake.wait_for(lock, std::chrono::milliseconds(EndWatchMs), woken)) {
                lock.unlock();
                // Called without the lock so that post() and isIdle() on the window's thread do
                // not wait while the player answers.
                const bool ended = m_player->hasEnded();
                lock.lock();
                // A request that arrived meanwhile, or shutdown, takes priority; the end is then
                // neither reported nor cleared, and the queued request decides what m_playing
                // becomes.
                if (ended && m_waiting.empty() && !m_quit) {
                    reportEnd(*m_playing);
                    m_playing.reset();
                }
                continue;
            }
        } else {
            m_wake.wait(lock, woken);
        }
        if (m_quit)
            return;
        const Request request = m_waiting.front();
        m_waiting.pop_front();
        // What follows a failed open() or play() would only fail again, however late it came.
        if (request.generation == m_failedGeneration)
            continue;
        // Covers the time the lock is released, so isIdle() stays false while a request executes
        // with the queue already empty.
        m_running = true;
        lock.unlock();
        const bool done = execute(request);
        lock.lock();
        m_running = false;
        if (!done)
            m_failedGeneration = request.generation;
        // Watching for the end starts only after a Play succeeds. A Rewind leaves it as it was,
        // and any other step, or a failed Play, ends it.
        if (request.step == Step::Play && done)
            m_playing = request.generation;
        else if (request.step != Step::Rewind)
            m_playing.reset();
    }
}

bool BackgroundMusicPlayer::execute(const Request& request)
{
    // Nothing may leave the thread as an exception: that would end the program.
    try {
        switch (request.step) {
        case Step::Open:
            m_player->setFileName(request.fileName);
            m_player->open();
            break;
        case Step::Play:
            m_player->play();
            break;
        case Step::Stop:
            m_player->stop();
            break;
        case Step::Rewind:
            m_player->rewind();
            break;
        case Step::Close:
            m_player->close();
            break;
        }
        return true;
    } catch (const MusicError& error) {
        reportFailure(request.generation, error.message());
    } catch (const std::bad_alloc&) {
        reportFailure(request.generation, QStringLiteral("无法播放音乐：内存不足。"));
    } catch (const std::exception& error) {
        reportFailure(request.generation,
            QStringLiteral("无法播放音乐：%1。").arg(libraryText(QString::fromLocal8Bit(error.what()))));
    }
    return false;
}

void BackgroundMusicPlayer::reportFailure(quint64 generation, const QString& message)
{
    QMetaObject::invokeMethod(
        m_home.get(),
        [this, generation, message] {
            // The generation is compared on the owner's thread, where m_generation changes, so a
            // failure that comes after a newer open() or stop() is dropped.
            if (generation == m_generation && m_report)
                m_report(message);
        },
        Qt::QueuedConnection);
}

void BackgroundMusicPlayer::reportEnd(quint64 generation)
{
    QMetaObject::invokeMethod(
        m_home.get(),
        [this, generation] {
            if (generation == m_generation && m_endReport)
                m_endReport();
        },
        Qt::QueuedConnection);
}

} // namespace zarnivo
