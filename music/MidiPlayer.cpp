#include "music/MidiPlayer.h"

#include "core/DataFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <mutex>

namespace zarnivo {
namespace {

// Generous for a MIDI file, and small enough to refuse anything else before reading it.
constexpr qint64 MaxPieceBytes = 8 * 1024 * 1024;

// FluidSynth logs to stderr by default. Its messages are collected instead, per thread, while
// an operation that may fail runs, so that they can go into that operation's error message.
thread_local QStringList* t_fluidMessages = nullptr;

void collectFluidMessage(int level, const char* message, void*)
{
    if (level > FLUID_ERR)
        return;
    if (t_fluidMessages) {
        QString text = QString::fromUtf8(message).trimmed();
        while (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        t_fluidMessages->append(text);
    } else
        qWarning("FluidSynth: %s", message);
}

void quietFluidSynthLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int level : { FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG })
            fluid_set_log_function(level, collectFluidMessage, nullptr);
    });
}

class FluidMessages {
public:
    FluidMessages()
        : m_outer(t_fluidMessages)
    {
        t_fluidMessages = &m_messages;
    }
    ~FluidMessages() { t_fluidMessages = m_outer; }
    FluidMessages(const FluidMessages&) = delete;
    FluidMessages& operator=(const FluidMessages&) = delete;

    QString text(const QString& whenNone) const
    {
        return m_messages.isEmpty() ? whenNone : m_messages.join(QStringLiteral("; "));
    }

private:
    QStringList m_messages;
    QStringList* m_outer;
};

QString cannotPlay(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot play the music file \"%1\": %2.").arg(path, reason);
}

} // namespace

QStringList MidiPlayerOptions::defaultSoundFonts()
{
    // Debian's timgm6mb-soundfont provides default-GM.sf2; the others are where other General
    // MIDI sets install themselves.
    return {
        QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"),
        QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2"),
        QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2"),
        QStringLiteral("/usr/share/sounds/sf3/default-GM.sf3"),
        QStringLiteral("/usr/share/soundfonts/default.sf2"),
        QStringLiteral("/usr/share/soundfonts/FluidR3_GM.sf2"),
    };
}

void MidiPlayer::SettingsDeleter::operator()(fluid_settings_t* settings) const
{
    delete_fluid_settings(settings);
}
void MidiPlayer::SynthDeleter::operator()(fluid_synth_t* synth) const
{
    delete_fluid_synth(synth);
}
void MidiPlayer::PlayerDeleter::operator()(fluid_player_t* player) const
{
    delete_fluid_player(player);
}
void MidiPlayer::AudioDriverDeleter::operator()(fluid_audio_driver_t* driver) const
{
    delete_fluid_audio_driver(driver);
}

MidiPlayer::MidiPlayer(MidiPlayerOptions options)
    : m_options(std::move(options))
{
}

MidiPlayer::~MidiPlayer()
{
    close();
}

void MidiPlayer::setFileName(const QString& path)
{
    m_fileName = path;
}

void MidiPlayer::open()
{
    close();
    quietFluidSynthLog();
    if (m_fileName.isEmpty())
        throw MusicError(QStringLiteral("Cannot play music: no music file was named."));

    const QByteArray piece = readPiece();
    checkFluidSynthReads(piece);
    startEngine();

    PlayerPtr player(new_fluid_player(m_synth.get()));
    if (!player || fluid_player_add_mem(player.get(), piece.constData(), size_t(piece.size())) != FLUID_OK)
        throw MusicError(cannotPlay(m_fileName, QStringLiteral("FluidSynth is out of memory")));
    m_player = std::move(player);

    if (m_options.output == MidiPlayerOptions::Output::AudioDevice) {
        try {
            m_audioDriver = startAudioOutput();
        } catch (...) {
            close();
            throw;
        }
    }
}

void MidiPlayer::close()
{
    if (!m_player)
        return;
    fluid_player_stop(m_player.get());
    // The driver's thread renders the synth, which calls the player: it goes first.
    m_audioDriver.reset();
    m_player.reset();
    // Cut what still sounds, echoes included, so that the next piece starts in silence. Measured
    // with FluidSynth 2.3: the voices must go (one block rendered) before the reset clears the
    // reverb, and the reset alone lets the notes ring out.
    fluid_synth_all_sounds_off(m_synth.get(), -1);
    std::array<float, 2 * 64> scratch {};
    fluid_synth_write_float(m_synth.get(), 64, scratch.data(), 0, 2, scratch.data(), 1, 2);
    fluid_synth_system_reset(m_synth.get());
    m_playRequested = false;
}

void MidiPlayer::play()
{
    if (!m_player)
        throw MusicError(QStringLiteral("Cannot play music: no music file is open."));
    // FluidSynth starts a playlist that has run out over again, once, so a piece that has ended
    // plays from its beginning.
    m_playRequested = true;
    fluid_player_play(m_player.get());
}

void MidiPlayer::stop()
{
    if (!m_player)
        return;
    m_playRequested = false;
    fluid_player_stop(m_player.get());
}

void MidiPlayer::rewind()
{
    if (!m_player)
        return;
    // While playing, FluidSynth refuses a seek when another one is still pending; that one wins.
    fluid_player_seek(m_player.get(), 0);
}

MidiPlayer::Mode MidiPlayer::mode() const
{
    if (!m_player)
        return Mode::Closed;
    if (fluid_player_get_status(m_player.get()) == FLUID_PLAYER_PLAYING)
        return Mode::Playing;
    return reachedEnd() ? Mode::Finished : Mode::Stopped;
}

int MidiPlayer::currentTick() const
{
    return m_player ? fluid_player_get_current_tick(m_player.get()) : 0;
}

int MidiPlayer::sampleRate() const
{
    return int(m_options.sampleRate);
}

void MidiPlayer::render(std::span<float> interleavedStereo)
{
    if (m_options.output != MidiPlayerOptions::Output::Offline)
        throw std::logic_error("MidiPlayer::render needs offline output");
    const int frames = int(interleavedStereo.size() / 2);
    if (!m_synth) {
        std::fill(interleavedStereo.begin(), interleavedStereo.end(), 0.0F);
        return;
    }
    float* samples = interleavedStereo.data();
    fluid_synth_write_float(m_synth.get(), frames, samples, 0, 2, samples, 1, 2);
}

bool MidiPlayer::reachedEnd() const
{
    // fluid_player_stop() also reports DONE; only a player that was not stopped got there itself.
    return m_player && m_playRequested && fluid_player_get_status(m_player.get()) == FLUID_PLAYER_DONE;
}

QByteArray MidiPlayer::readPiece() const
{
    const QFileInfo info(m_fileName);
    if (info.isFile() && info.size() > MaxPieceBytes)
        throw MusicError(cannotPlay(m_fileName, QStringLiteral("it is too large to be a MIDI file")));
    QByteArray piece;
    try {
        piece = readDataFile(m_fileName, MaxPieceBytes);
    } catch (const DataFileError& error) {
        throw MusicError(error.message());
    }
    if (!piece.startsWith("MThd"))
        throw MusicError(cannotPlay(
            m_fileName, QStringLiteral("it is not a MIDI file (it does not begin with \"MThd\")")));
    return piece;
}

void MidiPlayer::checkFluidSynthReads(const QByteArray& piece)
{
    // FluidSynth parses a piece only once it plays, in whichever thread renders, and then just
    // skips a piece it cannot read. Playing it for a moment on a silent synth shows at once
    // whether it reads.
    if (!m_probeSynth) {
        SettingsPtr settings(new_fluid_settings());
        if (!settings)
            throw MusicError(QStringLiteral("Cannot play music: FluidSynth is out of memory."));
        fluid_settings_setint(settings.get(), "synth.polyphony", 1);
        fluid_settings_setint(settings.get(), "synth.reverb.active", 0);
        fluid_settings_setint(settings.get(), "synth.chorus.active", 0);
        fluid_settings_setstr(settings.get(), "player.timing-source", "sample");
        SynthPtr synth(new_fluid_synth(settings.get()));
        if (!synth)
            throw MusicError(QStringLiteral("Cannot play music: FluidSynth cannot start."));
        m_probeSettings = std::move(settings);
        m_probeSynth = std::move(synth);
    }

    FluidMessages messages;
    bool reads = false;
    {
        PlayerPtr probe(new_fluid_player(m_probeSynth.get()));
        if (!probe || fluid_player_add_mem(probe.get(), piece.constData(), size_t(piece.size())) != FLUID_OK)
            throw MusicError(cannotPlay(m_fileName, QStringLiteral("FluidSynth is out of memory")));
        fluid_player_play(probe.get());
        // Two of FluidSynth's 64-frame blocks: at least one is rendered anew, whatever is left over
        // from the last probe, and that one loads the piece.
        std::array<float, 2 * 128> scratch {};
        fluid_synth_write_float(m_probeSynth.get(), 128, scratch.data(), 0, 2, scratch.data(), 1, 2);
        // A piece that loaded plays on; one that did not is done at once.
        reads = fluid_player_get_status(probe.get()) == FLUID_PLAYER_PLAYING
            && fluid_player_get_total_ticks(probe.get()) > 0;
    }
    fluid_synth_system_reset(m_probeSynth.get());
    if (!reads)
        throw MusicError(cannotPlay(m_fileName,
            QStringLiteral("FluidSynth cannot play it (%1)")
                .arg(messages.text(QStringLiteral("it holds nothing to play")))));
}

void MidiPlayer::startEngine()
{
    if (m_synth)
        return;

    FluidMessages messages;
    SettingsPtr settings(new_fluid_settings());
    if (!settings)
        throw MusicError(QStringLiteral("Cannot play music: FluidSynth is out of memory."));
    fluid_settings_setnum(settings.get(), "synth.sample-rate", m_options.sampleRate);
    fluid_settings_setnum(settings.get(), "synth.gain", m_options.gain);
    // The player follows the synth's rendering, so it keeps time with whatever pulls the sound.
    fluid_settings_setstr(settings.get(), "player.timing-source", "sample");
    SynthPtr synth(new_fluid_synth(settings.get()));
    if (!synth)
        throw MusicError(QStringLiteral("Cannot play music: FluidSynth cannot start (%1).")
                             .arg(messages.text(QStringLiteral("no reason given"))));

    QStringList failures;
    for (const QString& candidate : std::as_const(m_options.soundFonts)) {
        if (!dataFileExists(candidate))
            continue;
        const QByteArray localName = QFile::encodeName(candidate);
        if (!fluid_is_soundfont(localName.constData())) {
            failures.append(QStringLiteral("\"%1\" is not a SoundFont").arg(candidate));
            continue;
        }
        FluidMessages loadMessages;
        if (fluid_synth_sfload(synth.get(), localName.constData(), 1) != FLUID_FAILED) {
            m_settings = std::move(settings);
            m_synth = std::move(synth);
            return;
        }
        failures.append(QStringLiteral("\"%1\" does not load: %2")
                            .arg(candidate, loadMessages.text(QStringLiteral("no reason given"))));
    }
    if (failures.isEmpty())
        throw MusicError(
            QStringLiteral("Cannot play music: no General MIDI SoundFont was found (looked for %1). "
                           "The timgm6mb-soundfont package provides one.")
                .arg(m_options.soundFonts.join(QStringLiteral(", "))));
    throw MusicError(QStringLiteral("Cannot play music: no SoundFont loads (%1).")
                         .arg(failures.join(QStringLiteral("; "))));
}

MidiPlayer::AudioDriverPtr MidiPlayer::startAudioOutput()
{
    QStringList failures;
    for (const QString& name : std::as_const(m_options.audioDrivers)) {
        FluidMessages messages;
        // A name FluidSynth refuses would leave the previous driver set, and that one tried again.
        if (fluid_settings_setstr(m_settings.get(), "audio.driver", name.toUtf8().constData()) != FLUID_OK) {
            failures.append(QStringLiteral("%1: not an audio driver of this FluidSynth").arg(name));
            continue;
        }
        AudioDriverPtr driver(new_fluid_audio_driver(m_settings.get(), m_synth.get()));
        if (driver)
            return driver;
        failures.append(QStringLiteral("%1: %2").arg(name, messages.text(QStringLiteral("no device"))));
    }
    if (failures.isEmpty())
        failures.append(QStringLiteral("no audio driver to try"));
    throw MusicError(
        QStringLiteral("Cannot play music: no audio output: %1.").arg(failures.join(QStringLiteral("; "))));
}

} // namespace zarnivo
