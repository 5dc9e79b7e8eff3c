#pragma once
// Questions about the machine and the session, and the few system commands the
// engine issues (idle timer, clipboard).
#include <string>
#include <vector>

// The user's preferred languages, most preferred first, as language codes without
// territory, codeset or modifier ("fr_CA.UTF-8" gives "fr"). Read from LANGUAGE (a
// colon-separated list), else the first of LC_ALL, LC_MESSAGES and LANG that is set.
// The C and POSIX locales name no language and are skipped.
std::vector<std::string> HostPreferredLanguages();

// The machine's hardware name ("x86_64"), or QUARN_DEVICE_MODEL when set; empty when unknown.
std::string HostMachineModel();
int HostProcessorCount();

enum HostReachability
{
    kHostNotReachable = 0,
    kHostReachableViaCarrier = 1,
    kHostReachableViaLocalNetwork = 2,
};
// Whether some network interface other than loopback is up and has an address.
// Desktop machines have no carrier network.
HostReachability HostGetReachability();

// The screen saver follows the idle timer while a window is open.
void HostSetIdleTimerDisabled(bool disabled);
bool HostIsIdleTimerDisabled();

// The desktop clipboard while a window is open; a process-local text otherwise.
