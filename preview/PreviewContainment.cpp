#include "preview/PreviewContainment.h"

#include "core/DataFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sched.h>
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

QStringList PreviewContainment::engineSwitches()
{
    return {
        // Measured: Qt 6.4 leaves WebRTC's own switches (--force-webrtc-ip-handling-policy) unused,
        // and its UDP and TCP connections ignore any proxy, so no switch here keeps a page off the
        // network; the namespace does, and the page's peer connections are refused in script.
        QStringLiteral("--dns-prefetch-disable"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-features=NetworkPrediction"),
        QStringLiteral("--disable-gpu"),
        QStringLiteral("--disable-gpu-compositing"),
        QStringLiteral("--disable-gpu-shader-disk-cache"),
    };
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
