#include "music/MidiPlayer.h"
#include "music/MusicSwitch.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

using namespace zarnivo;

namespace {

// One period of a typical desktop audio device: the first sound the user could hear.
constexpr int FirstBlockFrames = 1024;

struct OfflineMusic {
    OfflineMusic()
    {
        MidiPlayerOptions options;
        options.output = MidiPlayerOptions::Output::Offline;
        auto owned = std::make_unique<MidiPlayer>(options);
        player = owned.get();
        music = std::make_unique<MusicSwitch>(
            QStringLiteral(ZARNIVO_MUSIC_APP_FOLDER), [] {}, std::move(owned), [](int) { return 0; });
    }

    // Switches on and renders the first block; false when it did not start.
    bool switchOn()
    {
        music->toggle();
        player->render(block);
        benchmark::DoNotOptimize(block.data());
        return music->isMusicOn() && player->mode() == MidiPlayer::Mode::Playing;
    }

    MidiPlayer* player = nullptr;
    std::unique_ptr<MusicSwitch> music;
    std::vector<float> block = std::vector<float>(2 * FirstBlockFrames);
};

using Clock = std::chrono::steady_clock;

// The first switch-on of a session: the SoundFont loads, the piece opens, the first block sounds.
void BM_MusicSwitchOnCold(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        OfflineMusic music;
        const bool started = music.switchOn();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!started) {
            state.SkipWithError("the music did not start; is dat/music0.mid built?");
            break;
        }
    }
}
BENCHMARK(BM_MusicSwitchOnCold)->UseManualTime()->Unit(benchmark::kMillisecond);

// Any later switch-on: the SoundFont is loaded already.
void BM_MusicSwitchOnWarm(benchmark::State& state)
{
    OfflineMusic music;
    if (!music.switchOn()) {
        state.SkipWithError("the music did not start; is dat/music0.mid built?");
        return;
    }
    music.music->toggle();
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool started = music.switchOn();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        music.music->toggle();
        if (!started) {
            state.SkipWithError("the music did not start again");
            break;
        }
    }
}
BENCHMARK(BM_MusicSwitchOnWarm)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
