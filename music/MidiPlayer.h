#pragma once

#include "core/FileDescriptor.h"
#include "music/MusicPlayer.h"
#include "music/SoundFontReads.h"

#include <QByteArray>
#include <QStringList>
#include <fluidsynth.h>
#include <memory>
#include <span>

namespace zarnivo {

struct MidiPlayerOptions {
    enum class Output {
        AudioDevice, // FluidSynth's own audio drivers, tried in order
        Offline, // no driver: the caller pulls the sound with MidiPlayer::render()
    };

    Output output = Output::AudioDevice;
    // "pulseaudio" also reaches PipeWire through its PulseAudio server.
    QStringList audioDrivers = { QStringLiteral("pulseaudio"), QStringLiteral("alsa") };
    // The first of these that exists and loads is the General MIDI SoundFont.
    QStringList soundFonts = defaultSoundFonts();
    double sampleRate = 44100.0;
    // FluidSynth's own default (0.2) is quiet; the program's pieces peak at about half of full
    // scale with this.
    double gain = 0.8;

    static QStringList defaultSoundFonts();
};

// Plays one MIDI file at a time through FluidSynth, the way the program once used a Windows
// media player: set the file name, open, play, stop, rewind. Every call blocks until done; the
// program calls it from a thread of its own (BackgroundMusicPlayer).
//
// Nothing is loaded until the first open(): the SoundFont is loaded then, once, after the audio
// output has opened, and kept for every later piece; only the instruments a piece selects have
// their samples in memory. The audio output is created with each opened piece and ends with it.
class MidiPlayer final : public MusicPlayer {
public:
    enum class Mode { Closed, Stopped, Playing, Finished };

    explicit MidiPlayer(MidiPlayerOptions options = {});
    ~MidiPlayer() override;
    MidiPlayer(const MidiPlayer&) = delete;
    MidiPlayer& operator=(const MidiPlayer&) = delete;

    void setFileName(const QString& path) override;
    QString fileName() const { return m_fileName; }

    void open() override;
    // Stops and closes the open piece and its audio output; the SoundFont stays loaded.
    void close() override;
    bool hasEnded() const override { return mode() == Mode::Finished; }
    // A piece that has played to its end starts again from the beginning.
    void play() override;
    // Silences the synth at once; play() resumes from here.
    void stop() override;
    void rewind() override;

    Mode mode() const;
    // Position in the open piece, in MIDI ticks.
    int currentTick() const;
    int sampleRate() const;
    // The SoundFont in use; empty until the first piece has opened.
    QString soundFont() const;

    // Offline output only: renders the next frames as interleaved stereo samples in [-1, 1]
    // (two floats per frame), which also moves the piece on. Silence while nothing was opened.
    void render(std::span<float> interleavedStereo);

private:
    struct SettingsDeleter {
        void operator()(fluid_settings_t* settings) const;
    };
    struct SynthDeleter {
        void operator()(fluid_synth_t* synth) const;
    };
    struct PlayerDeleter {
        void operator()(fluid_player_t* player) const;
    };
    struct AudioDriverDeleter {
        void operator()(fluid_audio_driver_t* driver) const;
    };
    using SettingsPtr = std::unique_ptr<fluid_settings_t, SettingsDeleter>;
    using SynthPtr = std::unique_ptr<fluid_synth_t, SynthDeleter>;
    using PlayerPtr = std::unique_ptr<fluid_player_t, PlayerDeleter>;
    using AudioDriverPtr = std::unique_ptr<fluid_audio_driver_t, AudioDriverDeleter>;

    QByteArray readPiece() const;
    void checkFluidSynthReads(const QByteArray& piece);
    void startSynth();
    void loadSoundFont();
    // The SoundFont file held was written over in place (same file, other size or modification
    // time) since it was loaded: FluidSynth would read samples of the new content at the old
    // layout's places.
    bool soundFontChanged() const;
    // Lets go of the synth and the SoundFont, so that the next start loads it afresh.
    void dropSynth();
    AudioDriverPtr startAudioOutput();
    bool reachedEnd() const;
    // The position is at or after the last event.
    bool pastEnd() const;
    void silence();

    MidiPlayerOptions m_options;
    QString m_fileName;

    // A sound-less synth of its own, used to let FluidSynth parse a file before it is opened.
    SettingsPtr m_probeSettings;
    SynthPtr m_probeSynth;

    // Declared in the reverse of FluidSynth's teardown order: audio driver, player, synth,
    // settings, and the SoundFont the synth reads its samples from.
    FileDescriptor m_soundFontFile;
    HeldSoundFontName m_soundFontName;
    SettingsPtr m_settings;
    SynthPtr m_synth;
    PlayerPtr m_player;
    AudioDriverPtr m_audioDriver;

    QString m_soundFont;
    FileStamp m_soundFontStamp; // of the held file, when it was loaded
    bool m_playRequested = false; // play() called and not stopped since
    mutable bool m_seekPending = false; // a rewind FluidSynth has not applied yet
};

} // namespace zarnivo
