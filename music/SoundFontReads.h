#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <fluidsynth.h>
#include <memory>
#include <optional>

namespace zarnivo {

// What tells one content of a file from another written over it in place: its size and its
// modification time.
struct FileStamp {
    qint64 size = -1;
    qint64 modifiedNs = -1;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of an open file; none when it cannot be read.
std::optional<FileStamp> fileStamp(int fd);

// FluidSynth reads a SoundFont again long after loading it: with dynamic sample loading, when a
// piece first selects an instrument, it opens the file afresh by the name it was loaded from,
// parses its layout again and reads the instrument's samples. A file written over in place
// meanwhile would be parsed anew but read at the old layout's places, and FluidSynth crashes on
// what it finds there (or on an instrument it then fails to read).
//
// This adds to the synth a SoundFont loader, tried before FluidSynth's own, whose reads of a held
// name (below) always see the content that was loaded: the layout as it was read at loading, and
// samples from the file only while it is still that content. Samples of a file written over read
// as silence, so the piece plays on with those instruments silent; the next start loads the file
// afresh. False when there is no memory for the loader.
bool addGuardedSoundFontLoader(fluid_synth_t* synth, fluid_settings_t* settings);

// While it lives, reads of `name` through the guarded loader expect the file to carry `stamp`,
// and what they read until loaded() is what later opens of the name read again. Names are the
// player's own descriptors ("/proc/self/fd/7"), so each is held by one player.
class HeldSoundFontName {
public:
    HeldSoundFontName() = default;
    HeldSoundFontName(QByteArray name, FileStamp stamp);
    ~HeldSoundFontName();
    HeldSoundFontName(HeldSoundFontName&& other) noexcept;
    HeldSoundFontName& operator=(HeldSoundFontName&& other) noexcept;
    HeldSoundFontName(const HeldSoundFontName&) = delete;
    HeldSoundFontName& operator=(const HeldSoundFontName&) = delete;

    // The synth has loaded the SoundFont: what it read is its layout from now on.
    void loaded();

    struct Content;

private:
    QByteArray m_name; // empty: holds none
    std::shared_ptr<Content> m_content;
};

} // namespace zarnivo
