/*
 * Checks whether a file can be handed to dlopen() and whether it matches the digest the build
 * recorded, returning a message for the user or an empty string. moduleFileProblem opens the file
 * without blocking, requires a regular file, and reads its ELF header with readAt. It compares the
 * header's class, byte order and machine with this build and with the running executable's own
 * header. It then checks that the program and section header tables, and each segment's file
 * bytes, lie inside the file. moduleDigestProblem instead hashes the whole file and compares it
 * with the sidecar ".sha256" file.
 */
#include "music/ModuleFile.h"

#include "core/FileDescriptor.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarnivo {
namespace {

// Loops pread() until all size bytes have arrived, retrying on EINTR; end of file (0 bytes) fails
// like an error, so a short file never passes as complete.
bool readAt(int fd, void* buffer, size_t size, off_t offset)
{
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, bytes + done, size - done, offset + off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

// [offset, offset + count * entrySize) lies within a file of fileSize bytes, without overflow.
bool tableFits(ElfW(Off) offset, ElfW(Xword) count, ElfW(Xword) entrySize, off_t fileSize)
{
    const auto size = ElfW(Xword)(fileSize);
    if (offset > size)
        return false;
    // Dividing instead of multiplying avoids overflow: size 1000, offset 64, entrySize 56 allow up
    // to 936 / 56 = 16 entries.
    return entrySize == 0 || count <= (size - offset) / entrySize;
}

// The machine this program runs on, as its own ELF header states it.
ElfW(Half) ownMachine()
{
    // Computed once, on first call; if the executable cannot be read this is EM_NONE, which
    // mismatches any library that names a real machine.
    static const ElfW(Half) machine = [] {
        ElfW(Ehdr) header {};
        const FileDescriptor self(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
        return self.get() >= 0 && readAt(self.get(), &header, sizeof header, 0) ? header.e_machine
                                                                                : ElfW(Half)(EM_NONE);
    }();
    return machine;
}

} // namespace

QString moduleFileProblem(const QString& path)
{
    // O_NONBLOCK keeps a FIFO from blocking the open; S_ISREG then rejects it.
    const FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info { };
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return QStringLiteral("文件不存在或不是普通文件");

    const QString notLibrary = QStringLiteral("它不是本机可用的程序库");
    const QString cutShort = QStringLiteral("文件不完整，可能已被截断");
    ElfW(Ehdr) header {};
    // A failed read may still have filled the first bytes, so a file that starts with the ELF
    // magic but is shorter than the header counts as cut short.
    if (!readAt(file.get(), &header, sizeof header, 0))
        return info.st_size >= SELFMAG
                && std::equal(ELFMAG, ELFMAG + SELFMAG, reinterpret_cast<char*>(&header))
            ? cutShort
            : notLibrary;
    const unsigned char* ident = header.e_ident;
    constexpr unsigned char OwnClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    constexpr unsigned char OwnData = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB;
    if (!std::equal(ELFMAG, ELFMAG + SELFMAG, reinterpret_cast<const char*>(ident))
        || header.e_type != ET_DYN)
        return notLibrary;
    if (ident[EI_CLASS] != OwnClass || ident[EI_DATA] != OwnData || header.e_machine != ownMachine())
        return QStringLiteral("它是为其他类型的计算机编译的");
    // The tables are read as this build's structures, so their entry sizes must match; a file may
    // have no section table.
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0
        || (header.e_shnum != 0 && header.e_shentsize != sizeof(ElfW(Shdr))))
        return notLibrary;

    const off_t size = info.st_size;
    if (!tableFits(header.e_phoff, header.e_phnum, header.e_phentsize, size)
        || !tableFits(header.e_shoff, header.e_shnum, header.e_shentsize, size))
        return cutShort;
    for (ElfW(Half) i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment {};
        if (!readAt(file.get(), &segment, sizeof segment, off_t(header.e_phoff + i * sizeof segment)))
            return cutShort;
        // Count 1 of size p_filesz checks p_offset + p_filesz against the file: a size of 8192,
        // p_offset 4096 and p_filesz 5000 fail.
        if (segment.p_type != PT_NULL && !tableFits(segment.p_offset, 1, segment.p_filesz, size))
            return cutShort;
    }
    return {};
}

QString moduleDigestProblem(const QString& path)
{
    QFile recorded(path + QStringLiteral(".sha256"));
    if (!recorded.open(QIODevice::ReadOnly))
        return QStringLiteral("找不到构建时记下的校验文件 %1").arg(recorded.fileName());
    // At most 256 bytes are read, trimmed and lowercased, to match the lowercase hex of toHex().
    const QByteArray expected = recorded.read(256).trimmed().toLower();
    QFile module(path);
    QCryptographicHash digest(QCryptographicHash::Sha256);
    if (!module.open(QIODevice::ReadOnly) || !digest.addData(&module))
        return QStringLiteral("文件无法读取");
    if (digest.result().toHex() != expected)
        return QStringLiteral("文件已损坏（与构建时记下的校验值不符）");
    return {};
}

} // namespace zarnivo
