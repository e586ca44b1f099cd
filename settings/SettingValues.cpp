/*
 * Checks a setting's value against its declaration, encodes it for the place in the effect's code
 * where the setting sits, and splices the encoded values into that code. checkSettingValue runs
 * checkScalar on the text, or on each list item. customiseCode checks each value, skips unusable
 * ones and ones equal to the checked default, encodes the rest with encodeSettingValue and
 * replaces their spans in start order. changedSettingValue produces a different value of the same
 * kind, using text with quotes, a backslash and markup characters so that the encoders' escaping
 * shows.
 */
#include "settings/EffectSettings.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace zarnivo {
namespace {

// Uses 15 significant digits in 'g' form, so whole numbers print without a point: 3.0 gives "3",
// 0.5 gives "0.5", and 1e20 gives "1e+20".
QString numberText(double value)
{
    return QString::number(value, 'g', 15);
}

QString rangeText(const SettingDeclaration& setting)
{
    // Both optionals are dereferenced, so callers must have both bounds set.
    return numberText(*setting.minimum) + u'～' + numberText(*setting.maximum);
}

bool isHexDigit(QChar c)
{
    return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "#rgb" or "#rrggbb", lower-cased; nothing when it is not one.
std::optional<QString> hexColour(const QString& text)
{
    // Surrounding spaces are dropped and letters lower-cased, so " #3366CC " is accepted as
    // "#3366cc".
    const QString colour = text.trimmed().toLower();
    // Counts the characters after the '#': "#abc" gives 3 and "#aabbcc" gives 6, while an empty
    // string gives -1 and fails the test below.
    const qsizetype digits = colour.size() - 1;
    // Without transparency: the colour dialog and the swatches read #rrggbbaa as #aarrggbb.
    if (!colour.startsWith(u'#') || !(digits == 3 || digits == 6))
        return std::nullopt;
    // Starts past the '#', which the test above requires to be there.
    if (!std::all_of(colour.begin() + 1, colour.end(), isHexDigit))
        return std::nullopt;
    return colour;
}

// The message quotes the text as given, before trimming.
QString refusedColour(const QString& text)
{
    return QStringLiteral("“%1”不是颜色，请写成 #RRGGBB，如 #3366cc").arg(text);
}

// Addresses a picture or a link may have: web addresses, paths in the user's site, pictures
// written into the page. Anything else (javascript:, data:text/html ...) would run or show
// something the effect did not.
QString addressProblem(const QString& address)
{
    if (address.isEmpty())
        return QStringLiteral("地址不能是空的");
    // Any character below U+0020 (tab, newline, carriage return) or DEL refuses the address.
    for (const QChar c : address) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("地址里不能有换行或控制字符");
    }
    // Scans the leading run of letters, digits, '+', '-' and '.' up to a colon. If any other
    // character comes first, schemeEnd stays -1, so "./a:b" and "pic/a:b.png" count as relative
    // paths.
    qsizetype schemeEnd = -1;
    for (qsizetype i = 0; i < address.size(); ++i) {
        const QChar c = address[i];
        if (c == u':') {
            schemeEnd = i;
            break;
        }
        if (!(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.'))
            break;
    }
    // A colon at index 0, as in ":x", also counts as relative.
    if (schemeEnd <= 0)
        return {}; // a relative path
    const QString scheme = address.first(schemeEnd).toLower();
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto")
        return {};
    // data: passes only when the part after the colon starts with image/, in any case:
    // "data:image/png;base64,..." passes and "data:text/html,..." is refused.
    if (scheme == u"data"
        && address.sliced(schemeEnd + 1).startsWith(QStringLiteral("image/"), Qt::CaseInsensitive))
        return {};
    return QStringLiteral("地址只能是 http、https 网址，网站里的相对路径，或 data:image 图片");
}

// Checks one text against a scalar kind and returns the normalised text with a verdict and
// message. The verdict is left as constructed unless the text is refused or a number is clamped.
CheckedValue checkScalar(const SettingDeclaration& setting, const QString& text)
{
    CheckedValue checked;
    checked.value.text = text;
    // refuse sets the verdict and message on the shared result and returns a copy, so each refusal
    // carries the text as given.
    auto refuse = [&](const QString& message) {
        checked.verdict = CheckedValue::Verdict::Refused;
        checked.message = message;
        return checked;
    };
    switch (setting.kind) {
    // Colour lists share the colour check because checkSettingValue calls this once per item.
    case SettingKind::Colour:
    case SettingKind::ColourList: {
        const auto colour = hexColour(text);
        if (!colour)
            return refuse(refusedColour(text));
        checked.value.text = *colour;
        return checked;
    }
    case SettingKind::Number:
    case SettingKind::Integer: {
        bool ok = false;
        // The C locale parses the same way under any user locale: "1.5" is read and "1,5" is
        // refused. Any infinite or NaN result is refused too.
        double number = QLocale::c().toDouble(text.trimmed(), &ok);
        if (!ok || !std::isfinite(number))
            return refuse(QStringLiteral("“%1”不是数字").arg(text));
        // An integer setting refuses "2.5" rather than rounding it; "2.0" passes and is written
        // "2".
        if (setting.kind == SettingKind::Integer && number != std::floor(number))
            return refuse(QStringLiteral("“%1”不是整数").arg(text));
        // Out-of-range numbers are corrected, not refused. With a range of 0 to 10, "12" becomes
        // 10 with verdict Clamped and a message naming the range and the new value. If either
        // bound is missing, nothing is clamped.
        if (setting.minimum && setting.maximum && (number < *setting.minimum || number > *setting.maximum)) {
            number = std::clamp(number, *setting.minimum, *setting.maximum);
            checked.verdict = CheckedValue::Verdict::Clamped;
            checked.message
                = QStringLiteral("超出范围 %1，已改为 %2").arg(rangeText(setting), numberText(number));
        }
        // Rewrites the text in canonical form, so " 007 " becomes "7".
        checked.value.text = numberText(number);
        return checked;
    }
    case SettingKind::Switch:
        // The match is exact and case-sensitive, so " true" and "TRUE" are refused.
        if (text != u"true" && text != u"false")
            return refuse(QStringLiteral("开关只能是 true 或 false"));
        return checked;
    case SettingKind::Choice:
        // Choices are matched exactly, with no trimming.
        if (!setting.choices.contains(text))
            return refuse(QStringLiteral("“%1”不在选项 %2 之中").arg(text, setting.choices.join(u'|')));
        return checked;
    case SettingKind::Address:
        // The text is trimmed before checking and stored trimmed, so a leading or trailing newline
        // is dropped rather than refused.
        if (const QString problem = addressProblem(text.trimmed()); !problem.isEmpty())
            return refuse(problem);
        checked.value.text = text.trimmed();
        return checked;
    case SettingKind::Text:
    case SettingKind::MultilineText:
    case SettingKind::TextList:
        // All other characters, quotes and markup included, are accepted here; encodeSettingValue
        // escapes them for their context.
        if (text.contains(QChar(0)))
            return refuse(QStringLiteral("文字里不能有空字符"));
        return checked;
    }
    // Reached only with a kind outside the listed cases; the text is then passed through
    // unchanged.
    return checked;
}

// Produces a quoted script string literal. Backslash and both quote characters are escaped
// whichever quote is used, so the result holds inside either.
QString scriptString(const QString& text, QChar quote)
{
    QString out;
    out.reserve(text.size() + 2);
    out.append(quote);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out.append(QLatin1String("\\\\"));
            break;
        case u'\'':
            out.append(QLatin1String("\\'"));
            break;
        case u'"':
            out.append(QLatin1String("\\\""));
            break;
        case u'\n':
            out.append(QLatin1String("\\n"));
            break;
        case u'\r':
            out.append(QLatin1String("\\r"));
            break;
        // \x3C is the script escape for '<', so the string's value is unchanged.
        case u'<':
            // Breaks up </script> and <!-- so the page's parser never sees them.
            out.append(QLatin1String("\\x3C"));
            break;
        case 0x2028:
        case 0x2029:
            out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
            break;
        default:
            // Other control characters become two-digit hex escapes; a tab gives \x09.
            if (c.unicode() < 0x20)
                out.append(QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')));
            else
                out.append(c);
        }
    }
    out.append(quote);
    return out;
}

// Quotes text as a CSS string in double quotes, putting a backslash before a backslash or either
// quote.
QString styleString(const QString& text)
{
    QString out = QStringLiteral("\"");
    // '<', '>', '&', control characters and DEL become a CSS hex escape, so '<' gives "\3c " with
    // its trailing space. The space stops a following hex digit from being read into the escape.
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"' || c == u'\'')
            out.append(u'\\').append(c);
        else if (c == u'<' || c == u'>' || c == u'&' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            // A hex escape and the space that ends it; a new line is \a.
            out.append(QStringLiteral("\\%1 ").arg(c.unicode(), 0, 16));
        else
            out.append(c);
    }
    out.append(u'"');
    return out;
}

// Escapes text for HTML. '&', '<' and '>' are always escaped; quotes only when attribute is true,
// where the value sits inside quotes. For example, a"b gives a&quot;b in an attribute and stays
// a"b in element text.
QString pageText(const QString& text, bool attribute)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out.append(QLatin1String("&amp;"));
            break;
        case u'<':
            out.append(QLatin1String("&lt;"));
            break;
        case u'>':
            out.append(QLatin1String("&gt;"));
            break;
        case u'"':
            out.append(attribute ? QLatin1String("&quot;") : QLatin1String("\""));
            break;
        case u'\'':
            out.append(attribute ? QLatin1String("&#39;") : QLatin1String("'"));
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

} // namespace

// For lists, the bounds count items (1 to 1000 when unset). A refused result carries the input
// value unchanged.
CheckedValue checkSettingValue(const SettingDeclaration& setting, const SettingValue& value)
{
    if (!setting.isList())
        return checkScalar(setting, value.text);
    CheckedValue checked;
    checked.value.items.reserve(value.items.size());
    const double fewest = setting.minimum.value_or(1);
    const double most = setting.maximum.value_or(1000);
    // With no bounds set, an empty list is refused because 0 < 1.
    if (value.items.size() < fewest || value.items.size() > most) {
        checked.verdict = CheckedValue::Verdict::Refused;
        checked.value = value;
        checked.message = QStringLiteral("列表要有 %1～%2 项").arg(numberText(fewest), numberText(most));
        return checked;
    }
    for (qsizetype i = 0; i < value.items.size(); ++i) {
        const CheckedValue item = checkScalar(setting, value.items[i]);
        if (!item.usable()) {
            checked.verdict = CheckedValue::Verdict::Refused;
            checked.value = value;
            // i + 1 makes the position 1-based, so a bad third item is reported as item 3.
            checked.message = QStringLiteral("第 %1 项：%2").arg(i + 1).arg(item.message);
            return checked;
        }
        // Items keep the normalised text from checkScalar, so "#AABBCC" is stored as "#aabbcc".
        checked.value.items.append(item.value.text);
    }
    return checked;
}

QString encodeSettingValue(const LocatedSetting& setting, const SettingValue& value)
{
    // Falls back to a single quote when the setting records none.
    const QChar quote = setting.quote.isNull() ? QChar(u'\'') : setting.quote;
    switch (setting.context) {
    case ValueContext::ScriptString:
        return scriptString(value.text, quote);
    case ValueContext::ScriptArray: {
        QStringList items;
        for (const QString& item : value.items)
            items.append(scriptString(item, quote));
        // Each item becomes its own quoted literal, joined as ['a', 'b'].
        return u'[' + items.join(QStringLiteral(", ")) + u']';
    }
    // These contexts take the checked text as is, leaning on checkScalar having limited it to a
    // number, true/false, a lower-case hex colour or a listed choice.
    case ValueContext::ScriptNumber:
    case ValueContext::ScriptBoolean:
    case ValueContext::StyleColour:
    case ValueContext::StyleWord:
        return value.text;
    case ValueContext::StyleNumber:
        // The suffix is appended, so "12" with suffix "px" gives "12px".
        return value.text + setting.suffix;
    case ValueContext::StyleString:
        return styleString(value.text);
    case ValueContext::StyleUrl:
        return QStringLiteral("url(") + styleString(value.text) + u')';
    case ValueContext::PageText:
        return pageText(value.text, false);
    case ValueContext::PageAttribute:
        // With a null quote, the attribute value is wrapped in double quotes; otherwise the code
        // already has quotes around the span.
        return setting.quote.isNull() ? u'"' + pageText(value.text, true) + u'"' : pageText(value.text, true);
    }
    return {};
}

CustomisedCode customiseCode(
    const QString& code, const QList<LocatedSetting>& settings, const QList<SettingValue>& values)
{
    struct Change {
        qsizetype start;
        qsizetype length;
        QString text;
    };
    QList<Change> changes;
    // Settings and values are paired by index; extra entries on either side are ignored.
    for (qsizetype i = 0; i < settings.size() && i < values.size(); ++i) {
        const LocatedSetting& setting = settings[i];
        const CheckedValue checked = checkSettingValue(setting.declaration, values[i]);
        // An unusable value leaves the default text in the code.
        if (!checked.usable())
            continue;
        // Both sides go through the same check, so a value "#3366CC" equals a default "#3366cc"
        // and the span stays as written.
        if (checked.value == checkSettingValue(setting.declaration, setting.defaultValue).value)
            continue;
        changes.append({ setting.start, setting.length, encodeSettingValue(setting, checked.value) });
    }
    // Spans are applied in start order: copied moves forward past each replaced span.
    std::sort(
        changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.start < b.start; });
    CustomisedCode result;
    qsizetype copied = 0;
    for (const Change& change : changes) {
        // Worked example: code "abc=1;" with a change at start 4, length 1, text "5" copies
        // "abc=", records mark (4, 1), appends "5" and sets copied to 5. The tail ";" then gives
        // "abc=5;".
        result.code.append(QStringView(code).sliced(copied, change.start - copied));
        // Marks hold each inserted text's position and length in the result, not in the original
        // code.
        result.marks.append({ result.code.size(), change.text.size() });
        result.code.append(change.text);
        copied = change.start + change.length;
    }
    if (changes.isEmpty())
        result.code = code; // shared, not copied
    else
        result.code.append(QStringView(code).sliced(copied));
    return result;
}

// Returns a value that differs from the given one, chosen per kind.
SettingValue changedSettingValue(const SettingDeclaration& setting, const SettingValue& value)
{
    const QString hostile = QStringLiteral("改'\"\\</script><!--&amp;&");
    SettingValue changed = value;
    switch (setting.kind) {
    case SettingKind::Colour:
        // Switches between two fixed colours, so the result differs from the current colour in any
        // letter case.
        changed.text = value.text.compare(u"#3366cc", Qt::CaseInsensitive) == 0 ? QStringLiteral("#cc3366")
                                                                                : QStringLiteral("#3366cc");
        break;
    case SettingKind::Number:
    case SettingKind::Integer: {
        const double low = *setting.minimum;
        const double high = *setting.maximum;
        // With a range of 0 to 10 and current "5", the middle equals the current value, so low 0
        // is used. An integer range of 0 to 5 gives a middle of floor(2.5) = 2.
        double middle = (low + high) / 2;
        if (setting.kind == SettingKind::Integer)
            middle = std::floor(middle);
        // Parsed with the C locale; text that does not parse reads as 0 here.
        const double current = QLocale::c().toDouble(value.text);
        changed.text = numberText(middle != current ? middle : low != current ? low : high);
        break;
    }
    case SettingKind::Text:
        changed.text = hostile;
        break;
    case SettingKind::MultilineText:
        changed.text = hostile + QStringLiteral("\n第二行");
        break;
    case SettingKind::Switch:
        changed.text = value.text == u"true" ? QStringLiteral("false") : QStringLiteral("true");
        break;
    case SettingKind::Choice: {
        // indexOf gives -1 for text that is not a choice, so (−1 + 1) % n picks the first choice.
        // The last choice wraps to the first.
        const qsizetype at = setting.choices.indexOf(value.text);
        changed.text = setting.choices[(at + 1) % setting.choices.size()];
        break;
    }
    case SettingKind::ColourList:
    case SettingKind::TextList:
        // A list below its maximum (1000 when unset) gains one item; a list at its maximum loses
        // its last one.
        if (value.items.size() < setting.maximum.value_or(1000))
            changed.items.append(
                setting.kind == SettingKind::ColourList ? QStringLiteral("#3366cc") : hostile);
        else
            changed.items.removeLast();
        break;
    case SettingKind::Address:
        // A picture written into the page, so changing it asks nothing of the network.
        changed.text = QStringLiteral(
            "data:image/svg+xml,%3Csvg xmlns=%22http://www.w3.org/2000/svg%22 width=%228%22 "
            "height=%228%22%3E%3Crect width=%228%22 height=%228%22 fill=%22%23f90%22/%3E%3C/svg%3E");
        break;
    }
    return changed;
}

} // namespace zarnivo
