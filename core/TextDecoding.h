#pragma once

#include <QByteArrayView>
#include <QString>

namespace zarnivo {

// Turns the bytes of a data file into the text the code window shows:
//  - the text ends at the first NUL byte;
//  - CR LF, a lone LF and a lone CR each become one "\n";
//  - a file starting with the UTF-8 byte-order mark is UTF-8 (users add snippets saved by modern
//    editors), anything else is GBK (code page 936);
//  - every invalid byte sequence becomes U+FFFD and the text around it survives, including an
//    incomplete character at the very end.
// The result never holds a NUL or a CR.
QString decodeDataText(QByteArrayView bytes);

} // namespace zarnivo
