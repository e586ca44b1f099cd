// Writes a UTF-8 text source of the data folder out in GBK (code page 936), with CR LF line
// ends, as the program's data files are stored. A character that GBK cannot encode, or a source
// that is not valid UTF-8, fails with the file, line and column.

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

namespace {

// Used as the unique_ptr deleter, so the converter is closed on every return path out of main.
struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// Returns 1 so that "return fail(...)" gives the exit status in one step.
int fail(const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return fail(QStringLiteral("usage: gbkwrite SOURCE.utf8 TARGET"));
    const QString sourcePath = QString::fromLocal8Bit(argv[1]);
    const QString targetPath = QString::fromLocal8Bit(argv[2]);

    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: cannot read: %2").arg(sourcePath, source.errorString()));
    QByteArray bytes = source.readAll();
    // Dropping the UTF-8 byte-order mark keeps it from being converted as a character at the start
    // of the output.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> gbk(ucnv_open("GBK", &status));
    if (U_FAILURE(status))
        return fail(QStringLiteral("cannot open the GBK converter: %1")
                        .arg(QString::fromLatin1(u_errorName(status))));
    // The STOP callback turns a character GBK cannot encode into an error instead of a substitute
    // byte.
    ucnv_setFromUCallBack(gbk.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);

    QByteArray out;
    // A source ending in a newline gives a last empty piece. For example "a\nb\n" splits into "a",
    // "b" and "", and is written as "a\r\nb\r\n".
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines.at(n);
        // Accepts either LF or CR LF line ends in the source.
        if (line.endsWith('\r'))
            line.chop(1);
        const QString where = QStringLiteral("%1:%2").arg(sourcePath).arg(n + 1);
        const QString text = QString::fromUtf8(line);
        // Invalid UTF-8 decodes to replacement characters, so encoding the text again no longer
        // matches the bytes.
        if (text.toUtf8() != line)
            return fail(QStringLiteral("%1: the source is not valid UTF-8").arg(where));

        // Encode one character at a time so that a failure can name its column.
        for (qsizetype i = 0; i < text.size();) {
            // A surrogate pair is converted as one character. A high surrogate with nothing after
            // it is taken alone.
            const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            char buffer[8];
            status = U_ZERO_ERROR;
            // Reset before each character so it is converted on its own, with no state carried
            // over from the character before.
            ucnv_reset(gbk.get());
            const int32_t written = ucnv_fromUChars(gbk.get(), buffer, sizeof buffer,
                reinterpret_cast<const UChar*>(text.constData() + i), int32_t(width), &status);
            // Writing no bytes is treated as a failure too.
            if (U_FAILURE(status) || written <= 0) {
                const char32_t code
                    = width == 2 ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
                // The column is i + 1, counted in UTF-16 units, so a character after a pair sits
                // one column further on.
                return fail(QStringLiteral(
                    "%1:%2: character U+%3 \"%4\" cannot be encoded in GBK; write it as an HTML entity")
                                .arg(where)
                                .arg(text.left(i).size() + 1)
                                .arg(uint(code), 4, 16, QLatin1Char('0'))
                                .arg(text.mid(i, width)));
            }
            out.append(buffer, written);
            i += width;
        }
        // CR LF is placed only between the pieces, so the line count matches the source.
        if (n + 1 < lines.size())
            out.append("\r\n");
    }

    // QSaveFile replaces the target only on commit, so a failed write leaves any earlier target as
    // it was.
    QSaveFile target(targetPath);
    if (!target.open(QIODevice::WriteOnly) || target.write(out) != out.size() || !target.commit())
        return fail(QStringLiteral("%1: cannot write: %2").arg(targetPath, target.errorString()));
    return 0;
}
