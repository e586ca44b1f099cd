#include "music/DeferredMidiPlayer.h"

#include "music/MidiPlayerModule.h"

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
        throw MusicError(QStringLiteral("Cannot play music: no music file is open."));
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

void DeferredMidiPlayer::load()
{
    QLibrary module(m_modulePath);
    const auto create = reinterpret_cast<CreateMidiPlayer>(module.resolve(CreateMidiPlayerSymbol));
    if (!create) {
        throw MusicError(QStringLiteral("Cannot play music: the MIDI player \"%1\" does not load. %2")
                             .arg(m_modulePath, module.errorString()));
    }
    std::unique_ptr<MusicPlayer> player(create());
    if (!player)
        throw MusicError(QStringLiteral("Cannot play music: FluidSynth is out of memory."));
    player->setFileName(m_fileName);
    m_player = std::move(player);
}

} // namespace zarnivo
