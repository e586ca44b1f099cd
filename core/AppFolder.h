#pragma once

#include <QString>

namespace zarnivo {

// The folder of an executable, with its trailing separator, so that relative data paths can be
// appended as plain text. Everything after the last "/", "\" or drive colon is cut off; a path
// without any of them yields an empty folder (the current one).
QString appFolderOf(const QString& executablePath);

} // namespace zarnivo
