/*
 * Tests how an effect's settings header is read and how the settings in it rewrite the effect's
 * code. The helpers build one sample effect: an HTML comment holding the settings lines, then a
 * style sheet, page markup and a script. The sample also holds decoys such as a commented-out
 * rule, a string and a regular expression. Most tests run readEffectSettings on the sample and
 * check the default value found for each setting, or the problem reported with its line number.
 * They also check that customiseCode replaces just the located text and that the result reads back
 * the same value. Other tests give declarations straight to parseSettingDeclarations and
 * checkSettingValue, to see whether a value the user gives is accepted, clamped or refused.
 */
#include "settings/EffectSettings.h"

#include <QTest>

using namespace zarnivo;

namespace {

// A small effect: a header with the given settings, a style, some markup and a script.
QString effect(const QString& settings)
{
    return QStringLiteral("<!--\n  小特效：示例。\n  设置：\n") + settings
        + QStringLiteral(
            "-->\n"
            "<style>\n"
            ".box { color: #112233; background: linear-gradient(#aabbcc, #ddeeff 40%); width: 120px; }\n"
            "/* .box { color: #000000; } 注释里的不算 */\n"
            ".box b, .box i { --tone: #445566; }\n"
            ".say::after { content: \"你好\"; }\n"
            ".pic { background: #fff url(\"a.png\") no-repeat; }\n"
            "@media (max-width: 600px) { .narrow { font-size: 12px; } }\n"
            "</style>\n"
            "<div class=\"box\" id=\"b1\" title='提示'>标题 &amp; 更多<small>小字</small></div>\n"
            "<a class=\"go\" href=\"https://example.com/\">去看看</a>\n"
            "<script>\n"
            "(() => {\n"
            "  const word = 'It\\'s';\n"
            "  let speed = -2.5;\n"
            "  var on = true;\n"
            "  const list = [\"#ff0000\", '#00ff00',];\n"
            "  // const word = 'in a comment';\n"
            "  const trap = \"const speed = 1\";\n"
            "  const re = /const on = false/;\n"
            "  const twice = 2 * 3;\n"
            "})();\n"
            "</script>\n");
}

EffectSettings read(const QString& line)
{
    return readEffectSettings(effect(QStringLiteral("  ") + line + u'\n'));
}

} // namespace

// Each private slot is a QTest test function, and a slot ending in _data supplies the rows for the
// slot of the same name without the suffix.
class TestEffectSettings : public QObject {
    Q_OBJECT

private slots:
    // Each place finds its value once, past comments, strings and regular expressions; writing
    // a new value changes only that text.
    void findsAndWritesValues_data()
    {
        // line is the settings line under test, found is the default read from the sample (list
        // items joined by '|'), newValue holds the value to write, and written is text the
        // rewritten code must contain.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("found");
        // A QStringList column serves both kinds: list settings use all of it, other kinds use
        // only its first entry.
        QTest::addColumn<QStringList>("newValue");
        QTest::addColumn<QString>("written");
        const QStringList none;
        // Both quote characters in the new text are backslash-escaped inside the single-quoted
        // script string.
        QTest::newRow("script string") << "词：文字，脚本 word"
                                       << "It's" << QStringList { "a'b\"c" } << "const word = 'a\\'b\\\"c';";
        QTest::newRow("script negative number") << "速度：数字 -10～10，脚本 speed"
                                                << "-2.5" << QStringList { "3" } << "let speed = 3;";
        QTest::newRow("script boolean") << "开：开关，脚本 on"
                                        << "true" << QStringList { "false" } << "var on = false;";
        // The array is written again with double quotes and without the trailing comma, and the
        // upper-case colour comes out in lower case.
        QTest::newRow("script array") << "色：颜色列表，脚本 list"
                                      << "#ff0000|#00ff00" << QStringList { "#123456", "#ABCDEF" }
                                      << "const list = [\"#123456\", \"#abcdef\"];";
        // The index picks the second colour in the gradient, #ddeeff, and the 40% stop after it is
        // left in place.
        QTest::newRow("style colour among several")
            << "底：颜色，样式 .box 的 background 第 2 个颜色"
            << "#ddeeff" << QStringList { "#010203" } << "#aabbcc, #010203 40%";
        // Only the number 120 is replaced, so the px unit survives as 300px.
        QTest::newRow("style number keeps unit") << "宽（像素）：整数 10～500，样式 .box 的 width"
                                                 << "120" << QStringList { "300" } << "width: 300px;";
        // The selector is written with different spacing from ".box b, .box i" in the sheet and
        // must still match that rule.
        QTest::newRow("style custom property, selector list")
            << "调：颜色，样式 .box b,.box  i 的 --tone"
            << "#445566" << QStringList { "#fedcba" } << "--tone: #fedcba;";
        // The quote is backslash-escaped, and < and > become CSS hex escapes followed by a space,
        // so the written text cannot end the style element.
        QTest::newRow("style string")
            << "话：文字，样式 .say::after 的 content"
            << "你好" << QStringList { "a\"</style>" } << "content: \"a\\\"\\3c /style\\3e \";";
        QTest::newRow("style url") << "图：地址，样式 .pic 的 background"
                                   << "a.png" << QStringList { "b c.png" }
                                   << "#fff url(\"b c.png\") no-repeat";
        // A rule nested inside an @media block is found like a top-level one.
        QTest::newRow("inside @media") << "字号：整数 8～40，样式 .narrow 的 font-size"
                                       << "12" << QStringList { "20" } << "font-size: 20px;";
        // The value is read with &amp; decoded to &, and the new text is entity-encoded. The child
        // small element after the text stays in place.
        QTest::newRow("page text, entity decoded")
            << "题：文字，网页 #b1 的文字"
            << "标题 & 更多" << QStringList { "<b>&" } << ">&lt;b&gt;&amp;<small>";
        QTest::newRow("page text of a descendant") << "小：文字，网页 div.box small 的文字"
                                                   << "小字" << QStringList { "新" } << "<small>新</small>";
        // The attribute keeps its single quotes, so the apostrophe is written as &#39; and the
        // double quotes as &quot;.
        QTest::newRow("page attribute, single quotes")
            << "提示：文字，网页 [title] 的 title"
            << "提示" << QStringList { "它's \"x\"" } << "title='它&#39;s &quot;x&quot;'";
        // The & in the query becomes &amp; inside the attribute.
        QTest::newRow("page address") << "链接：地址，网页 a.go 的 href"
                                      << "https://example.com/" << QStringList { "page.html?a=1&b=2" }
                                      << "href=\"page.html?a=1&amp;b=2\"";
    }
    void findsAndWritesValues()
    {
        QFETCH(QString, line);
        QFETCH(QString, found);
        QFETCH(QStringList, newValue);
        QFETCH(QString, written);
        const EffectSettings settings = read(line);
        QVERIFY2(settings.problems.isEmpty(), qPrintable(settings.problems.value(0).message));
        QCOMPARE(settings.settings.size(), 1);
        const LocatedSetting& setting = settings.settings.first();
        const SettingValue& defaults = setting.defaultValue;
        // List settings are compared through their items joined by '|', other kinds through text.
        QCOMPARE(setting.declaration.isList() ? defaults.items.join(u'|') : defaults.text, found);

        // The same text that read() parsed, so setting.start and setting.length index into it.
        const QString code = effect(QStringLiteral("  ") + line + u'\n');
        SettingValue value;
        if (setting.declaration.isList())
            value.items = newValue;
        else
            value.text = newValue.first();
        // The values are matched to the located settings by position, one value for the one
        // setting here.
        const CustomisedCode customised = customiseCode(code, settings.settings, { value });
        QVERIFY2(customised.code.contains(written), qPrintable(customised.code));
        QCOMPARE(customised.marks.size(), 1);
        // Only the value moved: the text around it is the file's.
        const auto mark = customised.marks.first();
        // Everything before the new value's mark must equal everything before the old value, and
        // the next check does the same for everything after. Together they show that only the
        // value's span changed.
        QCOMPARE(customised.code.first(mark.start), code.first(setting.start));
        QCOMPARE(
            customised.code.sliced(mark.start + mark.length), code.sliced(setting.start + setting.length));
        // And the new code still holds the setting, reading back what was written.
        const EffectSettings again = readEffectSettings(customised.code);
        QCOMPARE(again.settings.size(), 1);
        // Both sides go through checkSettingValue so that normalised forms compare equal, for
        // example #ABCDEF given and #abcdef read back.
        QCOMPARE(checkSettingValue(setting.declaration, again.settings.first().defaultValue).value,
            checkSettingValue(setting.declaration, value).value);
        // The default value leaves the code exactly as it was.
        QCOMPARE(customiseCode(code, settings.settings, { defaults }).code, code);
    }

    // A line that does not read, or a value not found once, is a problem on its own line; the
    // other settings stay usable.
    void problemsNameTheirLine_data()
    {
        // message is a fragment that the last problem's message must contain.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        QTest::newRow("no colon") << "只有名称"
                                  << "没有“名称：”";
        QTest::newRow("unknown kind") << "甲：形状，脚本 word"
                                      << "不认识的种类";
        QTest::newRow("number without range") << "甲：数字，脚本 speed"
                                              << "要写范围";
        QTest::newRow("backwards range") << "甲：数字 5～1，脚本 speed"
                                         << "最小～最大";
        QTest::newRow("one choice") << "甲：选项（快），脚本 word"
                                    << "至少要有两个";
        // The place word here is not one of the recognised ones.
        QTest::newRow("unknown place") << "甲：文字，页面 #b1 的文字"
                                       << "位置只能是";
        QTest::newRow("switch in a style") << "甲：开关，样式 .box 的 color"
                                           << "样式里不能放开关";
        QTest::newRow("variable missing") << "甲：文字，脚本 nothing"
                                          << "找不到 nothing";
        // twice is set to 2 * 3, an expression and not a literal.
        QTest::newRow("expression, not a literal") << "甲：整数 0～9，脚本 twice"
                                                   << "后面还有运算";
        QTest::newRow("wrong literal type") << "甲：数字 0～9，脚本 word"
                                            << "不是数字";
        // speed is -2.5 in the script, outside the declared 0～1.
        QTest::newRow("default out of range") << "甲：数字 0～1，脚本 speed"
                                              << "代码里的值不合设置";
        QTest::newRow("selector missing") << "甲：颜色，样式 .nothing 的 color"
                                          << "找不到";
        // The .box background has two colours, so a colour setting without an index is ambiguous.
        QTest::newRow("colour ambiguous") << "甲：颜色，样式 .box 的 background"
                                          << "有不止一个颜色";
        QTest::newRow("no such colour") << "甲：颜色，样式 .box 的 background 第 3 个颜色"
                                        << "没有第 3 个颜色";
        // Both the div and the link have a class attribute, so the selector matches two elements.
        QTest::newRow("element twice") << "甲：文字，网页 [class] 的文字"
                                       << "有 2 个";
        QTest::newRow("no such attribute") << "甲：文字，网页 #b1 的 alt"
                                           << "没有 alt 属性";
        QTest::newRow("event handler attribute") << "甲：文字，网页 #b1 的 onclick"
                                                 << "不能改 onclick 属性";
        QTest::newRow("inline style attribute") << "甲：文字，网页 #b1 的 style"
                                                << "不能改 style 属性";
        // An href may only be declared with the address kind.
        QTest::newRow("link as text") << "甲：文字，网页 a.go 的 href"
                                      << "只能用“地址”";
        QTest::newRow("bad selector") << "甲：文字，网页 div>p 的文字"
                                      << "看不懂选择器";
    }
    void problemsNameTheirLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, message);
        const QString code = effect(QStringLiteral("  词：文字，脚本 word\n  ") + line + u'\n');
        const EffectSettings settings = readEffectSettings(code);
        QVERIFY(settings.declared);
        QVERIFY(!settings.problems.isEmpty());
        // The line under test comes last, so its problem is expected to be the last one.
        const SettingProblem& problem = settings.problems.last();
        QVERIFY2(problem.message.contains(message), qPrintable(problem.message));
        // problem.line counts from 1, hence the minus one. Both sides are trimmed to drop the
        // two-space indent.
        QCOMPARE(code.split(u'\n').value(problem.line - 1).trimmed(), line.split(u'\n').last().trimmed());
        // The good setting before it still works.
        QVERIFY(!settings.settings.isEmpty());
        QCOMPARE(settings.settings.first().declaration.name, QStringLiteral("词"));
    }

    void twoSettingsOnOneValueAreRefused()
    {
        const EffectSettings settings
            = readEffectSettings(effect(QStringLiteral("  甲：文字，脚本 word\n  乙：文字，脚本 word\n")));
        QCOMPARE(settings.settings.size(), 1);
        QCOMPARE(settings.problems.size(), 1);
        QVERIFY(settings.problems.first().message.contains(QStringLiteral("第 4 行")));
    }

    void noneAndMissing()
    {
        // A marker line whose text reads "none" still counts as declared, with no settings,
        // whether or not a description line comes before it.
        QVERIFY(readEffectSettings(QStringLiteral("<!--\n  x\n  设置：无\n-->\n<p>a</p>")).declared);
        QVERIFY(readEffectSettings(QStringLiteral("<!--\n  设置：无\n-->")).settings.isEmpty());
        // The marker only counts inside the opening comment: in the page body, or in a comment
        // that does not start the file, nothing is declared.
        QVERIFY(!readEffectSettings(QStringLiteral("<!--\n  x\n-->\n<p>设置：</p>")).declared);
        QVERIFY(!readEffectSettings(QStringLiteral("<p>a</p><!--\n  设置：\n  甲：文字，网页 p 的文字\n-->"))
                     .declared);
    }

    // What the user gives: refused with a reason, clamped with a note, or taken as it is.
    void checksValues_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("given");
        // The verdict is stored as int because the column holds the enum's numeric value.
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("message");
        using V = CheckedValue::Verdict;
        QTest::newRow("colour") << "甲：颜色，脚本 x"
                                << "#ABC" << int(V::Accepted) << "#abc"
                                << "";
        QTest::newRow("colour name refused") << "甲：颜色，脚本 x"
                                             << "red" << int(V::Refused) << "red"
                                             << "不是颜色";
        // Refused rows leave kept empty, because kept is only compared for usable values.
        QTest::newRow("colour with script refused") << "甲：颜色，脚本 x"
                                                    << "#fff'+alert(1)+'" << int(V::Refused) << ""
                                                    << "不是颜色";
        // The accepted number is normalised, so 2.50 is kept as 2.5.
        QTest::newRow("number") << "甲：数字 0～5，脚本 x"
                                << "2.50" << int(V::Accepted) << "2.5"
                                << "";
        // A value past the maximum is clamped to 5, and the message gives the range and the value
        // used.
        QTest::newRow("number too big") << "甲：数字 0～5，脚本 x"
                                        << "9" << int(V::Clamped) << "5"
                                        << "超出范围 0～5，已改为 5";
        QTest::newRow("number too small") << "甲：整数 10～20，脚本 x"
                                          << "-3" << int(V::Clamped) << "10"
                                          << "已改为 10";
        QTest::newRow("not a number") << "甲：数字 0～5，脚本 x"
                                      << "1;alert(1)" << int(V::Refused) << ""
                                      << "不是数字";
        // inf is refused even though its text can parse as a floating-point value.
        QTest::newRow("infinity") << "甲：数字 0～5，脚本 x"
                                  << "inf" << int(V::Refused) << ""
                                  << "不是数字";
        QTest::newRow("fraction for integer") << "甲：整数 0～5，脚本 x"
                                              << "1.5" << int(V::Refused) << ""
                                              << "不是整数";
        QTest::newRow("choice") << "甲：选项（慢|快），脚本 x"
                                << "快" << int(V::Accepted) << "快"
                                << "";
        QTest::newRow("not a choice") << "甲：选项（慢|快），脚本 x"
                                      << "中" << int(V::Refused) << ""
                                      << "不在选项";
        // Spaces around the address are trimmed before it is kept.
        QTest::newRow("web address") << "甲：地址，脚本 x"
                                     << " https://a.example/p.png " << int(V::Accepted)
                                     << "https://a.example/p.png"
                                     << "";
        // A colon after a slash is not read as a scheme, so this relative path is accepted.
        QTest::newRow("relative path with colon later") << "甲：地址，脚本 x"
                                                        << "img/a:b.png" << int(V::Accepted) << "img/a:b.png"
                                                        << "";
        // The scheme is refused regardless of letter case.
        QTest::newRow("javascript address") << "甲：地址，脚本 x"
                                            << "JavaScript:alert(1)" << int(V::Refused) << ""
                                            << "地址只能是";
        // Data addresses are refused for HTML but accepted for the image type below.
        QTest::newRow("html data address") << "甲：地址，脚本 x"
                                           << "data:text/html,<script>" << int(V::Refused) << ""
                                           << "地址只能是";
        QTest::newRow("picture data address")
            << "甲：地址，脚本 x"
            << "data:image/png;base64,AAAA" << int(V::Accepted) << "data:image/png;base64,AAAA"
            << "";
        QTest::newRow("empty address") << "甲：地址，脚本 x"
                                       << "" << int(V::Refused) << ""
                                       << "不能是空的";
    }
    void checksValues()
    {
        QFETCH(QString, line);
        QFETCH(QString, given);
        QFETCH(int, verdict);
        QFETCH(QString, kept);
        QFETCH(QString, message);
        const SettingDeclarations declarations
            = parseSettingDeclarations(QStringLiteral("<!--\n  设置：\n  ") + line + QStringLiteral("\n-->"));
        QCOMPARE(declarations.settings.size(), 1);
        // The value is given as text with an empty item list.
        const CheckedValue checked = checkSettingValue(declarations.settings.first(), { given, {} });
        QCOMPARE(int(checked.verdict), verdict);
        if (checked.usable())
            QCOMPARE(checked.value.text, kept);
        // QString::contains with an empty string is true, so rows with no message pass this check
        // whatever the message says.
        QVERIFY2(checked.message.contains(message), qPrintable(checked.message));
    }

    // The list allows 2 to 3 items, so lists of 1 or 4 items are refused even when every colour is
    // valid.
    void checksLists()
    {
        const SettingDeclarations declarations
            = parseSettingDeclarations(QStringLiteral("<!--\n  设置：\n  色：颜色列表 2～3，脚本 x\n-->"));
        const SettingDeclaration& setting = declarations.settings.first();
        QVERIFY(checkSettingValue(setting, { {}, { "#fff", "#000" } }).usable());
        QVERIFY(!checkSettingValue(setting, { {}, { "#fff" } }).usable());
        QVERIFY(!checkSettingValue(setting, { {}, { "#fff", "#000", "#111", "#222" } }).usable());
        const CheckedValue bad = checkSettingValue(setting, { {}, { "#fff", "blue" } });
        QVERIFY(!bad.usable());
        // A bad item's message starts with its position counted from 1, here item 2 for blue.
        QVERIFY(bad.message.startsWith(QStringLiteral("第 2 项")));
    }
};

// QTEST_MAIN supplies main(), and the moc include is needed because the Q_OBJECT class is declared
// in this source file.
QTEST_MAIN(TestEffectSettings)
#include "tst_effectsettings.moc"
