#pragma once

#include "music/MidiPlayer.h"
#include "tests/support/Files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QString>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace zarnivo::test {

// Standard MIDI files written on the spot: one track, 480 ticks a quarter note at the default
// 120 beats a minute, so 960 ticks make a second.
inline constexpr int TicksPerSecond = 960;

struct FixtureNote {
    int key;
    double start; // seconds
    double length; // seconds
    int program = -1; // the instrument to change to first; -1 keeps the one playing
};

inline void appendVariableLength(QByteArray& out, quint32 value)
{
    QByteArray reversed;
    reversed.append(char(value & 0x7F));
    while ((value >>= 7) != 0)
        reversed.append(char(0x80 | (value & 0x7F)));
    for (auto it = reversed.crbegin(); it != reversed.crend(); ++it)
        out.append(*it);
}

inline void appendBigEndian(QByteArray& out, quint32 value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

// Organ (program 19) holds its notes at full strength for as long as they last. A note with a
// program of its own changes to it first.
inline QByteArray midiFile(const QList<FixtureNote>& notes, int program = 19)
{
    struct Event {
        int tick;
        int order; // note-offs, then program changes, then note-ons at the same tick
        QByteArray bytes;
    };
    std::vector<Event> events;
    for (const FixtureNote& note : notes) {
        const int on = int(std::lround(note.start * TicksPerSecond));
        const int off = int(std::lround((note.start + note.length) * TicksPerSecond));
        if (note.program >= 0)
            events.push_back({ on, 1, QByteArray("\xC0", 1) + char(note.program) });
        events.push_back({ on, 2, QByteArray("\x90", 1) + char(note.key) + char(100) });
        events.push_back({ off, 0, QByteArray("\x80", 1) + char(note.key) + char(0) });
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });

    QByteArray track;
    track.append('\0');
    track.append(char(0xC0));
    track.append(char(program));
    int tick = 0;
    for (const Event& event : events) {
        appendVariableLength(track, quint32(event.tick - tick));
        track.append(event.bytes);
        tick = event.tick;
    }
    track.append(QByteArray("\x00\xFF\x2F\x00", 4));

    QByteArray file("MThd");
    appendBigEndian(file, 6, 4);
    appendBigEndian(file, 0, 2); // format 0
    appendBigEndian(file, 1, 2); // one track
    appendBigEndian(file, 480, 2);
    file.append("MTrk");
    appendBigEndian(file, quint32(track.size()), 4);
    file.append(track);
    return file;
}

// A C major chord held for the given time.
inline QByteArray heldChord(double seconds)
{
    return midiFile({ { 60, 0, seconds }, { 64, 0, seconds }, { 67, 0, seconds } });
}

// One note on each instrument in turn, ten a second, from the first program to the last and round
// again: FluidSynth reads each instrument's samples from the SoundFont as the piece selects it.
inline QByteArray instrumentTour(double seconds)
{
    QList<FixtureNote> notes;
    int program = 0;
    for (double start = 0; start + 0.1 <= seconds + 1e-9; start += 0.1, program = (program + 1) % 128)
        notes.append({ 60, start, 0.09, program });
    return midiFile(notes);
}

// A C major chord struck four times a second: wherever the piece is stopped and resumed, the next
// stroke is near. (FluidSynth does not sound again a note that began before the resume point.)
inline QByteArray chordStrokes(double seconds, int program = 19)
{
    QList<FixtureNote> notes;
    for (double start = 0; start + 0.2 <= seconds + 1e-9; start += 0.25) {
        for (const int key : { 60, 64, 67 })
            notes.append({ key, start, 0.2 });
    }
    return midiFile(notes, program);
}

// The SoundFont the music tests run against: CTest runs them once for each General MIDI
// SoundFont installed, naming it in ZARNIVO_TEST_SOUNDFONT; otherwise the player's own choice.
inline QStringList soundFontsUnderTest()
{
    const QString named = qEnvironmentVariable("ZARNIVO_TEST_SOUNDFONT");
    return named.isEmpty() ? MidiPlayerOptions::defaultSoundFonts() : QStringList { named };
}

inline QString installedSoundFont()
{
    for (const QString& candidate : soundFontsUnderTest()) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

inline MidiPlayerOptions offlineOptions()
{
    MidiPlayerOptions options;
    options.output = MidiPlayerOptions::Output::Offline;
    options.soundFonts = soundFontsUnderTest();
    return options;
}

// When the last event of a standard MIDI file happens, in seconds from its start, following its
// tempo changes; -1 when the file cannot be read that far.
inline double lastEventSeconds(const QByteArray& file)
{
    const auto byteAt = [&file](qsizetype at) { return at < file.size() ? quint8(file.at(at)) : 0; };
    const auto bigEndian = [&](qsizetype at, int bytes) {
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | byteAt(at + i);
        return value;
    };
    if (!file.startsWith("MThd") || file.size() < 14)
        return -1;
    const int tracks = int(bigEndian(10, 2));
    const int division = int(bigEndian(12, 2));
    if (division <= 0 || division >= 0x8000)
        return -1;

    QMap<qint64, quint32> tempos { { 0, 500000 } }; // tick -> microseconds a quarter note
    qint64 lastTick = 0;
    qsizetype at = 8 + qsizetype(bigEndian(4, 4));
    for (int track = 0; track < tracks; ++track) {
        if (file.mid(at, 4) != "MTrk")
            return -1;
        const qsizetype end = at + 8 + qsizetype(bigEndian(at + 4, 4));
        if (end > file.size())
            return -1;
        at += 8;
        qint64 tick = 0;
        quint8 status = 0;
        const auto variableLength = [&] {
            quint32 value = 0;
            quint8 byte = 0;
            do {
                byte = byteAt(at++);
                value = (value << 7) | (byte & 0x7F);
            } while ((byte & 0x80) && at < end);
            return value;
        };
        while (at < end) {
            tick += variableLength();
            if (byteAt(at) & 0x80)
                status = byteAt(at++);
            if (status == 0xFF) {
                const quint8 type = byteAt(at++);
                const quint32 length = variableLength();
                if (type == 0x51 && length == 3)
                    tempos.insert(tick, bigEndian(at, 3));
                at += length;
            } else if (status == 0xF0 || status == 0xF7) {
                at += variableLength();
            } else {
                at += (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
            }
            lastTick = std::max(lastTick, tick);
        }
        at = end;
    }

    double seconds = 0;
    qint64 tick = 0;
    quint32 tempo = 500000;
    for (auto it = tempos.cbegin(); it != tempos.cend() && it.key() < lastTick; ++it) {
        seconds += double(it.key() - tick) * tempo / 1e6 / division;
        tick = it.key();
        tempo = it.value();
    }
    return seconds + double(lastTick - tick) * tempo / 1e6 / division;
}

// A message shows only text: no control characters, whatever a library said.
inline bool isPlainText(const QString& message)
{
    return std::none_of(
        message.cbegin(), message.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Renders the given time and returns its loudness (root mean square, full scale 1).
inline double renderRms(MidiPlayer& player, double seconds, float* peak = nullptr)
{
    std::vector<float> block(2 * 512);
    const long frames = std::lround(seconds * player.sampleRate());
    double sum = 0;
    long done = 0;
    while (done < frames) {
        const long now = std::min<long>(512, frames - done);
        const std::span<float> part(block.data(), size_t(now * 2));
        player.render(part);
        for (const float sample : part) {
            sum += double(sample) * sample;
            if (peak)
                *peak = std::max(*peak, std::fabs(sample));
        }
        done += now;
    }
    return frames > 0 ? std::sqrt(sum / double(frames * 2)) : 0.0;
}

// Sounding notes measure about 0.05 here, silence about 0.00003.
inline constexpr double Audible = 0.005;
inline constexpr double Silent = 0.0005;

} // namespace zarnivo::test
