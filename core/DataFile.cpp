/*
 * Reads data files through raw POSIX calls. openDataFile() opens without blocking, uses fstat on
 * the open descriptor to check for a regular file within the size limit, and hands the descriptor
 * on. readDataFile() then reads it whole into a growing buffer, and readDataFileInPieces() reads
 * it in fixed pieces through a callback. Every failure becomes a DataFileError whose message
 * systemErrorText() words from errno.
 */
#include "core/DataFile.h"

#include "core/FileDescriptor.h"
#include "core/TextDecoding.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarnivo {

// Maps common errno values to text for the user, and codes that mean the same to a user share a
// case, as EACCES and EPERM do.
QString systemErrorText(int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有访问权限");
    case EISDIR:
        return QStringLiteral("这是一个文件夹");
    case ENOTDIR:
        return QStringLiteral("路径中有一级不是文件夹");
    case ELOOP:
        return QStringLiteral("符号链接层数过多");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case EIO:
        return QStringLiteral("输入/输出错误");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件过多");
    case ENOMEM:
        return QStringLiteral("内存不足");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("设备不存在或未就绪");
    case EOVERFLOW:
    case EFBIG:
        return QStringLiteral("文件太大");
    case EAGAIN:
        return QStringLiteral("资源暂时不可用");
    case ESTALE:
        return QStringLiteral("网络文件已失效");
    default:
        // Rare reasons keep the system's own words, with the number to look them up by.
        return QStringLiteral("系统错误 %1（%2）")
            .arg(error)
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

namespace {

// Only CannotOpen and CannotRead use the system error, and only TooLarge uses the limit.
QString dataFileMessage(DataFileError::Kind kind, const QString& path, int systemError, qint64 limit)
{
    switch (kind) {
    case DataFileError::Kind::CannotOpen:
        return QStringLiteral("无法打开文件 %1：%2").arg(path, systemErrorText(systemError));
    case DataFileError::Kind::CannotRead:
        return QStringLiteral("无法读取文件 %1：%2").arg(path, systemErrorText(systemError));
    case DataFileError::Kind::NotAFile:
        return QStringLiteral("无法打开文件 %1：这不是普通文件").arg(path);
    case DataFileError::Kind::TooLarge:
        return QStringLiteral("无法打开文件 %1：文件太大（超过 %2 字节）").arg(path).arg(limit);
    }
    // Reached only for a value outside the enum.
    return {};
}

} // namespace

DataFileError::DataFileError(Kind kind, const QString& path, int systemError, qint64 limit)
    : UserError(dataFileMessage(kind, path, systemError, limit))
    , m_kind(kind)
    , m_path(path)
    , m_systemError(systemError)
    , m_limit(limit)
{
}

bool dataFileExists(const QString& path)
{
    struct stat info { };
    // stat follows links, so a link to a regular file counts, and any stat failure reads as
    // missing.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

// Opens a data file for reading, refusing what is not a regular file of at most maxBytes; the
// size it had then goes to `size`.
FileDescriptor openDataFile(const QString& path, qint64 maxBytes, qint64& size)
{
    using Kind = DataFileError::Kind;
    // Non-blocking, so that a FIFO swapped in after the existence test cannot block the open.
    FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        throw DataFileError(Kind::CannotOpen, path, errno);

    struct stat info { };
    // fstat on the open descriptor judges the file actually opened, not whatever the name may
    // point to by now.
    if (::fstat(file.get(), &info) != 0)
        throw DataFileError(Kind::CannotOpen, path, errno);
    if (S_ISDIR(info.st_mode))
        throw DataFileError(Kind::CannotOpen, path, EISDIR);
    if (!S_ISREG(info.st_mode))
        throw DataFileError(Kind::NotAFile, path);
    if (info.st_size > maxBytes)
        throw DataFileError(Kind::TooLarge, path, 0, maxBytes);
    size = info.st_size;
    return file;
}

} // namespace

QByteArray readDataFile(const QString& path, qint64 maxBytes)
{
    using Kind = DataFileError::Kind;
    qint64 size = 0;
    const FileDescriptor file = openDataFile(path, maxBytes, size);

    // The size is only a hint: the file may grow or shrink while it is read.
    QByteArray bytes;
    // One byte beyond the known size: if a read fills that byte, the file has grown, and reading
    // ends only when read returns 0. For a 10-byte file the buffer holds 11.
    bytes.resize(qsizetype(size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > maxBytes)
                throw DataFileError(Kind::TooLarge, path, 0, maxBytes);
            // Grows to twice plus 4096, capped at maxBytes + 1, so 11 becomes 4118; once a full
            // buffer is larger than maxBytes, the check above throws.
            bytes.resize(std::min<qsizetype>(bytes.size() * 2 + 4096, qsizetype(maxBytes) + 1));
        }
        const ssize_t got = ::read(file.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0) {
            // A read interrupted by a signal is simply retried.
            if (errno == EINTR)
                continue;
            throw DataFileError(Kind::CannotRead, path, errno);
        }
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > maxBytes)
        throw DataFileError(Kind::TooLarge, path, 0, maxBytes);
    bytes.truncate(filled);
    return bytes;
}

bool readDataFileInPieces(const QString& path, qsizetype pieceBytes,
    const std::function<bool(QByteArrayView piece, bool last)>& take, qint64 maxBytes)
{
    using Kind = DataFileError::Kind;
    qint64 size = 0;
    const FileDescriptor file = openDataFile(path, maxBytes, size);
    // A pieceBytes of zero or less still gets a one-byte buffer, so every read has room.
    QByteArray piece(std::max<qsizetype>(pieceBytes, 1), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t got = ::read(file.get(), piece.data(), size_t(piece.size()));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw DataFileError(Kind::CannotRead, path, errno);
        }
        if (got == 0)
            return take({}, true);
        total += got;
        // The running total is checked after each read, so a file that grows past maxBytes after
        // fstat throws before the excess piece reaches take.
        if (total > maxBytes)
            throw DataFileError(Kind::TooLarge, path, 0, maxBytes);
        if (!take(QByteArrayView(piece.constData(), got), false))
            return false;
    }
}

QString loadDataText(const QString& path)
{
    // Read with the default code-window limit.
    return decodeDataText(readDataFile(path));
}

} // namespace zarnivo
