#pragma once

#include <QByteArray>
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

// Decodes a data file piece by piece, to the text decodeDataText gives for the whole file: a
// character or a CR LF cut in two by the end of a piece is finished with the next piece, so a
// large file can be searched without holding all of it.
class DataTextDecoder {
public:
    // The text of the next piece of the file; `last` for the final piece, which may be empty.
    QString decode(QByteArrayView piece, bool last = false);
    // True once the text has ended (at a NUL byte, or with the last piece): later pieces add
    // nothing.
    bool isFinished() const { return m_finished; }

private:
    enum class Encoding { NotYetKnown, Gbk, Utf8 };
    Encoding m_encoding = Encoding::NotYetKnown;
    // The start of a character or of a line break that the end of the last piece cut short.
    QByteArray m_held;
    bool m_utf8Started = false;
    bool m_finished = false;
};

} // namespace zarnivo
