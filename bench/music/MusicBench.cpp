#include "music/BackgroundMusicPlayer.h"
#include "music/MidiPlayer.h"
#include "music/MusicSwitch.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <memory>
#include <unistd.h>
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

// The program's resident memory, in megabytes.
double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The switch as the window holds it: the player on its own thread. The GUI thread runs its event
// loop with a timer ticking every millisecond while the music starts; the longest gap between
// ticks is how long the window could not respond.
struct BackgroundStart {
    double longestStallMs = 0;
    double firstSoundMs = -1; // from the click to the first block that is not silent
    bool ok = false;
};

BackgroundStart switchOnInTheBackground()
{
    MidiPlayerOptions options;
    options.output = MidiPlayerOptions::Output::Offline;
    auto midi = std::make_unique<MidiPlayer>(options);
    MidiPlayer& engine = *midi;
    auto background = std::make_unique<BackgroundMusicPlayer>(std::move(midi));
    BackgroundMusicPlayer& player = *background;
    bool failed = false;
    player.setFailureReport([&failed](const QString&) { failed = true; });
    MusicSwitch music(
        QStringLiteral(ZARNIVO_MUSIC_APP_FOLDER), [] {}, std::move(background), [](int) { return 0; });

    BackgroundStart result;
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        result.longestStallMs = std::max(result.longestStallMs, double(now - lastTick) / 1e6);
        lastTick = now;
        if (failed || clock.elapsed() > 20000) {
            loop.quit();
            return;
        }
        // The audio device would pull blocks as soon as the piece is open; offline, we do.
        if (!player.isIdle())
            return;
        std::vector<float> block(2 * FirstBlockFrames);
        engine.render(block);
        const bool audible
            = std::any_of(block.begin(), block.end(), [](float v) { return std::fabs(v) > 1e-3F; });
        if (audible) {
            result.firstSoundMs = double(clock.nsecsElapsed()) / 1e6;
            result.ok = true;
            loop.quit();
        }
    });
    clock.start();
    ticker.start(1);
    music.toggle();
    lastTick = clock.nsecsElapsed(); // the click itself is the user's, not the music's
    loop.exec();
    return result;
}

// A cold first switch-on (the SoundFont not yet loaded in this process; the file in the page
// cache after the first iteration). Reported: the longest GUI stall and the time to first sound.
void BM_MusicSwitchOnBackground(benchmark::State& state)
{
    double longest = 0;
    double firstSound = 0;
    for (auto _ : state) {
        const BackgroundStart start = switchOnInTheBackground();
        if (!start.ok) {
            state.SkipWithError("the music did not start; is dat/music0.mid built?");
            break;
        }
        state.SetIterationTime(start.firstSoundMs / 1000);
        longest = std::max(longest, start.longestStallMs);
        firstSound = std::max(firstSound, start.firstSoundMs);
    }
    state.counters["longest_gui_stall_ms"] = longest;
    state.counters["slowest_first_sound_ms"] = firstSound;
}
BENCHMARK(BM_MusicSwitchOnBackground)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// What the first switch-on adds to the program's resident memory: FluidSynth's synth, the
// SoundFont's headers and the samples of the instruments the piece selects.
void BM_MusicFirstSwitchOnMemory(benchmark::State& state)
{
    for (auto _ : state) {
        const double before = residentMegabytes();
        OfflineMusic music;
        if (!music.switchOn()) {
            state.SkipWithError("the music did not start; is dat/music0.mid built?");
            break;
        }
        // A few seconds in, every instrument of the piece has been selected.
        std::vector<float> seconds(2 * 44100);
        for (int i = 0; i < 5; ++i)
            music.player->render(seconds);
        state.counters["rss_growth_MB"] = residentMegabytes() - before;
        state.SetLabel(music.player->soundFont().toStdString());
    }
}
BENCHMARK(BM_MusicFirstSwitchOnMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
