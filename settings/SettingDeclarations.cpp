/*
 * Reads the settings block from an effect's leading HTML comment into SettingDeclarations, without
 * looking at the rest of the code. parseSettingDeclarations finds the comment, skips lines until
 * one starts with the heading, and hands each later non-empty line to parseLine. parseLine fills
 * one SettingDeclaration or returns a message, and each message becomes a SettingProblem on that
 * line's 1-based number. settingKindName uses the same KindWords table in the other direction,
 * from kind to word.
 */
#include "settings/EffectSettings.h"

#include <QLocale>

namespace zarnivo {
namespace {

const QString Heading = QStringLiteral("设置：");

// One entry of the table that parseLine reads from word to kind and settingKindName reads from
// kind to word.
struct KindWord {
    const char16_t* word;
    SettingKind kind;
};
// Longer words first, as 颜色 begins 颜色列表.
constexpr KindWord KindWords[] = {
    { u"颜色列表", SettingKind::ColourList },
    { u"文字列表", SettingKind::TextList },
    { u"多行文字", SettingKind::MultilineText },
    { u"颜色", SettingKind::Colour },
    { u"数字", SettingKind::Number },
    { u"整数", SettingKind::Integer },
    { u"文字", SettingKind::Text },
    { u"开关", SettingKind::Switch },
    { u"选项", SettingKind::Choice },
    { u"地址", SettingKind::Address },
};

// Reads a range bound with the C locale, so the decimal point is '.' whatever the user's locale
// is. Surrounding spaces are trimmed, and unreadable text such as "abc" gives nullopt.
std::optional<double> parseNumber(const QString& text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// A script variable name must be non-empty, must not start with a digit, and may hold only
// letters, digits, '_' or '$'. For example "$speed_2" passes, while "2speed" and "my-name" fail.
// QChar's letter test also lets non-ASCII letters through.
bool isIdentifier(const QString& name)
{
    if (name.isEmpty() || name[0].isDigit())
        return false;
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'$'))
            return false;
    }
    return true;
}

// Reads "名称（单位）：种类 范围，位置；说明"; a message when the line does not say that.
QString parseLine(const QString& line, SettingDeclaration& setting)
{
    // The first full-width colon splits the name from the rest, so later colons, as in a note,
    // stay in the rest. A colon at position 0 would leave the name empty, so it is refused.
    const qsizetype colon = line.indexOf(u'：');
    if (colon <= 0)
        return QStringLiteral("没有“名称：”");
    QString name = line.first(colon).trimmed();
    QString rest = line.sliced(colon + 1);
    // A trailing full-width bracket holds the unit. For "速度（像素）" the unit is 像素 and the name is
    // 速度. The last opening bracket is the one used.
    if (name.endsWith(u'）')) {
        const qsizetype open = name.lastIndexOf(u'（');
        if (open <= 0)
            return QStringLiteral("名称的括号不成对");
        setting.unit = name.sliced(open + 1, name.size() - open - 2).trimmed();
        name = name.first(open).trimmed();
    }
    setting.name = name;

    // The note is cut off before the comma is searched for, so commas inside a note are not taken
    // as the kind/place separator.
    const qsizetype semicolon = rest.indexOf(u'；');
    if (semicolon >= 0) {
        setting.note = rest.sliced(semicolon + 1).trimmed();
        rest.truncate(semicolon);
    }
    const qsizetype comma = rest.indexOf(u'，');
    if (comma < 0)
        return QStringLiteral("种类后面没有“，位置”");
    QString kindPart = rest.first(comma).trimmed();
    const QString placePart = rest.sliced(comma + 1).trimmed();

    bool known = false;
    // This is a prefix match in table order, so 颜色列表 wins over 颜色. Whatever follows the kind word,
    // such as choices or a range, stays in kindPart.
    for (const auto& [word, kind] : KindWords) {
        const QString w = QString::fromUtf16(word);
        if (kindPart.startsWith(w)) {
            setting.kind = kind;
            kindPart = kindPart.sliced(w.size()).trimmed();
            known = true;
            break;
        }
    }
    if (!known)
        return QStringLiteral("不认识的种类“%1”").arg(kindPart);
    if (setting.kind == SettingKind::Choice) {
        if (!kindPart.startsWith(u'（') || !kindPart.contains(u'）'))
            return QStringLiteral("选项要写成“选项（甲|乙）”");
        const qsizetype close = kindPart.indexOf(u'）');
        // The choices are the text between the first pair of brackets, split on '|' and trimmed.
        // "选项（左|右）" gives [左, 右]. Text after the closing bracket is left for the range check.
        for (const QString& choice : kindPart.sliced(1, close - 1).split(u'|'))
            setting.choices.append(choice.trimmed());
        if (setting.choices.size() < 2 || setting.choices.contains(QString()))
            return QStringLiteral("选项至少要有两个，且不能为空");
        kindPart = kindPart.sliced(close + 1).trimmed();
    }
    // Any leftover text is a range, and an ASCII '~' counts as the full-width tilde. "0~10" gives
    // minimum 0 and maximum 10. The range is refused when the low bound is empty, a bound cannot
    // be read, or low > high. Only numeric and list kinds may have a range, and numeric kinds must
    // have one.
    if (!kindPart.isEmpty()) {
        kindPart.replace(u'~', u'～');
        const qsizetype tilde = kindPart.indexOf(u'～');
        const auto low = tilde > 0 ? parseNumber(kindPart.first(tilde)) : std::nullopt;
        const auto high = tilde > 0 ? parseNumber(kindPart.sliced(tilde + 1)) : std::nullopt;
        if (!low || !high || *low > *high)
            return QStringLiteral("范围要写成“最小～最大”：“%1”").arg(kindPart);
        if (!setting.isNumeric() && !setting.isList())
            return QStringLiteral("只有数字、整数和列表有范围");
        setting.minimum = low;
        setting.maximum = high;
    } else if (setting.isNumeric()) {
        return QStringLiteral("数字要写范围，如“数字 0～10”");
    }

    const QStringList words = placePart.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("没有写位置（脚本、样式或网页）");
    const QString where = words.first();
    const QString after = placePart.sliced(where.size()).trimmed();
    if (where == u"脚本") {
        setting.place = SettingPlace::Script;
        if (!isIdentifier(after))
            return QStringLiteral("“脚本”后面要写变量名");
        setting.variable = after;
        return {};
    }
    if (where == u"样式") {
        setting.place = SettingPlace::Style;
        // The last " 的 " separates the selector from the property, so the selector may itself
        // contain 的. The selector's spaces are collapsed, and an empty selector is refused.
        const qsizetype of = after.lastIndexOf(QStringLiteral(" 的 "));
        if (of <= 0)
            return QStringLiteral("样式要写成“样式 选择器 的 属性”");
        setting.selector = after.first(of).simplified();
        QStringList tail = after.sliced(of + 3).split(u' ', Qt::SkipEmptyParts);
        if (tail.isEmpty())
            return QStringLiteral("样式要写成“样式 选择器 的 属性”");
        setting.property = tail.takeFirst();
        if (!tail.isEmpty()) {
            // 第 N 个颜色 / 第 N 个数值
            bool ok = false;
            // Exactly three words pass: 第, a positive integer, then 个颜色 or 个数值. For example "第 2
            // 个颜色" sets colourIndex to 2 and leaves numberIndex at 0. Any other shape leaves ok
            // false.
            const int index = tail.size() == 3 && tail[0] == u"第" ? tail[1].toInt(&ok) : 0;
            if (!ok || index < 1 || (tail[2] != u"个颜色" && tail[2] != u"个数值"))
                return QStringLiteral("属性后面只能写“第 N 个颜色”或“第 N 个数值”");
            (tail[2] == u"个颜色" ? setting.colourIndex : setting.numberIndex) = index;
        }
        switch (setting.kind) {
        case SettingKind::Switch:
        case SettingKind::ColourList:
        case SettingKind::TextList:
            return QStringLiteral("样式里不能放%1").arg(settingKindName(setting.kind));
        default:
            return {};
        }
    }
    if (where == u"网页") {
        setting.place = SettingPlace::Page;
        // The separator here has no trailing space, so both "的文字" and "的 文字" are read. What
        // follows is either 文字, which means the element's text and leaves the property empty, or
        // exactly one attribute name, which is lower-cased.
        const qsizetype of = after.lastIndexOf(QStringLiteral(" 的"));
        if (of <= 0)
            return QStringLiteral("网页要写成“网页 选择器 的文字”或“网页 选择器 的 属性”");
        setting.selector = after.first(of).simplified();
        const QString what = after.sliced(of + 2).trimmed();
        if (what == u"文字") {
            setting.property.clear();
        } else if (!what.isEmpty() && !what.contains(u' ')) {
            setting.property = what.toLower();
            // What a user types must never become code: no event handlers or inline styles, and
            // addresses only through 地址, which refuses javascript: and the like.
            if (setting.property.startsWith(QStringLiteral("on")) || setting.property == u"style")
                return QStringLiteral("不能改 %1 属性（它的值会被当作代码）").arg(setting.property);
            // Attributes whose values are loaded or navigated to are kept for the 地址 kind; a 文字
            // setting on href, for example, is refused.
            static const QStringList addressAttributes { QStringLiteral("href"), QStringLiteral("src"),
                QStringLiteral("action"), QStringLiteral("formaction"), QStringLiteral("data"),
                QStringLiteral("poster"), QStringLiteral("srcset"), QStringLiteral("xlink:href") };
            if (addressAttributes.contains(setting.property) && setting.kind != SettingKind::Address)
                return QStringLiteral("%1 属性只能用“地址”种类").arg(setting.property);
        } else {
            return QStringLiteral("网页要写成“网页 选择器 的文字”或“网页 选择器 的 属性”");
        }
        switch (setting.kind) {
        case SettingKind::Switch:
        case SettingKind::ColourList:
        case SettingKind::TextList:
            return QStringLiteral("网页里不能放%1").arg(settingKindName(setting.kind));
        default:
            return {};
        }
    }
    return QStringLiteral("位置只能是脚本、样式或网页，不是“%1”").arg(where);
}

} // namespace

QString settingKindName(SettingKind kind)
{
    for (const auto& [word, k] : KindWords) {
        if (k == kind)
            return QString::fromUtf16(word);
    }
    return {};
}

SettingDeclarations parseSettingDeclarations(const QString& code)
{
    SettingDeclarations result;
    // The header is the comment the effect starts with.
    qsizetype at = 0;
    // A header exists only when the first non-space text, after any byte-order marks, is "<!--"
    // followed later by "-->". Otherwise the result stays empty with declared false.
    while (at < code.size() && (code[at].isSpace() || code[at] == QChar::ByteOrderMark))
        ++at;
    if (!QStringView(code).sliced(at).startsWith(u"<!--"))
        return result;
    const qsizetype headerEnd = code.indexOf(QStringLiteral("-->"), at + 4);
    if (headerEnd < 0)
        return result;

    // The count starts from the newlines skipped before the comment, so line numbers match the
    // code's 1-based lines.
    int lineNumber = 1 + int(QStringView(code).first(at).count(u'\n'));
    qsizetype lineStart = at;
    bool inBlock = false;
    while (lineStart <= headerEnd) {
        qsizetype lineEnd = code.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = code.size();
        // Each line is cut at the comment's end, so text after "-->" on the last header line is
        // ignored. The loop stops once a line starts past the end.
        const QString line = code.sliced(lineStart, std::min(lineEnd, headerEnd) - lineStart).trimmed();
        if (!inBlock) {
            // Lines before the heading are free text and are skipped. A heading followed by 无 ends
            // the block with declared true and no settings.
            if (line.startsWith(Heading)) {
                result.declared = true;
                inBlock = true;
                const QString same = line.sliced(Heading.size()).trimmed();
                if (same == u"无")
                    break;
                if (!same.isEmpty())
                    result.problems.append(
                        { lineNumber, QStringLiteral("“设置：”后面要换行，一行写一项（或写“无”）") });
            }
        } else if (!line.isEmpty()) {
            // Inside the block each non-empty line is one declaration. Blank lines are skipped but
            // still counted, and a refused line does not stop the lines after it.
            SettingDeclaration setting;
            setting.line = lineNumber;
            const QString problem = parseLine(line, setting);
            if (problem.isEmpty())
                result.settings.append(setting);
            else
                result.problems.append({ lineNumber, problem });
        }
        lineStart = lineEnd + 1;
        ++lineNumber;
    }
    return result;
}

} // namespace zarnivo
