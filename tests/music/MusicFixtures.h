#pragma once

#include "music/MidiPlayer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace zarnivo::testing {

// Standard MIDI files written on the spot: one track, 480 ticks a quarter note at the default
// 120 beats a minute, so 960 ticks make a second.
inline constexpr int TicksPerSecond = 960;

struct FixtureNote {
    int key;
    double start; // seconds
    double length; // seconds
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

// Organ (program 19) holds its notes at full strength for as long as they last.
inline QByteArray midiFile(const QList<FixtureNote>& notes, int program = 19)
{
    struct Event {
        int tick;
        int order; // note-offs before note-ons at the same tick
        QByteArray bytes;
    };
    std::vector<Event> events;
    for (const FixtureNote& note : notes) {
        const int on = int(std::lround(note.start * TicksPerSecond));
        const int off = int(std::lround((note.start + note.length) * TicksPerSecond));
        events.push_back({ on, 1, QByteArray("\x90", 1) + char(note.key) + char(100) });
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

// A C major chord struck four times a second: wherever the piece is stopped and resumed, the next
// stroke is near. (FluidSynth does not sound again a note that began before the resume point.)
inline QByteArray chordStrokes(double seconds)
{
    QList<FixtureNote> notes;
    for (double start = 0; start + 0.2 <= seconds + 1e-9; start += 0.25) {
        for (const int key : { 60, 64, 67 })
            notes.append({ key, start, 0.2 });
    }
    return midiFile(notes);
}

inline QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
}

inline MidiPlayerOptions offlineOptions()
{
    MidiPlayerOptions options;
    options.output = MidiPlayerOptions::Output::Offline;
    return options;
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

} // namespace zarnivo::testing
