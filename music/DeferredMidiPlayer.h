#pragma once

#include "music/MusicPlayer.h"

#include <QString>
#include <memory>

namespace zarnivo {

// The MIDI player as the program uses it: FluidSynth and the forty-odd libraries it brings
// (audio servers, SDL, libsndfile, ...) live in a module of their own, loaded on the first open()
// rather than at every start. Until then the player only keeps the file name.
class DeferredMidiPlayer final : public MusicPlayer {
public:
    // The module's file name; the program keeps it beside its executable.
    static constexpr const char* ModuleFileName = ZARNIVO_MIDI_MODULE_FILE;

    explicit DeferredMidiPlayer(QString modulePath);
    ~DeferredMidiPlayer() override;
    DeferredMidiPlayer(const DeferredMidiPlayer&) = delete;
    DeferredMidiPlayer& operator=(const DeferredMidiPlayer&) = delete;

    void setFileName(const QString& path) override;
    // Loads the module the first time; throws MusicError when it cannot, saying why.
    void open() override;
    void play() override;
    // Nothing to stop or rewind while the module has not been needed.
    void stop() override;
    void rewind() override;
    void close() override;
    bool hasEnded() const override;

    bool isLoaded() const { return m_player != nullptr; }

private:
    void load();

    QString m_modulePath;
    QString m_fileName;
    std::unique_ptr<MusicPlayer> m_player;
};

} // namespace zarnivo
