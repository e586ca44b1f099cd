#pragma once

#include "catalogue/CatalogueSearch.h"

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>

namespace zarnivo {

// Finds the catalogue's entries for a search text, without a window: names at once, by pinyin
// once the readings of the names are ready (computed once, on another thread), and in their code
// after a short pause in the typing, on a thread of its own that reads the data files as they
// are now. A newer text replaces the older one at once: its code search is told to stop, between
// files and inside a large one, and nothing more is reported for it.
class EntrySearcher : public QObject {
    Q_OBJECT

public:
    // How long typing must pause before the code is searched.
    static constexpr std::chrono::milliseconds DefaultPause { 100 };

    // Called on the searching thread before each piece of a file the code search reads, with the
    // file and where the piece starts; for tests and measurements.
    using CodeProbe = std::function<void(const QString& path, qint64 offset)>;

    explicit EntrySearcher(const QString& appFolder, QObject* parent = nullptr);
    ~EntrySearcher() override;

    void setPause(std::chrono::milliseconds pause) { m_pause.setInterval(pause); }
    void setCodeProbe(CodeProbe probe) { m_probe = std::move(probe); }

    // Starts reading the pinyin of the names, if it is not read yet: ICU takes a moment to build
    // its transliterator, so this may begin as soon as a search seems near.
    void prepare();

    // Searches for the typed text (see searchText()); an empty text ends the search.
    void search(const QString& typed);

    // The text searched for, empty when none, and its matches so far, best first.
    const QString& text() const { return m_text; }
    const QList<EntryMatch>& matches() const { return m_matches; }
    // Whether the code is still to be searched for the text, or is being searched.
    bool isSearchingCode() const { return m_pause.isActive() || m_codeRunning; }
    // Whether the code search's thread is busy, with the search for the text or with one that was
    // told to stop and has not noticed yet.
    bool isThreadBusy() const { return m_codePool.activeThreadCount() > 0; }

signals:
    // The matches for the text as they stand, best first: the names at once, again when the
    // pinyin joins and when the code has been searched, those found only in their code last.
    void matchesFound(const QString& text, const QList<EntryMatch>& matches);
    // Everything has been searched for the text (at once for an empty text).
    void finished(const QString& text);

private:
    struct CodeMatches {
        quint64 generation;
        QList<EntryMatch> matches;
    };

    void startCodeSearch();
    void stopCodeSearch();
    void takeReadings();
    void takeCodeMatches(const CodeMatches& found);
    void report();

    QString m_appFolder;
    QString m_text;
    QList<EntryMatch> m_matches;
    QTimer m_pause;
    CodeProbe m_probe;

    std::shared_ptr<const CatalogueReadings> m_readings;
    QFutureWatcher<std::shared_ptr<const CatalogueReadings>> m_readingsWatcher;

    // One search of the code at a time; each text has its own generation and stop flag.
    QThreadPool m_codePool;
    quint64 m_generation = 0;
    bool m_codeRunning = false;
    std::shared_ptr<std::atomic_bool> m_stopCode;
};

} // namespace zarnivo
