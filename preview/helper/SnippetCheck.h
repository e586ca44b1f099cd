#pragma once

#include "preview/PreviewProtocol.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace zarnivo {

class PreviewProfile;

// What the check found in one effect. Problems fail it; notes are things the preview refused
// that are part of an effect's normal use (a link clicked, a window it opens when clicked).
struct SnippetVerdict {
    QString path;
    QList<PreviewEvent> problems;
    QList<PreviewEvent> notes;

    bool passed() const { return problems.isEmpty(); }
};

// Runs every effect the way the preview does (same profile, guard and scheme, dialogs answered
// at once), each for a couple of seconds while a pointer moves over it and clicks, several at a
// time, and judges what each did: any script error, uncaught exception or rejection, network or
// file request, or dialog before the pointer came, fails it.
class SnippetCheck : public QObject {
    Q_OBJECT

public:
    struct Options {
        int parallel = 4;
        int settleMs = 300; // after loading, before the pointer comes
        int runMs = 2000; // after loading, in all
        int loadTimeoutMs = 15000;
    };

    SnippetCheck(PreviewProfile* profile, Options options, QObject* parent = nullptr);
    ~SnippetCheck() override;

    // The effects of a data folder: <folder>/<0-6>/*.wz, by category and name.
    static QStringList findSnippets(const QString& dataFolder);

    // Checks the files, emitting checked() for each and finished() after the last.
    void start(const QStringList& paths);
    // Every verdict, in the order of the paths given.
    const QList<SnippetVerdict>& verdicts() const { return m_verdicts; }

    // The line a problem or note gets in the report.
    static QString describeProblem(const PreviewEvent& event);
    static QString describeNote(const PreviewEvent& event) { return describePreviewEvent(event); }

signals:
    void checked(const SnippetVerdict& verdict);
    void finished();

private:
    class Runner;
    void startNext(Runner* runner);
    void done(Runner* runner, qsizetype index, const SnippetVerdict& verdict);

    PreviewProfile* m_profile;
    Options m_options;
    QStringList m_paths;
    QList<SnippetVerdict> m_verdicts;
    qsizetype m_next = 0;
    qsizetype m_remaining = 0;
    std::vector<std::unique_ptr<Runner>> m_runners;
};

} // namespace zarnivo
