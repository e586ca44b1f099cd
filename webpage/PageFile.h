#pragma once

#include <QByteArray>
#include <QString>

namespace zarnivo {

// Pages larger than this are refused: no home page is that big, and a file that is may not be one.
inline constexpr qint64 MaxPageBytes = 20 * 1024 * 1024;

// Reads a page of the user's that is to be changed. Throws PageError, with the reason in the
// user's words, for a page that is missing, not a .html/.htm file, a symbolic link, read-only,
// in a read-only folder or too big.
QByteArray readPageForChange(const QString& path);

// Writes a changed page: first the page as it is now to path + ".bak" (the one backup, replaced
// each time), then the new page through a temporary file renamed over it. Refuses, changing
// nothing, when the page is no longer what was read (expected). Throws PageError.
void writeChangedPage(const QString& path, const QByteArray& expected, const QByteArray& bytes);

// Writes a new file (or replaces one) through a temporary file renamed into place, so a failed
// write leaves any file that was there untouched. Throws PageError.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// The backup writeChangedPage() keeps.
QString backupPath(const QString& path);

} // namespace zarnivo
