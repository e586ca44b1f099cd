// libFuzzer target: the decoder and line-break pass must take any bytes without a crash or a
// sanitizer report, never give text holding a CR or a NUL, and give what ICU's own converter
// gives.

#include "core/TextDecoding.h"
#include "tests/support/IcuGbkReference.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text
        = zarnivo::decodeDataText(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (text.contains(QChar(u'\r')) || text.contains(QChar(u'\0')))
        std::abort();
    // One byte yields at most one UTF-16 unit, whatever the encoding.
    if (text.size() > qsizetype(size))
        std::abort();
    if (text
        != zarnivo::test::icuDecodeDataText(
            QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size))))
        std::abort();
    return 0;
}
