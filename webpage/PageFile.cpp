/*
 * Reads a user's page for changing, after checks that turn each refusal into a PageError in the
 * user's words, and writes files through QSaveFile so the target is replaced only on commit.
 * writeChangedPage() reads the page again and compares it with the bytes read earlier, then writes
 * the backup and then the new page.
 */
#include "webpage/PageFile.h"

#include "webpage/HostPage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zarnivo {

QString backupPath(const QString& path)
{
    return path + QStringLiteral(".bak");
}

QByteArray readPageForChange(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    // The link test comes first because exists() and isFile() follow links and would accept a link
    // to a real page.
    if (info.isSymLink())
        throw PageError(
            QStringLiteral("“%1”是一个链接，不是网页文件本身。为了安全，没有修改它；请选择它指向的文件。")
                .arg(name));
    if (!info.exists())
        throw PageError(QStringLiteral("找不到“%1”。").arg(name));
    if (!info.isFile())
        throw PageError(QStringLiteral("“%1”不是一个文件。").arg(name));
    const QString suffix = info.suffix().toLower();
    if (suffix != QLatin1String("html") && suffix != QLatin1String("htm"))
        throw PageError(QStringLiteral("“%1”不是网页文件（.html 或 .htm），没有修改它。").arg(name));
    // The size is shown in MB with one decimal: 25165824 bytes shows as 24.0.
    if (info.size() > MaxPageBytes)
        throw PageError(QStringLiteral("“%1”有 %2 MB，超过了 20 MB，不像是一个网页，没有修改它。")
                            .arg(name)
                            .arg(double(info.size()) / (1024 * 1024), 0, 'f', 1));
    if (!info.isWritable())
        throw PageError(QStringLiteral("“%1”是只读的，没有修改它。").arg(name));
    // QSaveFile's temporary file and the .bak backup are both written in this folder.
    if (!QFileInfo(info.absolutePath()).isWritable())
        throw PageError(
            QStringLiteral("“%1”所在的文件夹不能写入，无法保存修改和备份，没有修改它。").arg(name));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PageError(QStringLiteral("无法读取“%1”：%2").arg(name, file.errorString()));
    // Read a byte more than allowed, in case it grew since.
    QByteArray bytes = file.read(MaxPageBytes + 1);
    if (bytes.size() > MaxPageBytes)
        throw PageError(QStringLiteral("“%1”超过了 20 MB，没有修改它。").arg(name));
    return bytes;
}

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    const QString name = QFileInfo(path).fileName();
    if (QFileInfo(path).isDir())
        throw PageError(QStringLiteral("“%1”是一个文件夹，不能保存成文件。").arg(name));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PageError(QStringLiteral("无法保存“%1”：%2").arg(name, file.errorString()));
    if (file.write(bytes) != bytes.size()) {
        // The reason is read before cancelWriting() so it is not lost.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw PageError(QStringLiteral("无法保存“%1”（磁盘可能已满）：%2").arg(name, reason));
    }
    if (!file.commit())
        throw PageError(QStringLiteral("无法保存“%1”：%2").arg(name, file.errorString()));
}

void writeChangedPage(const QString& path, const QByteArray& expected, const QByteArray& bytes)
{
    // Reading again repeats every check and catches a change made since the page was first read.
    if (readPageForChange(path) != expected)
        throw PageError(QStringLiteral("“%1”在这期间被别的程序改过了，没有修改它。请重新插入。")
                            .arg(QFileInfo(path).fileName()));
    // The backup is written first, so it already holds the earlier page if writing the new one
    // fails.
    writeFileAtomically(backupPath(path), expected);
    writeFileAtomically(path, bytes);
}

} // namespace zarnivo
