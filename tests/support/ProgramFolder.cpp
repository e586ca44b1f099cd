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

ProgramFolder::ProgramFolder(Contents contents)
{
    QVERIFY(m_dir.isValid());
    // Open to every user, so that tests acting as an unprivileged user still reach it.
    QVERIFY(QFile::setPermissions(m_dir.path(), QFile::Permissions(0x7777)));
    if (contents == Contents::Empty)
        return;
    write(QStringLiteral("dat/about.wz"), AboutText);
    write(QStringLiteral("dat/help.wz"), HelpText);
    write(QStringLiteral("dat/me.wz"), AuthorText);
    write(QStringLiteral("dat/3/鼠标点击效果.wz"), ClickEffect);
    write(QStringLiteral("dat/5/页面自动刷新.wz"), QStringLiteral("技巧类的刷新"));
    write(QStringLiteral("dat/6/页面自动刷新.wz"), QStringLiteral("综合类的刷新"));
    for (const char* piece : { "dat/music0.mid", "dat/music1.mid", "dat/music2.mid" })
        writeBytes(QString::fromLatin1(piece), "MThd");
}

QByteArray ProgramFolder::gbk(const QString& text)
{
    QStringEncoder encoder("GBK");
    QByteArray bytes = encoder(text);
    return bytes.replace("\n", "\r\n");
}

void ProgramFolder::write(const QString& relative, const QString& text) const
{
    writeBytes(relative, gbk(text));
}

void ProgramFolder::writeBytes(const QString& relative, const QByteArray& bytes) const
{
    writeFile(path(relative), bytes);
}

void ProgramFolder::remove(const QString& relative) const
{
    const QFileInfo info(path(relative));
    if (info.isDir() && !info.isSymLink())
        QVERIFY(QDir(info.filePath()).removeRecursively());
    else
        QVERIFY2(QFile::remove(info.filePath()), qPrintable(info.filePath()));
}

void ProgramFolder::replaceWithFolder(const QString& relative) const
{
    if (occupied(path(relative)))
        remove(relative);
    QVERIFY(QDir().mkpath(path(relative)));
}

void ProgramFolder::replaceWithFifo(const QString& relative) const
{
    if (occupied(path(relative)))
        remove(relative);
    const QByteArray local = QFile::encodeName(path(relative));
    // chmod as well: mkfifo applies the umask.
    QVERIFY2(
        ::mkfifo(local.constData(), 0666) == 0 && ::chmod(local.constData(), 0666) == 0, local.constData());
}

void ProgramFolder::makeUnreadable(const QString& relative) const
{
    QVERIFY(QFile::setPermissions(path(relative), QFile::Permissions()));
}

void ProgramFolder::growBeyond(const QString& relative, qint64 bytes) const
{
    QFile file(path(relative));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(bytes + 1));
}

} // namespace zarnivo::test
