#pragma once

#include <QString>

namespace zarnivo {

// Why the file at path cannot be handed to dlopen(), in words for the user; empty when it can.
//
// dlopen() maps the file as it stands: a library cut short faults (SIGBUS) when the loader touches
// a page past its end, and a FIFO blocks the open for good. So the file is opened without
// blocking and must be a regular file, and its ELF headers must describe a shared library for
// this machine whose headers and loadable segments all lie inside the file.
QString moduleFileProblem(const QString& path);

// Why the module at path is not the one the build made, in words for the user; empty when it is.
// The build writes the module's SHA-256 digest beside it (path + ".sha256").
QString moduleDigestProblem(const QString& path);

} // namespace zarnivo
