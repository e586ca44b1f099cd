#pragma once

#include "core/UserError.h"

#include <QString>
#include <functional>

namespace zarnivo {

// A piece of music that could not be opened or played; the message says what failed and why and
// is meant for the user.
class MusicError : public UserError {
public:
    using UserError::UserError;
};

// Text from a library (FluidSynth, the loader, the audio servers), fit to go into a message:
// control characters and broken bytes removed, runs of white space made one space.
QString libraryText(const QString& text);

// The media player the music switch drives: one piece at a time, opened by file name.
// stop() and rewind() do nothing while no piece is open.
class MusicPlayer {
public:
    virtual ~MusicPlayer() = default;

    virtual void setFileName(const QString& path) = 0;
    // Closes the open piece, if any, then opens the file; throws MusicError.
    virtual void open() = 0;
    // Plays from the current position and returns at once; throws MusicError.
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void rewind() = 0;

    // Where a player that works in the background reports what failed after the call that
    // started it had returned; called on the thread that made the player. Players that fail only
    // by throwing ignore it.
    using FailureReport = std::function<void(const QString& message)>;
    virtual void setFailureReport(FailureReport report) { static_cast<void>(report); }
};

} // namespace zarnivo
