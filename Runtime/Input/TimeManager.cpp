#include "Runtime/Input/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "Runtime/Threads/Thread.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(TimeManager)

namespace
{
int64_t MonotonicNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class SystemTimeSource final : public TimeSource
{
public:
    double Now() override { return GetTimeSinceStartup(); }
    void Sleep(double seconds) override { ThreadSleep(seconds); }
};

const double kDefaultFrameStep = 0.02;
// The smallest step a frame may take, so two frames never share a time.
const double kMinimumFrameStep = double(0.00001f);
// How many clock readings the limiter takes before it checks that the clock moves at all.
const int kReadingsPerClockCheck = 1000;
// The console form of the time-scale error reports this line; keep it stable across edits.
const int kTimeScaleErrorLine = 340;
}

double GetTimeSinceStartup()
{
    // The first caller fixes the start; the static's initialisation is thread-safe.
    static const int64_t start = MonotonicNanoseconds();
    return double(MonotonicNanoseconds() - start) * 0.000000001;
}

float SafeReciprocal(float x)
{
    return x > 0.00001f ? 1.0f / x : 1.0f;
}

TimeSource& GetSystemTimeSource()
{
    static SystemTimeSource source;
    return source;
}

TimeManager::TimeManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
{
    m_TimeSource = &GetSystemTimeSource();
    m_FixedTime = m_FrameTime = m_ActiveTime = TimeHolder {0.0, 0.0, 0.0f, 0.0f};
    m_TimeScale = 1.0f;
    m_FixedTime.m_DeltaTime = 0.02f;
    m_MaximumTimestep = 1.0f / 3.0f;
    m_CullingFrameIndex = 0;
    m_IsInsideFixedStep = false;
    m_LastFrameMark = 0.0;
    ResetTime();
}

TimeManager::~TimeManager() = default;

void TimeManager::SetTimeSource(TimeSource* source)
{
    m_TimeSource = source ? source : &GetSystemTimeSource();
}

void TimeManager::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    // The comparisons are written so that a NaN step from a damaged file lands on the lower limit.
    float delta = m_FixedTime.m_DeltaTime;
    if (!(delta >= 0.0001f))
        delta = 0.0001f;
    else if (delta > 10.0f)
        delta = 10.0f;
    m_FixedTime.m_DeltaTime = delta;
    if (!(m_MaximumTimestep >= m_FixedTime.m_DeltaTime))
        m_MaximumTimestep = m_FixedTime.m_DeltaTime;
}

void TimeManager::SetFixedDeltaTime(float delta)
{
    m_FixedTime.m_DeltaTime = delta;
    CheckConsistency();
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;
}

void TimeManager::SetMaximumTimestep(float maximum)
{
    m_MaximumTimestep = maximum;
    CheckConsistency();
}

void TimeManager::ResetTime()
{
    m_FrameTime.m_CurFrameTime = m_FrameTime.m_LastFrameTime = 0.0;
    m_FixedTime.m_CurFrameTime = m_FixedTime.m_LastFrameTime = 0.0;
    m_FrameCount = 0;
    m_ScaledFrames = 0.0;
    m_RenderFrameCount = 0;
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;
    m_FrameTime.m_DeltaTime = 0.02f;
    m_FrameTime.m_InvDeltaTime = 50.0f;
    m_ActiveTime = m_FrameTime;
    m_FirstFrameAfterReset = true;
    m_UseDefaultStep = true;
    m_FirstFixedStepAfterReset = true;
    m_ZeroTime = m_RealtimeOrigin = m_TimeSource->Now();
}

void TimeManager::SetTime(double time)
{
    m_FrameTime.m_LastFrameTime = m_FrameTime.m_CurFrameTime;
    m_FrameTime.m_CurFrameTime = time;
    m_FrameTime.m_DeltaTime = time == 0.0 ? 0.02f : float(time - m_FrameTime.m_LastFrameTime);
    m_FrameTime.m_InvDeltaTime = SafeReciprocal(m_FrameTime.m_DeltaTime);
    m_ActiveTime = m_FrameTime;
    // Real time is measured from this frame on, so a scaled or clamped frame does not pile up.
    m_ZeroTime = m_TimeSource->Now() - time;
}

void TimeManager::Update()
{
    m_TimeSource->FrameStarted();
    m_FrameCount++;
    m_RenderFrameCount++;

    if (m_FirstFrameAfterReset)
    {
        m_FirstFrameAfterReset = false;
        return;
    }

    const double frameRate = m_TimeSource->FrameRate();
    if (frameRate > 0.0)
    {
        // A pause or a long frame changes nothing here: the next frame is one step later.
        m_UseDefaultStep = false;
        m_ScaledFrames += double(m_TimeScale);
        SetTime(m_ScaledFrames / frameRate);
        return;
    }

    double current = m_FrameTime.m_CurFrameTime;
    if (m_UseDefaultStep)
    {
        m_UseDefaultStep = false;
        SetTime(current + double(m_TimeScale) * kDefaultFrameStep);
        return;
    }

    double real = m_TimeSource->Now() - m_ZeroTime;
    double elapsed = real - current;
    if (elapsed > m_MaximumTimestep)
        SetTime(current + double(m_MaximumTimestep) * double(m_TimeScale));
    else if (elapsed < kMinimumFrameStep)
        SetTime(current + kMinimumFrameStep);
    else if (std::fabs(m_TimeScale - 1.0f) < 0.000001f)
    {
        m_FrameTime.m_LastFrameTime = current;
        m_FrameTime.m_CurFrameTime = real;
        m_FrameTime.m_DeltaTime = float(elapsed);
        m_FrameTime.m_InvDeltaTime = SafeReciprocal(m_FrameTime.m_DeltaTime);
        m_ActiveTime = m_FrameTime;
    }
    else
        SetTime(current + double(float(elapsed) * m_TimeScale));
}

bool TimeManager::AdvanceFixedStep()
{
    double next = m_FixedTime.m_CurFrameTime + double(m_FixedTime.m_DeltaTime);
    if (next > m_FrameTime.m_CurFrameTime && !m_FirstFixedStepAfterReset)
    {
        m_ActiveTime = m_FrameTime;
        m_IsInsideFixedStep = false;
        return false;
    }

    m_FixedTime.m_LastFrameTime = m_FixedTime.m_CurFrameTime;
    if (!m_FirstFixedStepAfterReset)
        m_FixedTime.m_CurFrameTime = next;
    m_ActiveTime = m_FixedTime;
    m_FirstFixedStepAfterReset = false;
    m_IsInsideFixedStep = true;
    return true;
}

void TimeManager::LimitFrameRate(float targetRate)
{
    TimeSource& clock = *m_TimeSource;
    double now = clock.Now();
    if (targetRate > 0.0f)
    {
        double period = 1.0 / double(targetRate) - 0.0001;
        double sinceMark = now - m_LastFrameMark;
        if (period > sinceMark)
        {
            // Never wait longer than one frame, whatever the mark says.
            clock.Sleep(std::min(period - sinceMark, period));

            // Sleeping may return early; finish the wait on the clock. A clock that stands still
            // would hold the frame for ever, so the wait ends when it has not moved for a while,
            // and the mark then restarts from the clock instead of running ahead of it.
            double reading = clock.Now();
            double checkedReading = reading;
            int readings = 0;
            bool clockStands = false;
            while (period > reading - m_LastFrameMark)
            {
                reading = clock.Now();
                if (++readings == kReadingsPerClockCheck)
                {
                    if (reading == checkedReading)
                    {
                        clockStands = true;
                        break;
                    }
                    checkedReading = reading;
                    readings = 0;
                }
            }
            // Whole periods keep the pace steady when single frames wake a little late.
            m_LastFrameMark = clockStands ? reading : m_LastFrameMark + period;
            return;
        }
    }
    m_LastFrameMark = now;
}

void TimeManager::SetTimeScale(float scale)
{
    // Written as "below 100" so that NaN is refused too. Zero and negative scales are allowed:
    // scripts use 0 to freeze game time.
    if (scale < 100.0f)
        m_TimeScale = scale;
    else
        LogMessage("Time.timeScale is out of range. Needs to be between 0.01 and 100.", 0, QUARN_LOG_SOURCE,
                   kTimeScaleErrorLine, kLogModeError);
}

double TimeManager::GetRealTimeSeconds() const
{
    return m_TimeSource->Now() - m_RealtimeOrigin;
}

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTime.m_DeltaTime, "Fixed Timestep", 0x800);
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep", 0x800);
    transfer.Transfer(m_TimeScale, "m_TimeScale", 0x800);
}

IMPLEMENT_OBJECT_SERIALIZE(TimeManager)

TimeManager& GetTimeManager()
{
    return *GetTimeManagerPtr();
}

TimeManager* GetTimeManagerPtr()
{
    return GetManagerFromTableAs<TimeManager>(kTimeManager);
}
