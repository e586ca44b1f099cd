/*
 * Takes an effect's HTML apart and decides where each top-level part belongs in a host page.
 * splitEffect parses the code with HtmlDocument and lifts a leading comment out as the header.
 * clausesOf cuts the header's 用法 or 放置 sentence into clauses, each recording a place and the ids,
 * classes, tags and scripts it names. Styles and head-only elements go to Head, and scripts go to
 * BodyEnd unless a clause sends them into <head>. Other nodes go where the first clause naming
 * them says, or else to the general markup fallback, and EffectParts::at filters the parts by
 * place in written order.
 */
#include "webpage/EffectParts.h"

#include "webpage/HtmlDocument.h"

#include <QRegularExpression>
#include <QSet>
#include <optional>

namespace zarnivo {

namespace {

// What one clause of the header names, and where it sends it.
struct Clause {
    std::optional<PartPlace> place;
    QSet<QString> ids;
    QSet<QString> classes;
    QSet<QString> tags; // named without an id or class: "<canvas>", "两个 div"
    bool namesMarkup = false; // names something other than <style> and <script>
    bool namesScript = false;
};

// Order matters: a clause mentioning </body> wins over everything. The start-of-body wordings must
// be tried before the plain <head> and <body> checks, because they contain <body> too.
std::optional<PartPlace> placeIn(const QString& clause)
{
    if (clause.contains(QLatin1String("</body>")))
        return PartPlace::BodyEnd;
    for (const char* start :
        { "<body> 的最前面", "<body> 最前面", "<body> 开头", "<body>最前面", "<body>开头" }) {
        if (clause.contains(QString::fromUtf8(start)))
            return PartPlace::BodyStart;
    }
    if (clause.contains(QLatin1String("<head>")))
        return PartPlace::Head;
    if (clause.contains(QLatin1String("<body>")))
        return PartPlace::Chosen;
    return std::nullopt;
}

// The header's placement sentence: from 用法： or 放置： to the next labelled line.
QString placementText(const QString& header)
{
    // Accepts both the full-width and the half-width colon after the label.
    static const QRegularExpression start(QStringLiteral("(用法|放置)[：:]"));
    const QRegularExpressionMatch found = start.match(header);
    if (!found.hasMatch())
        return {};
    // The sentence stops at a new line that begins with a label of one to six characters, none of
    // them white space or <, followed by a colon. With no such line, mid gets -1 and the text runs
    // to the end of the header.
    static const QRegularExpression nextLabel(QStringLiteral("\\n\\s*[^\\s<]{1,6}[：:]"));
    const QRegularExpressionMatch next = nextLabel.match(header, found.capturedEnd());
    return header.mid(found.capturedEnd(), next.hasMatch() ? next.capturedStart() - found.capturedEnd() : -1);
}

QList<Clause> clausesOf(const QString& header)
{
    // Clauses split at full- and half-width semicolons and commas, the Chinese full stop and line
    // breaks, so each piece holds at most one placement instruction.
    static const QRegularExpression separators(QStringLiteral("[；;，,。\\n]"));
    static const QRegularExpression mention(QStringLiteral("<([a-z][a-z0-9]*)([^>]*)>"));
    static const QRegularExpression idAttribute(QStringLiteral("id=\"([^\"]+)\""));
    static const QRegularExpression classAttribute(QStringLiteral("class=\"([^\"]+)\""));
    static const QRegularExpression dottedClass(QStringLiteral("(?<![\\w.])\\.([a-zA-Z][\\w-]*)"));
    // A tag word counts only when it is not inside a longer word, a hyphenated name or a dotted
    // class, and does not directly follow <; so "my-div" or ".nav" is not read as a tag.
    static const QRegularExpression bareTag(QStringLiteral(
        "(?<![<\\w.-])(div|nav|form|canvas|table|button|dialog|section|ul|p|span|a|img)(?![\\w-])"));
    QList<Clause> clauses;
    for (const QString& part : placementText(header).split(separators, Qt::SkipEmptyParts)) {
        Clause clause;
        clause.place = placeIn(part);
        QString rest = part;
        for (auto it = mention.globalMatch(part); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString tag = m.captured(1);
            const QString attributes = m.captured(2);
            // Each mention is blanked out of rest, so the dotted-class and bare-tag scans below
            // cannot count the tag's name or its attributes a second time.
            rest.replace(m.captured(0), QStringLiteral(" "));
            // <head> and <body> mentions only say where, so they name nothing.
            if (tag == QLatin1String("head") || tag == QLatin1String("body"))
                continue;
            if (tag == QLatin1String("script")) {
                clause.namesScript = true;
                continue;
            }
            // A <style> mention names neither markup nor script; styles are placed by their tag in
            // splitEffect.
            if (tag == QLatin1String("style"))
                continue;
            clause.namesMarkup = true;
            const QRegularExpressionMatch id = idAttribute.match(attributes);
            const QRegularExpressionMatch classes = classAttribute.match(attributes);
            if (id.hasMatch())
                clause.ids.insert(id.captured(1));
            if (classes.hasMatch()) {
                for (const QString& name : classes.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    clause.classes.insert(name);
            }
            // A tag given without an id or class stands for every element of that tag.
            if (!id.hasMatch() && !classes.hasMatch())
                clause.tags.insert(tag);
        }
        rest.remove(QStringLiteral("</body>"));
        // A dotted word such as ".panel" names a class and marks the clause as being about markup.
        for (auto it = dottedClass.globalMatch(rest); it.hasNext();) {
            clause.classes.insert(it.next().captured(1));
            clause.namesMarkup = true;
        }
        for (auto it = bareTag.globalMatch(rest); it.hasNext();) {
            clause.tags.insert(it.next().captured(1));
            clause.namesMarkup = true;
        }
        // "按钮面板（div）放在 …", "标题放在 …": a clause that places something and names no
        // style or script is about markup.
        if (clause.place && !clause.namesScript && !part.contains(QLatin1String("<style>")))
            clause.namesMarkup = true;
        clauses.append(clause);
    }
    return clauses;
}

// An element is named when its id is listed, any of its space-separated classes is listed, or its
// lower-cased tag is among the clause's bare tags. An empty id never matches.
bool names(const Clause& clause, const HtmlDocument::Node& element)
{
    const QString id = HtmlDocument::attribute(element, "id");
    if (!id.isEmpty() && clause.ids.contains(id))
        return true;
    const QStringList classes
        = HtmlDocument::attribute(element, "class").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& name : classes) {
        if (clause.classes.contains(name))
            return true;
    }
    return clause.tags.contains(QString::fromLatin1(element.tag).toLower());
}

// The first clause that has a place outside <head> and names the element decides. Text, comments
// and elements no clause names all take the fallback.
PartPlace markupPlace(const QList<Clause>& clauses, const HtmlDocument::Node& node, PartPlace fallback)
{
    if (node.kind == HtmlDocument::Node::Element) {
        for (const Clause& clause : clauses) {
            if (clause.place && *clause.place != PartPlace::Head && names(clause, node))
                return *clause.place;
        }
    }
    return fallback;
}

} // namespace

// Returns the parts for one place in the order they were written; the list is empty when nothing
// goes there.
QList<EffectPart> EffectParts::at(PartPlace place) const
{
    QList<EffectPart> found;
    for (const EffectPart& part : parts) {
        if (part.place == place)
            found.append(part);
    }
    return found;
}

EffectParts splitEffect(const QString& code)
{
    // The effect is parsed as UTF-8, so node offsets index the UTF-8 bytes of document.text(), not
    // the QString.
    const HtmlDocument document(code.toUtf8());
    EffectParts effect;
    const QList<HtmlDocument::Node>& nodes = document.topLevel();
    // The header is the first comment, ahead of any element.
    qsizetype first = 0;
    // Blank text before the header is skipped. The ++first after the comment makes the parts begin
    // right after it.
    for (; first < nodes.size(); ++first) {
        const HtmlDocument::Node& node = nodes[first];
        if (node.kind == HtmlDocument::Node::Comment) {
            effect.header = QString::fromUtf8(document.source(node));
            ++first;
            break;
        }
        // An element or non-blank text before any comment means there is no header, and every
        // top-level node from the start becomes a part.
        if (node.kind == HtmlDocument::Node::Element || !document.source(node).trimmed().isEmpty()) {
            first = 0;
            break;
        }
    }
    const QList<Clause> clauses = clausesOf(effect.header);
    PartPlace markupFallback = PartPlace::Chosen;
    PartPlace scriptPlace = PartPlace::BodyEnd;
    // Markup the header names by no id or class goes where its general word for the markup
    // says ("两个 div 放在 …", "<canvas> 和标题放在 …").
    for (const Clause& clause : clauses) {
        // Only the first clause that places markup outside <head> without ids or classes sets the
        // fallback; markup that no clause names goes to Chosen.
        if (clause.place && clause.namesMarkup && *clause.place != PartPlace::Head && clause.ids.isEmpty()
            && clause.classes.isEmpty()) {
            markupFallback = *clause.place;
            break;
        }
    }
    for (const Clause& clause : clauses) {
        // Any clause that names a script and places it in <head> moves every script part to
        // HeadFirst, ahead of the host page's own scripts.
        if (clause.namesScript && clause.place == PartPlace::Head)
            scriptPlace = PartPlace::HeadFirst;
    }

    for (qsizetype i = first; i < nodes.size(); ++i) {
        const HtmlDocument::Node& node = nodes[i];
        // A part runs to where the next begins: the parser does not always give an element's
        // end tag (a <form>'s, for one), but it never gives two parts the same source.
        const qsizetype end = i + 1 < nodes.size() ? nodes[i + 1].begin : document.text().size();
        // Each part's text is sliced from the UTF-8 bytes by node offsets and trimmed, so the page
        // builders can add their own line ends and indentation.
        const QString text
            = QString::fromUtf8(QByteArrayView(document.text()).sliced(node.begin, end - node.begin))
                  .trimmed();
        if (node.kind == HtmlDocument::Node::Text && text.trimmed().isEmpty())
            continue;
        PartPlace place;
        // <style>, <meta>, <link> and <base> always go to Head, whatever the header says.
        if (node.kind == HtmlDocument::Node::Element && node.tag == "style")
            place = PartPlace::Head;
        else if (node.kind == HtmlDocument::Node::Element
            && (node.tag == "meta" || node.tag == "link" || node.tag == "base"))
            place = PartPlace::Head;
        else if (node.kind == HtmlDocument::Node::Element && node.tag == "script")
            place = scriptPlace;
        else
            place = markupPlace(clauses, node, markupFallback);
        effect.parts.append({ place, text });
    }
    return effect;
}

} // namespace zarnivo
