/*
 * Drives the location service through host replay scripts, the QUARN_LOCATION setting and direct
 * fixes from the shared host location manager, then checks the status, the last fix and the
 * manager's accuracy settings. The fixture resets the service before and after each test and
 * clears the setting, so each test starts stopped with no fix from the environment. Replay text is
 * parsed by ParseHostReplay and played by HostApplication::Run. The Observer delegate starts the
 * service only once launching has finished.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>

#include "Kits/Host/HostApplication.h"
#include "Kits/Host/HostLocation.h"
#include "Kits/Host/HostReplay.h"
#include "PlatformDependent/iPhonePlayer/LocationService.h"

namespace
{
// Parses replay text and records a test failure carrying the parser's message when the text is
// refused; the events vector is returned either way.
std::vector<HostReplayEvent> ParseOrFail(const std::string& text)
{
    std::vector<HostReplayEvent> events;
    std::string error;
    EXPECT_TRUE(ParseHostReplay(text, events, error)) << error;
    return events;
}

// Starts the location service once launching has finished, as the player does.
struct Observer : HostApplicationDelegate
{
    void ApplicationDidFinishLaunching(HostApplication&) override { StartLocationService(); }
};

class LocationServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetLocationService(); }
    void TearDown() override
    {
        ResetLocationService();
        // Cleared after every test because the second test sets it, and a leftover value would
        // give a later start an immediate fix.
        unsetenv("QUARN_LOCATION");
    }
};
}

TEST_F(LocationServiceTest, ReplayedFixesSetRunningWithTheirValuesAndAFailureKeepsThem)
{
    // Taken before the run, so the fix timestamps recorded during playback can be checked as no
    // older than this.
    const double before =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    HostApplication application;
    // Two fixes, then a failure, then quit, all at time 0; the fields run latitude, longitude,
    // altitude, horizontal and vertical accuracy. The second fix must survive the failure while
    // the status ends failed.
    application.SetReplay(ParseOrFail("0 location 48.5 -122.25 30 65 10\n"
                                      "0 location 48.75 -122.5 31.5 5 3\n"
                                      "0 location failed\n"
                                      "0 quit\n"));
    Observer observer;
    EXPECT_EQ(application.Run(observer), 0);
    EXPECT_EQ(GetLocationServiceStatus(), kLocationServiceFailed);
    const LastLocation last = GetLastLocation();
    EXPECT_EQ(last.latitude, 48.75);
    EXPECT_EQ(last.longitude, -122.5);
    EXPECT_EQ(last.altitude, 31.5);
    EXPECT_EQ(last.horizontalAccuracy, 5);
    EXPECT_EQ(last.verticalAccuracy, 3);
    EXPECT_GE(last.timestamp, before);
    // Starting the service leaves the shared manager at kilometre accuracy with a distance filter
    // of 500.
    EXPECT_EQ(HostLocationManager::Shared().GetDesiredAccuracy(), kHostLocationAccuracyKilometer);
    EXPECT_EQ(HostLocationManager::Shared().GetDistanceFilter(), 500.0f);

    // A fix arriving after the failure puts the status back to running and replaces the stored
    // fix.
    HostLocationManager::Shared().DeliverFix(1, 2, 3, 4, 5);
    EXPECT_EQ(GetLocationServiceStatus(), kLocationServiceRunning);
    EXPECT_EQ(GetLastLocation().latitude, 1);
}

TEST_F(LocationServiceTest, SettingGivesTheFirstFixAndNothingArrivesWhileStopped)
{
    // Delivered before the service starts, so it must be ignored and the status must stay stopped.
    HostLocationManager::Shared().DeliverFix(10, 20, 0, 1, 1);
    EXPECT_EQ(GetLocationServiceStatus(), kLocationServiceStopped);
    // Five numbers in the same order as a replay fix; starting the service takes them as its first
    // fix.
    setenv("QUARN_LOCATION", "51.5 -0.125 12 20 15", 1);
    StartLocationService();
    EXPECT_EQ(GetLocationServiceStatus(), kLocationServiceRunning);
    EXPECT_EQ(GetLastLocation().longitude, -0.125);
    EXPECT_EQ(GetLastLocation().verticalAccuracy, 15);
}

TEST(HostLocationReplay, RefusesMalformedLocationLines)
{
    const char* bad[] = {
        "0 location 1 2 3 4\n",         // too few
        "0 location 1 2 3 4 5 6\n",     // too many
        "0 location north 2 3 4 5\n",   // not a number
        "0 location 91 0 0 1 1\n",      // latitude out of range
        "0 location 0 181 0 1 1\n",     // longitude out of range
        "0 location 0 0 0 -1 1\n",      // negative accuracy
        "0 location nan 0 0 1 1\n",
        "0 location lost\n",
    };
    for (const char* text : bad)
    {
        std::vector<HostReplayEvent> events;
        std::string error;
        EXPECT_FALSE(ParseHostReplay(text, events, error)) << text;
        EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    }
    HostLocationFix fix;
    // Text after the five numbers is refused. Surrounding spaces, the range limits themselves and
    // zero accuracy are accepted.
    EXPECT_FALSE(ParseHostLocationFix("1 2 3 4 5 x", fix));
    EXPECT_TRUE(ParseHostLocationFix(" -90 180 -5 0 0 ", fix));
}
