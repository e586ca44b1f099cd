#include "tests/support/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTest>

namespace zarnivo::test {

ProgramFolder::ProgramFolder()
{
    QVERIFY(m_dir.isValid());
    // Open to every user, so that tests acting as an unprivileged user still reach it.
    QVERIFY(QFile::setPermissions(m_dir.path(), QFile::Permissions(0x7777)));
    write(QStringLiteral("dat/about.wz"), AboutText);
    write(QStringLiteral("dat/help.wz"), HelpText);
    write(QStringLiteral("dat/me.wz"), AuthorText);
    write(QStringLiteral("dat/3/鼠标点击效果.wz"), ClickEffect);
    write(QStringLiteral("dat/5/页面自动刷新.wz"), QStringLiteral("技巧类的刷新"));
    write(QStringLiteral("dat/6/页面自动刷新.wz"), QStringLiteral("综合类的刷新"));
    for (const char* piece : { "dat/music0.mid", "dat/music1.mid", "dat/music2.mid" })
        writeBytes(QString::fromLatin1(piece), "MThd");
}

void ProgramFolder::write(const QString& relative, const QString& text) const
{
    QStringEncoder gbk("GBK");
    QByteArray bytes = gbk(text);
    bytes.replace("\n", "\r\n");
    writeBytes(relative, bytes);
}

void ProgramFolder::writeBytes(const QString& relative, const QByteArray& bytes) const
{
    QDir().mkpath(QFileInfo(path(relative)).path());
    QFile file(path(relative));
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
}

void ProgramFolder::remove(const QString& relative) const
{
    QVERIFY(QFile::remove(path(relative)));
}

void ProgramFolder::replaceWithFolder(const QString& relative) const
{
    if (QFileInfo::exists(path(relative)))
        remove(relative);
    QVERIFY(QDir().mkpath(path(relative)));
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
