// Every effect as the program saves it, and inserted into a home page, run in headless Chromium.
#include "core/DataFile.h"
#include "tests/support/ChromiumCheck.h"
#include "webpage/EffectPage.h"
#include "webpage/HostPage.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace zarnivo;
using namespace zarnivo::test;

namespace {

struct Effect {
    QString name;
    QString code;
};

QList<Effect> catalogueEffects()
{
    QList<Effect> effects;
    QDirIterator files(QStringLiteral(ZARNIVO_DAT_DIR), { QStringLiteral("*.wz") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        const QString category = file.dir().dirName();
        if (category.size() == 1 && category[0].isDigit())
            effects.append({ file.completeBaseName(), loadDataText(file.filePath()) });
    }
    std::sort(
        effects.begin(), effects.end(), [](const Effect& a, const Effect& b) { return a.name < b.name; });
    return effects;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the effect put on the page: elements of its own (every effect's classes and ids start
// with zv-), or, for a style alone, the page's background.
const QString EffectElements
    = QStringLiteral("(document.querySelectorAll('[class*=\"zv-\"],[id^=\"zv-\"]').length"
                     " + (getComputedStyle(document.body).backgroundImage !== 'none' ? 1 : 0))");

} // namespace

class TestEffectPageChromium : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (chromiumExecutable().isEmpty())
            QSKIP("needs chromium");
        m_effects = catalogueEffects();
        QCOMPARE(m_effects.size(), 102);
    }

    // Each effect saved as a page opens with no error and puts its elements on the page.
    void everySavedPageRunsCleanly()
    {
        QTemporaryDir dir;
        QStringList pages;
        for (const Effect& effect : std::as_const(m_effects)) {
            const QString path = dir.filePath(effect.name + QStringLiteral(".html"));
            QVERIFY(writeFile(path, withErrorHook(effectPage(effect.name, effect.code), EffectElements)));
            pages << path;
        }
        QStringList faults;
        for (qsizetype from = 0; from < pages.size(); from += BatchSize) {
            QString failure;
            const QList<PageRun> runs = runInChromium(pages.mid(from, BatchSize), &failure);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            for (const PageRun& run : runs) {
                const QString name = QFileInfo(run.path).completeBaseName();
                if (!run.ran)
                    faults << name + QStringLiteral(": did not run");
                else if (!run.errors.isEmpty())
                    faults << name + QStringLiteral(": ") + run.errors.join(QStringLiteral("; "));
                else if (run.probe.toInt() <= 0)
                    faults << name + QStringLiteral(": no element of the effect (") + run.probe
                            + QLatin1Char(')');
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // Each effect inserted into the home page fixture: no error, its elements are there, and the
    // page's own script still runs (its onload, its menu button, its scroll handler).
    void everyInsertedPageKeepsTheHostWorking()
    {
        QTemporaryDir dir;
        const QString fixture = QStringLiteral(ZARNIVO_SOURCE_DIR "/tests/fixtures/host-page/");
        for (const char* file : { "host.css", "host.js" })
            QVERIFY(QFile::copy(fixture + QLatin1String(file), dir.filePath(QLatin1String(file))));
        QByteArray host = readFile(fixture + QStringLiteral("index.html"));
        QVERIFY(!host.isEmpty());
        host.replace("<!-- 特效的页面内容放在这里 -->", "<!-- 特效放这里 -->");
        const QString probe = QStringLiteral("(function () { document.getElementById('menu-button').click(); "
                                             "window.dispatchEvent(new Event('scroll'));"
                                             " return { onload: hostRecord.onload, menu: hostRecord.menu, "
                                             "scroll: hostRecord.scroll, effect: %1 }; })()")
                                  .arg(EffectElements);
        QStringList pages;
        for (const Effect& effect : std::as_const(m_effects)) {
            const QString path = dir.filePath(effect.name + QStringLiteral(".html"));
            const HostPage page(host);
            QVERIFY(page.hasMarker());
            QVERIFY(writeFile(path,
                withErrorHook(page.inserted(effect.name, effect.code, MarkupSpot::Marker).page, probe)));
            pages << path;
        }
        QStringList faults;
        for (qsizetype from = 0; from < pages.size(); from += BatchSize) {
            QString failure;
            const QList<PageRun> runs = runInChromium(pages.mid(from, BatchSize), &failure);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            for (const PageRun& run : runs) {
                const QString name = QFileInfo(run.path).completeBaseName();
                const QJsonObject probed = QJsonDocument::fromJson(run.probe.toUtf8()).object();
                if (!run.ran)
                    faults << name + QStringLiteral(": did not run");
                else if (!run.errors.isEmpty())
                    faults << name + QStringLiteral(": ") + run.errors.join(QStringLiteral("; "));
                else if (probed.value(QLatin1String("onload")).toInt() != 1
                    || probed.value(QLatin1String("menu")).toInt() != 1
                    || probed.value(QLatin1String("scroll")).toInt() < 1
                    || probed.value(QLatin1String("effect")).toInt() <= 0)
                    faults << name + QStringLiteral(": ") + run.probe;
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

private:
    static constexpr qsizetype BatchSize = 17;
    QList<Effect> m_effects;
};

QTEST_GUILESS_MAIN(TestEffectPageChromium)
#include "tst_effectpage_chromium.moc"
