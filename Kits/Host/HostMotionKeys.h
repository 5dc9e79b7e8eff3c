#pragma once
// Keys that tilt and shake the device where there is no accelerometer (a desktop window, or a replay
// that types keys). I / K tilt the top away / toward the player, J / L tilt to the left / right, and
// H shakes the device for a moment. While any of them is in use, every pump hands the accelerometer
// delegate a sample of the tilted device; once they are all released one resting sample follows and
// the keys fall silent again, so recorded samples are never overwritten by a device at rest. Until the
// accelerometer's delegate has had any sample at all, the keys answer for a device lying at rest, as a
// phone's sensor answers as soon as it is registered.
#include <string>

class HostMotionKeys
{
public:
    static HostMotionKeys& Shared();

    // True when the key is one of the motion keys (its state is taken either way).
    bool OnKey(const std::string& name, bool down);
    // Once per frame: delivers the device's acceleration through HostAccelerometer when engaged.
    void Pump(double now);
    // The acceleration the keys give at time now, in g: a device lying flat reads (0, 0, -1).
    void GetAcceleration(double now, double& x, double& y, double& z) const;
    bool IsEngaged() const { return m_Engaged; }
    void Reset();

    // Tilt of a held key, and how long and how hard a shake is.
    static constexpr double kTiltDegrees = 35.0;
    static constexpr double kShakeSeconds = 0.3;
    static constexpr double kShakeG = 2.5;

private:
    bool m_Forward = false, m_Back = false, m_Left = false, m_Right = false;
    bool m_ShakeRequested = false;
    double m_ShakeStart = -1;
    bool m_Engaged = false;
    int m_ShakeSample = 0;
};
