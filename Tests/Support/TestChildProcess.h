#pragma once
// Servers, players and displays a test starts end with the test process: a case killed at its time
// limit, or one that crashed, would otherwise leave them running beside the cases that come after.
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <thread>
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

// Waits up to `limit` for a process the test did not start to end: gone, or a zombie left for
// whichever process adopted it to reap. One still running then is killed; returns whether it ended.
inline bool EndedWithin(pid_t pid, std::chrono::seconds limit)
{
    const auto ended = [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string id, name, state;
        return !(stat >> id >> name >> state) || state == "Z";
    };
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ended() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool gone = ended();
    if (!gone)
        kill(pid, SIGKILL);
    return gone;
}
} // namespace TestSupport
