/*
 * testParts uses a RecordingPlayer when no player is given, and a fresh PreviewClient. Its
 * drawPiece always returns piece modulo the count, so piece 5 among 3 gives 2.
 */
#include "tests/support/MainWindowFixture.h"

#include "preview/client/PreviewClient.h"
#include "tests/support/RecordingPlayer.h"

namespace zarnivo::test {

MainWindowParts testParts(std::unique_ptr<MusicPlayer> player, int piece)
{
    MainWindowParts parts;
    parts.musicPlayer = player ? std::move(player) : std::make_unique<RecordingPlayer>();
    parts.drawPiece = [piece](int count) { return piece % count; };
    parts.preview = std::make_unique<PreviewClient>();
    return parts;
}

} // namespace zarnivo::test
