#include "core/TextDecoding.h"

#include "core/GbkTable.h"

#include <QByteArray>
#include <cstring>

namespace zarnivo {
namespace {

// CR and LF are never part of a multi-byte character in UTF-8, so the line breaks can be made
// uniform before decoding, on the bytes.
QByteArray withUniformLineBreaks(QByteArrayView bytes)
{
    QByteArray out(bytes.size(), Qt::Uninitialized);
    char* dst = out.data();
    const char* src = bytes.data();
    const char* const end = src + bytes.size();
    while (src < end) {
        const char* cr = static_cast<const char*>(std::memchr(src, '\r', size_t(end - src)));
        const char* stop = cr ? cr : end;
        std::memcpy(dst, src, size_t(stop - src));
        dst += stop - src;
        if (!cr)
            break;
        *dst++ = '\n';
        src = cr + 1;
        if (src < end && *src == '\n')
            ++src;
    }
    out.truncate(dst - out.data());
    return out;
}

// How many bytes at the end of a piece of UTF-8 begin a character that the piece cuts short.
qsizetype cutUtf8Tail(QByteArrayView bytes)
{
    qsizetype continuation = 0;
    while (continuation < 3 && continuation < bytes.size()
        && (static_cast<unsigned char>(bytes[bytes.size() - 1 - continuation]) & 0xC0) == 0x80)
        ++continuation;
    if (continuation == bytes.size())
        return 0;
    const auto lead = static_cast<unsigned char>(bytes[bytes.size() - 1 - continuation]);
    const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > continuation + 1 ? continuation + 1 : 0;
}

QString decodeUtf8(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    if (!std::memchr(bytes.data(), '\r', size_t(bytes.size())))
        return QString::fromUtf8(bytes);
    return QString::fromUtf8(withUniformLineBreaks(bytes));
}

// One pass from the bytes straight into the final string: line breaks made uniform and GBK
// decoded through the table together. Every byte yields at most one UTF-16 unit (a pair of
// bytes one BMP character, an invalid byte one U+FFFD), so the string is allocated once.
// Unless the bytes are the `last` of the file, a lead byte or a CR at their very end is left
// for the next piece, and `consumed` says how many bytes were decoded.
QString decodeGbk(QByteArrayView bytes, bool last = true, qsizetype* consumed = nullptr)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = in + bytes.size();
    while (in < end) {
        const unsigned char byte = *in;
        if (byte < 0x80) {
            if (byte == '\r') {
                if (in + 1 == end && !last)
                    break;
                *out++ = u'\n';
                ++in;
                if (in < end && *in == '\n')
                    ++in;
            } else {
                *out++ = byte;
                ++in;
            }
            continue;
        }
        if (byte == 0x80 || byte == 0xFF || in + 1 == end) {
            if (in + 1 == end && !last && byte != 0x80 && byte != 0xFF)
                break;
            *out++ = gbk::singleByte[byte];
            ++in;
            continue;
        }
        const char16_t unit = gbk::pair[(byte - 0x81) * 256 + in[1]];
        if (unit == gbk::leadOnly) {
            *out++ = gbk::replacement;
            ++in;
        } else {
            *out++ = unit;
            in += 2;
        }
    }
    text.truncate(out - reinterpret_cast<char16_t*>(text.data()));
    if (consumed)
        *consumed = in - reinterpret_cast<const unsigned char*>(bytes.data());
    return text;
}

constexpr char Utf8Bom[] = "\xEF\xBB\xBF";

} // namespace

QString decodeDataText(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    if (const void* nul = std::memchr(bytes.data(), '\0', size_t(bytes.size())))
        bytes = bytes.first(static_cast<const char*>(nul) - bytes.data());

    if (bytes.startsWith(QByteArrayView(Utf8Bom, 3)))
        return decodeUtf8(bytes.sliced(3));
    return decodeGbk(bytes);
}

QString DataTextDecoder::decode(QByteArrayView piece, bool last)
{
    if (m_finished)
        return {};
    if (const void* nul = piece.isEmpty() ? nullptr : std::memchr(piece.data(), '\0', size_t(piece.size()))) {
        piece = piece.first(static_cast<const char*>(nul) - piece.data());
        last = true;
    }
    QByteArray joined;
    if (!m_held.isEmpty()) {
        joined = m_held;
        joined.append(piece);
        piece = joined;
        m_held.clear();
    }
    if (m_encoding == Encoding::NotYetKnown) {
        const QByteArrayView bom(Utf8Bom, 3);
        if (!last && piece.size() < bom.size() && bom.startsWith(piece)) {
            m_held = piece.toByteArray();
            return {};
        }
        m_encoding = piece.startsWith(bom) ? Encoding::Utf8 : Encoding::Gbk;
        if (m_encoding == Encoding::Utf8)
            piece = piece.sliced(bom.size());
    }
    m_finished = last;
    if (m_encoding == Encoding::Gbk) {
        qsizetype consumed = 0;
        QString text = decodeGbk(piece, last, &consumed);
        m_held = piece.sliced(consumed).toByteArray();
        return text;
    }
    qsizetype cut = 0;
    if (!last)
        cut = piece.endsWith('\r') ? 1 : cutUtf8Tail(piece);
    m_held = piece.last(cut).toByteArray();
    QByteArrayView body = piece.first(piece.size() - cut);
    // Qt drops a byte-order mark at the start of what it decodes, as the whole text's decoding
    // does once; one further on is part of the text.
    QString text;
    while (m_utf8Started && body.startsWith(QByteArrayView(Utf8Bom, 3))) {
        text += QChar(0xFEFF);
        body = body.sliced(3);
    }
    m_utf8Started = m_utf8Started || !body.isEmpty();
    return text + decodeUtf8(body);
}

} // namespace zarnivo
