#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

namespace zarnivo::test {

// Runs web pages in headless Chromium and reports, for each, the errors its scripts raised
// (uncaught errors, rejected promises, console.error, resources that failed to load) and what a
// probe script found after the page had run a while.
//
// Each page gets errorHook() as the first script of its <head> (the caller puts it there, see
// withErrorHook()). The pages run side by side in sandboxed frames of one runner page (no
// navigation of the runner, no dialogs), a few seconds of virtual time, in one Chromium; the
// hook also stands in for requestAnimationFrame, which virtual time would all but starve.
struct PageRun {
    QString path;
    QStringList errors;
    QString probe; // the probe's JSON, or empty
    bool ran = false; // the hook reported at all
};

// The Chromium executable, or empty when none is installed.
QString chromiumExecutable();

// The page with the hook as the first thing in its <head>. probeScript is an expression the hook
// evaluates after the page has run (its JSON is PageRun::probe); empty for none.
QByteArray withErrorHook(const QByteArray& page, const QString& probeScript = {});

// Runs the pages (files) and returns one result per page, in order. Each page sees a window of
// `viewport` (its innerWidth and innerHeight, what its media queries test). Failures of Chromium
// itself are reported in `failure`.
QList<PageRun> runInChromium(const QStringList& pages, QString* failure, int virtualMilliseconds = 4000,
    QSize viewport = QSize(900, 640));

} // namespace zarnivo::test
