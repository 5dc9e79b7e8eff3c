#pragma once
// Wall time of the start-up steps, so the slow ones show on the real bundle. With --startup-times
// (QUARN_STARTUP_TIMES=1) each step prints "startup <step>: <ms> ms" when it ends, and the
// milestones (the shell starting the player, the first frame) print "startup <milestone>: <ms> ms
// after launch"; otherwise nothing is printed.

// Times the scope it lives in as one step.
class StartupStep
{
public:
    explicit StartupStep(const char* name);
    ~StartupStep();
    StartupStep(const StartupStep&) = delete;
    StartupStep& operator=(const StartupStep&) = delete;

private:
    const char* m_Name;
    double m_Begin;
};

// Milliseconds since the process started (the kernel's start time, so loading the executable's
// libraries counts too).
double MillisecondsSinceLaunch();

void ReportStartupMilestone(const char* name);
