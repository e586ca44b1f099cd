#pragma once

#include "music/MusicPlayer.h"

#include <QFileInfo>
#include <QStringList>
#include <memory>

namespace zarnivo::test {

// Stands in for the MIDI player: remembers what it was asked, as lines such as
// "open music1.mid", "play", "stop", "rewind". failOpen makes open() fail as a broken piece does.
class RecordingPlayer : public MusicPlayer {
public:
    explicit RecordingPlayer(std::shared_ptr<QStringList> log = std::make_shared<QStringList>())
        : m_log(std::move(log))
    {
    }

    std::shared_ptr<QStringList> log() const { return m_log; }
    void setFailOpen(bool fail) { m_failOpen = fail; }

    void setFileName(const QString& path) override { m_file = QFileInfo(path).fileName(); }
    void open() override
    {
        *m_log << QStringLiteral("open ") + m_file;
        if (m_failOpen)
            throw MusicError(QStringLiteral("无法打开音乐文件 %1").arg(m_file));
    }
    void play() override { *m_log << QStringLiteral("play"); }
    void stop() override { *m_log << QStringLiteral("stop"); }
    void rewind() override { *m_log << QStringLiteral("rewind"); }

private:
    std::shared_ptr<QStringList> m_log;
    QString m_file;
    bool m_failOpen = false;
};

} // namespace zarnivo::test
