#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace zarnivo {

// A data file that exists but could not be read; the message names the path and the system's
// reason and is meant for the user.
class DataFileError : public std::runtime_error {
public:
    explicit DataFileError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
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
QByteArray readDataFile(const QString& path, qint64 maxBytes = CodeViewCapacityBytes);

// Reads and decodes a text data file (see decodeDataText).
QString loadDataText(const QString& path);

} // namespace zarnivo
