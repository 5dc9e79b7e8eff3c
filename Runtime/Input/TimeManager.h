#pragma once
// Game time: frame time, fixed steps, time scale, and the frame-rate limiter.
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"

// Seconds on the monotonic clock since the first call in this process. Any thread may call it;
// the player calls it first during start-up so that 0 is the start of the process.
double GetTimeSinceStartup();

// 1/x, or 1 where x is too small (or not positive) to give a usable reciprocal.
float SafeReciprocal(float x);

// Where the time manager reads the clock and how the limiter waits. Tests install their own so
// that they, not the machine, decide how much time passes.
class TimeSource
{
public:
    virtual ~TimeSource() = default;
    virtual double Now() = 0;
    virtual void Sleep(double seconds) = 0;
    // Frames a second of a clock that moves by whole frames only, 0 for a running clock. With
    // such a clock every frame takes exactly one frame's step (times the time scale), so game
    // time follows the frame count, not how long the frames took.
    virtual double FrameRate() const { return 0.0; }
    // Told by the time manager as each frame starts.
    virtual void FrameStarted() {}
};

// A clock that moves by 1/rate seconds as each frame starts and never sleeps: a replay under it
// plays the same game however fast the machine is. The player advances it by hand for frames
// that do not run the loop (while paused), so the replay's clock goes on.
class FixedFrameClock final : public TimeSource
{
public:
    explicit FixedFrameClock(double rate = 30.0) : m_Rate(rate) {}
    double Now() override { return double(m_Frames) / m_Rate; }
    void Sleep(double) override {}
    double FrameRate() const override { return m_Rate; }
    void FrameStarted() override { AdvanceFrame(); }
    void AdvanceFrame() { ++m_Frames; }
    int64_t GetFrames() const { return m_Frames; }

private:
    double m_Rate;
    int64_t m_Frames = 0;
};

// GetTimeSinceStartup and ThreadSleep.
TimeSource& GetSystemTimeSource();

class TimeManager : public GlobalGameManager
{
public:
    // Current and previous time, their difference and its reciprocal.
    struct TimeHolder
    {
        double m_CurFrameTime;
        double m_LastFrameTime;
        float m_DeltaTime;
        float m_InvDeltaTime;
    };

    REGISTER_DERIVED_CLASS(TimeManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE(TimeManager)
public:
    TimeManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~TimeManager() override;

    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override;

    // Advances frame time by one frame.
    void Update();
    // True while one more fixed step is due; the active time is the fixed time during a step.
    bool AdvanceFixedStep();
    // Keeps frames at least 1/targetRate apart; a rate of 0 or below only records the frame mark.
    void LimitFrameRate(float targetRate);
    void ResetTime();
    // The next advancing frame takes the default step instead of the real interval (after a pause).
    void SetFirstFrameFlag() { m_UseDefaultStep = true; }
    void SetTimeScale(float scale);
    double GetRealTimeSeconds() const;

    // What readers see: frame values, or the fixed values while a fixed step runs.
    double GetCurTime() const { return m_ActiveTime.m_CurFrameTime; }
    double GetLastFrameTime() const { return m_ActiveTime.m_LastFrameTime; }
    float GetDeltaTime() const { return m_ActiveTime.m_DeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.m_InvDeltaTime; }

    double GetFixedTime() const { return m_FixedTime.m_CurFrameTime; }
    float GetFixedDeltaTime() const { return m_FixedTime.m_DeltaTime; }
    double GetFrameTime() const { return m_FrameTime.m_CurFrameTime; }
    float GetFrameDeltaTime() const { return m_FrameTime.m_DeltaTime; }

    int GetFrameCount() const { return m_FrameCount; }
    int GetRenderFrameCount() const { return m_RenderFrameCount; }
    int GetCullingFrameIndex() const { return m_CullingFrameIndex; }
    void IncreaseCullingFrameIndex() { m_CullingFrameIndex++; }
    bool IsUsingFixedTimeStep() const { return m_IsInsideFixedStep; }

    float GetTimeScale() const { return m_TimeScale; }
    float GetMaximumTimestep() const { return m_MaximumTimestep; }
    // Both keep the limits a loaded manager is checked against.
    void SetFixedDeltaTime(float delta);
    void SetMaximumTimestep(float maximum);

    double GetZeroTime() const { return m_ZeroTime; }
    double GetLastFrameMark() const { return m_LastFrameMark; }

    // null restores the system clock.
    void SetTimeSource(TimeSource* source);
    TimeSource& GetTimeSource() const { return *m_TimeSource; }

private:
    void SetTime(double time);

    TimeHolder m_FixedTime;
    TimeHolder m_FrameTime;
    TimeHolder m_ActiveTime;
    bool m_FirstFrameAfterReset;
    bool m_UseDefaultStep;
    bool m_FirstFixedStepAfterReset;
    int m_FrameCount;
    // Under a whole-frame clock: the frames since the reset, each counted by the time scale it
    // ran at. Time is this over the rate, so a time scale of 1 reads exactly frames / rate.
    double m_ScaledFrames;
    int m_RenderFrameCount;
    int m_CullingFrameIndex;
    double m_ZeroTime;
    double m_RealtimeOrigin;
    bool m_IsInsideFixedStep;
    float m_TimeScale;
    float m_MaximumTimestep;
    double m_LastFrameMark;
    TimeSource* m_TimeSource;
};

TimeManager& GetTimeManager();
TimeManager* GetTimeManagerPtr();
