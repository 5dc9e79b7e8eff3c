// Preloaded into the player by an end-to-end case: reports every write to the process environment
// on stderr, with the number of threads the process had as it was made, then makes the write. The
// environment is unsafe to change while another thread may read it, so the case wants every write
// made while the process had one thread.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
int ThreadCount()
{
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char status[8192];
    const ssize_t n = read(fd, status, sizeof status - 1);
    close(fd);
    if (n <= 0)
        return -1;
    status[n] = '\0';
    const char* line = std::strstr(status, "\nThreads:");
    return line ? std::atoi(line + std::strlen("\nThreads:")) : -1;
}

// Plain write(2): no stdio buffer of the player's is touched.
void Report(const char* call, const char* name)
{
    char line[512];
    const int length = std::snprintf(line, sizeof line, "environment write: %s %s with %d threads\n", call,
                                     name ? name : "", ThreadCount());
    if (length > 0)
        (void)!write(2, line, std::strlen(line));
}

template <typename Function>
Function Next(const char* symbol)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, symbol));
}
} // namespace

extern "C" __attribute__((visibility("default"))) int setenv(const char* name, const char* value, int overwrite)
{
    Report("setenv", name);
    return Next<int (*)(const char*, const char*, int)>("setenv")(name, value, overwrite);
}

extern "C" __attribute__((visibility("default"))) int putenv(char* entry)
{
    Report("putenv", entry);
    return Next<int (*)(char*)>("putenv")(entry);
}

extern "C" __attribute__((visibility("default"))) int unsetenv(const char* name)
{
    Report("unsetenv", name);
    return Next<int (*)(const char*)>("unsetenv")(name);
}

extern "C" __attribute__((visibility("default"))) int clearenv()
{
    Report("clearenv", nullptr);
    return Next<int (*)()>("clearenv")();
}
