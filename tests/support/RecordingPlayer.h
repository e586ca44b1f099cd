#pragma once

#include "music/MusicPlayer.h"

#include <QFileInfo>
#include <QStringList>
#include <memory>

namespace zarnivo::test {

// Stands in for the MIDI player: remembers what it was asked, as lines such as
// "open music1.mid", "play", "stop", "rewind", "close". failOpen makes open() fail as a broken piece does.
// Given a real player, it passes every call on to it after recording it, so that a test sees both
// what was asked and what the real player made of it; without one it is silent.
class RecordingPlayer : public MusicPlayer {
public:
    explicit RecordingPlayer(std::shared_ptr<QStringList> log = std::make_shared<QStringList>(),
        std::unique_ptr<MusicPlayer> inner = nullptr)
        : m_log(std::move(log))
        , m_inner(std::move(inner))
    {
    }

    std::shared_ptr<QStringList> log() const { return m_log; }
    void setFailOpen(bool fail) { m_failOpen = fail; }
    // The path last given, in full.
    QString file() const { return m_path; }
    MusicPlayer* inner() const { return m_inner.get(); }

    void setFileName(const QString& path) override
    {
        m_path = path;
        if (m_inner)
            m_inner->setFileName(path);
    }
    void open() override
    {
        *m_log << QStringLiteral("open ") + QFileInfo(m_path).fileName();
        if (m_failOpen)
            throw MusicError(QStringLiteral("无法打开音乐文件 %1").arg(QFileInfo(m_path).fileName()));
        if (m_inner)
            m_inner->open();
    }
    void play() override
    {
        *m_log << QStringLiteral("play");
        if (m_inner)
            m_inner->play();
    }
    void stop() override
    {
        *m_log << QStringLiteral("stop");
        if (m_inner)
            m_inner->stop();
    }
    void rewind() override
    {
        *m_log << QStringLiteral("rewind");
        if (m_inner)
            m_inner->rewind();
    }
    void close() override
    {
        *m_log << QStringLiteral("close");
        if (m_inner)
            m_inner->close();
    }
    bool hasEnded() const override { return m_inner && m_inner->hasEnded(); }
    void setEndReport(EndReport report) override
    {
        m_endReport = report;
        if (m_inner)
            m_inner->setEndReport(std::move(report));
    }
    // Tells the switch that the piece has ended, as a player does when it has played it through.
    void endPiece()
    {
        if (m_endReport)
            m_endReport();
    }
    // A real player's later failures still reach the window.
    void setFailureReport(FailureReport report) override
    {
        if (m_inner)
            m_inner->setFailureReport(std::move(report));
    }

private:
    std::shared_ptr<QStringList> m_log;
    std::unique_ptr<MusicPlayer> m_inner;
    QString m_path;
    bool m_failOpen = false;
    EndReport m_endReport;
};

} // namespace zarnivo::test
