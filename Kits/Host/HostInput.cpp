/*
 * Keeps process-wide host input state: the registered input sink, the last reported device
 * orientation, a shared accelerometer created on first use, and a steady clock that reads zero at
 * its first call.
 */
#include "Kits/Host/HostInput.h"
#include <chrono>

static HostInputSink* gInputSink = nullptr;
static int gDeviceOrientation = 1;

void SetHostInputSink(HostInputSink* sink)
{
    gInputSink = sink;
}

HostInputSink* GetHostInputSink()
{
    return gInputSink;
}

HostAccelerometer& HostAccelerometer::Shared()
{
    static HostAccelerometer accelerometer;
    return accelerometer;
}

void HostAccelerometer::Deliver(double x, double y, double z, double timestamp)
{
    if (!m_Delegate)
        return;
    // Set only when a delegate actually receives a sample, before it is called. A sample dropped
    // for lack of a delegate leaves the flag unchanged.
    m_Delivered = true;
    m_Delegate->AccelerometerDidAccelerate(x, y, z, timestamp);
}

int HostDeviceOrientation()
{
    return gDeviceOrientation;
}

void HostSetDeviceOrientation(int orientation)
{
    gDeviceOrientation = orientation;
}

double HostTimeSinceStartup()
{
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
