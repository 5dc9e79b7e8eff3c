/*
 * Holds one shared location manager that forwards fixes and failures to its delegate only between
 * StartUpdatingLocation and StopUpdatingLocation. It also parses the five-number text form of a
 * fix. Starting updates reads the QUARN_LOCATION environment setting and, when that parses,
 * delivers its fix immediately, stamped with the wall clock.
 */
#include "Kits/Host/HostLocation.h"
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>

HostLocationManager& HostLocationManager::Shared()
{
    static HostLocationManager manager;
    return manager;
}

namespace
{
double SecondsSince1970()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}
}

bool ParseHostLocationFix(const std::string& text, HostLocationFix& out)
{
    std::istringstream in(text);
    HostLocationFix fix;
    // The timestamp is never read from the text. It stays 0 in the parsed fix, and DeliverFix
    // stamps its own.
    if (!(in >> fix.latitude >> fix.longitude >> fix.altitude >> fix.horizontalAccuracy >> fix.verticalAccuracy))
        return false;
    std::string rest;
    // Any sixth token rejects the whole line, e.g. "10 20 0 5 5 x".
    if (in >> rest)
        return false;
    for (double v : {fix.latitude, fix.longitude, fix.altitude, fix.horizontalAccuracy, fix.verticalAccuracy})
        if (!std::isfinite(v))
            return false;
    if (std::fabs(fix.latitude) > 90 || std::fabs(fix.longitude) > 180 || fix.horizontalAccuracy < 0 ||
        fix.verticalAccuracy < 0)
        return false;
    // out is written only on success and is left untouched on every rejection path.
    out = fix;
    return true;
}

void HostLocationManager::StartUpdatingLocation()
{
    m_Updating = true;
    const char* setting = std::getenv("QUARN_LOCATION");
    HostLocationFix fix;
    if (setting && ParseHostLocationFix(setting, fix))
        DeliverFix(fix.latitude, fix.longitude, fix.altitude, fix.horizontalAccuracy, fix.verticalAccuracy);
}

void HostLocationManager::DeliverFix(double latitude, double longitude, double altitude, double horizontalAccuracy,
                                     double verticalAccuracy)
{
    if (!m_Updating || !m_Delegate)
        return;
    HostLocationFix fix{latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy, SecondsSince1970()};
    m_Delegate->LocationManagerDidUpdate(fix);
}

void HostLocationManager::DeliverFailure(const std::string& description)
{
    if (m_Updating && m_Delegate)
        m_Delegate->LocationManagerDidFail(description);
}
