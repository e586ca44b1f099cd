#pragma once

#include "music/MusicPlayer.h"

#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zarnivo {

// Runs another player on a thread of its own, so that loading the module and the SoundFont and
// opening the audio output never hold up the window. Every call returns at once; the requests
// run in order, and failures come back through the failure report on the thread that made this
// player.
//
// Requests that a later one makes pointless are dropped before they run: open() drops whatever
// still waits, and stop() drops a waiting open() and play(), so switching off while a piece
// loads means it never starts. A failure of a request that a later open() or stop() has
// overtaken is not reported: the user has moved on.
//
// While a piece plays, the thread looks a few times a second whether it has ended by itself, and
// then says so through the end report, unless the user has moved on since.
class BackgroundMusicPlayer final : public MusicPlayer {
public:
    explicit BackgroundMusicPlayer(std::unique_ptr<MusicPlayer> player);
    // Waits for the request that runs, if any; those still waiting are dropped.
    ~BackgroundMusicPlayer() override;
    BackgroundMusicPlayer(const BackgroundMusicPlayer&) = delete;
    BackgroundMusicPlayer& operator=(const BackgroundMusicPlayer&) = delete;

    void setFailureReport(FailureReport report) override;
    void setFileName(const QString& path) override;
    void open() override;
    void play() override;
    void stop() override;
    void rewind() override;
    void close() override;
    void setEndReport(EndReport report) override;

    // True when no request waits or runs.
    bool isIdle() const;

private:
    // How often a playing piece is looked at, to notice its end.
    static constexpr int EndWatchMs = 250;

    enum class Step { Open, Play, Stop, Rewind, Close };
    struct Request {
        Step step;
        QString fileName;
        quint64 generation; // the open() or stop() it follows
    };

    void post(Step step, bool supersedes);
    void run();
    // False when the request failed.
    bool execute(const Request& request);
    void reportFailure(quint64 generation, const QString& message);
    void reportEnd(quint64 generation);

    // Touched by the worker thread only, once it has started.
    std::unique_ptr<MusicPlayer> m_player;

    // The thread that made the player: the window's.
    QString m_fileName;
    FailureReport m_report;
    EndReport m_endReport;
    quint64 m_generation = 0;
    std::unique_ptr<QObject> m_home; // delivers failures on this thread

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_waiting;
    bool m_running = false; // a request is executing
    std::optional<quint64> m_failedGeneration; // none until a request fails
    std::optional<quint64> m_playing; // the generation of the piece playing, while it plays
    bool m_quit = false;
    std::thread m_worker; // started with the first request
};

} // namespace zarnivo
