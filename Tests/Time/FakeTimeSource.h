#pragma once
// A clock the test moves by hand. Sleeping advances it by the asked time unless told otherwise, and
// every reading may advance it a little, like a real clock that ticks while it is read.
#include <vector>

#include "Runtime/Input/TimeManager.h"

class FakeTimeSource final : public TimeSource
{
public:
    double Now() override
    {
        ++readings;
        double t = now;
        now += advancePerReading;
        return t;
    }
    void Sleep(double seconds) override
    {
        sleeps.push_back(seconds);
        now += seconds * sleepFraction;
    }

    double now = 100.0;
    double advancePerReading = 0.0;
    // Share of a requested sleep that actually passes (0: the clock stands still).
    double sleepFraction = 1.0;
    long readings = 0;
    std::vector<double> sleeps;
};
