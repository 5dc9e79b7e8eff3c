// Linked into every benchmark: its standard output and error carry the benchmark library's results
// and nothing else. The engine, the script runtime and any player a benchmark starts write to file
// descriptors 1 and 2 (stdio, printf, the log's console); those are pointed at the file named by
// QUARN_BENCH_CONSOLE, or at /dev/null, while the library's streams keep the original ones.
#include <ext/stdio_filebuf.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace
{
class QuietConsole
{
public:
    QuietConsole()
    {
        const char* named = std::getenv("QUARN_BENCH_CONSOLE");
        const char* path = named && *named ? named : "/dev/null";
        const int console = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (console < 0)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        const int results = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        const int errors = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (results < 0 || errors < 0 || dup2(console, STDOUT_FILENO) < 0 || dup2(console, STDERR_FILENO) < 0)
        {
            close(console);
            return;
        }
        close(console);
        m_Results = new __gnu_cxx::stdio_filebuf<char>(results, std::ios::out);
        m_Errors = new __gnu_cxx::stdio_filebuf<char>(errors, std::ios::out);
        std::cout.rdbuf(m_Results);
        std::cerr.rdbuf(m_Errors);
        // Unbuffered like the original standard error, so a crash report still gets out.
        std::cerr.setf(std::ios::unitbuf);
    }
    ~QuietConsole()
    {
        std::cout.flush();
        std::cerr.flush();
    }

private:
    // Never deleted: the streams are used until the process ends.
    __gnu_cxx::stdio_filebuf<char>* m_Results = nullptr;
    __gnu_cxx::stdio_filebuf<char>* m_Errors = nullptr;
};

QuietConsole gQuietConsole;
}
