#pragma once

// What the data-file decoder must give, computed the slow way with ICU's own GBK converter:
// cut at the first NUL, line breaks made uniform, UTF-8 after a byte-order mark, else GBK with
// the undefined byte FF shown as U+FFFD. Header-only, for the decoder's tests and fuzz target.

#include <QByteArray>
#include <QString>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unicode/ucnv.h>

namespace zarnivo::test {

inline QString icuDecodeDataText(QByteArrayView bytes)
{
    if (const void* nul = std::memchr(bytes.data(), '\0', size_t(bytes.size())))
        bytes = bytes.first(static_cast<const char*>(nul) - bytes.data());
    QByteArray uniform = bytes.toByteArray();
    uniform.replace("\r\n", "\n");
    uniform.replace('\r', '\n');
    if (uniform.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(QByteArrayView(uniform).sliced(3));

    struct Closer {
        void operator()(UConverter* c) const { ucnv_close(c); }
    };
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, Closer> converter(ucnv_open("GBK", &status));
    if (U_FAILURE(status))
        throw std::runtime_error("ICU has no GBK converter");
    QString text(uniform.size() + 1, Qt::Uninitialized);
    UChar* target = reinterpret_cast<UChar*>(text.data());
    const char* source = uniform.constData();
    ucnv_toUnicode(converter.get(), &target, target + text.size(), &source, source + uniform.size(), nullptr,
        true, &status);
    if (U_FAILURE(status))
        throw std::runtime_error("ICU could not decode");
    text.truncate(reinterpret_cast<QChar*>(target) - text.constData());
    if (uniform.contains('\xFF'))
        text.replace(QChar(0xF8F5), QChar::ReplacementCharacter);
    return text;
}

} // namespace zarnivo::test
