/*
 * For each declared setting, finds the one place in the effect's code where its value is written
 * and reads its default from there. The code is parsed as HTML by gumbo from a UTF-8 copy. Locator
 * gathers the text of script and style elements with their QString positions, and locate sends
 * each declaration to the script, style or page search according to its place. Every search must
 * find exactly one match. Gumbo's byte offsets are turned back into QString positions by
 * Utf8Positions. readEffectSettings drops settings whose default fails the check or whose span
 * overlaps an earlier setting's span.
 */
#include "settings/CodeScanners.h"
#include "settings/EffectSettings.h"

#include <QByteArray>
#include <gumbo.h>
#include <memory>

namespace zarnivo {
namespace {

// Byte offsets in the UTF-8 gumbo reads, as positions in the QString. Asked mostly in increasing
// order, so it walks on from the last answer.
class Utf8Positions {
public:
    // Only a reference to the bytes is kept, so they must outlive this object. Locator ensures
    // this by declaring m_bytes before m_positions.
    explicit Utf8Positions(const QByteArray& bytes)
        : m_bytes(bytes)
    {
    }
    // Walks lead bytes on from the last answer. Sequences of one to three bytes are one UTF-16
    // unit, and four-byte ones are a surrogate pair of two. For "a汉😀" (1+3+4 bytes), byte offset 8
    // gives position 1+1+2 = 4. An offset behind the cursor restarts the walk from zero. Offsets
    // must fall on character starts.
    qsizetype operator()(qsizetype byteOffset)
    {
        if (byteOffset < m_byte) {
            m_byte = 0;
            m_position = 0;
        }
        while (m_byte < byteOffset) {
            const auto lead = uchar(m_bytes[m_byte]);
            const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            m_byte += length;
            m_position += length == 4 ? 2 : 1;
        }
        return m_position;
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_byte = 0;
    qsizetype m_position = 0;
};

// Frees the whole parse tree with gumbo's own destroy call and the default options it was parsed
// with, so a unique_ptr can own the output.
struct GumboDeleter {
    void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

// One part of a CSS selector: tag, #id, .class, [attribute] or [attribute=value].
struct Compound {
    QString tag;
    QString id;
    QStringList classes;
    // Each attribute name with the value it must equal, or nullopt when the attribute only has to
    // be present.
    QList<std::pair<QString, std::optional<QString>>> attributes;
};

// Splits the selector on spaces into compounds. Each word is read as an optional lower-cased tag,
// then any run of #id, .class, [attr] or [attr=value], where one pair of matching quotes around
// the value is stripped. For example "div.box [data-k='x']" gives {div, class box} and then
// {attribute data-k equal to x}. The result is nullopt for any other character, an unclosed
// bracket, an empty attribute name, a compound that names nothing, or an empty selector.
std::optional<QList<Compound>> parseSelector(const QString& selector)
{
    QList<Compound> parts;
    for (const QString& word : selector.split(u' ', Qt::SkipEmptyParts)) {
        Compound compound;
        qsizetype i = 0;
        // Reads letters, digits, '-' and '_' starting at i and moves i past them. It may return an
        // empty string.
        auto name = [&] {
            const qsizetype start = i;
            while (i < word.size() && (word[i].isLetterOrNumber() || word[i] == u'-' || word[i] == u'_'))
                ++i;
            return word.sliced(start, i - start);
        };
        compound.tag = name().toLower();
        while (i < word.size()) {
            const QChar c = word[i++];
            if (c == u'#') {
                compound.id = name();
            } else if (c == u'.') {
                compound.classes.append(name());
            } else if (c == u'[') {
                const QString attribute = name().toLower();
                std::optional<QString> value;
                if (i < word.size() && word[i] == u'=') {
                    ++i;
                    const qsizetype close = word.indexOf(u']', i);
                    if (close < 0)
                        return std::nullopt;
                    // The value runs verbatim up to the next ']', so it may hold characters that
                    // names cannot.
                    QString v = word.sliced(i, close - i);
                    if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0])
                        v = v.sliced(1, v.size() - 2);
                    value = v;
                    i = close;
                }
                if (i >= word.size() || word[i] != u']' || attribute.isEmpty())
                    return std::nullopt;
                ++i;
                compound.attributes.append({ attribute, value });
            } else {
                return std::nullopt;
            }
        }
        if (compound.tag.isEmpty() && compound.id.isEmpty() && compound.classes.isEmpty()
            && compound.attributes.isEmpty())
            return std::nullopt;
        parts.append(compound);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts;
}

const GumboAttribute* attributeOf(const GumboElement& element, const QString& name)
{
    const QByteArray key = name.toUtf8();
    return gumbo_get_attribute(&element.attributes, key.constData());
}

// Every part the compound names must hold. The tag is compared with gumbo's normalised name, and
// unknown tags never match a tag. The id must match exactly, each class must be in the space-split
// class list, and each attribute must be present and, when a value is given, equal to it.
bool matches(const GumboNode* node, const Compound& compound)
{
    if (node->type != GUMBO_NODE_ELEMENT)
        return false;
    const GumboElement& element = node->v.element;
    if (!compound.tag.isEmpty()) {
        const char* tag = gumbo_normalized_tagname(element.tag);
        if (element.tag == GUMBO_TAG_UNKNOWN || compound.tag != QLatin1String(tag))
            return false;
    }
    if (!compound.id.isEmpty()) {
        const GumboAttribute* id = attributeOf(element, QStringLiteral("id"));
        if (!id || QString::fromUtf8(id->value) != compound.id)
            return false;
    }
    if (!compound.classes.isEmpty()) {
        const GumboAttribute* cls = attributeOf(element, QStringLiteral("class"));
        const QStringList have
            = cls ? QString::fromUtf8(cls->value).split(u' ', Qt::SkipEmptyParts) : QStringList();
        for (const QString& c : compound.classes) {
            if (!have.contains(c))
                return false;
        }
    }
    for (const auto& [name, value] : compound.attributes) {
        const GumboAttribute* attribute = attributeOf(element, name);
        if (!attribute || (value && QString::fromUtf8(attribute->value) != *value))
            return false;
    }
    return true;
}

// The node must match the last compound. The earlier compounds are then matched right to left
// against its ancestors, nearest first, and need not be direct parents. For example "ul .item"
// matches any .item that has a ul anywhere above it.
bool matchesPath(const GumboNode* node, const QList<Compound>& parts)
{
    if (!matches(node, parts.back()))
        return false;
    qsizetype next = parts.size() - 2;
    for (const GumboNode* up = node->parent; up && next >= 0; up = up->parent) {
        if (matches(up, parts[next]))
            --next;
    }
    return next < 0;
}

// Visits a node and then its children, depth-first in document order. Only elements and the
// document are descended into.
template<typename Visit> void walk(const GumboNode* node, Visit&& visit)
{
    visit(node);
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_DOCUMENT) {
        const GumboVector& children
            = node->type == GUMBO_NODE_ELEMENT ? node->v.element.children : node->v.document.children;
        for (unsigned i = 0; i < children.length; ++i)
            walk(static_cast<const GumboNode*>(children.data[i]), visit);
    }
}

// The text inside script or style elements, where each starts in the code.
struct Block {
    // The code position of the block's first character, added to offsets found inside text.
    qsizetype start;
    QString text;
};

class Locator {
public:
    // Initialisation order matters here. m_bytes is built before m_positions and m_output, which
    // both use it, and gumbo's string pieces point into m_bytes. m_code is a reference, so the
    // caller's string must outlive the Locator.
    explicit Locator(const QString& code)
        : m_code(code)
        , m_bytes(code.toUtf8())
        , m_positions(m_bytes)
        , m_output(
              gumbo_parse_with_options(&kGumboDefaultOptions, m_bytes.constData(), size_t(m_bytes.size())))
    {
        // Each text or whitespace child of a script or style element becomes a Block. Its span
        // comes from gumbo's original_text pointer minus the start of the bytes, converted to
        // QString positions.
        walk(m_output->root, [this](const GumboNode* node) {
            if (node->type != GUMBO_NODE_ELEMENT)
                return;
            const GumboElement& element = node->v.element;
            if (element.tag != GUMBO_TAG_SCRIPT && element.tag != GUMBO_TAG_STYLE)
                return;
            for (unsigned i = 0; i < element.children.length; ++i) {
                const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
                if (child->type != GUMBO_NODE_TEXT && child->type != GUMBO_NODE_WHITESPACE)
                    continue;
                const GumboStringPiece& raw = child->v.text.original_text;
                const qsizetype start = m_positions(raw.data - m_bytes.constData());
                const qsizetype end = m_positions(raw.data - m_bytes.constData() + qsizetype(raw.length));
                (element.tag == GUMBO_TAG_SCRIPT ? m_scripts : m_styles)
                    .append({ start, m_code.sliced(start, end - start) });
            }
        });
    }

    // A message when the setting cannot be found once.
    QString locate(LocatedSetting& located)
    {
        switch (located.declaration.place) {
        case SettingPlace::Script:
            return locateInScript(located);
        case SettingPlace::Style:
            return locateInStyle(located);
        case SettingPlace::Page:
            return locateInPage(located);
        }
        return {};
    }

private:
    // Literals for the variable are collected from every script block and shifted to code
    // positions. Finding none or more than one is reported with the count. The literal's type must
    // then fit the kind: numbers for both numeric kinds, booleans for Switch, arrays for both
    // lists, and strings for every other kind.
    QString locateInScript(LocatedSetting& located)
    {
        const SettingDeclaration& setting = located.declaration;
        QList<std::pair<qsizetype, ScriptLiteral>> found;
        for (const Block& block : m_scripts) {
            for (const ScriptLiteral& literal : findScriptLiterals(block.text, setting.variable))
                found.append({ block.start, literal });
        }
        if (found.size() != 1) {
            return found.isEmpty() ? QStringLiteral("脚本里找不到 %1 的定义（const、let 或 var 加上一个值）")
                                         .arg(setting.variable)
                                   : QStringLiteral("脚本里 %1 定义了 %2 次，应只有一次")
                                         .arg(setting.variable)
                                         .arg(found.size());
        }
        const auto& [blockStart, literal] = found.first();
        // A literal that the scanner flagged is refused with the scanner's own words, before its
        // type is checked.
        if (!literal.problem.isEmpty())
            return QStringLiteral("脚本里 %1 的值%2").arg(setting.variable, literal.problem);
        // Positions are set even when a type check below then fails. readEffectSettings discards
        // located whenever a message comes back.
        located.start = blockStart + literal.start;
        located.length = literal.length;
        located.quote = literal.quote;
        using Type = ScriptLiteral::Type;
        switch (setting.kind) {
        case SettingKind::Number:
        case SettingKind::Integer:
            if (literal.type != Type::Number)
                return QStringLiteral("脚本里 %1 的值不是数字").arg(setting.variable);
            located.context = ValueContext::ScriptNumber;
            located.defaultValue.text = literal.text;
            break;
        case SettingKind::Switch:
            if (literal.type != Type::Boolean)
                return QStringLiteral("脚本里 %1 的值不是 true 或 false").arg(setting.variable);
            located.context = ValueContext::ScriptBoolean;
            located.defaultValue.text = literal.text;
            break;
        case SettingKind::ColourList:
        case SettingKind::TextList:
            if (literal.type != Type::Array)
                return QStringLiteral("脚本里 %1 的值不是 [...] 列表").arg(setting.variable);
            located.context = ValueContext::ScriptArray;
            located.defaultValue.items = literal.items;
            break;
        default:
            if (literal.type != Type::String)
                return QStringLiteral("脚本里 %1 的值不是带引号的文字").arg(setting.variable);
            located.context = ValueContext::ScriptString;
            located.defaultValue.text = literal.text;
            break;
        }
        return {};
    }

    // Declarations of the property under the selector are gathered from every style block, and
    // exactly one must exist. The kind then picks the part of its value: one colour or number (by
    // index when one was given), a quoted string, a url(...), or for a choice the whole value. The
    // position is the block's start plus the value's start in the block plus the part's start in
    // the value, for example 100 + 40 + 6 = 146.
    QString locateInStyle(LocatedSetting& located)
    {
        const SettingDeclaration& setting = located.declaration;
        QList<std::pair<qsizetype, StyleDeclaration>> found;
        for (const Block& block : m_styles) {
            for (const StyleDeclaration& declaration :
                findStyleDeclarations(block.text, setting.selector, setting.property))
                found.append({ block.start, declaration });
        }
        const QString where = QStringLiteral("样式 %1 的 %2").arg(setting.selector, setting.property);
        if (found.size() != 1) {
            return found.isEmpty()
                ? QStringLiteral("找不到%1").arg(where)
                : QStringLiteral("%1 出现了 %2 次，应只有一次").arg(where).arg(found.size());
        }
        const auto& [blockStart, declaration] = found.first();
        StyleValuePart part;
        QString problem;
        switch (setting.kind) {
        case SettingKind::Colour:
            problem = findStyleColour(declaration.value, setting.colourIndex, part);
            located.context = ValueContext::StyleColour;
            break;
        case SettingKind::Number:
        case SettingKind::Integer:
            problem = findStyleNumber(declaration.value, setting.numberIndex, part);
            located.context = ValueContext::StyleNumber;
            break;
        case SettingKind::Text:
        case SettingKind::MultilineText:
            problem = findStyleString(declaration.value, part);
            located.context = ValueContext::StyleString;
            break;
        case SettingKind::Address:
            problem = findStyleUrl(declaration.value, part);
            located.context = ValueContext::StyleUrl;
            break;
        case SettingKind::Choice:
            // A choice replaces the whole declaration value, so the part spans all of it and has
            // no suffix.
            part = { 0, declaration.value.size(), declaration.value, {} };
            located.context = ValueContext::StyleWord;
            break;
        // parseLine refuses Switch and list kinds for styles, so they do not arrive here.
        default:
            break;
        }
        if (!problem.isEmpty())
            return where + problem;
        located.start = blockStart + declaration.valueStart + part.start;
        located.length = part.length;
        located.defaultValue.text = part.value;
        located.suffix = part.suffix;
        return {};
    }

    // Every node of the tree is tested against the parsed selector, so exactly one element must
    // match anywhere in the page. With no property, the setting is the element's first direct text
    // child. Otherwise the setting is the attribute's value as written in the code.
    QString locateInPage(LocatedSetting& located)
    {
        const SettingDeclaration& setting = located.declaration;
        const auto selector = parseSelector(setting.selector);
        if (!selector)
            return QStringLiteral("看不懂选择器“%1”（只认标签、#id、.class、[属性] 和空格）")
                .arg(setting.selector);
        QList<const GumboNode*> found;
        walk(m_output->root, [&](const GumboNode* node) {
            if (matchesPath(node, *selector))
                found.append(node);
        });
        if (found.size() != 1) {
            return found.isEmpty()
                ? QStringLiteral("网页里找不到 %1").arg(setting.selector)
                : QStringLiteral("网页里 %1 有 %2 个，应只有一个").arg(setting.selector).arg(found.size());
        }
        const GumboElement& element = found.first()->v.element;
        if (setting.property.isEmpty()) {
            // The element's first piece of text, without the spaces around it.
            for (unsigned i = 0; i < element.children.length; ++i) {
                const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
                if (child->type != GUMBO_NODE_TEXT)
                    continue;
                const GumboStringPiece& raw = child->v.text.original_text;
                qsizetype start = m_positions(raw.data - m_bytes.constData());
                qsizetype end = m_positions(raw.data - m_bytes.constData() + qsizetype(raw.length));
                // The code span is trimmed the same way as the default below. The default is
                // gumbo's decoded text, while start and length cover the text as written.
                while (start < end && m_code[start].isSpace())
                    ++start;
                while (end > start && m_code[end - 1].isSpace())
                    --end;
                located.start = start;
                located.length = end - start;
                located.context = ValueContext::PageText;
                located.defaultValue.text = QString::fromUtf8(child->v.text.text).trimmed();
                return {};
            }
            // Whitespace-only children have their own node type and are skipped, so an element
            // holding only spaces or only elements has no text here.
            return QStringLiteral("网页里 %1 没有文字").arg(setting.selector);
        }
        const GumboAttribute* attribute = attributeOf(element, setting.property);
        if (!attribute)
            return QStringLiteral("网页里 %1 没有 %2 属性").arg(setting.selector, setting.property);
        // original_value is the attribute as written, quotes included, and a quoted value drops
        // one character at each end. For title="a&amp;b", the span covers a&amp;b in the code and
        // the default is a&b. An unquoted value leaves quote null.
        const GumboStringPiece& raw = attribute->original_value;
        qsizetype start = m_positions(raw.data - m_bytes.constData());
        qsizetype end = m_positions(raw.data - m_bytes.constData() + qsizetype(raw.length));
        if (raw.length == 0)
            return QStringLiteral("网页里 %1 的 %2 属性没有值").arg(setting.selector, setting.property);
        if (m_code[start] == u'"' || m_code[start] == u'\'') {
            located.quote = m_code[start];
            ++start;
            --end;
        }
        located.start = start;
        located.length = end - start;
        located.context = ValueContext::PageAttribute;
        located.defaultValue.text = QString::fromUtf8(attribute->value);
        return {};
    }

    const QString& m_code;
    QByteArray m_bytes;
    Utf8Positions m_positions;
    std::unique_ptr<GumboOutput, GumboDeleter> m_output;
    QList<Block> m_scripts;
    QList<Block> m_styles;
};

} // namespace

EffectSettings readEffectSettings(const QString& code)
{
    EffectSettings result;
    const SettingDeclarations declarations = parseSettingDeclarations(code);
    result.declared = declarations.declared;
    result.problems = declarations.problems;
    // Without declarations the HTML is never parsed, but declared and the header's problems are
    // still returned.
    if (declarations.settings.isEmpty())
        return result;
    Locator locator(code);
    for (const SettingDeclaration& declaration : declarations.settings) {
        LocatedSetting located;
        located.declaration = declaration;
        QString problem = locator.locate(located);
        if (problem.isEmpty()) {
            // The default must itself be a value the setting accepts, or the form would show
            // something it then refuses.
            const CheckedValue checked = checkSettingValue(declaration, located.defaultValue);
            // Only Accepted passes. A default that would be clamped, such as 12 for a 0～10 range,
            // is refused just like one that is refused outright.
            if (checked.verdict != CheckedValue::Verdict::Accepted)
                problem = QStringLiteral("代码里的值不合设置：") + checked.message;
        }
        if (problem.isEmpty()) {
            // Overlap is tested on half-open spans: 10..15 and 14..20 overlap, but 10..15 and
            // 15..20 do not. Only settings already accepted are compared, so the later declaration
            // is the one reported. When several spans overlap, the message names the last
            // overlapping setting's line.
            for (const LocatedSetting& other : std::as_const(result.settings)) {
                if (located.start < other.start + other.length
                    && other.start < located.start + located.length)
                    problem = QStringLiteral("与第 %1 行的设置是同一处代码").arg(other.declaration.line);
            }
        }
        // A failing declaration becomes a problem on its own header line, and the other settings
        // remain usable.
        if (problem.isEmpty())
            result.settings.append(located);
        else
            result.problems.append({ declaration.line, problem });
    }
    return result;
}

} // namespace zarnivo
