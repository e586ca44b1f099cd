#pragma once

#include "music/MusicPlayer.h"

#include <QString>
#include <functional>
#include <memory>

namespace zarnivo {

// Draws one of count pieces, 0 to count - 1.
using PieceDraw = std::function<int(int count)>;

// Reseeds a generator from the clock and draws uniformly, so each switch-on is a fresh choice.
int drawPieceFromClock(int count);

// The background music command: each toggle() switches the music on (a piece picked at random
// from the data folder) or off again. A piece plays once: when it ends by itself the switch is
// off, and the next toggle() switches it on with a new piece. Off, the player holds no audio
// output open.
class MusicSwitch {
public:
    static constexpr int PieceCount = 3;

    // appFolder ends with its separator; fileError reports a missing piece to the user.
    MusicSwitch(QString appFolder, std::function<void()> fileError, std::unique_ptr<MusicPlayer> player,
        PieceDraw drawPiece = drawPieceFromClock);

    // The state flips first, so a failure while starting leaves the music "on": the next toggle
    // then switches it off, as the user expects. Failures of the player propagate.
    void toggle();

    // What the user last asked for, not whether sound is coming out; off again once the piece
    // has ended by itself.
    bool isMusicOn() const { return m_musicOn; }

    // Called whenever the switch turns on or off, by toggle() or by the piece's end.
    void setStateReport(std::function<void(bool musicOn)> report) { m_stateReport = std::move(report); }
    // The piece has ended by itself: the switch goes off. The player reports it when it can;
    // otherwise whoever drives the switch may call this.
    void pieceEnded();

private:
    QString m_appFolder;
    std::function<void()> m_fileError;
    std::unique_ptr<MusicPlayer> m_player;
    PieceDraw m_drawPiece;
    bool m_musicOn = false;
    std::function<void(bool)> m_stateReport;
};

} // namespace zarnivo
