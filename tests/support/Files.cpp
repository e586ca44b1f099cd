/*
 * Writes and reads fixture files, reporting any failure through failFixture at the caller's source
 * location. writeScript builds on writeFile and then restricts the file to its owner.
 */
#include "tests/support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace zarnivo::test {

void failFixture(const QString& message, std::source_location caller)
{
    // QTest::qFail needs a running test function, so outside one (during setup, say) the program
    // is stopped with the caller's file and line.
    if (!QTest::currentTestFunction())
        qFatal("%s:%u: %s", caller.file_name(), unsigned(caller.line()), qPrintable(message));
    QTest::qFail(qPrintable(message), caller.file_name(), int(caller.line()));
}

QString writeFile(const QString& path, const QByteArray& bytes, std::source_location caller)
{
    // mkpath's result is not checked here; a missing folder shows up as the open failing below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write or a failed flush counts as failure, as well as a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush())
        failFixture(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()), caller);
    // The path is returned even after a recorded failure.
    return path;
}

QString writeScript(const QString& path, const QByteArray& body, std::source_location caller)
{
    writeFile(path, body, caller);
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        failFixture(QStringLiteral("cannot make %1 executable").arg(path), caller);
    return path;
}

QByteArray readFile(const QString& path, std::source_location caller)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failFixture(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()), caller);
        // On failure, the caller gets empty bytes.
        return {};
    }
    return file.readAll();
}

} // namespace zarnivo::test
