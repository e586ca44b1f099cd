#include "core/DataFile.h"

#include "core/TextDecoding.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarnivo {
namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

DataFileError::DataFileError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

bool dataFileExists(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

QByteArray readDataFile(const QString& path, qint64 maxBytes)
{
    const auto openError = [&path](const QString& reason) {
        return DataFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
    };

    // Non-blocking, so that a FIFO swapped in after the existence test cannot block the open.
    const FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        throw openError(systemReason(errno));

    struct stat info { };
    if (::fstat(file.get(), &info) != 0)
        throw openError(systemReason(errno));
    if (!S_ISREG(info.st_mode))
        throw openError(S_ISDIR(info.st_mode) ? systemReason(EISDIR) : QStringLiteral("Not a regular file"));
    if (info.st_size > maxBytes)
        throw DataFileError(QString::fromLatin1(CodeViewCapacityMessage));

    // The size is only a hint: the file may grow or shrink while it is read.
    QByteArray bytes;
    bytes.resize(qsizetype(info.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > maxBytes)
                throw DataFileError(QString::fromLatin1(CodeViewCapacityMessage));
            bytes.resize(std::min<qsizetype>(bytes.size() * 2 + 4096, qsizetype(maxBytes) + 1));
        }
        const ssize_t got = ::read(file.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw DataFileError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, systemReason(errno)));
        }
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > maxBytes)
        throw DataFileError(QString::fromLatin1(CodeViewCapacityMessage));
    bytes.truncate(filled);
    return bytes;
}

QString loadDataText(const QString& path)
{
    return decodeDataText(readDataFile(path));
}

} // namespace zarnivo
