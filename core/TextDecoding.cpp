#include "core/TextDecoding.h"

#include <QByteArray>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unicode/ucnv.h>

namespace zarnivo {
namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

UConverter* gbkConverter()
{
    // Opening a converter costs more than converting a typical snippet, so keep one per thread.
    thread_local ConverterPtr converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr c(ucnv_open("GBK", &status));
        if (U_FAILURE(status))
            throw std::runtime_error(std::string("无法加载 GBK 解码器：") + u_errorName(status));
        return c;
    }();
    ucnv_reset(converter.get());
    return converter.get();
}

// CR and LF are never part of a multi-byte character in GBK or UTF-8, so the line breaks can
// be made uniform before decoding, on the bytes.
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

QString decodeGbk(QByteArrayView bytes)
{
    // Every byte yields at most one UTF-16 unit: a pair of bytes decodes to one BMP character
    // and an invalid byte to one U+FFFD.
    QString text(bytes.size(), Qt::Uninitialized);
    UChar* target = reinterpret_cast<UChar*>(text.data());
    const char* source = bytes.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(gbkConverter(), &target, target + text.size(), &source, source + bytes.size(), nullptr,
        /*flush=*/true, &status);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("无法解码 GBK 文本：") + u_errorName(status));
    text.truncate(reinterpret_cast<QChar*>(target) - text.constData());
    // Code page 936 maps the undefined single byte FF to a private-use character, which
    // would show as an unexplained box; make it the usual replacement character.
    if (std::memchr(bytes.data(), 0xFF, size_t(bytes.size())))
        text.replace(QChar(0xF8F5), QChar::ReplacementCharacter);
    return text;
}

} // namespace

QString decodeDataText(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    if (const void* nul = std::memchr(bytes.data(), '\0', size_t(bytes.size())))
        bytes = bytes.first(static_cast<const char*>(nul) - bytes.data());

    QByteArray normalised;
    if (std::memchr(bytes.data(), '\r', size_t(bytes.size()))) {
        normalised = withUniformLineBreaks(bytes);
        bytes = normalised;
    }

    static constexpr char utf8Bom[] = "\xEF\xBB\xBF";
    if (bytes.startsWith(QByteArrayView(utf8Bom, 3)))
        return QString::fromUtf8(bytes.sliced(3));
    return decodeGbk(bytes);
}

} // namespace zarnivo
