#include "preview/helper/PreviewContainment.h"

#include "core/DataFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zarnivo {
namespace {

bool writeProcFile(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

QString systemReason(int error)
{
    switch (error) {
    case EPERM:
        return QStringLiteral("系统不允许本程序创建自己的网络空间");
    case EINVAL:
        return QStringLiteral("系统内核不支持网络空间");
    case ENOSPC:
    case EUSERS:
        return QStringLiteral("系统已关闭或用尽用户命名空间");
    default:
        return systemErrorText(error);
    }
}

#if defined(__x86_64__)
constexpr __u32 NativeArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr __u32 NativeArch = AUDIT_ARCH_AARCH64;
#endif

} // namespace

PreviewContainment::Network PreviewContainment::isolateNetwork(QString* reason)
{
    // As root a network namespace needs nothing more; anyone else needs a user namespace around
    // it, in which they stay who they are.
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNET) == 0)
        return Network::OwnNamespace;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        if (reason)
            *reason = systemReason(errno);
        return Network::EngineSettingsOnly;
    }
    const bool mapped = writeProcFile("/proc/self/setgroups", "deny")
        && writeProcFile("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1")
        && writeProcFile(
            "/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1");
    if (!mapped && reason)
        *reason = QStringLiteral("无法在新的用户命名空间里保留本来的用户身份");
    // Unmapped, the process still has its own network; it only owns no file it creates.
    return Network::OwnNamespace;
}

bool PreviewContainment::closeNetworkSockets(QString* reason)
{
#if defined(__x86_64__) || defined(__aarch64__)
    // socket() with any family but AF_UNIX and AF_NETLINK fails with EACCES. io_uring could make
    // sockets past this filter, and system calls of another ABI (x32, 32-bit) past its numbers:
    // neither is allowed at all.
    sock_filter filter[]
        = { BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
              BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NativeArch, 1, 0),
              BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
              BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#if defined(__x86_64__)
              BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1), // __X32_SYSCALL_BIT
              BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
#endif
              BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
              BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
              BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 1, 0),
              BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
              // The family, the low half of the first argument (both machines are little-endian).
              BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
              BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 2, 0),
              BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_NETLINK, 1, 0),
              BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
              BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
          };
    sock_fprog program { static_cast<unsigned short>(std::size(filter)), filter };
    // Without new privileges an unprivileged process may filter itself; nothing here gains any
    // through exec (the engine's sandbox uses namespaces, not a setuid helper).
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
        || ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) != 0) {
        if (reason)
            *reason = QStringLiteral("系统不允许本程序限制自己的网络连接（%1）").arg(systemErrorText(errno));
        return false;
    }
    return true;
#else
    if (reason)
        *reason = QStringLiteral("本程序在这种处理器上无法限制自己的网络连接");
    return false;
#endif
}

QString PreviewContainment::weakerIsolationNote(
    Network network, const QString& namespaceReason, bool socketsClosed, const QString& socketReason)
{
    if (network == Network::OwnNamespace && socketsClosed)
        return {};
    if (network == Network::OwnNamespace)
        return QStringLiteral("预览的隔离较弱：%1；网页仍在没有网络的空间里运行。").arg(socketReason);
    const QString why
        = namespaceReason.isEmpty() ? QStringLiteral("预览按要求与系统共用网络") : namespaceReason;
    if (socketsClosed)
        return QStringLiteral("预览的隔离较弱：%1，浏览器引擎的沙箱也不完整；本程序仍封锁了网页的网络连接。")
            .arg(why);
    return QStringLiteral("预览的隔离较弱：%1，而且%2；只靠浏览器引擎的设置阻止网页连接网络。")
        .arg(why, socketReason);
}

QStringList PreviewContainment::engineSwitches()
{
    return {
        // Measured: Qt 6.4 leaves WebRTC's own switches (--force-webrtc-ip-handling-policy) unused,
        // and its UDP and TCP connections ignore any proxy, so no switch here keeps a page off the
        // network; the namespace and the socket filter do, and peer connections are refused in
        // script. Requests that got past the request guard would go to a proxy that is not there,
        // loopback addresses included.
        QStringLiteral("--proxy-server=http://127.0.0.1:9"),
        QStringLiteral("--proxy-bypass-list=<-loopback>"),
        QStringLiteral("--dns-prefetch-disable"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-features=NetworkPrediction"),
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--disable-gpu-compositing"),
        QStringLiteral("--disable-gpu-shader-disk-cache"),
    };
}

namespace {

const QString FolderPrefix = QStringLiteral("zarnivo-preview-");

} // namespace

QString PreviewContainment::filesFolderTemplate()
{
    return QDir::tempPath() + '/' + FolderPrefix + QString::number(::getpid()) + QStringLiteral("-XXXXXX");
}

void PreviewContainment::removeStaleFolders()
{
    const QDir temp(QDir::tempPath());
    for (const QFileInfo& folder :
        temp.entryInfoList({ FolderPrefix + '*' }, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // Only our own, real folders; a link is never followed.
        if (folder.isSymLink() || folder.ownerId() != ::geteuid())
            continue;
        bool ok = false;
        const qint64 pid = folder.fileName().mid(FolderPrefix.size()).section('-', 0, 0).toLongLong(&ok);
        if (!ok || pid <= 0 || pid == ::getpid())
            continue;
        // A helper that still runs keeps its folder; a number taken since by another program
        // does not.
        QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "zarnivo-preview")
            continue;
        QDir(folder.absoluteFilePath()).removeRecursively();
    }
}

void PreviewContainment::keepFilesIn(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    for (const char* name : { "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME" })
        qputenv(name, path + '/' + QByteArray(name).mid(4).toLower());
    // Mesa keeps its cache under the home of the password database when it finds no other.
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    qputenv("MESA_GLSL_CACHE_DISABLE", "true");
    qputenv("QT_DISABLE_SHADER_DISK_CACHE", "1");
}

bool PreviewContainment::sandboxCannotStart(const QStringList& arguments)
{
    return ::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")
        && !arguments.contains(QStringLiteral("--no-sandbox"))
        && !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox"));
}

} // namespace zarnivo
