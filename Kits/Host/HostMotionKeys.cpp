/*
 * Turns the I, J, K, L and H keys into samples for the shared HostAccelerometer. OnKey records key
 * state and marks the keys engaged. Pump, once per frame, turns that state into one sample through
 * GetAcceleration, advances any shake, and disengages after the first resting sample goes out.
 */
#include "Kits/Host/HostMotionKeys.h"

#include <algorithm>
#include <cmath>

#include "Kits/Host/HostInput.h"

HostMotionKeys& HostMotionKeys::Shared()
{
    static HostMotionKeys keys;
    return keys;
}

void HostMotionKeys::Reset()
{
    *this = HostMotionKeys();
}

bool HostMotionKeys::OnKey(const std::string& name, bool down)
{
    bool* key = nullptr;
    if (name == "I")
        key = &m_Forward;
    else if (name == "K")
        key = &m_Back;
    else if (name == "J")
        key = &m_Left;
    else if (name == "L")
        key = &m_Right;
    else if (name == "H")
    {
        // H has no held state. Only its press requests a shake, which Pump starts on its next
        // call. Releasing H still engages the keys, so one resting sample follows.
        if (down)
            m_ShakeRequested = true;
        m_Engaged = true;
        return true;
    }
    if (!key)
        return false;
    *key = down;
    m_Engaged = true;
    return true;
}

void HostMotionKeys::GetAcceleration(double now, double& x, double& y, double& z) const
{
    const double s = std::sin(kTiltDegrees * 3.14159265358979323846 / 180.0);
    // Example: with L held, s = sin 35° ≈ 0.574, so x ≈ 0.574, y = 0 and z = -sqrt(1 - 0.329) ≈
    // -0.819, which keeps the vector at 1 g.
    x = (m_Right ? s : 0.0) - (m_Left ? s : 0.0);
    y = (m_Back ? s : 0.0) - (m_Forward ? s : 0.0);
    z = -std::sqrt(std::max(0.0, 1.0 - x * x - y * y));
    if (m_ShakeStart >= 0 && now - m_ShakeStart < kShakeSeconds)
        x += (m_ShakeSample % 2 == 0) ? kShakeG : -kShakeG;
}

void HostMotionKeys::Pump(double now)
{
    if (!m_Engaged)
    {
        if (!HostAccelerometer::Shared().HasDeliveredSample())
            HostAccelerometer::Shared().Deliver(0.0, 0.0, -1.0, now);
        return;
    }
    if (m_ShakeRequested)
    {
        m_ShakeRequested = false;
        m_ShakeStart = now;
        m_ShakeSample = 0;
    }
    double x, y, z;
    GetAcceleration(now, x, y, z);
    HostAccelerometer::Shared().Deliver(x, y, z, now);
    const bool shaking = m_ShakeStart >= 0 && now - m_ShakeStart < kShakeSeconds;
    if (shaking)
        ++m_ShakeSample;
    else
        m_ShakeStart = -1;
    // The resting sample just went out: stay quiet until a motion key is used again.
    if (!shaking && !m_Forward && !m_Back && !m_Left && !m_Right)
        m_Engaged = false;
}
