/*
 * Searches in stages for one text at a time. search() matches the names and reports at once, then,
 * after the pause, runs the code search on a one-thread pool whose result comes back through a
 * watcher to takeCodeMatches(). takeReadings() matches the names again once the pinyin readings
 * arrive. Each new text raises m_generation and sets the old stop flag, so a late result from an
 * older search is dropped.
 */
#include "catalogue/EntrySearcher.h"

#include <QPromise>
#include <algorithm>

namespace zarnivo {
namespace {

// Two matches are the same entry when category and index agree, whatever their kind, so a name
// match and a code match of one entry count once.
bool sameEntry(const EntryMatch& a, const EntryMatch& b)
{
    return a.category == b.category && a.index == b.index;
}

} // namespace

EntrySearcher::EntrySearcher(const QString& appFolder, QObject* parent)
    : QObject(parent)
    , m_appFolder(appFolder)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(DefaultPause);
    // With one thread, a stopped search that has not yet noticed its flag delays the next one
    // rather than running beside it.
    m_codePool.setMaxThreadCount(1);
    connect(&m_pause, &QTimer::timeout, this, &EntrySearcher::startCodeSearch);
    connect(&m_readingsWatcher, &QFutureWatcherBase::finished, this, &EntrySearcher::takeReadings);
}

EntrySearcher::~EntrySearcher()
{
    // Raising the stop flag first lets a running search end early, so waitForDone() need not wait
    // for it to read all its files.
    stopCodeSearch();
    m_codePool.waitForDone();
}

void EntrySearcher::prepare()
{
    if (!m_readings && !m_readingsWatcher.future().isValid())
        m_readingsWatcher.setFuture(catalogueReadings());
}

void EntrySearcher::search(const QString& typed)
{
    stopCodeSearch();
    m_pause.stop();
    m_text = searchText(typed);
    // An empty text clears the matches and finishes at once, and no code search is started.
    if (m_text.isEmpty()) {
        m_matches.clear();
        report();
        emit finished(m_text);
        return;
    }
    prepare();
    m_matches = matchNames(m_text, m_readings.get());
    report();
    if (m_pause.interval() > 0)
        m_pause.start();
    else
        startCodeSearch();
}

void EntrySearcher::stopCodeSearch()
{
    // Raising the generation makes any result still on its way from the old search fail the check
    // in takeCodeMatches().
    ++m_generation;
    m_codeRunning = false;
    if (m_stopCode)
        m_stopCode->store(true);
    m_stopCode.reset();
}

void EntrySearcher::startCodeSearch()
{
    auto stop = std::make_shared<std::atomic_bool>(false);
    m_stopCode = stop;
    m_codeRunning = true;
    const quint64 generation = m_generation;
    auto promise = std::make_shared<QPromise<CodeMatches>>();
    auto* watcher = new QFutureWatcher<CodeMatches>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (watcher->future().resultCount() > 0)
            takeCodeMatches(watcher->result());
    });
    watcher->setFuture(promise->future());
    promise->start();
    m_codePool.start(
        [promise, stop, generation, probe = m_probe, text = m_text, folder = m_appFolder, skip = m_matches] {
            CodeMatches found { generation, {} };
            // A search that is stopped before it starts still adds a result, an empty one, so the
            // promise always finishes and the watcher deletes itself.
            if (!stop->load()) {
                found.matches = matchCode(folder, text, skip, [&](const QString& path, qint64 offset) {
                    if (probe)
                        probe(path, offset);
                    return stop->load();
                });
            }
            promise->addResult(found);
            promise->finish();
        });
}

void EntrySearcher::takeReadings()
{
    m_readings = m_readingsWatcher.result();
    if (m_text.isEmpty())
        return;
    // The names may now match by pinyin; what the code search found stays until it reports.
    QList<EntryMatch> matches = matchNames(m_text, m_readings.get());
    // Code matches already reported stay behind the new name matches, unless the names now list
    // the same entry.
    for (const EntryMatch& match : std::as_const(m_matches)) {
        if (match.kind == MatchKind::Code
            && std::none_of(
                matches.begin(), matches.end(), [&](const EntryMatch& m) { return sameEntry(m, match); }))
            matches.append(match);
    }
    m_matches = matches;
    report();
}

void EntrySearcher::takeCodeMatches(const CodeMatches& found)
{
    // A search replaced by a newer text may still finish: what it found belongs to no one.
    if (found.generation != m_generation || m_text.isEmpty())
        return;
    m_codeRunning = false;
    m_stopCode.reset();
    // Earlier code matches are wholly replaced by the new ones, while the name matches keep their
    // order in front.
    QList<EntryMatch> matches;
    for (const EntryMatch& match : std::as_const(m_matches)) {
        if (match.kind != MatchKind::Code)
            matches.append(match);
    }
    for (const EntryMatch& match : found.matches) {
        if (std::none_of(
                matches.begin(), matches.end(), [&](const EntryMatch& m) { return sameEntry(m, match); }))
            matches.append(match);
    }
    m_matches = matches;
    report();
    emit finished(m_text);
}

void EntrySearcher::report()
{
    emit matchesFound(m_text, m_matches);
}

} // namespace zarnivo
