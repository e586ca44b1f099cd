/*
 * Edits an existing web page in place to add or remove a Zarnivo effect while leaving every other
 * byte as it was. The constructor finds the page's encoding from a BOM, a declared meta charset,
 * pure ASCII or ICU detection, and refuses any page it cannot decode strictly or edit byte by
 * byte. It keeps both the raw bytes and a UTF-8 copy, which HtmlDocument parses. Insertion points
 * are computed as UTF-8 offsets, and rawOffset maps them back through the matching < and >
 * positions recorded in both copies. inserted and removed collect Edits, and apply splices their
 * encoded bytes into the raw page and builds a line-based preview.
 */
#include "webpage/HostPage.h"

#include "webpage/EffectParts.h"

#include <algorithm>
#include <optional>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/ucsdet.h>

namespace zarnivo {

namespace {

const QString BeginWord = QStringLiteral("特效开始：");
const QString EndWord = QStringLiteral("特效结束：");

// The marker reads " Zarnivo <word><name> " between the comment delimiters; a name "a--b" is
// written as "a- -b".
QString markerText(const QString& word, const QString& effectName)
{
    // A comment must not hold "--".
    QString name = effectName;
    name.replace(QLatin1String("--"), QLatin1String("- -"));
    return QStringLiteral(" Zarnivo %1%2 ").arg(word, name);
}

PageError undecodable(const QString& encoding)
{
    // Every PageError here means the page was left unchanged, as its message tells the user.
    return PageError(
        QStringLiteral("无法按 %1 编码读出这个网页的全部文字。为了不损坏它，没有做任何修改。").arg(encoding));
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Returns null when ICU cannot open a converter for the name, so callers treat an unknown encoding
// as unusable.
Converter openConverter(const QByteArray& name)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.constData(), &status));
    return U_SUCCESS(status) ? std::move(converter) : nullptr;
}

// The whole text, or nothing when any byte sequence is invalid in the encoding.
std::optional<QString> decodeStrictly(const QByteArray& converterName, QByteArrayView bytes)
{
    Converter converter = openConverter(converterName);
    if (!converter)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // With the STOP callback, any invalid or unmappable byte sequence fails the whole conversion
    // instead of being replaced by a substitute character.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    QString text(bytes.size() + 1, Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()),
        int32_t(text.size()), bytes.data(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    text.truncate(length);
    return text;
}

// The usual name and ICU's converter for an encoding label from a page or the detector.
std::pair<QString, QByteArray> encodingFor(const QByteArray& label)
{
    // Labels are compared trimmed and lower-cased. An unknown label goes to ICU trimmed but in its
    // original case, and it also serves as the display name.
    const QByteArray name = label.trimmed().toLower();
    if (name == "utf-8" || name == "utf8" || name == "unicode-1-1-utf-8")
        return { QStringLiteral("UTF-8"), "UTF-8" };
    // As browsers do: every name of the simplified Chinese code page is read as GBK.
    if (name == "gbk" || name == "gb2312" || name == "x-gbk" || name == "cp936" || name == "windows-936"
        || name == "gb_2312-80" || name == "gb_2312" || name == "chinese" || name == "csgb2312"
        || name == "iso-ir-58" || name == "euc-cn")
        return { QStringLiteral("GBK"), "GBK" };
    if (name == "gb18030")
        return { QStringLiteral("GB18030"), "GB18030" };
    if (name == "big5" || name == "big5-hkscs" || name == "cn-big5" || name == "x-x-big5" || name == "csbig5")
        return { QStringLiteral("Big5"), "Big5" };
    // ASCII and Latin-1 labels are read as windows-1252, as browsers do.
    if (name == "iso-8859-1" || name == "latin1" || name == "us-ascii" || name == "ascii")
        return { QStringLiteral("windows-1252"), "windows-1252" };
    return { QString::fromLatin1(label.trimmed()), label.trimmed() };
}

// Only encodings in which < and > are never part of another character can be edited by
// position: the ASCII-compatible ones without shift states.
bool isEditable(const QByteArray& converterName)
{
    Converter converter = openConverter(converterName);
    if (!converter)
        return false;
    // The converter type rules out stateful and multi-unit families. Table-based types can still
    // include code pages that are not ASCII-based, so the round trip below checks that markup
    // characters decode to themselves.
    switch (ucnv_getType(converter.get())) {
    case UCNV_SBCS:
    case UCNV_MBCS:
    case UCNV_LATIN_1:
    case UCNV_UTF8:
    case UCNV_US_ASCII:
        break;
    default:
        return false;
    }
    const QByteArray ascii = "<>\r\n\t !-azAZ09\"'=/&;#";
    const std::optional<QString> text = decodeStrictly(converterName, ascii);
    return text && *text == QString::fromLatin1(ascii);
}

// The charset a <meta> declares, found by the parser, so one inside a comment or script does
// not count. Browsers look at the first 1024 bytes only; we look further, but not through a
// whole large page.
QByteArray declaredCharset(const QByteArray& bytes)
{
    const HtmlDocument document(bytes.left(64 * 1024));
    for (const HtmlDocument::Node& node : document.all()) {
        if (node.kind != HtmlDocument::Node::Element || node.tag != "meta")
            continue;
        const QString charset = HtmlDocument::attribute(node, "charset");
        if (!charset.isEmpty())
            return charset.toLatin1();
        // Older form: content="text/html; charset=gbk" yields what follows charset= up to the next
        // semicolon, with quotes removed, here "gbk".
        if (HtmlDocument::attribute(node, "http-equiv")
                .compare(QLatin1String("content-type"), Qt::CaseInsensitive)
            == 0) {
            const QString content = HtmlDocument::attribute(node, "content");
            const qsizetype at = content.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
            if (at >= 0)
                return content.mid(at + 8)
                    .section(QLatin1Char(';'), 0, 0)
                    .remove(QLatin1Char('"'))
                    .remove(QLatin1Char('\''))
                    .toLatin1();
        }
    }
    return {};
}

QByteArray detectedCharset(const QByteArray& bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    UCharsetDetector* detector = ucsdet_open(&status);
    if (U_FAILURE(status))
        return {};
    // The input filter makes ICU's detector ignore markup, so tag text does not sway the guess.
    ucsdet_enableInputFilter(detector, true);
    ucsdet_setText(detector, bytes.constData(), int32_t(bytes.size()), &status);
    int32_t count = 0;
    // Matches come most confident first. The first whose converter decodes the whole page strictly
    // wins, so a confident guess that fails on some byte is passed over.
    const UCharsetMatch** matches = ucsdet_detectAll(detector, &count, &status);
    QByteArray best;
    for (int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
        const char* name = ucsdet_getName(matches[i], &status);
        if (!name)
            continue;
        const QByteArray candidate(name);
        // The detector's GB18030 is the GBK of Chinese home pages.
        const QByteArray label = candidate == "GB18030" ? QByteArray("GBK") : candidate;
        if (decodeStrictly(encodingFor(label).second, bytes)) {
            best = label;
            break;
        }
    }
    ucsdet_close(detector);
    return best;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Records the offset of every < and > from `from` on. Because these bytes mean the same in every
// editable encoding, the n-th < in the UTF-8 copy is the n-th < in the raw page.
void positionsOf(
    const QByteArray& text, qsizetype from, std::vector<qsizetype>& open, std::vector<qsizetype>& close)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == '<')
            open.push_back(i);
        else if (text[i] == '>')
            close.push_back(i);
    }
}

} // namespace

HostPage::HostPage(QByteArray bytes)
    : m_raw(std::move(bytes))
{
    const PageError notHtml(QStringLiteral("这个文件不是网页（HTML）文件，没有做任何修改。"));
    // UTF-16 pages, recognised by their byte order marks, are refused before anything else.
    if (m_raw.startsWith("\xFF\xFE") || m_raw.startsWith("\xFE\xFF"))
        throw PageError(QStringLiteral("这个网页是 UTF-16 编码的，本程序不能安全地修改它，没有做任何修改。"));
    // Nothing but white space, or any NUL byte, means the file is not treated as HTML text.
    if (m_raw.trimmed().isEmpty() || m_raw.contains('\0'))
        throw notHtml;

    QByteArray label;
    bool pureAscii = false;
    // A UTF-8 BOM overrides any declaration. m_bomLength keeps its three bytes out of decoding and
    // out of the raw positions.
    if (m_raw.startsWith("\xEF\xBB\xBF")) {
        m_bomLength = 3;
        label = "UTF-8";
    } else {
        label = declaredCharset(m_raw);
        if (label.isEmpty()) {
            // With no declaration, a page whose bytes are all below 0x80 is read as UTF-8 without
            // running detection.
            pureAscii = std::all_of(m_raw.begin(), m_raw.end(), [](char c) { return uchar(c) < 0x80; });
            label = pureAscii ? QByteArray("UTF-8") : detectedCharset(m_raw);
        }
        if (label.isEmpty())
            throw PageError(QStringLiteral("认不出这个网页的文字编码。为了不损坏它，没有做任何修改。"));
    }
    // From here m_encodingName is the name shown to the user and m_converter the ICU name used for
    // every conversion.
    std::tie(m_encodingName, m_converter) = encodingFor(label);
    if (!isEditable(m_converter))
        throw PageError(
            QStringLiteral("这个网页的编码（%1）本程序不能安全地修改，没有做任何修改。").arg(m_encodingName));
    const QByteArrayView content = QByteArrayView(m_raw).sliced(m_bomLength);
    std::optional<QString> text = decodeStrictly(m_converter, content);
    // A page that says GBK but holds GB18030's extra characters is still readable.
    if (!text && m_converter == "GBK" && (text = decodeStrictly("GB18030", content)))
        m_converter = "GB18030";
    if (!text)
        throw undecodable(m_encodingName);
    // Undeclared plain ASCII: a browser may read it in any code page, so what we add stays ASCII.
    if (pureAscii) {
        m_encodingName = QStringLiteral("ASCII");
        m_converter = "US-ASCII";
    }
    // All parsing and every offset from here on refer to this UTF-8 copy.
    m_utf8 = text->toUtf8();
    positionsOf(m_utf8, 0, m_openUtf8, m_closeUtf8);
    positionsOf(m_raw, m_bomLength, m_openRaw, m_closeRaw);
    // Any byte that is < or > in one copy but not in the other makes the counts differ. The
    // positions could then not be paired, so the page is refused.
    if (m_openUtf8.size() != m_openRaw.size() || m_closeUtf8.size() != m_closeRaw.size())
        throw undecodable(m_encodingName);
    m_document = std::make_unique<HtmlDocument>(m_utf8);
    // Text with no tag at all is not treated as HTML.
    if (!m_document->hasAnyTag())
        throw notHtml;
    const qsizetype newline = m_raw.indexOf('\n');
    // New lines copy the page's first line ending: CRLF when the first \n follows a \r, otherwise
    // LF.
    m_eol = newline > 0 && m_raw[newline - 1] == '\r' ? QByteArray("\r\n") : QByteArray("\n");
}

HostPage::~HostPage() = default;

qsizetype HostPage::rawOffset(qsizetype p) const
{
    // Offsets at or past the end of the UTF-8 copy map to the end of the raw page.
    if (p >= m_utf8.size())
        return m_raw.size();
    // Offsets we use stand next to a < or a >, with at most ASCII white space between: those
    // are the same bytes in the page's encoding.
    qsizetype q = p;
    while (q < m_utf8.size() && isSpace(m_utf8[q]))
        ++q;
    // Only white space before the next <: the result is the raw position of that < minus the same
    // white-space count. For example, p=10 with < at 12 in UTF-8 and at 15 raw gives 13.
    // lower_bound finds the exact index of that < in the sorted list.
    if (q < m_utf8.size() && m_utf8[q] == '<') {
        const auto it = std::lower_bound(m_openUtf8.begin(), m_openUtf8.end(), q);
        return m_openRaw[size_t(it - m_openUtf8.begin())] - (q - p);
    }
    q = p;
    while (q > 0 && isSpace(m_utf8[q - 1]))
        --q;
    // Only white space back to the start, which has the same bytes in the raw page after the BOM.
    if (q == 0)
        return m_bomLength + p;
    // Otherwise the offset anchors on the > just before the white space, plus the white space that
    // follows it.
    if (m_utf8[q - 1] == '>') {
        const auto it = std::lower_bound(m_closeUtf8.begin(), m_closeUtf8.end(), q - 1);
        return m_closeRaw[size_t(it - m_closeUtf8.begin())] + 1 + (p - q);
    }
    // Any other offset could fall inside a multibyte character, so it is refused rather than
    // mapped.
    throw std::logic_error("an offset between characters of the page's encoding");
}

// When only blanks precede offset on its line, the point moves to the line start and takes those
// blanks as indent, so inserted text becomes whole lines above. Otherwise the text goes in at
// offset, inline and without indent.
HostPage::Point HostPage::pointBefore(qsizetype offset) const
{
    qsizetype lineStart = offset;
    while (lineStart > 0 && isBlank(m_utf8[lineStart - 1]))
        --lineStart;
    if (lineStart == 0 || m_utf8[lineStart - 1] == '\n')
        return { lineStart, m_utf8.mid(lineStart, offset - lineStart), true };
    return { offset, {}, false };
}

// When only blanks or \r follow offset up to a line end, the point sits just past the \n and takes
// the indent of offset's line, so inserted lines come below and line up. Otherwise the insertion
// is inline at offset.
HostPage::Point HostPage::pointAfter(qsizetype offset) const
{
    qsizetype end = offset;
    while (end < m_utf8.size() && (isBlank(m_utf8[end]) || m_utf8[end] == '\r'))
        ++end;
    if (end < m_utf8.size() && m_utf8[end] == '\n') {
        // The indentation of the line the tag stands on.
        qsizetype lineStart = m_utf8.lastIndexOf('\n', offset - 1) + 1;
        qsizetype indentEnd = lineStart;
        while (indentEnd < offset && isBlank(m_utf8[indentEnd]))
            ++indentEnd;
        return { end + 1, m_utf8.mid(lineStart, indentEnd - lineStart), true };
    }
    return { offset, {}, false };
}

// Without </head>, the point goes after the last non-blank node in head. Failing that, it goes
// after a written <head>, before <body> or the first body node, after <html>, or at the end, each
// step using a tag actually present in the source.
HostPage::Point HostPage::headEnd() const
{
    const HtmlDocument& document = *m_document;
    const HtmlDocument::Node head = document.head();
    if (head.hasEndTag)
        return pointBefore(head.contentEnd);
    // After the last thing written in head (white space the parser counts in head is not).
    const QList<HtmlDocument::Node>& inHead = document.headChildren();
    for (auto it = inHead.rbegin(); it != inHead.rend(); ++it) {
        if (it->kind != HtmlDocument::Node::Text || !document.source(*it).trimmed().isEmpty())
            return pointAfter(it->end);
    }
    if (head.written())
        return pointAfter(head.contentBegin);
    if (document.body().written())
        return pointBefore(document.body().begin);
    if (!document.bodyChildren().isEmpty())
        return pointBefore(document.bodyChildren().first().begin);
    if (document.html().written())
        return pointAfter(document.html().contentBegin);
    return pointBefore(m_utf8.size());
}

// The first <script> in head is chosen so HeadFirst parts run before the page's own head scripts;
// with none, the end of head is used.
HostPage::Point HostPage::headScripts() const
{
    for (const HtmlDocument::Node& node : m_document->headChildren()) {
        if (node.kind == HtmlDocument::Node::Element && node.tag == "script")
            return pointBefore(node.begin);
    }
    return headEnd();
}

HostPage::Point HostPage::bodyStart() const
{
    const HtmlDocument& document = *m_document;
    // After a written <body> tag; otherwise before the first non-blank body node; otherwise at the
    // body's end.
    if (document.body().written())
        return pointAfter(document.body().contentBegin);
    for (const HtmlDocument::Node& node : document.bodyChildren()) {
        if (node.kind != HtmlDocument::Node::Text || !document.source(node).trimmed().isEmpty())
            return pointBefore(node.begin);
    }
    return bodyEnd();
}

// Before </body>, otherwise before </html>, otherwise at the very end of the page.
HostPage::Point HostPage::bodyEnd() const
{
    const HtmlDocument& document = *m_document;
    if (document.body().hasEndTag)
        return pointBefore(document.body().contentEnd);
    if (document.html().hasEndTag)
        return pointBefore(document.html().contentEnd);
    return pointBefore(m_utf8.size());
}

bool HostPage::hasMarker() const
{
    // Either spelling of the placement comment counts, after trimming.
    for (const HtmlDocument::Node& node : m_document->all()) {
        if (node.kind != HtmlDocument::Node::Comment)
            continue;
        const QString text = m_document->commentText(node).trimmed();
        if (text == QStringLiteral("特效放这里") || text == QStringLiteral("特效放這裡"))
            return true;
    }
    return false;
}

QByteArray HostPage::encoded(const QString& text, const char* escape) const
{
    Converter converter = openConverter(m_converter);
    UErrorCode status = U_ZERO_ERROR;
    // What the page's encoding cannot hold is written as a reference its context understands.
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_ESCAPE, escape, nullptr, nullptr, &status);
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    // Leaves room for every UTF-16 unit to grow into a multi-byte escape.
    QByteArray bytes(text.size() * 12 + 16, Qt::Uninitialized);
    const int32_t length = ucnv_fromUChars(
        converter.get(), bytes.data(), int32_t(bytes.size()), source, int32_t(text.size()), &status);
    if (U_FAILURE(status))
        throw PageError(QStringLiteral("无法把特效转成这个网页的编码（%1）。").arg(m_encodingName));
    bytes.truncate(length);
    return bytes;
}

QList<std::pair<qsizetype, qsizetype>> HostPage::blocksOf(const QString& effectName) const
{
    // The marker comments as this page holds them, after its encoding has had its say.
    const auto asWritten = [this](const QString& text) {
        return decodeStrictly(m_converter, encoded(text, UCNV_ESCAPE_XML_DEC)).value_or(text);
    };
    const QString begin = asWritten(markerText(BeginWord, effectName));
    const QString end = asWritten(markerText(EndWord, effectName));
    QList<std::pair<qsizetype, qsizetype>> blocks;
    qsizetype open = -1;
    for (const HtmlDocument::Node& node : m_document->all()) {
        if (node.kind != HtmlDocument::Node::Comment)
            continue;
        const QString source = QString::fromUtf8(m_document->source(node));
        // mid(4, size - 7) drops "<!--" and "-->"; for example "<!-- x -->" (10 characters) gives
        // " x ".
        const QString text = source.mid(4, source.size() - 7);
        // A begin while one is open, or an end with none open, is ignored, so blocks never nest or
        // overlap.
        if (text == begin && open < 0) {
            open = node.begin;
        } else if (text == end && open >= 0) {
            qsizetype from = open;
            qsizetype to = node.end;
            // Inserted as whole lines: the lines go whole.
            const Point start = pointBefore(from);
            if (start.wholeLines) {
                from = start.offset;
                // Taking the following line break as well removes the block's lines without
                // leaving an empty one.
                if (m_utf8.mid(to, 2) == "\r\n")
                    to += 2;
                else if (to < m_utf8.size() && m_utf8[to] == '\n')
                    to += 1;
            }
            blocks.append({ from, to });
            open = -1;
        }
    }
    return blocks;
}

bool HostPage::contains(const QString& effectName) const
{
    return !blocksOf(effectName).isEmpty();
}

HostPage::Change HostPage::removed(const QString& effectName) const
{
    std::vector<Edit> edits;
    for (const auto& [from, to] : blocksOf(effectName))
        edits.push_back({ from, to, {}, {} });
    return apply(std::move(edits));
}

HostPage::Change HostPage::inserted(const QString& effectName, const QString& code, MarkupSpot spot) const
{
    // An effect already present is removed first, and the new copy goes into the page as it stands
    // after removal, so the page never holds two copies.
    if (contains(effectName))
        return HostPage(removed(effectName).page).inserted(effectName, code, spot);

    const EffectParts effect = splitEffect(code);
    const QString eol = QString::fromLatin1(m_eol);
    std::vector<Edit> edits;
    // Adds one edit that wraps the parts in begin and end marker comments at the point. A place
    // with no parts gets no markers at all.
    const auto insert = [&](const Point& point, const QList<EffectPart>& parts) {
        if (parts.isEmpty())
            return;
        const QString indent = QString::fromLatin1(point.indent);
        QStringList lines;
        QList<QByteArray> escapes; // one per line
        const auto addLine = [&](const QString& line, const char* escape) {
            lines << line;
            escapes << QByteArray(escape);
        };
        addLine(QStringLiteral("<!--%1-->").arg(markerText(BeginWord, effectName)), UCNV_ESCAPE_XML_DEC);
        for (const EffectPart& part : parts) {
            const char* escape = part.text.startsWith(QLatin1String("<style"), Qt::CaseInsensitive)
                ? UCNV_ESCAPE_CSS2
                : part.text.startsWith(QLatin1String("<script"), Qt::CaseInsensitive) ? UCNV_ESCAPE_JAVA
                                                                                      : UCNV_ESCAPE_XML_DEC;
            for (const QString& line : part.text.split(QLatin1Char('\n')))
                addLine(line, escape);
        }
        addLine(QStringLiteral("<!--%1-->").arg(markerText(EndWord, effectName)), UCNV_ESCAPE_XML_DEC);
        QString text;
        QByteArray bytes;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // In whole-line mode, non-empty lines get the point's indent and every line ends with
            // the page's line ending. Inline, the last line gets no ending, so the text after it
            // stays on its line.
            const QString line = point.wholeLines && !lines[i].isEmpty() ? indent + lines[i] : lines[i];
            const bool last = i + 1 == lines.size();
            const QString ending = point.wholeLines || !last ? eol : QString();
            text += line + ending;
            // text is the UTF-8 form used for the preview; bytes is what goes into the raw page.
            bytes += encoded(line, escapes[i].constData()) + ending.toLatin1();
        }
        edits.push_back({ point.offset, point.offset, text, bytes });
    };
    // Each place gets its own point. apply sorts edits by position, and edits at the same point
    // keep this call order.
    insert(headScripts(), effect.at(PartPlace::HeadFirst));
    insert(headEnd(), effect.at(PartPlace::Head));
    insert(bodyStart(), effect.at(PartPlace::BodyStart));
    const Point chosen = spot == MarkupSpot::BodyStart ? bodyStart()
        : spot == MarkupSpot::BodyEnd                  ? bodyEnd()
                                                       : Point {};
    // With the marker spot, Chosen parts go after the first placement comment, or before the
    // body's end when the page has none.
    if (spot == MarkupSpot::Marker) {
        std::optional<Point> marker;
        for (const HtmlDocument::Node& node : m_document->all()) {
            const QString text = m_document->commentText(node).trimmed();
            if (text == QStringLiteral("特效放这里") || text == QStringLiteral("特效放這裡")) {
                marker = pointAfter(node.end);
                break;
            }
        }
        insert(marker ? *marker : bodyEnd(), effect.at(PartPlace::Chosen));
    } else {
        insert(chosen, effect.at(PartPlace::Chosen));
    }
    insert(bodyEnd(), effect.at(PartPlace::BodyEnd));
    return apply(std::move(edits));
}

HostPage::Change HostPage::apply(std::vector<Edit> edits) const
{
    // Edits must not overlap. Between them the raw bytes are copied unchanged, and each edit's
    // span is replaced by its encoded bytes, with offsets converted through rawOffset.
    std::stable_sort(
        edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    Change change;
    qsizetype at = 0;
    for (const Edit& edit : edits) {
        const qsizetype from = rawOffset(edit.begin);
        change.page += QByteArrayView(m_raw).sliced(at, from - at);
        change.page += edit.insertedBytes;
        at = rawOffset(edit.end);
    }
    change.page += QByteArrayView(m_raw).sliced(at);

    // The preview: two lines of the page either side of each change.
    const QStringList pageLines = QString::fromUtf8(m_utf8).split(QLatin1Char('\n'));
    // An offset's line index is the number of \n characters before it.
    const auto lineOf = [this](qsizetype offset) { return int(m_utf8.left(offset).count('\n')); };
    for (const Edit& edit : edits) {
        const int first = lineOf(edit.begin);
        // A pure insertion removes no lines: last = first - 1 leaves the "-" loop empty and starts
        // the trailing context at line first.
        const int last = edit.end > edit.begin ? lineOf(edit.end - 1) : first - 1;
        QString hunk = QStringLiteral("第 %1 行：\n").arg(first + 1);
        for (int i = std::max(0, first - 2); i < first; ++i)
            hunk += QStringLiteral("  ")
                + pageLines[i].chopped(pageLines[i].endsWith(QLatin1Char('\r')) ? 1 : 0) + QLatin1Char('\n');
        for (int i = first; i <= last; ++i)
            hunk += QStringLiteral("- ")
                + pageLines[i].chopped(pageLines[i].endsWith(QLatin1Char('\r')) ? 1 : 0) + QLatin1Char('\n');
        QString inserted = edit.inserted;
        inserted.remove(QLatin1Char('\r'));
        // The final line ending is dropped so no empty "+" line appears.
        if (inserted.endsWith(QLatin1Char('\n')))
            inserted.chop(1);
        if (!inserted.isEmpty()) {
            for (const QString& line : inserted.split(QLatin1Char('\n')))
                hunk += QStringLiteral("+ ") + line + QLatin1Char('\n');
        }
        // Up to two lines after the change follow as context, stopping at the page's end.
        for (int i = last + 1; i < std::min(int(pageLines.size()), last + 3); ++i)
            hunk += QStringLiteral("  ")
                + pageLines[i].chopped(pageLines[i].endsWith(QLatin1Char('\r')) ? 1 : 0) + QLatin1Char('\n');
        change.preview += hunk + QLatin1Char('\n');
    }
    return change;
}

} // namespace zarnivo
