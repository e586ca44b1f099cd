/*
 * Runs local HTML pages in one headless Chromium and reads back, for each page, what the injected
 * hook recorded. withErrorHook fills the probe expression into HookTemplate and puts it just after
 * the page's <head>. runInChromium writes a runner page that loads every page in a sandboxed
 * iframe. Every 250 ms the runner copies each frame's data-zv-errors and data-zv-probe attributes
 * into a numbered <pre>. When the virtual time budget is spent, those <pre> elements are parsed
 * from the DOM Chromium prints. Hook and runner talk only through those attributes on each page's
 * root element.
 */
#include "tests/support/ChromiumCheck.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace zarnivo::test {

namespace {

// Records what goes wrong on the page as an attribute of its root element, where the runner
// reads it. The probe runs two seconds after load.
// Under virtual time headless Chromium draws only a few frames a second, so animation frames
// come from a 16 ms timer instead: whatever animates gets as far in the page's two seconds as
// it would on a screen (CSS transitions and animations advance with the clock anyway).
const char HookTemplate[] = R"(<script>
(function () {
  var frames = new Map(), lastFrame = 0;
  window.requestAnimationFrame = function (callback) {
    var id = ++lastFrame;
    frames.set(id, setTimeout(function () { frames.delete(id); callback(performance.now()); }, 16));
    return id;
  };
  window.cancelAnimationFrame = function (id) { clearTimeout(frames.get(id)); frames.delete(id); };
})();
(function () {
  var errors = [];
  var root = document.documentElement;
  function note(message) { errors.push(String(message)); root.setAttribute('data-zv-errors', JSON.stringify(errors)); }
  root.setAttribute('data-zv-errors', '[]');
  addEventListener('error', function (e) {
    if (e.target && e.target !== window && (e.target.src || e.target.href))
      note('resource failed: ' + (e.target.src || e.target.href));
    else
      note(e.message || 'error');
  }, true);
  addEventListener('unhandledrejection', function (e) { note('unhandled rejection: ' + e.reason); });
  var consoleError = console.error;
  console.error = function () { note('console.error: ' + [].join.call(arguments, ' ')); return consoleError.apply(console, arguments); };
  addEventListener('load', function () {
    // Two seconds after loading; a visitor still walking over the page is waited for a while.
    var waited = 0;
    function probeNow() {
      if (root.getAttribute('data-zv-visitor') === 'walking' && waited < 1500) {
        waited += 100;
        setTimeout(probeNow, 100);
        return;
      }
      var probe = null;
      try { probe = %1; } catch (e) { note('probe: ' + e); }
      root.setAttribute('data-zv-probe', JSON.stringify(probe));
    }
    setTimeout(probeNow, 2000);
  });
})();
</script>
)";

} // namespace

QString chromiumExecutable()
{
    // The names are tried in this order, and the first found on the search path wins.
    for (const char* name : { "chromium", "chromium-browser", "google-chrome" }) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QByteArray withErrorHook(const QByteArray& page, const QString& probeScript)
{
    // The probe replaces %1 in the template. An empty probe becomes null, so the script still
    // parses and the probe attribute reads "null".
    const QByteArray hook = QString::fromLatin1(HookTemplate)
                                .arg(probeScript.isEmpty() ? QStringLiteral("null") : probeScript)
                                .toUtf8();
    QByteArray result = page;
    // Only the exact lowercase tag "<head>" is found. A head with attributes, or none at all, gets
    // the hook at the very start instead.
    const qsizetype head = result.indexOf("<head>");
    // head + 6 is just past the six characters of "<head>".
    if (head >= 0)
        result.insert(head + 6, "\n" + hook);
    else
        result.prepend(hook);
    return result;
}

QList<PageRun> runInChromium(
    const QStringList& pages, QString* failure, int virtualMilliseconds, QSize viewport)
{
    // Every page gets an entry up front with ran false, so even an early return gives one result
    // per page, in order.
    QList<PageRun> runs;
    for (const QString& page : pages)
        runs.append({ page, {}, {}, false });
    const QString chromium = chromiumExecutable();
    if (chromium.isEmpty()) {
        *failure = QStringLiteral("no chromium installed");
        return runs;
    }
    // The temporary folder holds the runner page and a fresh Chromium profile, and is removed when
    // the function returns.
    QTemporaryDir work;
    QJsonArray urls;
    for (const QString& page : pages)
        urls.append(QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath()).toString());
    // Reads each frame's report into the runner's own document, which Chromium prints.
    const QString runner = QStringLiteral(R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<script>
var urls = %1;
urls.forEach(function (url, i) {
  var frame = document.createElement('iframe');
  frame.setAttribute('sandbox', 'allow-scripts allow-same-origin');
  frame.style.cssText = 'display: block; border: 0; width: %2px; height: %3px';
  frame.src = url;
  document.body.appendChild(frame);
  var out = document.createElement('pre');
  out.id = 'run' + i;
  document.body.appendChild(out);
});
setInterval(function () {
  urls.forEach(function (url, i) {
    var frame = document.getElementsByTagName('iframe')[i];
    var root = frame.contentDocument && frame.contentDocument.documentElement;
    if (!root) return;
    document.getElementById('run' + i).textContent = JSON.stringify({
      errors: root.getAttribute('data-zv-errors'), probe: root.getAttribute('data-zv-probe') });
  });
}, 250);
</script></body></html>)")
                               .arg(QString::fromUtf8(QJsonDocument(urls).toJson(QJsonDocument::Compact)))
                               .arg(viewport.width())
                               .arg(viewport.height());
    const QString runnerPath = work.filePath(QStringLiteral("runner.html"));
    QFile file(runnerPath);
    // A failed open or write stops the run before Chromium starts, with every page left not run.
    if (!file.open(QIODevice::WriteOnly) || file.write(runner.toUtf8()) < 0) {
        *failure = QStringLiteral("cannot write the runner page");
        return runs;
    }
    file.close();

    QProcess process;
    process.setProgram(chromium);
    process.setArguments(
        { QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
            QStringLiteral("--no-first-run"), QStringLiteral("--allow-file-access-from-files"),
            QStringLiteral("--user-data-dir=") + work.filePath(QStringLiteral("profile")),
            QStringLiteral("--window-size=%1,%2").arg(viewport.width()).arg(viewport.height()),
            QStringLiteral("--virtual-time-budget=%1").arg(virtualMilliseconds), QStringLiteral("--dump-dom"),
            QUrl::fromLocalFile(runnerPath).toString() });
    process.start();
    // Generous: the machine is shared, and the pages animate.
    if (!process.waitForFinished(240000)) {
        // After the kill, waiting lets the process end before the QProcess is destroyed.
        process.kill();
        process.waitForFinished();
        *failure = QStringLiteral("chromium did not finish");
        return runs;
    }
    const QString dom = QString::fromUtf8(process.readAllStandardOutput());
    for (qsizetype i = 0; i < runs.size(); ++i) {
        // Each report is found by the exact opening tag the serialiser writes, for example <pre
        // id="run0">.
        const QString start = QStringLiteral("<pre id=\"run%1\">").arg(i);
        const qsizetype at = dom.indexOf(start);
        if (at < 0)
            continue;
        const qsizetype end = dom.indexOf(QStringLiteral("</pre>"), at);
        QString json = dom.mid(at + start.size(), end - at - start.size());
        // The dump escapes the text, so entities are undone. &amp; comes last so that "&amp;lt;"
        // turns into "&lt;" and not into "<".
        json.replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        // The report's errors value is itself JSON text, the attribute's content, and is parsed a
        // second time below.
        const QJsonObject report = QJsonDocument::fromJson(json.toUtf8()).object();
        const QString errors = report.value(QLatin1String("errors")).toString();
        // The hook sets the attribute to "[]" at once, so an empty value means the hook never ran
        // in that frame and ran stays false.
        if (errors.isEmpty())
            continue;
        runs[i].ran = true;
        for (const QJsonValue& error : QJsonDocument::fromJson(errors.toUtf8()).array())
            runs[i].errors << error.toString();
        // The probe is kept as JSON text; until the probe runs, its attribute is absent and this
        // stays empty.
        runs[i].probe = report.value(QLatin1String("probe")).toString();
    }
    // A message already in failure is kept; only otherwise is a nonzero exit code reported.
    if (process.exitCode() != 0 && failure->isEmpty())
        *failure = QStringLiteral("chromium exited with %1").arg(process.exitCode());
    return runs;
}

} // namespace zarnivo::test
