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
    // ZARNIVO_EFFECTS (names, comma-separated) narrows the run to those effects while working on them.
    const QStringList only
        = qEnvironmentVariable("ZARNIVO_EFFECTS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    QList<Effect> effects;
    QDirIterator files(QStringLiteral(ZARNIVO_DAT_DIR), { QStringLiteral("*.wz") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        const QString category = file.dir().dirName();
        if (category.size() == 1 && category[0].isDigit()
            && (only.isEmpty() || only.contains(file.completeBaseName())))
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

// The effects that change the host page on purpose, and what of it they may change.
struct StyleExemption {
    const char* effect;
    const char* element; // as the probe names it
    const char* property;
    const char* reason;
};
const StyleExemption StyleExemptions[] = {
    { "背景图片居中", "body", "background-color",
        "a page background: it sets the page's own background, as its header says" },
};

bool exempt(const QString& effect, const QString& element, const QString& property)
{
    for (const StyleExemption& exemption : StyleExemptions)
        if (effect == QString::fromUtf8(exemption.effect) && element == QLatin1String(exemption.element)
            && property == QLatin1String(exemption.property))
            return true;
    return false;
}

// What a host page with an effect (probed) does differently from the page alone (base).
QStringList hostFaults(const QJsonObject& probed, const QJsonObject& base, const QString& effect)
{
    QStringList faults;
    const QJsonObject globals = probed.value(QLatin1String("globals")).toObject();
    const QJsonObject baseGlobals = base.value(QLatin1String("globals")).toObject();
    for (auto it = baseGlobals.begin(); it != baseGlobals.end(); ++it)
        if (globals.value(it.key()) != it.value())
            faults << QStringLiteral("global %1 is %2")
                          .arg(it.key(), globals.value(it.key()).toVariant().toString());

    const QJsonObject handlers = probed.value(QLatin1String("handlers")).toObject();
    for (const char* handler : { "onload", "menu", "backToTop" })
        if (handlers.value(QLatin1String(handler)).toInt() != 1)
            faults << QStringLiteral("%1 ran %2 times")
                          .arg(QLatin1String(handler))
                          .arg(handlers.value(QLatin1String(handler)).toInt());
    if (handlers.value(QLatin1String("scroll")).toInt() < 1)
        faults << QStringLiteral("the scroll handler did not run");

    const QJsonObject styles = probed.value(QLatin1String("styles")).toObject();
    const QJsonObject baseStyles = base.value(QLatin1String("styles")).toObject();
    for (auto element = baseStyles.begin(); element != baseStyles.end(); ++element) {
        const QJsonObject expected = element.value().toObject();
        const QJsonObject actual = styles.value(element.key()).toObject();
        for (auto property = expected.begin(); property != expected.end(); ++property)
            if (actual.value(property.key()) != property.value()
                && !exempt(effect, element.key(), property.key()))
                faults << QStringLiteral("%1 %2 is %3, not %4")
                              .arg(element.key(), property.key(), actual.value(property.key()).toString(),
                                  property.value().toString());
    }

    const QJsonObject corners = probed.value(QLatin1String("corners")).toObject();
    for (auto corner = corners.begin(); corner != corners.end(); ++corner)
        if (corner.value().toString() != QLatin1String("reached"))
            faults << QStringLiteral("%1 %2").arg(corner.key(), corner.value().toString());
    if (corners.size() != 3)
        faults << QStringLiteral("corners not probed");

    if (probed.value(QLatin1String("sideways")).toInt(1) > 0)
        faults << QStringLiteral("scrolls sideways by %1 px")
                      .arg(probed.value(QLatin1String("sideways")).toInt());
    if (probed.value(QLatin1String("scrolled")) != base.value(QLatin1String("scrolled")))
        faults << QStringLiteral("the window scrolled to %1, not %2")
                      .arg(probed.value(QLatin1String("scrolled")).toInt())
                      .arg(base.value(QLatin1String("scrolled")).toInt());
    return faults;
}

// The home page fixture in a folder of its own, with a visitor's pointer and the probe.
struct HostSite {
    QTemporaryDir dir;
    QByteArray host;
    QString probe;

    bool prepare()
    {
        const QString fixture = QStringLiteral(ZARNIVO_SOURCE_DIR "/tests/fixtures/host-page/");
        for (const char* file : { "host.css", "host.js", "visitor.js" })
            if (!QFile::copy(fixture + QLatin1String(file), dir.filePath(QLatin1String(file))))
                return false;
        host = readFile(fixture + QStringLiteral("index.html"));
        host.replace("<!-- 特效的页面内容放在这里 -->", "<!-- 特效放这里 -->");
        host.replace("</head>", "<script src=\"visitor.js\"></script>\n</head>");
        probe = QString::fromUtf8(readFile(fixture + QStringLiteral("probe.js")))
                    .replace(QStringLiteral("%EFFECT%"), EffectElements);
        return host.contains("visitor.js") && probe.contains(EffectElements) && HostPage(host).hasMarker();
    }

    QByteArray pageWith(const QString& name, const QString& code) const
    {
        return withErrorHook(HostPage(host).inserted(name, code, MarkupSpot::Marker).page, probe);
    }
};

// What went wrong on a host page with an effect, against the page alone (base).
QStringList runFaults(const PageRun& run, const QJsonObject& base, const QString& effect)
{
    const QJsonObject probed = QJsonDocument::fromJson(run.probe.toUtf8()).object();
    if (!run.ran)
        return { QStringLiteral("did not run") };
    if (!run.errors.isEmpty())
        return run.errors;
    if (probed.isEmpty())
        return { QStringLiteral("no probe: ") + run.probe };
    QStringList faults = hostFaults(probed, base, effect);
    if (probed.value(QLatin1String("effect")).toInt() <= 0)
        faults << QStringLiteral("no element of the effect");
    return faults;
}

// The host page alone at that size: what every page with an effect is held to.
void hostAlone(const HostSite& site, QSize viewport, QJsonObject* base)
{
    const QString alone = site.dir.filePath(QStringLiteral("alone.html"));
    QVERIFY(writeFile(alone, withErrorHook(site.host, site.probe)));
    QString failure;
    const QList<PageRun> runs = runInChromium({ alone }, &failure, 4000, viewport);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(runs[0].ran && runs[0].errors.isEmpty(), qPrintable(runs[0].errors.join(u'\n')));
    *base = QJsonDocument::fromJson(runs[0].probe.toUtf8()).object();
    QCOMPARE(hostFaults(*base, *base, {}), QStringList());
    QCOMPARE(base->value(QLatin1String("effect")).toInt(), 0);
}

} // namespace

class TestEffectPageChromium : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (chromiumExecutable().isEmpty())
            QSKIP("needs chromium");
        m_effects = catalogueEffects();
        if (qEnvironmentVariableIsEmpty("ZARNIVO_EFFECTS"))
            QCOMPARE(m_effects.size(), 102);
        else
            QVERIFY(!m_effects.isEmpty());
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

    // Each effect inserted into the home page fixture, at a desktop's and a phone's width: no
    // error, its elements are there, and once it has settled (a visitor's pointer has crossed the
    // page and the window has scrolled a little) the page is still its own: the globals of its
    // script hold their values, its onload, menu button, back-to-top link and scroll handler
    // still run, a few of its elements keep their computed styles, the menu button (top right),
    // the first link of the opened menu and the back-to-top link (bottom right) can be reached,
    // and the window scrolls as it did, never sideways. The same page without an effect gives
    // what to expect; StyleExemptions names the few effects meant to change a style of the page.
    void everyInsertedPageKeepsTheHostWorking_data()
    {
        QTest::addColumn<QSize>("viewport");
        QTest::newRow("1280 px") << QSize(1280, 800);
        QTest::newRow("390 px") << QSize(390, 844);
    }
    void everyInsertedPageKeepsTheHostWorking()
    {
        QFETCH(QSize, viewport);
        HostSite site;
        QVERIFY(site.prepare());
        QJsonObject base;
        hostAlone(site, viewport, &base);
        if (QTest::currentTestFailed())
            return;

        QStringList pages;
        for (const Effect& effect : std::as_const(m_effects)) {
            const QString path = site.dir.filePath(effect.name + QStringLiteral(".html"));
            QVERIFY(writeFile(path, site.pageWith(effect.name, effect.code)));
            pages << path;
        }
        QStringList faults;
        for (qsizetype from = 0; from < pages.size(); from += BatchSize) {
            QString failure;
            const QList<PageRun> runs = runInChromium(pages.mid(from, BatchSize), &failure, 4000, viewport);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            for (const PageRun& run : runs) {
                const QString name = QFileInfo(run.path).completeBaseName();
                const QStringList found = runFaults(run, base, name);
                if (!found.isEmpty()) {
                    faults << name + QStringLiteral(": ") + found.join(QStringLiteral("; "));
                    qWarning("%s", qPrintable(faults.last())); // the message below may be cut short
                }
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // The check above catches what hurts a host page: small made-up effects, each doing one
    // harm, at a phone's width.
    void theHostCheckCatchesHarm()
    {
        struct Harm {
            const char* name;
            const char* style;
            const char* script;
            const char* fault; // part of what the check must say
        };
        const Harm harms[] = {
            { "panel over the menu",
                ".zv-harm { position: fixed; z-index: 1000; top: 0; right: 0; width: 140px; height: 70px; }",
                "", "menu covered by div.zv-harm" },
            { "panel over back to top",
                ".zv-harm { position: fixed; z-index: 1000; bottom: 0; right: 0; width: 140px; height: 90px; "
                "}",
                "", "backToTop covered by div.zv-harm" },
            { "follower catching the pointer",
                ".zv-harm { position: fixed; z-index: 1000; left: 0; top: 0; width: 80px; height: 80px; }",
                "addEventListener('mousemove', (e) => { const h = document.querySelector('.zv-harm'); "
                "h.style.left = e.clientX - 40 + 'px'; h.style.top = e.clientY - 40 + 'px'; });",
                "backToTop covered by div.zv-harm" },
            { "panel an animation frame brings",
                ".zv-harm { position: fixed; z-index: 1000; width: 140px; height: 70px; }",
                "let n = 0; (function grow() { if (++n < 20) return requestAnimationFrame(grow); "
                "const h = document.querySelector('.zv-harm'); h.style.top = '0'; h.style.right = '0'; })();",
                "menu covered by div.zv-harm" },
            { "wide block", ".zv-harm { width: 600px; }", "", "scrolls sideways" },
            { "page font", "body { font-family: monospace; }", "", "body font-family" },
            { "paragraph colour", "p { color: #f00; }", "", "paragraph color" },
            { "menu hidden", ".menu-button { display: none; }", "", "menu display" },
            { "bar under the header",
                ".zv-harm { position: fixed; z-index: 1000; top: 56px; left: 0; right: 0; height: 60px; }",
                "", "menuLink covered by div.zv-harm" },
            { "page wrapped in a scrolling box", "",
                "const box = document.createElement('div'); box.className = 'zv-harm-box'; "
                "box.style.cssText = 'position: fixed; inset: 0; overflow: auto'; "
                "while (document.body.firstChild) box.appendChild(document.body.firstChild); "
                "document.body.appendChild(box);",
                "the window scrolled to 0" },
            { "global overwritten", "", "var timer = 5;", "global timer" },
            { "scroll handler taken", "", "window.onscroll = function () {};", "global onscroll" },
            { "onload taken", "", "window.onload = function () {};", "onload ran 0 times" },
        };
        const QSize phone(390, 844);
        HostSite site;
        QVERIFY(site.prepare());
        QJsonObject base;
        hostAlone(site, phone, &base);
        if (QTest::currentTestFailed())
            return;
        QStringList pages;
        for (const Harm& harm : harms) {
            const QString code = QStringLiteral(
                "<!--\n  %1：测试用。\n  用法：<style> 部分放进 <head>；<div> 放在 <body> "
                "中想显示的位置；<script> 放在 </body> 之前。\n  修改：无。\n-->\n"
                "<style>\n%2\n</style>\n\n<div class=\"zv-harm\">害</div>\n\n<script>\n%3\n</script>\n")
                                     .arg(QString::fromUtf8(harm.name), QString::fromUtf8(harm.style),
                                         QString::fromUtf8(harm.script));
            const QString path = site.dir.filePath(QString::number(pages.size()) + QStringLiteral(".html"));
            QVERIFY(writeFile(path, site.pageWith(QString::fromUtf8(harm.name), code)));
            pages << path;
        }
        QString failure;
        const QList<PageRun> runs = runInChromium(pages, &failure, 4000, phone);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QStringList missed;
        for (qsizetype i = 0; i < runs.size(); ++i) {
            const QString found = runFaults(runs[i], base, {}).join(QStringLiteral("; "));
            if (!found.contains(QString::fromUtf8(harms[i].fault)))
                missed << QStringLiteral("%1: expected \"%2\", found \"%3\"")
                              .arg(
                                  QString::fromUtf8(harms[i].name), QString::fromUtf8(harms[i].fault), found);
        }
        QVERIFY2(missed.isEmpty(), qPrintable(missed.join(QLatin1Char('\n'))));
    }

private:
    static constexpr qsizetype BatchSize = 17;
    QList<Effect> m_effects;
};

QTEST_GUILESS_MAIN(TestEffectPageChromium)
#include "tst_effectpage_chromium.moc"
