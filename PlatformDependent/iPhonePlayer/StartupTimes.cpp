#include "PlatformDependent/iPhonePlayer/StartupTimes.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "Kits/Host/HostOptions.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
double BootClockMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1.0e6;
}

// When the kernel started this process, on the boot clock; negative when it cannot be read.
double ReadProcessStartMilliseconds()
{
    FILE* stat = std::fopen("/proc/self/stat", "r");
    if (stat == nullptr)
        return -1.0;
    char line[1024];
    const size_t n = std::fread(line, 1, sizeof line - 1, stat);
    std::fclose(stat);
    line[n] = '\0';
    // The command name may hold spaces and parentheses: the fields start after its last ')'.
    const char* field = std::strrchr(line, ')');
    if (field == nullptr)
        return -1.0;
    // Field 3 follows the name; the start time is field 22.
    for (int index = 2; index < 22 && field; ++index)
        field = std::strchr(field + 1, ' ');
    unsigned long long ticks = 0;
    if (field == nullptr || std::sscanf(field + 1, "%llu", &ticks) != 1)
        return -1.0;
    const long perSecond = sysconf(_SC_CLK_TCK);
    return perSecond > 0 ? ticks * 1000.0 / perSecond : -1.0;
}

// Read before main, while the process is young: a fallback origin if the kernel's is unreadable.
const double gProcessStart = ReadProcessStartMilliseconds();
const double gStaticInit = BootClockMilliseconds();

bool Enabled()
{
    return GetHostOptions().startupTimes;
}
}

double MillisecondsSinceLaunch()
{
    const double now = BootClockMilliseconds();
    // The kernel's start time counts clock ticks (10 ms here); it is used only when it is plausible.
    if (gProcessStart >= 0.0 && gProcessStart <= gStaticInit && gStaticInit - gProcessStart < 60000.0)
        return now - gProcessStart;
    return now - gStaticInit;
}

StartupStep::StartupStep(const char* name) : m_Name(name), m_Begin(BootClockMilliseconds()) {}

StartupStep::~StartupStep()
{
    if (Enabled())
        PlatformLinePrintf("startup %s: %.1f ms\n", m_Name, BootClockMilliseconds() - m_Begin);
}

void ReportStartupMilestone(const char* name)
{
    if (Enabled())
        PlatformLinePrintf("startup %s: %.1f ms after launch\n", name, MillisecondsSinceLaunch());
}
