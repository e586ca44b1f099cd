/*
 * Builds a temporary program folder with sample data files in GBK and CR LF, and lets tests
 * replace or damage single entries under folder(). Each helper reports a failed filesystem step
 * through failFixture at the caller's source location, so the failure points at the test line that
 * asked for it.
 */
#include "tests/support/ProgramFolder.h"

#include "tests/support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTest>
#include <sys/stat.h>

namespace zarnivo::test {

namespace {

// Anything at all, a dangling link included.
bool occupied(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

ProgramFolder::ProgramFolder(Contents contents, std::source_location caller)
{
    if (!m_dir.isValid())
        failFixture(QStringLiteral("cannot make a temporary folder: %1").arg(m_dir.errorString()), caller);
    // Open to every user, so that tests acting as an unprivileged user still reach it.
    if (!QFile::setPermissions(m_dir.path(), QFile::Permissions(0x7777)))
        failFixture(QStringLiteral("cannot open %1 to every user").arg(m_dir.path()), caller);
    // An Empty folder keeps only its open permissions, and the test writes its own files.
    if (contents == Contents::Empty)
        return;
    write(QStringLiteral("dat/about.wz"), AboutText, caller);
    write(QStringLiteral("dat/help.wz"), HelpText, caller);
    write(QStringLiteral("dat/me.wz"), AuthorText, caller);
    // Effects live in numbered category folders, and the same file name appears under 5 and 6 with
    // different text.
    write(QStringLiteral("dat/3/鼠标点击效果.wz"), ClickEffect, caller);
    write(QStringLiteral("dat/5/页面自动刷新.wz"), QStringLiteral("技巧类的刷新"), caller);
    write(QStringLiteral("dat/6/页面自动刷新.wz"), QStringLiteral("综合类的刷新"), caller);
    // Each music piece is just the four bytes of a MIDI header tag.
    for (const char* piece : { "dat/music0.mid", "dat/music1.mid", "dat/music2.mid" })
        writeBytes(QString::fromLatin1(piece), "MThd", caller);
}

QByteArray ProgramFolder::gbk(const QString& text)
{
    QStringEncoder encoder("GBK");
    QByteArray bytes = encoder(text);
    // The replacement runs after encoding; GBK keeps a newline as the single byte 0x0A, so "a\nb"
    // becomes a, 0D, 0A, b.
    return bytes.replace("\n", "\r\n");
}

void ProgramFolder::write(const QString& relative, const QString& text, std::source_location caller) const
{
    writeBytes(relative, gbk(text), caller);
}

void ProgramFolder::writeBytes(
    const QString& relative, const QByteArray& bytes, std::source_location caller) const
{
    writeFile(path(relative), bytes, caller);
}

void ProgramFolder::remove(const QString& relative, std::source_location caller) const
{
    const QFileInfo info(path(relative));
    // Only a real folder is removed recursively; a link, file or FIFO goes as one entry, which
    // leaves a link's target alone.
    const bool removed = (info.isDir() && !info.isSymLink()) ? QDir(info.filePath()).removeRecursively()
                                                             : QFile::remove(info.filePath());
    if (!removed)
        failFixture(QStringLiteral("cannot remove %1").arg(info.filePath()), caller);
}

void ProgramFolder::replaceWithFolder(const QString& relative, std::source_location caller) const
{
    // Anything already there, even a dangling link, is removed first, so the result is a new empty
    // folder.
    if (occupied(path(relative)))
        remove(relative, caller);
    if (!QDir().mkpath(path(relative)))
        failFixture(QStringLiteral("cannot make the folder %1").arg(path(relative)), caller);
}

void ProgramFolder::replaceWithFifo(const QString& relative, std::source_location caller) const
{
    if (occupied(path(relative)))
        remove(relative, caller);
    const QByteArray local = QFile::encodeName(path(relative));
    // chmod as well: mkfifo applies the umask.
    if (::mkfifo(local.constData(), 0666) != 0 || ::chmod(local.constData(), 0666) != 0)
        failFixture(QStringLiteral("cannot make the FIFO %1").arg(path(relative)), caller);
}

void ProgramFolder::makeUnreadable(const QString& relative, std::source_location caller) const
{
    // No permission bits at all for anyone; root ignores them unless it is acting through a
    // PrivilegeGuard.
    if (!QFile::setPermissions(path(relative), QFile::Permissions()))
        failFixture(QStringLiteral("cannot take the permissions of %1").arg(path(relative)), caller);
}

void ProgramFolder::growBeyond(const QString& relative, qint64 bytes, std::source_location caller) const
{
    QFile file(path(relative));
    // The file ends one byte past the limit, so growBeyond(p, 1024) leaves a 1025-byte file;
    // WriteOnly drops any old content first.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(bytes + 1))
        failFixture(QStringLiteral("cannot grow %1: %2").arg(path(relative), file.errorString()), caller);
}

} // namespace zarnivo::test
