#pragma once

#include <QtGlobal>

namespace zarnivo {

// What the engine's processes have really used, as the system counts it (on Linux, from /proc).
// Time a thread spent waiting for a processor is not in it: on a busy machine a page only gets
// slower, and its figures with it, so that a starved page is never taken for a runaway one.
namespace ProcessUsage {

// Whether this system gives these figures at all. Where it does not, every reading below is
// unknown (-1, or 0 for memory), and the callers judge by time on the clock instead.
bool available();

// Processor time the process has run, all its threads together (those that have ended
// included), in milliseconds; -1 when the process is gone or the figure unknown.
double cpuMs(qint64 pid);

// Processor time one thread of the process has run, in milliseconds; -1 when it is gone or the
// figure unknown.
double threadCpuMs(qint64 pid, qint64 tid);

// Proportional set size of this process and all it started, in bytes; 0 when unknown. Costly:
// the kernel walks every mapping of every process, milliseconds of processor time each call.
qint64 engineMemory();

// Resident size of this process and all it started, in bytes; 0 when unknown. Quick to read, and
// never less than engineMemory(): a page the processes share counts in each of them.
qint64 engineResident();

// A figure that is over limit exactly when engineMemory() is: the quick resident total while it
// is within limit, the costly exact figure only once it is not (or is unknown). The processes are
// looked up once for both.
qint64 engineMemoryAgainst(qint64 limit);

} // namespace ProcessUsage
} // namespace zarnivo
