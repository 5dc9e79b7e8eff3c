/*
 * Answers platform questions from host services: language and device tables, folders,
 * reachability, processor count, idle timer, the screen size recorded at startup and a
 * process-local copy buffer. Language and device generation are computed once and cached in
 * function-local statics. Version checks compare a configurable simulated version, not the host
 * kernel's. Opening a link only logs it.
 */
#include "PlatformDependent/iPhonePlayer/SystemServices.h"
#include "Kits/Host/HostFiles.h"
#include "Kits/Host/HostSystem.h"
#include "Kits/Host/HostUserDefaults.h"
#include "Runtime/Utilities/LogAssert.h"
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/utsname.h>

int SystemLanguageFromCode(const std::string& code)
{
    static const struct { const char* code; int value; } kLanguages[] = {
        {"af", 0}, {"ar", 1}, {"eu", 2}, {"be", 3}, {"bg", 4}, {"ca", 5}, {"zh", 6}, {"hr", 31}, {"cs", 7},
        {"da", 8}, {"nl", 9}, {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15},
        {"el", 16}, {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21},
        {"ja", 22}, {"ko", 23}, {"lv", 24}, {"lt", 25}, {"no", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29},
        {"ru", 30}, {"sr", 31}, {"sk", 32}, {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37},
        {"uk", 38}, {"vi", 39}};
    // Only two-letter codes are looked up: "En" lowercases to "en" and gives 10, while "eng" or
    // "en-US" give 40 at once. Some codes share a value, such as "iw" and "he" (17) or "hr" and
    // "sr" (31).
    if (code.size() != 2)
        return 40;
    const char lower[3] = {static_cast<char>(std::tolower(static_cast<unsigned char>(code[0]))),
                           static_cast<char>(std::tolower(static_cast<unsigned char>(code[1]))), 0};
    for (const auto& entry : kLanguages)
        if (lower[0] == entry.code[0] && lower[1] == entry.code[1])
            return entry.value;
    return 40;
}

int GetSystemLanguage()
{
    // -1 marks a value not yet computed; the first call stores a result that is never -1, so later
    // calls skip the lookup. An empty preferred-language list gives 40.
    static int language = -1;
    if (language == -1)
    {
        language = 40;
        const std::vector<std::string> languages = HostPreferredLanguages();
        if (!languages.empty())
            language = SystemLanguageFromCode(languages.front());
    }
    return language;
}

static std::string AppFolder(const std::string& base)
{
    const std::string folder = base + "/" + HostUserDefaults::StandardApplicationName();
    // A failed creation only warns; the path is returned either way.
    if (!HostCreateFolders(folder))
        WarningString("Could not create folder " + folder);
    return folder;
}

std::string GetDocumentsPath()
{
    return AppFolder(HostDataFolder());
}

std::string GetCachesPath()
{
    return AppFolder(HostCacheFolder());
}

int GetInternetReachability()
{
    return static_cast<int>(HostGetReachability());
}

int DeviceGenerationFromModel(const std::string& model)
{
    static const struct { const char* model; int value; } kModels[] = {
        {"iPhone1,1", 1}, {"iPhone1,2", 2}, {"iPhone2,1", 3}, {"iPod1,1", 4}, {"iPod2,1", 5},
        {"iPod3,1", 6}, {"iPad1,1", 7}, {"iPhone3,1", 8}, {"iPhone3,2", 8}, {"iPod4,1", 9},
        {"iPad2,1", 10}, {"iPad2,2", 10}, {"iPad2,3", 10}};
    // Exact, case-sensitive match; several models share a generation, such as the three that give
    // 10.
    for (const auto& entry : kModels)
        if (model == entry.model)
            return entry.value;
    return 0;
}

int UserInterfaceIdiomFromGeneration(int generation)
{
    return generation == 7 || generation == 10 ? 1 : 0;
}

int GetDeviceGeneration()
{
    static bool computed = false;
    static int generation = 0;
    if (!computed)
    {
        generation = DeviceGenerationFromModel(HostMachineModel());
        computed = true;
    }
    return generation;
}

int CompareVersionNumbers(const std::string& a, const std::string& b)
{
    // Each round reads one run of digits from each string, with a missing part counting as 0, then
    // skips one separator. "4.10" against "4.2": 4 equals 4, then 10 beats 2, giving 1; "4"
    // against "4.0.0" gives 0.
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size())
    {
        unsigned long long x = 0, y = 0;
        while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i])))
            x = x * 10 + static_cast<unsigned>(a[i++] - '0');
        while (j < b.size() && std::isdigit(static_cast<unsigned char>(b[j])))
            y = y * 10 + static_cast<unsigned>(b[j++] - '0');
        if (x != y)
            return x < y ? -1 : 1;
        // Skip the separator (or any non-digit) between parts.
        if (i < a.size())
            ++i;
        if (j < b.size())
            ++j;
    }
    return 0;
}

std::string GetSystemVersion()
{
    utsname info;
    if (uname(&info) != 0)
        return "0";
    // "6.1.0-13-amd64" -> "6.1.0": only the numeric release counts.
    std::string release = info.release;
    // When the release holds only digits and dots, find returns npos and substr keeps the whole
    // string.
    const size_t end = release.find_first_not_of("0123456789.");
    return release.substr(0, end);
}

std::string GetSimulatedOSVersion()
{
    // Game code branches on device system versions; the host kernel's numbers mean nothing there.
    const char* setting = std::getenv("QUARN_OS_VERSION");
    // An empty variable counts as unset.
    return setting && *setting ? setting : "4.3";
}

bool IsOSVersionInRange(const char* minimum, const char* maximum)
{
    const std::string version = GetSimulatedOSVersion();
    // A null bound is compared as "", whose every part counts as 0.
    return CompareVersionNumbers(version, minimum ? minimum : "") >= 0 &&
           CompareVersionNumbers(version, maximum ? maximum : "") < 0;
}

int GetProcessorCount()
{
    return HostProcessorCount();
}

void SetIdleTimerEnabled(int value)
{
    // The host stores the opposite flag: 0 disables the idle timer, and any other value re-enables
    // it.
    HostSetIdleTimerDisabled(value == 0);
}

bool IsIdleTimerEnabled()
{
    return !HostIsIdleTimerDisabled();
}

// Both stay 0 until SetPlatformScreenSize runs; InitScreenManager reads them, so the size must be
// set before it.
static int gScreenWidth = 0;
static int gScreenHeight = 0;

void SetPlatformScreenSize(int width, int height)
{
    // The screen manager reads these once it exists.
    gScreenWidth = width;
    gScreenHeight = height;
}

void GetPlatformScreenSize(int& width, int& height)
{
    width = gScreenWidth;
    height = gScreenHeight;
}

void OpenURL(const std::string& url)
{
    LogString("OpenURL: " + url + " (not opened)");
}

// The copy buffer is the engine's own string: text copied in the game never reaches the desktop's
// clipboard, and the desktop's never appears in the game.
static std::mutex gCopyBufferMutex;
static std::string gCopyBuffer;

std::string GetSystemCopyBuffer()
{
    std::lock_guard<std::mutex> lock(gCopyBufferMutex);
    // The string is copied out while the lock is held.
    return gCopyBuffer;
}

void SetSystemCopyBuffer(const std::string& text)
{
    std::lock_guard<std::mutex> lock(gCopyBufferMutex);
    gCopyBuffer = text;
}
