#pragma once
// The location service's delegate and the process-wide location state it keeps: status 0 stopped, 2
// running, 3 failed, and the last known position, which stays after a failure.
#include "Kits/Host/HostLocation.h"

enum LocationServiceStatus
{
    kLocationServiceStopped = 0,
    kLocationServiceRunning = 2,
    kLocationServiceFailed = 3,
};

struct LastLocation
{
    double latitude = 0, longitude = 0, altitude = 0;
    double horizontalAccuracy = 0, verticalAccuracy = 0;
    double timestamp = 0;  // seconds since 1970
};

class LocationServiceDelegate : public HostLocationDelegate
{
public:
    void LocationManagerDidUpdate(const HostLocationFix& fix) override;
    void LocationManagerDidFail(const std::string& description) override;
};

// Makes the delegate the location manager's (one-kilometre accuracy, 500 m distance filter) and starts
// updates. Player start-up calls it.
void StartLocationService();
void StopLocationService();

int GetLocationServiceStatus();
LastLocation GetLastLocation();
// Back to stopped with no position (tests).
void ResetLocationService();
