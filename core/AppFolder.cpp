#include "core/AppFolder.h"

#include "core/DataFile.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <unistd.h>

namespace zarnivo {
namespace {

// Length of the UTF-8 character starting at `at`, or 0 when the bytes there are not one.
qsizetype utf8CharacterLength(QByteArrayView bytes, qsizetype at)
{
    const auto lead = uchar(bytes[at]);
    if (lead < 0x80)
        return 1;
    const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > bytes.size())
        return 0;
    // Decoding and encoding again gives the same bytes only for a well-formed character: no
    // overlong form, no surrogate, nothing above U+10FFFF, no missing continuation byte.
    const QByteArrayView candidate = bytes.sliced(at, length);
    return QString::fromUtf8(candidate).toUtf8() == candidate ? length : 0;
}

} // namespace

QString appFolderOf(const QString& executablePath)
{
    for (qsizetype i = executablePath.size() - 1; i >= 0; --i) {
        const QChar c = executablePath.at(i);
        if (c == u'/' || c == u'\\' || c == u':')
            return executablePath.left(i + 1);
    }
    return {};
}

QString displayableFileName(QByteArrayView bytes)
{
    QString shown;
    for (qsizetype at = 0; at < bytes.size();) {
        if (const qsizetype length = utf8CharacterLength(bytes, at)) {
            shown += QString::fromUtf8(bytes.sliced(at, length));
            at += length;
        } else {
            shown += QStringLiteral("\\x")
                + QStringLiteral("%1").arg(uint(uchar(bytes[at])), 2, 16, QLatin1Char('0')).toUpper();
            ++at;
        }
    }
    return shown;
}

QString appFolderOfFileName(QByteArrayView executableFileName)
{
    const qsizetype lastSlash = executableFileName.lastIndexOf('/');
    if (lastSlash < 0) {
        throw ProgramFolderError(QStringLiteral("找不到程序所在的文件夹：“%1”不是完整的路径。")
                                     .arg(displayableFileName(executableFileName)));
    }
    const QByteArrayView folder = executableFileName.first(lastSlash + 1);
    const QString name = QFile::decodeName(folder.toByteArray());
    if (QFile::encodeName(name) != folder) {
        throw ProgramFolderError(
            QStringLiteral("程序所在的文件夹名称中有无法识别的字符：%1\n"
                           "程序无法从这里读取它的数据。请把程序移到名称只含有效字符的文件夹后再启动。")
                .arg(displayableFileName(folder)));
    }
    return name;
}

QString runningProgramFolder()
{
    // The kernel's link to the executable holds its name as raw bytes; Qt's own
    // applicationFilePath() gives an empty name when those bytes are not UTF-8.
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink("/proc/self/exe", target.data(), size_t(target.size()));
    if (length < 0) {
        throw ProgramFolderError(QStringLiteral("找不到程序所在的文件夹：无法读取 /proc/self/exe：%1")
                                     .arg(systemErrorText(errno)));
    }
    if (length == target.size())
        throw ProgramFolderError(QStringLiteral("找不到程序所在的文件夹：它的路径太长。"));
    target.truncate(length);
    return appFolderOfFileName(target);
}

} // namespace zarnivo
