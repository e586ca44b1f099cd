#pragma once

#include "core/UserError.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace zarnivo {

// A data file that could not be read. The message names the path and the reason; each reader
// may word the failure its own way from kind(), systemError() and limit().
class DataFileError : public UserError {
public:
    enum class Kind {
        CannotOpen, // systemError() says why
        CannotRead, // systemError() says why
        NotAFile, // a FIFO, socket or device; a folder is CannotOpen with EISDIR
        TooLarge, // more than limit() bytes
    };

    DataFileError(Kind kind, const QString& path, int systemError = 0, qint64 limit = 0);

    Kind kind() const { return m_kind; }
    QString path() const { return m_path; }
    int systemError() const { return m_systemError; }
    qint64 limit() const { return m_limit; }

private:
    Kind m_kind;
    QString m_path;
    int m_systemError;
    qint64 m_limit;
};

// The system's reason for a failed call, in the program's language.
QString systemErrorText(int error);

// The code window holds at most this much: larger files are refused before they are read, so a
// huge file can neither hang the program nor exhaust its memory.
inline constexpr qint64 CodeViewCapacityBytes = 32 * 1024 * 1024;

// The platform's words when text does not fit in the code window.
inline constexpr char CodeViewCapacityMessage[] = "Text exceeds memo capacity";

// True only for a regular file (or a link to one). A folder, FIFO, socket or device of that name
// counts as missing: opening a FIFO would block the program.
bool dataFileExists(const QString& path);

// Reads the whole file, read-only, and closes it again. Throws DataFileError when it cannot be
// opened or read, or is not a regular file any more, and when it holds more than maxBytes.
// Opening does not block, so a FIFO in the file's place cannot hang the reader.
QByteArray readDataFile(const QString& path, qint64 maxBytes = CodeViewCapacityBytes);

// Reads the file as readDataFile does, but a piece of at most pieceBytes at a time: each is
// handed to `take`, and once more an empty piece with `last` set at the end of the file. `take`
// returns false to stop reading; then so does this. Throws what readDataFile throws, TooLarge
// too when the file grows beyond maxBytes while it is read.
bool readDataFileInPieces(const QString& path, qsizetype pieceBytes,
    const std::function<bool(QByteArrayView piece, bool last)>& take,
    qint64 maxBytes = CodeViewCapacityBytes);

// Reads and decodes a text data file (see decodeDataText).
QString loadDataText(const QString& path);

} // namespace zarnivo
