#pragma once

#include "core/MessageDialogs.h"
#include "music/MidiPlayer.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace zarnivo::test {

// What an action should leave behind: the code window's text, the dialogs it asks, in order, and
// a name for the outcome, for the figures at the end of a run.
struct Expected {
    QString text;
    QList<MessageRequest> dialogs;
    QString outcome;
};

// The main window as a run of random actions should leave it, worked out from the program folder
// with the program's own reading functions: what the code window shows, which dialogs each action
// asks, whether the music is on, how often the window asked to end the program and which
// addresses it handed on.
class RandomActionModel {
public:
    // folder: the program folder with its trailing separator; startText: what the window shows
    // at start-up. Given a real player, the model asks it what it makes of a piece.
    RandomActionModel(QString folder, QString startText, std::optional<MidiPlayerOptions> probe);

    const QString& text() const { return m_text; }
    bool musicOn() const { return m_musicOn; }
    int terminations() const { return m_terminations; }
    const QList<QUrl>& urls() const { return m_urls; }

    // What to expect; check it against the window, then settle() it.
    Expected unchanged(const QString& outcome) const;
    // Showing a data file, for a command or an opened entry.
    Expected display(const QString& relative);
    // The music switched on to a piece that is not there.
    Expected missingPiece() const;
    // The music switched on to a piece that is there.
    Expected playing(const QString& piece);

    // The three pieces the music draws from, as paths.
    QStringList pieces() const;
    bool anyPieceMissing() const;

    // Why what the window shows differs from what was expected; empty when it does not.
    static QString mismatch(
        const Expected& expected, const QString& text, const QList<MessageRequest>& dialogs);

    // The window did what was expected: it is the model's state from now on.
    void settle(const Expected& expected);
    void switchMusic() { m_musicOn = !m_musicOn; }
    void expectTermination() { ++m_terminations; }
    void expectUrl(const QUrl& url) { m_urls << url; }

    // The figures.
    const QMap<QString, int>& outcomes() const { return m_outcomes; }
    int displaysChecked() const { return m_displaysChecked; }
    qsizetype filesChecked() const { return m_filesChecked.size(); }
    bool probesMusic() const { return m_probe.has_value(); }

private:
    QString m_folder;
    std::optional<MidiPlayer> m_probe;

    QString m_text;
    bool m_musicOn = false;
    int m_terminations = 0;
    QList<QUrl> m_urls;

    QMap<QString, int> m_outcomes;
    QSet<QString> m_filesChecked;
    int m_displaysChecked = 0;
};

} // namespace zarnivo::test
