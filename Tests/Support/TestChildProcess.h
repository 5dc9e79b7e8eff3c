#pragma once
// Servers, players and displays a test starts end with the test process: a case killed at its time
// limit, or one that crashed, would otherwise leave them running beside the cases that come after.
#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace TestSupport
{
// Called in the child between fork and exec, with the test process's pid read before the fork.
// The signal comes when the thread that forked ends, so the thread that starts a child must outlive
// it: each case's own thread does, as does a helper thread that waits for its child.
inline void EndWithTheTestProcess(pid_t testProcess)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The test process may have ended between the fork and the request.
    if (getppid() != testProcess)
        _exit(127);
}
} // namespace TestSupport
