#pragma once

#include "core/UserError.h"

#include <QByteArrayView>
#include <QString>

namespace zarnivo {

// The folder of an executable, with its trailing separator, so that relative data paths can be
// appended as plain text. Everything after the last "/", "\" or drive colon is cut off; a path
// without any of them yields an empty folder.
QString appFolderOf(const QString& executablePath);

// The program's own folder cannot be found or cannot be named; the message is for the user, and
// the program cannot start without that folder.
class ProgramFolderError : public UserError {
public:
    using UserError::UserError;
};

// The folder of an executable named by the bytes the file system holds. Qt names files by
// UTF-8 text and turns every other byte into U+FFFD, so a folder whose name is not UTF-8 could
// never be reached again through it: that throws, as does a name without a folder (which would
// mean the current folder, where anything may lie).
QString appFolderOfFileName(QByteArrayView executableFileName);

// The running program's folder, from the system's own record of its executable, never from the
// command line or the current folder. Throws ProgramFolderError.
QString runningProgramFolder();

// A file name's bytes as readable text: UTF-8 as it is, every other byte as \xFF.
QString displayableFileName(QByteArrayView bytes);

} // namespace zarnivo
