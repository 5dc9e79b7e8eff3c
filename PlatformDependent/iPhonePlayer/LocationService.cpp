/*
 * Keeps the process-wide location state that the host location manager feeds. The delegate's
 * callbacks set the status and copy each fix. The start, stop and reset functions drive the shared
 * manager.
 */
#include "PlatformDependent/iPhonePlayer/LocationService.h"

namespace
{
LocationServiceDelegate gDelegate;
int gStatus = kLocationServiceStopped;
LastLocation gLast;
}

void LocationServiceDelegate::LocationManagerDidUpdate(const HostLocationFix& fix)
{
    // Any fix marks the service running, including one that arrives after a failure.
    gStatus = kLocationServiceRunning;
    gLast.latitude = fix.latitude;
    gLast.longitude = fix.longitude;
    gLast.altitude = fix.altitude;
    gLast.horizontalAccuracy = fix.horizontalAccuracy;
    gLast.verticalAccuracy = fix.verticalAccuracy;
    gLast.timestamp = fix.timestamp;
}

void LocationServiceDelegate::LocationManagerDidFail(const std::string&)
{
    // The description is dropped and the last position is kept.
    gStatus = kLocationServiceFailed;
}

void StartLocationService()
{
    HostLocationManager& manager = HostLocationManager::Shared();
    manager.SetDelegate(&gDelegate);
    manager.SetDesiredAccuracy(kHostLocationAccuracyKilometer);
    manager.SetDistanceFilter(500.0f);
    manager.StartUpdatingLocation();
}

void StopLocationService()
{
    HostLocationManager::Shared().StopUpdatingLocation();
    // Stopping changes only the status; ResetLocationService is what clears the position.
    gStatus = kLocationServiceStopped;
}

int GetLocationServiceStatus()
{
    return gStatus;
}

LastLocation GetLastLocation()
{
    return gLast;
}

void ResetLocationService()
{
    StopLocationService();
    HostLocationManager::Shared().SetDelegate(nullptr);
    gLast = LastLocation();
}
