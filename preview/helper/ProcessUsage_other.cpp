// Systems without /proc: no figures, so that the runaway rules judge by time on the clock.

#include "preview/helper/ProcessUsage.h"

namespace zarnivo::ProcessUsage {

bool available()
{
    return false;
}

double cpuMs(qint64)
{
    return -1;
}

double threadCpuMs(qint64, qint64)
{
    return -1;
}

qint64 engineMemory()
{
    return 0;
}

qint64 engineResident()
{
    return 0;
}

qint64 engineMemoryAgainst(qint64)
{
    return 0;
}

} // namespace zarnivo::ProcessUsage
