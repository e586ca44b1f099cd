#include "music/DeferredMidiPlayer.h"

#include "music/MidiPlayerModule.h"
#include "music/ModuleFile.h"

#include <QLibrary>

namespace zarnivo {

DeferredMidiPlayer::DeferredMidiPlayer(QString modulePath)
    : m_modulePath(std::move(modulePath))
{
}

// The module stays loaded for the rest of the run: FluidSynth may still hold threads of its own.
DeferredMidiPlayer::~DeferredMidiPlayer() = default;

void DeferredMidiPlayer::setFileName(const QString& path)
{
    m_fileName = path;
    if (m_player)
        m_player->setFileName(path);
}

void DeferredMidiPlayer::open()
{
    if (!m_player)
        load();
    m_player->open();
}

void DeferredMidiPlayer::play()
{
    if (!m_player)
        throw MusicError(QStringLiteral("无法播放音乐：没有打开的音乐文件。"));
    m_player->play();
}

void DeferredMidiPlayer::stop()
{
    if (m_player)
        m_player->stop();
}

void DeferredMidiPlayer::rewind()
{
    if (m_player)
        m_player->rewind();
}

void DeferredMidiPlayer::close()
{
    if (m_player)
        m_player->close();
}

bool DeferredMidiPlayer::hasEnded() const
{
    return m_player && m_player->hasEnded();
}

void DeferredMidiPlayer::load()
{
    const auto cannotLoad = [this](const QString& reason) {
        return MusicError(
            QStringLiteral("无法播放音乐：音乐播放模块 %1 无法加载：%2。").arg(m_modulePath, reason));
    };
    // The module is checked like a data file before the loader maps it: a file cut short would
    // crash the program there, and a FIFO would hang it.
    QString problem = moduleFileProblem(m_modulePath);
    if (problem.isEmpty())
        problem = moduleDigestProblem(m_modulePath);
    if (!problem.isEmpty())
        throw cannotLoad(problem);
    QLibrary module(m_modulePath);
    if (!module.load())
        throw cannotLoad(QStringLiteral("系统拒绝加载它（%1）").arg(libraryText(module.errorString())));
    const auto create = reinterpret_cast<CreateMidiPlayer>(module.resolve(CreateMidiPlayerSymbol));
    if (!create)
        throw cannotLoad(QStringLiteral("它不是本程序的音乐播放模块"));
    std::unique_ptr<MusicPlayer> player(create());
    if (!player)
        throw cannotLoad(QStringLiteral("内存不足"));
    player->setFileName(m_fileName);
    m_player = std::move(player);
}

} // namespace zarnivo
