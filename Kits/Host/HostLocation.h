#pragma once
// The location manager: position fixes and failures from a replay (`location ...` events) or, for a
// live session, from the QUARN_LOCATION setting ("<lat> <lon> <alt> <hacc> <vacc>", delivered once
// when updates start). No position is ever taken from the machine or the network. Main thread only.
#include <string>

struct HostLocationFix
{
    double latitude = 0, longitude = 0, altitude = 0;
    double horizontalAccuracy = 0, verticalAccuracy = 0;
    double timestamp = 0;  // seconds since 1970
};

class HostLocationDelegate
{
public:
    virtual ~HostLocationDelegate() = default;
    virtual void LocationManagerDidUpdate(const HostLocationFix& fix) = 0;
    virtual void LocationManagerDidFail(const std::string& description) = 0;
};

// The platform's one-kilometre accuracy, in metres.
constexpr double kHostLocationAccuracyKilometer = 1000.0;

class HostLocationManager
{
public:
    static HostLocationManager& Shared();

    void SetDelegate(HostLocationDelegate* delegate) { m_Delegate = delegate; }
    HostLocationDelegate* GetDelegate() const { return m_Delegate; }
    void SetDesiredAccuracy(double metres) { m_DesiredAccuracy = metres; }
    double GetDesiredAccuracy() const { return m_DesiredAccuracy; }
    void SetDistanceFilter(float metres) { m_DistanceFilter = metres; }
    float GetDistanceFilter() const { return m_DistanceFilter; }

    // Starts delivering; the setting's fix (when set and valid) arrives now.
    void StartUpdatingLocation();
    void StopUpdatingLocation() { m_Updating = false; }
    bool IsUpdating() const { return m_Updating; }

    // From the replay (or tests): handed to the delegate while updating. The fix's timestamp is
    // taken now.
    void DeliverFix(double latitude, double longitude, double altitude, double horizontalAccuracy,
                    double verticalAccuracy);
    void DeliverFailure(const std::string& description);

private:
    HostLocationDelegate* m_Delegate = nullptr;
    double m_DesiredAccuracy = 0;
    float m_DistanceFilter = 0;
    bool m_Updating = false;
};

// Parses "<lat> <lon> <alt> <hacc> <vacc>" (latitude -90..90, longitude -180..180, accuracies not
// negative); false for anything else.
bool ParseHostLocationFix(const std::string& text, HostLocationFix& out);
