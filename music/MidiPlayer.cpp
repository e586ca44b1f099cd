#include "music/MidiPlayer.h"

#include "core/DataFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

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
        QString text = libraryText(QString::fromUtf8(message));
        while (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        if (!text.isEmpty() && !t_fluidMessages->contains(text))
            t_fluidMessages->append(text);
    } else
        qWarning("FluidSynth: %s", qPrintable(libraryText(QString::fromUtf8(message))));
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

    // FluidSynth's own words, as a detail after a reason of ours; empty when it said nothing.
    QString detail() const
    {
        return m_messages.isEmpty() ? QString()
                                    : QStringLiteral("（%1）").arg(m_messages.join(QStringLiteral("；")));
    }

private:
    QStringList m_messages;
    QStringList* m_outer;
};

QString cannotPlay(const QString& path, const QString& reason)
{
    return QStringLiteral("无法播放音乐文件 %1：%2。").arg(path, reason);
}

QString outOfMemory(const QString& path)
{
    return cannotPlay(path, QStringLiteral("内存不足"));
}

// Why a piece could not be read, in the music's words: a piece is always a file, so "missing"
// says just that, and one too large for a MIDI file is not one; every other reason is the one
// the data files give.
QString readFailure(const DataFileError& error)
{
    switch (error.kind()) {
    case DataFileError::Kind::CannotOpen:
    case DataFileError::Kind::CannotRead:
        return error.systemError() == ENOENT ? QStringLiteral("文件不存在")
                                             : systemErrorText(error.systemError());
    case DataFileError::Kind::NotAFile:
        return QStringLiteral("它不是普通文件");
    case DataFileError::Kind::TooLarge:
        return QStringLiteral("文件太大，不是 MIDI 文件");
    }
    return {};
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
        throw MusicError(QStringLiteral("无法播放音乐：没有指定音乐文件。"));

    const QByteArray piece = readPiece();
    checkFluidSynthReads(piece);
    // Copied over in place while held (cp new.sf2 default-GM.sf2): a file replaced by a rename is
    // still the one held, and safe.
    if (soundFontChanged())
        dropSynth();
    startSynth();

    PlayerPtr player(new_fluid_player(m_synth.get()));
    if (!player || fluid_player_add_mem(player.get(), piece.constData(), size_t(piece.size())) != FLUID_OK)
        throw MusicError(outOfMemory(m_fileName));
    m_player = std::move(player);

    try {
        // The audio output first: a machine without one fails here, before the SoundFont is read.
        if (m_options.output == MidiPlayerOptions::Output::AudioDevice)
            m_audioDriver = startAudioOutput();
        loadSoundFont();
    } catch (...) {
        close();
        throw;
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
    silence();
    std::array<float, 2 * 64> scratch {};
    fluid_synth_write_float(m_synth.get(), 64, scratch.data(), 0, 2, scratch.data(), 1, 2);
    fluid_synth_system_reset(m_synth.get());
    m_playRequested = false;
}

void MidiPlayer::play()
{
    if (!m_player)
        throw MusicError(QStringLiteral("无法播放音乐：没有打开的音乐文件。"));
    // A piece that has run to its end plays again from its beginning, while its last notes may
    // still ring.
    if (reachedEnd() || pastEnd())
        rewind();
    m_playRequested = true;
    fluid_synth_reverb_on(m_synth.get(), -1, 1);
    fluid_synth_chorus_on(m_synth.get(), -1, 1);
    fluid_player_play(m_player.get());
}

void MidiPlayer::stop()
{
    if (!m_player)
        return;
    m_playRequested = false;
    fluid_player_stop(m_player.get());
    silence();
}

void MidiPlayer::silence()
{
    // Stopping releases the notes, and a SoundFont's release can last seconds (FluidR3's does);
    // the echoes of the reverb and chorus ring on for a quarter of a second after the notes. The
    // music is to stop at once: the notes are cut and the effects held until the next play().
    fluid_synth_all_sounds_off(m_synth.get(), -1);
    fluid_synth_reverb_on(m_synth.get(), -1, 0);
    fluid_synth_chorus_on(m_synth.get(), -1, 0);
}

void MidiPlayer::rewind()
{
    if (!m_player)
        return;
    // While playing, FluidSynth refuses a seek when another one is still pending; that one wins.
    // It takes effect with the next rendered block.
    if (fluid_player_seek(m_player.get(), 0) == FLUID_OK)
        m_seekPending = true;
}

MidiPlayer::Mode MidiPlayer::mode() const
{
    if (!m_player)
        return Mode::Closed;
    if (reachedEnd())
        return Mode::Finished;
    return fluid_player_get_status(m_player.get()) == FLUID_PLAYER_PLAYING ? Mode::Playing : Mode::Stopped;
}

int MidiPlayer::currentTick() const
{
    return m_player ? fluid_player_get_current_tick(m_player.get()) : 0;
}

int MidiPlayer::sampleRate() const
{
    return int(m_options.sampleRate);
}

QString MidiPlayer::soundFont() const
{
    return m_soundFont;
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
    // The piece ends with its last event. FluidSynth itself reports DONE only once the last notes
    // have died away, which takes as long as the SoundFont's release times; fluid_player_stop()
    // also reports DONE, so only a player that was not stopped got there itself.
    if (!m_player || !m_playRequested)
        return false;
    const int status = fluid_player_get_status(m_player.get());
    return status == FLUID_PLAYER_DONE || (status == FLUID_PLAYER_PLAYING && pastEnd());
}

bool MidiPlayer::pastEnd() const
{
    if (!m_player)
        return false;
    // The length is known once the piece has begun to play.
    const int length = fluid_player_get_total_ticks(m_player.get());
    const bool past = length > 0 && fluid_player_get_current_tick(m_player.get()) >= length;
    if (!past)
        m_seekPending = false;
    return past && !m_seekPending;
}

QByteArray MidiPlayer::readPiece() const
{
    QByteArray piece;
    try {
        piece = readDataFile(m_fileName, MaxPieceBytes);
    } catch (const DataFileError& error) {
        throw MusicError(cannotPlay(m_fileName, readFailure(error)));
    }
    if (!piece.startsWith("MThd"))
        throw MusicError(cannotPlay(m_fileName, QStringLiteral("它不是 MIDI 文件（开头不是“MThd”）")));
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
            throw MusicError(outOfMemory(m_fileName));
        fluid_settings_setint(settings.get(), "synth.polyphony", 1);
        fluid_settings_setint(settings.get(), "synth.reverb.active", 0);
        fluid_settings_setint(settings.get(), "synth.chorus.active", 0);
        fluid_settings_setstr(settings.get(), "player.timing-source", "sample");
        SynthPtr synth(new_fluid_synth(settings.get()));
        if (!synth)
            throw MusicError(cannotPlay(m_fileName, QStringLiteral("FluidSynth 无法启动")));
        m_probeSettings = std::move(settings);
        m_probeSynth = std::move(synth);
    }

    FluidMessages messages;
    bool reads = false;
    {
        PlayerPtr probe(new_fluid_player(m_probeSynth.get()));
        if (!probe || fluid_player_add_mem(probe.get(), piece.constData(), size_t(piece.size())) != FLUID_OK)
            throw MusicError(outOfMemory(m_fileName));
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
            messages.detail().isEmpty() ? QStringLiteral("其中没有可播放的音乐")
                                        : QStringLiteral("MIDI 文件已损坏，无法读取") + messages.detail()));
}

void MidiPlayer::startSynth()
{
    if (m_synth)
        return;

    FluidMessages messages;
    SettingsPtr settings(new_fluid_settings());
    if (!settings)
        throw MusicError(outOfMemory(m_fileName));
    fluid_settings_setnum(settings.get(), "synth.sample-rate", m_options.sampleRate);
    fluid_settings_setnum(settings.get(), "synth.gain", m_options.gain);
    // The player follows the synth's rendering, so it keeps time with whatever pulls the sound.
    fluid_settings_setstr(settings.get(), "player.timing-source", "sample");
    // Only the instruments a piece selects are read from the SoundFont: a General MIDI set can
    // hold 150 MB of samples, and a piece uses a few of its instruments.
    fluid_settings_setint(settings.get(), "synth.dynamic-sample-loading", 1);
    SynthPtr synth(new_fluid_synth(settings.get()));
    if (!synth)
        throw MusicError(cannotPlay(m_fileName, QStringLiteral("FluidSynth 无法启动") + messages.detail()));
    // A SoundFont written over while it plays leaves its instruments not yet read silent.
    if (!addGuardedSoundFontLoader(synth.get(), settings.get()))
        throw MusicError(outOfMemory(m_fileName));
    m_settings = std::move(settings);
    m_synth = std::move(synth);
}

bool MidiPlayer::soundFontChanged() const
{
    if (m_soundFont.isEmpty())
        return false;
    return fileStamp(m_soundFontFile.get()) != m_soundFontStamp;
}

void MidiPlayer::dropSynth()
{
    // In FluidSynth's teardown order; nothing plays (open() has closed the piece).
    m_audioDriver.reset();
    m_player.reset();
    m_synth.reset();
    m_settings.reset();
    m_soundFontName = HeldSoundFontName();
    m_soundFontFile = FileDescriptor();
    m_soundFont.clear();
    m_soundFontStamp = {};
}

void MidiPlayer::loadSoundFont()
{
    if (!m_soundFont.isEmpty())
        return;

    QStringList failures;
    for (const QString& candidate : std::as_const(m_options.soundFonts)) {
        if (!dataFileExists(candidate))
            continue;
        const QByteArray localName = QFile::encodeName(candidate);
        FluidMessages messages;
        if (!fluid_is_soundfont(localName.constData())) {
            failures.append(QStringLiteral("音色库 %1 已损坏：它不是 SoundFont 文件").arg(candidate));
            continue;
        }
        // FluidSynth reads an instrument's samples from the file when a piece first selects it, by
        // the name it was loaded from: through our own descriptor, a file deleted or replaced
        // meanwhile (a package upgrade) is still the one whose contents FluidSynth knows.
        FileDescriptor file(::open(localName.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        const QByteArray heldName = "/proc/self/fd/" + QByteArray::number(file.get());
        // Every later read of it expects the content loaded now.
        const std::optional<FileStamp> stamp = fileStamp(file.get());
        HeldSoundFontName held = stamp ? HeldSoundFontName(heldName, *stamp) : HeldSoundFontName();
        const int loadedId
            = stamp ? fluid_synth_sfload(m_synth.get(), heldName.constData(), 1) : FLUID_FAILED;
        // Written over while it loaded: the guarded reads failed, and FluidSynth's own loader may
        // have taken the new content, which the guard would not cover. Not taken: the next start
        // loads it afresh.
        if (loadedId != FLUID_FAILED && fileStamp(file.get()) != stamp) {
            fluid_synth_sfunload(m_synth.get(), loadedId, 1);
            failures.append(QStringLiteral("音色库 %1 在加载时被改写了，请再打开一次音乐").arg(candidate));
            continue;
        }
        if (loadedId != FLUID_FAILED) {
            held.loaded();
            m_soundFontFile = std::move(file);
            m_soundFontName = std::move(held);
            m_soundFont = candidate;
            m_soundFontStamp = *stamp;
            return;
        }
        failures.append(
            QStringLiteral("音色库 %1 已损坏，无法加载%2")
                .arg(candidate, messages.detail().replace(QString::fromLatin1(heldName), candidate)));
    }
    if (failures.isEmpty())
        throw MusicError(cannotPlay(m_fileName,
            QStringLiteral("找不到通用 MIDI 音色库（查找了 %1）。软件包 timgm6mb-soundfont 或 "
                           "fluid-soundfont-gm 提供音色库")
                .arg(m_options.soundFonts.isEmpty() ? QStringLiteral("无")
                                                    : m_options.soundFonts.join(QStringLiteral("、")))));
    throw MusicError(cannotPlay(m_fileName, failures.join(QStringLiteral("；"))));
}

MidiPlayer::AudioDriverPtr MidiPlayer::startAudioOutput()
{
    for (const QString& name : std::as_const(m_options.audioDrivers)) {
        FluidMessages messages; // the drivers' own complaints are not for the user
        // A name FluidSynth refuses would leave the previous driver set, and that one tried again.
        if (fluid_settings_setstr(m_settings.get(), "audio.driver", name.toUtf8().constData()) != FLUID_OK)
            continue;
        AudioDriverPtr driver(new_fluid_audio_driver(m_settings.get(), m_synth.get()));
        if (driver)
            return driver;
    }
    throw MusicError(cannotPlay(m_fileName,
        QStringLiteral("找不到可用的音频输出（试过 %1）。请检查声卡和声音服务")
            .arg(m_options.audioDrivers.isEmpty() ? QStringLiteral("无")
                                                  : m_options.audioDrivers.join(QStringLiteral("、")))));
}

} // namespace zarnivo
