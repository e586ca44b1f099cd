#include "app/ProgramParts.h"

#include "music/BackgroundMusicPlayer.h"
#include "music/DeferredMidiPlayer.h"
#include "preview/client/PreviewClient.h"

namespace zarnivo {

MainWindowParts programParts(const QString& appFolder)
{
    MainWindowParts parts;
    // The window never waits for the music: it is loaded and started on a thread of its own.
    parts.musicPlayer = std::make_unique<BackgroundMusicPlayer>(
        std::make_unique<DeferredMidiPlayer>(appFolder + QLatin1String(DeferredMidiPlayer::ModuleFileName)));
    parts.drawPiece = drawPieceFromClock;
    parts.preview = std::make_unique<PreviewClient>();
    return parts;
}

} // namespace zarnivo
