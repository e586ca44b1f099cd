#pragma once

#include <QByteArray>
#include <QString>
#include <source_location>

namespace zarnivo::test {

// Writes a fixture file, creating its folders, and returns its path. When it cannot, it fails the
// running test at the caller's line, or stops the program outside a test function, so that no
// test goes on with a fixture that is not there.
QString writeFile(const QString& path, const QByteArray& bytes,
    std::source_location caller = std::source_location::current());

// Writes a script only its owner may read, change and run (a stand-in for a helper program, a
// mail client or a browser), and returns its path; fails as writeFile() does.
QString writeScript(const QString& path, const QByteArray& body,
    std::source_location caller = std::source_location::current());

// Reads a whole fixture file, failing the same way.
QByteArray readFile(const QString& path, std::source_location caller = std::source_location::current());

// Fails the running test at the caller's line, or stops the program outside a test function.
void failFixture(const QString& message, std::source_location caller);

} // namespace zarnivo::test
