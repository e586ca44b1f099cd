/*
 * Switches background music on and off around one MusicPlayer. Switching on draws a piece, checks
 * that its file exists and opens and plays it. Switching off, or the player's end report, closes
 * the player. The state callback runs before the player is touched.
 */
#include "music/MusicSwitch.h"

#include "core/DataFile.h"
#include "core/DataPaths.h"

#include <chrono>
#include <random>

namespace zarnivo {

int drawPieceFromClock(int count)
{
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    // The clock count is split into low and high 32 bits so both feed the seed; count must be at
    // least 1.
    std::seed_seq seed { std::uint32_t(now), std::uint32_t(std::uint64_t(now) >> 32) };
    std::mt19937 generator(seed);
    return std::uniform_int_distribution<int>(0, count - 1)(generator);
}

MusicSwitch::MusicSwitch(QString appFolder, std::function<void()> fileError,
    std::unique_ptr<MusicPlayer> player, PieceDraw drawPiece)
    : m_appFolder(std::move(appFolder))
    , m_fileError(std::move(fileError))
    , m_player(std::move(player))
    , m_drawPiece(std::move(drawPiece))
{
    m_player->setEndReport([this] { pieceEnded(); });
}

void MusicSwitch::pieceEnded()
{
    // An end that arrives after the switch is already off changes nothing.
    if (!m_musicOn)
        return;
    m_musicOn = false;
    m_player->close();
    if (m_stateReport)
        m_stateReport(false);
}

void MusicSwitch::toggle()
{
    if (m_musicOn) {
        m_musicOn = false;
        if (m_stateReport)
            m_stateReport(false);
        // Switching off never fails, even after a failed start; the audio output goes with the
        // piece, so that no stream of silence stays open.
        m_player->stop();
        m_player->close();
        return;
    }

    m_musicOn = true;
    if (m_stateReport)
        m_stateReport(true);
    // The drawn index, 0 to PieceCount - 1, selects the data path appended to the folder.
    const QString path = m_appFolder + DataPaths::music(m_drawPiece(PieceCount));
    if (!dataFileExists(path)) {
        m_fileError();
        return;
    }
    m_player->setFileName(path);
    m_player->open();
    m_player->play();
}

} // namespace zarnivo
