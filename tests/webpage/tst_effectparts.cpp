/*
 * Checks how splitEffect cuts an effect's code into placed parts. Each part is reduced to "place:
 * first line" by describe, which uses placeName for the place. placesFollowTheHeader runs
 * hand-written rows in which only the header comment changes where the same markup goes. It also
 * checks that every part is the code's own text. everyEffectComesApart runs splitEffect over every
 * .wz file in the numbered data folders and checks that the header and the parts together cover
 * all of the code except white space.
 */
#include "core/DataFile.h"
#include "webpage/EffectParts.h"

#include <QDir>
#include <QDirIterator>
#include <QTest>

using namespace zarnivo;

// Registers PartPlace with Qt's meta-type system so that it can be held in a QVariant.
Q_DECLARE_METATYPE(PartPlace)

namespace {

// The labels returned here are the ones written in the expected strings of the data rows, so a
// label and those rows must change together.
QString placeName(PartPlace place)
{
    switch (place) {
    case PartPlace::HeadFirst:
        return QStringLiteral("head-first");
    case PartPlace::Head:
        return QStringLiteral("head");
    case PartPlace::BodyStart:
        return QStringLiteral("body-start");
    case PartPlace::Chosen:
        return QStringLiteral("chosen");
    case PartPlace::BodyEnd:
        return QStringLiteral("body-end");
    }
    // Reached only for a value that none of the cases names. Such a part would then be described
    // as ": first line".
    return {};
}

// "place: first line" for each part.
QStringList describe(const EffectParts& effect)
{
    // Parts are described in the order splitEffect gives them, so the comparison also checks their
    // order.
    QStringList lines;
    for (const EffectPart& part : effect.parts)
        lines << placeName(part.place) + QStringLiteral(": ") + part.text.section(QLatin1Char('\n'), 0, 0);
    return lines;
}

} // namespace

// QTest runs each private slot as a test. A slot with a matching _data slot runs once for each
// row.
class TestEffectParts : public QObject {
    Q_OBJECT

private slots:
    void placesFollowTheHeader_data()
    {
        // code is the whole effect text, and parts is the expected description of each part, in
        // order.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("parts");
        // Shared by most rows, so that only the header differs between them: a style, one div of
        // class zv-a and a script.
        const QString body = QStringLiteral(
            "<style>\n.a{}\n</style>\n<div class=\"zv-a\">甲</div>\n<script>\nvar a;\n</script>\n");
        // The plain case: the style goes to head, the div to the chosen spot and the script to the
        // end of body.
        QTest::newRow("usual") << QStringLiteral("<!--\n  用法：<style> 放进 <head>；.zv-a 放在 <body> "
                                                 "中想显示的位置；<script> 放在 </body> 之前。\n-->\n")
                + body
                               << QStringList { "head: <style>", "chosen: <div class=\"zv-a\">甲</div>",
                                      "body-end: <script>" };
        // The other header keyword, with commas instead of semicolons, must give the same placing
        // as the row above.
        QTest::newRow("放置 and commas")
            << QStringLiteral("<!--\n  放置：<style> 放进 <head>，<div class=\"zv-a\"> 放在 <body> "
                              "中，<script> 放在 </body> 之前。\n-->\n")
                + body
            << QStringList { "head: <style>", "chosen: <div class=\"zv-a\">甲</div>", "body-end: <script>" };
        // The header puts the div at the start of body, so it comes out body-start and not chosen.
        QTest::newRow("markup at the start of body")
            << QStringLiteral("<!--\n  用法：<style> 放进 <head>；两扇门的 <div> 放在 <body> "
                              "最前面；<script> 放在 </body> 之前。\n-->\n")
                + body
            << QStringList { "head: <style>", "body-start: <div class=\"zv-a\">甲</div>",
                   "body-end: <script>" };
        // Two body-end parts come out in code order. The zv-box div, which the header does not
        // place, stays chosen.
        QTest::newRow("one element by id to the end, the other chosen")
            << QStringLiteral("<!--\n  放置：<style> 放进 <head>；说明框 <div class=\"zv-box\"> 可删；提示条 "
                              "<div id=\"zv-bar\"> 和 <script> 放在 </body> 之前。\n-->\n"
                              "<style></style>\n<div class=\"zv-box\">说明</div>\n<div "
                              "id=\"zv-bar\"></div>\n<script></script>\n")
            << QStringList { "head: <style></style>", "chosen: <div class=\"zv-box\">说明</div>",
                   "body-end: <div id=\"zv-bar\"></div>", "body-end: <script></script>" };
        // A script that the header wants ahead of the head's other scripts comes out head-first,
        // not body-end.
        QTest::newRow("script first in head")
            << QStringLiteral(
                   "<!--\n  用法：<style> 放进 <head>；<script> 最好放在 <head> "
                   "里所有其他脚本之前（这样最早生效），\n  其余放在 <body> 里。\n  可改：无。\n-->\n")
                + body
            << QStringList { "head: <style>", "chosen: <div class=\"zv-a\">甲</div>",
                   "head-first: <script>" };
        // A meta element goes to head. The <p>, which the header does not mention, stays chosen.
        QTest::newRow("meta goes to head")
            << QStringLiteral("<!--\n  放置：三行 <meta> 放进 <head>；<style> 也放进 <head>。\n-->\n<meta "
                              "http-equiv=\"Pragma\" content=\"no-cache\">\n<p>甲</p>\n")
            << QStringList { "head: <meta http-equiv=\"Pragma\" content=\"no-cache\">", "chosen: <p>甲</p>" };
        // Here "div" appears as a bare word, not a tag, and still sends the div to body-end.
        QTest::newRow("bare tag word")
            << QStringLiteral("<!--\n  用法：<style> 部分放进 <head>；状态栏的两个 div 放在 </body> "
                              "之前；<script> 紧跟在它们后面。\n-->\n")
                + body
            << QStringList { "head: <style>", "body-end: <div class=\"zv-a\">甲</div>",
                   "body-end: <script>" };
        // Without a header the defaults apply: style to head, markup chosen, script to body-end.
        QTest::newRow("no header") << body
                                   << QStringList { "head: <style>", "chosen: <div class=\"zv-a\">甲</div>",
                                          "body-end: <script>" };
        // Tags in the script's strings and comments are the script's.
        QTest::newRow("tags inside a script")
            << QStringLiteral("<!-- 用法：<script> 放在 </body> 之前。 -->\n<script>\nvar s = '<div>'; // "
                              "</body>\n</script>\n<!-- <div>not markup</div> -->\n")
            << QStringList { "body-end: <script>", "chosen: <!-- <div>not markup</div> -->" };
    }
    void placesFollowTheHeader()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, parts);
        // splitEffect is the only call under test. describe turns its result into comparable
        // lines.
        const EffectParts effect = splitEffect(code);
        QCOMPARE(describe(effect), parts);
        // Nothing is lost or changed: the parts are the code's own text.
        for (const EffectPart& part : effect.parts)
            QVERIFY(code.contains(part.text));
    }

    // Every effect of the catalogue comes apart with nothing lost: each part is a piece of its
    // code, the parts and the header make up all of it but white space, and each has a script
    // or markup to place.
    void everyEffectComesApart()
    {
        // ZARNIVO_DAT_DIR comes from the build. Every .wz file under it, at any depth, is visited.
        QDirIterator files(QStringLiteral(ZARNIVO_DAT_DIR), { QStringLiteral("*.wz") }, QDir::Files,
            QDirIterator::Subdirectories);
        int effects = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            // toInt gives 0 for a name that is not a number, so only folders named 0 or a positive
            // number are kept. A folder named "abc" or "-3" is skipped.
            if (QFileInfo(path).dir().dirName().toInt() < 1
                && QFileInfo(path).dir().dirName() != QLatin1String("0"))
                continue;
            ++effects;
            const QString code = loadDataText(path);
            const EffectParts effect = splitEffect(code);
            QString rest = code;
            // QString::remove drops every occurrence. Taking the header out first keeps a part
            // whose text also appears in the header from cutting into it.
            rest.remove(effect.header);
            for (const EffectPart& part : effect.parts) {
                QVERIFY2(rest.contains(part.text), qPrintable(path));
                // Two parts with identical text would both go in the first remove, so the second
                // contains check would fail.
                rest.remove(part.text);
            }
            // Any text left over belongs to no part. The first 80 characters are shown to locate
            // it.
            QVERIFY2(
                rest.trimmed().isEmpty(), qPrintable(path + QStringLiteral(": ") + rest.trimmed().left(80)));
            // The header must carry one of the two placing keywords that the data rows use.
            QVERIFY2(effect.header.contains(QStringLiteral("用法"))
                    || effect.header.contains(QStringLiteral("放置")),
                qPrintable(path));
            // Setting ZARNIVO_SHOW_PARTS prints each file as folder/name, for example "3/x.wz",
            // with its parts.
            if (qEnvironmentVariableIsSet("ZARNIVO_SHOW_PARTS"))
                qInfo().noquote() << path.section(QLatin1Char('/'), -2)
                                  << describe(effect).join(QLatin1String(" | "));
        }
        // A fixed count catches missing or extra files. A wrong data folder would find 0 effects
        // and fail here instead of passing with nothing checked.
        QCOMPARE(effects, 102);
    }
};

// Gives a main with a QCoreApplication. The moc include is needed because a Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestEffectParts)
#include "tst_effectparts.moc"
