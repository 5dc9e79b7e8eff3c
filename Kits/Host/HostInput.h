#pragma once
// Input as the host delivers it, live (SDL window: mouse as one finger, keys) or
// replayed from a file. The engine implements HostInputSink and registers it; the
// host calls it on the main thread, before the frame that should see the input.
#include <string>

enum HostTouchPhase
{
    kHostTouchBegan = 0,
    kHostTouchMoved = 1,
    kHostTouchStationary = 2,
    kHostTouchEnded = 3,
    kHostTouchCancelled = 4,
};

struct HostTouch
{
    int id = 0;                  // finger identity, stable from began to ended/cancelled
    HostTouchPhase phase = kHostTouchBegan;
    float x = 0, y = 0;          // drawable pixels, origin at the top-left corner
    double timestamp = 0;        // seconds, HostTimeSinceStartup clock
};

class HostInputSink
{
public:
    virtual ~HostInputSink() = default;
    virtual void OnTouch(const HostTouch& touch) = 0;
    // Platform orientation value (1 portrait, 2 upside down, 3 landscape left, 4 landscape right).
    virtual void OnDeviceOrientation(int orientation) = 0;
    // Key names are SDL's ("Space", "Escape", "Left Shift", "A").
    virtual void OnKey(const std::string& name, bool down) = 0;
    // Composed text typed while the keyboard takes text (UTF-8); see HostTextInput.h.
    virtual void OnText(const std::string& utf8) {}
};

void SetHostInputSink(HostInputSink* sink);
HostInputSink* GetHostInputSink();

// Receives accelerometer samples while registered, like the device's motion delegate.
class HostAccelerometerDelegate
{
public:
    virtual ~HostAccelerometerDelegate() = default;
    virtual void AccelerometerDidAccelerate(double x, double y, double z, double timestamp) = 0;
};

class HostAccelerometer
{
public:
    static HostAccelerometer& Shared();
    void SetDelegate(HostAccelerometerDelegate* delegate) { m_Delegate = delegate; }
    HostAccelerometerDelegate* GetDelegate() const { return m_Delegate; }
    void SetUpdateInterval(double seconds) { m_UpdateInterval = seconds; }
    double GetUpdateInterval() const { return m_UpdateInterval; }
    // Hands a sample to the delegate; dropped when none is registered.
    void Deliver(double x, double y, double z, double timestamp);
    // Whether a delegate has had a sample since the last ForgetSamples (a new session).
    bool HasDeliveredSample() const { return m_Delivered; }
    void ForgetSamples() { m_Delivered = false; }

private:
    HostAccelerometerDelegate* m_Delegate = nullptr;
    bool m_Delivered = false;
    double m_UpdateInterval = 0;
};

// The device's current orientation as last reported (1 until a change arrives).
int HostDeviceOrientation();
void HostSetDeviceOrientation(int orientation);

// Monotonic seconds since the first call.
double HostTimeSinceStartup();
