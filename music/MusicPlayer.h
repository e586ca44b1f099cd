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
    // Closes the open piece and lets go of the audio output, so that nothing holds a stream of
    // silence open; the next open() starts afresh. Does nothing while no piece is open.
    virtual void close() { }
    // Whether the piece has played to its end by itself.
    virtual bool hasEnded() const { return false; }

    // Where a player that works in the background reports what failed after the call that
    // started it had returned; called on the thread that made the player. Players that fail only
    // by throwing ignore it.
    using FailureReport = std::function<void(const QString& message)>;
    virtual void setFailureReport(FailureReport report) { static_cast<void>(report); }
    // Where a player that works in the background tells that the piece it plays has ended by
    // itself; called on the thread that made the player. Others leave it to hasEnded().
    using EndReport = std::function<void()>;
    virtual void setEndReport(EndReport report) { static_cast<void>(report); }
};

} // namespace zarnivo
