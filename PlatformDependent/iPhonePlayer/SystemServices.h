#pragma once
// Small platform queries and commands used by the engine and the scripts.
#include <string>

// 0-39 for the languages of the language table, 40 when unknown. Computed once.
int GetSystemLanguage();
// The table lookup: a code of exactly two letters, compared ignoring case; 40 otherwise.
int SystemLanguageFromCode(const std::string& code);

// Folders under the user's XDG folders, created on first use; no trailing slash.
std::string GetDocumentsPath();
std::string GetCachesPath();

// 0 not reachable, 1 through a carrier network, 2 through a local network.
int GetInternetReachability();

// Hardware generation code of the device table; 0 for every model not in it. Computed once.
int GetDeviceGeneration();
int DeviceGenerationFromModel(const std::string& model);
// The interface idiom of a device generation: 1 for the tablets, 0 for everything else.
int UserInterfaceIdiomFromGeneration(int generation);

// True when minimum <= the system version < maximum, comparing numerically part by part.
// The version compared is the simulated device's (GetSimulatedOSVersion), never the host kernel's.
bool IsOSVersionInRange(const char* minimum, const char* maximum);
// "4.3", or QUARN_OS_VERSION when set: the device system version the game sees.
std::string GetSimulatedOSVersion();
// -1, 0 or 1: versions compared numerically part by part ("4.10" is above "4.2").
int CompareVersionNumbers(const std::string& a, const std::string& b);
std::string GetSystemVersion();

int GetProcessorCount();

void SetIdleTimerEnabled(int value);
bool IsIdleTimerEnabled();

void SetPlatformScreenSize(int width, int height);
void GetPlatformScreenSize(int& width, int& height);

// Logged, never executed: opening links is left to the person at the machine.
void OpenURL(const std::string& url);

std::string GetSystemCopyBuffer();
void SetSystemCopyBuffer(const std::string& text);
