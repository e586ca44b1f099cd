/*
 * Encodes and decodes the byte stream between the preview and its helper. One direction carries
 * page frames: an optional "place" line of two or three rectangles, then a "page <id> <titleBytes>
 * <htmlBytes>" line followed by exactly that many raw UTF-8 bytes of title and html.
 * PreviewFrameReader reassembles these from arbitrary chunks. It keeps a parsed header and a
 * pending placement between feeds and stops for good at the first error. The other direction is
 * one line per message (loaded, event, line, unused, fatal), with free text escaped to stay on its
 * line, and is read by parsePreviewHelperLine. previewGeometryBeside picks where the preview
 * window goes relative to its owner window.
 */
#include "preview/PreviewProtocol.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace zarnivo {
namespace {

// A header is three decimal numbers after "page ", or eight or twelve after "place"; anything
// longer is not a header.
constexpr qsizetype MaxHeaderBytes = 192;

// Shared by encoder and parser, so each kind's name must stay unique. A kind missing from the
// table is sent as "note".
constexpr std::array<std::pair<PreviewEvent::Kind, const char*>, 8> KindNames { {
    { PreviewEvent::Kind::ScriptError, "script-error" },
    { PreviewEvent::Kind::BlockedRequest, "blocked-request" },
    { PreviewEvent::Kind::BlockedNavigation, "blocked-navigation" },
    { PreviewEvent::Kind::BlockedWindow, "blocked-window" },
    { PreviewEvent::Kind::Alert, "alert" },
    { PreviewEvent::Kind::Confirm, "confirm" },
    { PreviewEvent::Kind::Prompt, "prompt" },
    { PreviewEvent::Kind::Note, "note" },
} };

QByteArray kindName(PreviewEvent::Kind kind)
{
    for (const auto& [k, name] : KindNames) {
        if (k == kind)
            return name;
    }
    return "note";
}

// An unknown name gives nothing, which makes parsePreviewHelperLine reject the whole event line.
std::optional<PreviewEvent::Kind> kindFromName(QByteArrayView name)
{
    for (const auto& [k, kName] : KindNames) {
        if (name == kName)
            return k;
    }
    return std::nullopt;
}

QByteArray escape(const QString& text)
{
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString unescape(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash before any other byte yields that byte, so "\x" becomes "x". A lone
        // backslash at the very end is kept as it is.
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const char next = text[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return QString::fromUtf8(out);
}

// Splits off the next space-separated word of rest.
QByteArrayView takeWord(QByteArrayView& rest)
{
    const qsizetype space = rest.indexOf(' ');
    const QByteArrayView word = space < 0 ? rest : rest.first(space);
    rest = space < 0 ? QByteArrayView() : rest.sliced(space + 1);
    return word;
}

// Accepts only 1 to 18 plain digits, with no sign or spaces, so the value stays below 10^18 and
// cannot overflow quint64. Example: "007" gives 7, while "" and "7a" give nothing.
std::optional<quint64> toNumber(QByteArrayView word)
{
    if (word.isEmpty() || word.size() > 18)
        return std::nullopt;
    quint64 value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + quint64(c - '0');
    }
    return value;
}

// The magnitude must not exceed INT_MAX, so INT_MIN itself is rejected, and "-0" gives 0.
std::optional<int> toInt(QByteArrayView word)
{
    const bool negative = word.startsWith('-');
    const auto magnitude = toNumber(negative ? word.sliced(1) : word);
    if (!magnitude || *magnitude > quint64(std::numeric_limits<int>::max()))
        return std::nullopt;
    return negative ? -int(*magnitude) : int(*magnitude);
}

QByteArray rectWords(const QRect& rect)
{
    return QByteArray::number(rect.x()) + ' ' + QByteArray::number(rect.y()) + ' '
        + QByteArray::number(rect.width()) + ' ' + QByteArray::number(rect.height());
}

// Two or three rectangles, "<x> <y> <w> <h>" each, the sizes not negative; nothing when rest is
// anything else.
std::optional<PreviewPlacement> parsePlacement(QByteArrayView rest)
{
    // Reads four numbers per rectangle, at most three rectangles. Example: "0 0 800 600 0 0 1920
    // 1080" gives owner and screen, and rects.value(2) leaves coverable a null QRect. An empty
    // word from doubled spaces fails toInt.
    QList<QRect> rects;
    while (!rest.isEmpty() && rects.size() < 3) {
        int values[4];
        for (int& value : values) {
            const auto number = toInt(takeWord(rest));
            if (!number)
                return std::nullopt;
            value = *number;
        }
        // Positions may be negative, as on screens left of or above the primary one, but sizes may
        // not.
        if (values[2] < 0 || values[3] < 0)
            return std::nullopt;
        rects.append(QRect(values[0], values[1], values[2], values[3]));
    }
    // Words left after three rectangles, or fewer than two rectangles, reject the whole line.
    if (!rest.isEmpty() || rects.size() < 2)
        return std::nullopt;
    return PreviewPlacement { rects[0], rects[1], rects.value(2) };
}

} // namespace

// Tries the owner's right side, then below it, then over its coverable part, and finally the side
// with the most room even though it is too small. largest is the maximum size cut to the screen
// but never below the minimum size.
QRect previewGeometryBeside(const PreviewPlacement& placement)
{
    const QRect& owner = placement.owner;
    const QRect& screen = placement.screen;
    const QSize largest = PreviewMaximumSize.boundedTo(screen.size()).expandedTo(PreviewMinimumSize);
    const auto fit = [](int room, int smallest, int biggest) { return std::clamp(room, smallest, biggest); };
    // Keeps a rectangle on the screen, its top left corner first.
    const auto onScreen = [&screen](QRect rect) {
        // Moves a rectangle only as far as needed to end inside the screen. When it is wider or
        // taller than the screen, the max keeps its left or top edge visible.
        rect.moveLeft(std::max(screen.left(), std::min(rect.left(), screen.right() - rect.width() + 1)));
        rect.moveTop(std::max(screen.top(), std::min(rect.top(), screen.bottom() - rect.height() + 1)));
        return rect;
    };

    // Free pixels on each side of the owner. Example: with a screen spanning x 0 to 1919 and an
    // owner whose right edge is at 1199, right is 1919 - 1199 = 720.
    const int right = screen.right() - owner.right();
    const int below = screen.bottom() - owner.bottom();
    const int left = owner.left() - screen.left();
    const int above = owner.top() - screen.top();
    const int tallest = fit(screen.height(), PreviewMinimumSize.height(), largest.height());
    const int widest = fit(screen.width(), PreviewMinimumSize.width(), largest.width());

    if (right >= PreviewMinimumSize.width()) {
        const QSize size(fit(right, PreviewMinimumSize.width(), largest.width()),
            fit(std::max(owner.height(), tallest), PreviewMinimumSize.height(), tallest));
        return onScreen(QRect(QPoint(owner.right() + 1, owner.top()), size));
    }
    if (below >= PreviewMinimumSize.height()) {
        const QSize size(fit(std::max(owner.width(), widest), PreviewMinimumSize.width(), widest),
            fit(below, PreviewMinimumSize.height(), largest.height()));
        return onScreen(QRect(QPoint(owner.left(), owner.bottom() + 1), size));
    }
    if (!placement.coverable.isEmpty()) {
        // No side has room: over the part of the owner that may be covered. Where the smallest
        // window is larger, it reaches out on the far side from the rest of the owner: rightwards
        // and downwards, the code window being at the owner's right and bottom.
        const QRect& part = placement.coverable;
        // The coverable part's size, cut to the largest size and grown to at least the minimum,
        // placed at the part's top-left corner.
        const QSize size = part.size().boundedTo(largest).expandedTo(PreviewMinimumSize);
        QRect rect(part.topLeft(), size);
        // Pulled back onto the screen only as far as needed, and never above or left of the part
        // while the screen has room.
        rect = onScreen(rect);
        return rect;
    }
    // No side has room for the smallest window: the side with the most, overlapping as little
    // as the smallest window must.
    const int most = std::max({ right, below, left, above });
    // On a tie between a horizontal and a vertical side, the horizontal one wins. Left is checked
    // before right in choosing x.
    if (most == left || most == right) {
        const QSize size(fit(most, PreviewMinimumSize.width(), largest.width()), tallest);
        const int x = most == left ? owner.left() - size.width() : owner.right() + 1;
        return onScreen(QRect(QPoint(x, owner.top()), size));
    }
    const QSize size(widest, fit(most, PreviewMinimumSize.height(), largest.height()));
    const int y = most == above ? owner.top() - size.height() : owner.bottom() + 1;
    return onScreen(QRect(QPoint(owner.left(), y), size));
}

// Kind-specific wording is added to the text. A line number appears only when it is positive, and
// notes pass through unchanged.
QString describePreviewEvent(const PreviewEvent& event)
{
    switch (event.kind) {
    case PreviewEvent::Kind::ScriptError:
        return event.line > 0 ? QStringLiteral("脚本错误（第 %1 行）：%2").arg(event.line).arg(event.text)
                              : QStringLiteral("脚本错误：%1").arg(event.text);
    case PreviewEvent::Kind::BlockedRequest:
        return QStringLiteral("已阻止网络请求：%1").arg(event.text);
    case PreviewEvent::Kind::BlockedNavigation:
        return QStringLiteral("已阻止跳转：%1").arg(event.text);
    case PreviewEvent::Kind::BlockedWindow:
        return QStringLiteral("已阻止打开新窗口：%1").arg(event.text);
    case PreviewEvent::Kind::Alert:
        return QStringLiteral("alert 对话框：%1").arg(event.text);
    case PreviewEvent::Kind::Confirm:
        return QStringLiteral("confirm 对话框：%1").arg(event.text);
    case PreviewEvent::Kind::Prompt:
        return QStringLiteral("prompt 对话框：%1").arg(event.text);
    case PreviewEvent::Kind::Note:
        break;
    }
    return event.text;
}

QByteArray encodePreviewPage(const PreviewPageFrame& frame)
{
    const QByteArray title = frame.title.toUtf8();
    const QByteArray html = frame.html.toUtf8();
    QByteArray out;
    // The coverable rectangle is left out when null, so the reader then sees two rectangles and
    // leaves coverable null in turn.
    if (frame.placement)
        out = "place " + rectWords(frame.placement->owner) + ' ' + rectWords(frame.placement->screen)
            + (frame.placement->coverable.isNull() ? QByteArray()
                                                   : ' ' + rectWords(frame.placement->coverable))
            + '\n';
    // Sizes are UTF-8 byte counts, not QString lengths. Example: id 5, title "ab", html "<p>"
    // gives "page 5 2 3\n" followed by "ab<p>".
    out += "page " + QByteArray::number(frame.id) + ' ' + QByteArray::number(title.size()) + ' '
        + QByteArray::number(html.size()) + '\n';
    out.reserve(out.size() + title.size() + html.size());
    out += title;
    out += html;
    return out;
}

QList<PreviewPageFrame> PreviewFrameReader::feed(QByteArrayView bytes)
{
    QList<PreviewPageFrame> frames;
    // An error stays in place. Every later feed returns nothing without touching the buffer.
    if (failed())
        return frames;
    m_buffer.append(bytes);

    // Drains as many complete frames as the buffer holds. Any partial header or body waits for the
    // next feed.
    for (;;) {
        if (!m_header) {
            const qsizetype end = m_buffer.indexOf('\n');
            if (end < 0) {
                // With no newline among more than MaxHeaderBytes bytes, the data cannot be a
                // header, so waiting longer is pointless.
                if (m_buffer.size() > MaxHeaderBytes)
                    m_error = QStringLiteral("页面数据的开头不是页面头");
                return frames;
            }
            QByteArrayView rest = QByteArrayView(m_buffer).first(end);
            const QByteArrayView keyword = takeWord(rest);
            if (keyword == "place") {
                // The placement waits for the next page frame. A second place line before it
                // replaces the first.
                m_placement = parsePlacement(rest);
                if (!m_placement) {
                    m_error = QStringLiteral("无法识别的窗口位置：%1")
                                  .arg(QString::fromUtf8(
                                      QByteArrayView(m_buffer).first(std::min(end, MaxHeaderBytes))));
                    return frames;
                }
                m_buffer.remove(0, end + 1);
                continue;
            }
            const auto id = toNumber(takeWord(rest));
            const auto titleBytes = toNumber(takeWord(rest));
            const auto htmlBytes = toNumber(takeWord(rest));
            // The header must be "page" with exactly three numbers and nothing after them.
            if (keyword != "page" || !id || !titleBytes || !htmlBytes || !rest.isEmpty()) {
                m_error = QStringLiteral("无法识别的页面头：%1")
                              .arg(QString::fromUtf8(
                                  QByteArrayView(m_buffer).first(std::min(end, MaxHeaderBytes))));
                return frames;
            }
            // Checked before any body is awaited, so a declared size beyond the limits never makes
            // the buffer grow toward it.
            if (*titleBytes > quint64(PreviewMaxTitleBytes) || *htmlBytes > quint64(PreviewMaxHtmlBytes)) {
                m_error
                    = QStringLiteral("页面太大：标题 %1 字节，代码 %2 字节").arg(*titleBytes).arg(*htmlBytes);
                return frames;
            }
            m_header = Header { *id, qsizetype(*titleBytes), qsizetype(*htmlBytes) };
            m_buffer.remove(0, end + 1);
        }

        // Both sizes are within the limits checked above, so their sum cannot overflow.
        const qsizetype total = m_header->titleBytes + m_header->htmlBytes;
        if (m_buffer.size() < total)
            return frames;
        frames.append({ m_header->id, QString::fromUtf8(QByteArrayView(m_buffer).first(m_header->titleBytes)),
            QString::fromUtf8(QByteArrayView(m_buffer).sliced(m_header->titleBytes, m_header->htmlBytes)),
            std::exchange(m_placement, std::nullopt) });
        m_buffer.remove(0, total);
        m_header.reset();
    }
}

QByteArray encodePreviewLoaded(quint64 id, bool ok)
{
    return "loaded " + QByteArray::number(id) + (ok ? " ok\n" : " failed\n");
}

QByteArray encodePreviewEvent(quint64 id, const PreviewEvent& event)
{
    // The line is sent as 0 or more. The escaped text goes last because it may contain spaces.
    return "event " + QByteArray::number(id) + ' ' + kindName(event.kind) + ' '
        + QByteArray::number(std::max(event.line, 0)) + ' ' + escape(event.text) + '\n';
}

QByteArray encodePreviewShowLine(quint64 id, int line)
{
    return "line " + QByteArray::number(id) + ' ' + QByteArray::number(std::max(line, 0)) + '\n';
}

QByteArray encodePreviewUnused(quint64 lastId)
{
    return "unused " + QByteArray::number(lastId) + '\n';
}

QByteArray encodePreviewFatal(const QString& text)
{
    return "fatal " + escape(text) + '\n';
}

std::optional<PreviewHelperMessage> parsePreviewHelperLine(QByteArrayView line)
{
    // A trailing CR from a CRLF line ending is dropped before parsing.
    if (line.endsWith('\r'))
        line.chop(1);
    QByteArrayView rest = line;
    const QByteArrayView keyword = takeWord(rest);
    PreviewHelperMessage message;

    // fatal is the only message without an id. All of its remaining bytes are the escaped text.
    if (keyword == "fatal") {
        message.type = PreviewHelperMessage::Type::Fatal;
        message.text = unescape(rest);
        return message;
    }

    const auto id = toNumber(takeWord(rest));
    if (!id)
        return std::nullopt;
    message.id = *id;

    if (keyword == "unused") {
        if (!rest.isEmpty())
            return std::nullopt;
        message.type = PreviewHelperMessage::Type::Unused;
        return message;
    }
    if (keyword == "loaded") {
        // The status must be exactly "ok" or "failed", with nothing after it.
        if (rest != "ok" && rest != "failed")
            return std::nullopt;
        message.type = PreviewHelperMessage::Type::Loaded;
        message.ok = rest == "ok";
        return message;
    }
    if (keyword == "line") {
        const auto lineNumber = toInt(takeWord(rest));
        // Only a real line number, 1 or more, is accepted, with nothing after it.
        if (!lineNumber || *lineNumber < 1 || !rest.isEmpty())
            return std::nullopt;
        message.type = PreviewHelperMessage::Type::ShowLine;
        message.line = *lineNumber;
        return message;
    }
    if (keyword == "event") {
        const auto kind = kindFromName(takeWord(rest));
        const auto lineNumber = toNumber(takeWord(rest));
        if (!kind || !lineNumber || *lineNumber > quint64(std::numeric_limits<int>::max()))
            return std::nullopt;
        message.type = PreviewHelperMessage::Type::Event;
        message.event = { *kind, unescape(rest), int(*lineNumber) };
        return message;
    }
    return std::nullopt;
}

} // namespace zarnivo
