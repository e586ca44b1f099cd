// The figures from /proc (proc(5)).

#include "preview/helper/ProcessUsage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <unistd.h>

namespace zarnivo::ProcessUsage {
namespace {

// Reads up to 64 KiB in one unbuffered read. A file that cannot be opened, such as one of a
// process that has ended, gives an empty array, which the callers turn into -1 or 0.
QByteArray readProcFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return file.read(64 * 1024);
}

// utime + stime of a stat file (proc(5)), in milliseconds; -1 when it cannot be read.
double statCpuMs(const QString& path)
{
    const QByteArray stat = readProcFile(path);
    // The name in parentheses may hold spaces; the fields after it are counted from there.
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return -1;
    // Skipping ") " makes the state field fields[0], so utime and stime, the 14th and 15th fields
    // of the line, land at indices 11 and 12.
    const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
    if (fields.size() <= 12)
        return -1;
    // Computed once per process: at 100 ticks a second, ticksPerMs is 0.1, so 250 ticks give 2500
    // ms.
    static const double ticksPerMs = double(::sysconf(_SC_CLK_TCK)) / 1000.0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / ticksPerMs;
}

// Each thread has its own children file, so all of them are read; the found check keeps a pid from
// being added or walked twice.
void addDescendants(qint64 pid, QList<qint64>& found)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QByteArray& child :
            readProcFile(tasks + '/' + task + QStringLiteral("/children")).split(' ')) {
            bool ok = false;
            const qint64 childPid = child.trimmed().toLongLong(&ok);
            if (ok && !found.contains(childPid)) {
                found.append(childPid);
                addDescendants(childPid, found);
            }
        }
    }
}

QList<qint64> engineProcesses()
{
    QList<qint64> processes { qint64(::getpid()) };
    addDescendants(::getpid(), processes);
    return processes;
}

qint64 processResident(qint64 pid)
{
    const QList<QByteArray> statm = readProcFile(QStringLiteral("/proc/%1/statm").arg(pid)).split(' ');
    // The second field of statm counts resident pages: 1000 pages of 4096 bytes give 4096000
    // bytes. An unreadable file gives 0.
    return statm.size() > 1 ? statm[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

qint64 processMemory(qint64 pid)
{
    const QByteArray rollup = readProcFile(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    const qsizetype at = rollup.indexOf("\nPss:");
    if (at >= 0) {
        // Pss is given in kB: "  1234 kB" gives 1234 * 1024 = 1263616 bytes.
        const QByteArray rest = rollup.mid(at + 5, 32).trimmed();
        return rest.left(rest.indexOf(' ')).toLongLong() * 1024;
    }
    // Without smaps_rollup, what is resident.
    return processResident(pid);
}

qint64 sum(const QList<qint64>& processes, qint64 (*figure)(qint64))
{
    qint64 total = 0;
    for (qint64 pid : processes)
        total += figure(pid);
    return total;
}

} // namespace

bool available()
{
    return true;
}

double cpuMs(qint64 pid)
{
    return statCpuMs(QStringLiteral("/proc/%1/stat").arg(pid));
}

double threadCpuMs(qint64 pid, qint64 tid)
{
    return statCpuMs(QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(tid));
}

qint64 engineMemory()
{
    return sum(engineProcesses(), processMemory);
}

qint64 engineResident()
{
    return sum(engineProcesses(), processResident);
}

qint64 engineMemoryAgainst(qint64 limit)
{
    const QList<qint64> processes = engineProcesses();
    const qint64 resident = sum(processes, processResident);
    // A resident total of 0 means unknown, so it falls back to the exact sum. Because the resident
    // total is never below the proportional one, a resident total within limit proves the exact
    // figure is within limit too.
    return resident != 0 && resident <= limit ? resident : sum(processes, processMemory);
}

} // namespace zarnivo::ProcessUsage
