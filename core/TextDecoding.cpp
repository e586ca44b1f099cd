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

QString decodeUtf8(QByteArrayView bytes)
{
    if (!std::memchr(bytes.data(), '\r', size_t(bytes.size())))
        return QString::fromUtf8(bytes);
    return QString::fromUtf8(withUniformLineBreaks(bytes));
}

// One pass from the bytes straight into the final string: line breaks made uniform and GBK
// decoded through the table together. Every byte yields at most one UTF-16 unit (a pair of
// bytes one BMP character, an invalid byte one U+FFFD), so the string is allocated once.
QString decodeGbk(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = in + bytes.size();
    while (in < end) {
        const unsigned char byte = *in;
        if (byte < 0x80) {
            if (byte == '\r') {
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
    return text;
}

} // namespace

QString decodeDataText(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    if (const void* nul = std::memchr(bytes.data(), '\0', size_t(bytes.size())))
        bytes = bytes.first(static_cast<const char*>(nul) - bytes.data());

    static constexpr char utf8Bom[] = "\xEF\xBB\xBF";
    if (bytes.startsWith(QByteArrayView(utf8Bom, 3)))
        return decodeUtf8(bytes.sliced(3));
    return decodeGbk(bytes);
}

} // namespace zarnivo
