/*
 * Answers host questions from the environment and the operating system: preferred languages from
 * the locale variables, a machine model from an override or uname, the processor count, a coarse
 * reachability from the network interfaces, and the idle timer setting. Only the idle timer
 * functions share state: a flag guarded by one mutex, together with the SDL screen-saver calls.
 */
#include "Kits/Host/HostSystem.h"
#include <SDL2/SDL.h>
#include <cstdlib>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

static std::string LanguageOfLocale(const std::string& locale)
{
    // Keeps what comes before the territory, codeset, modifier or dash: "en_GB.UTF-8" gives "en",
    // "pt-BR" gives "pt", and "C.UTF-8" gives "C", which is dropped because it names no language.
    const size_t end = locale.find_first_of("_.@-");
    std::string language = locale.substr(0, end);
    if (language == "C" || language == "POSIX")
        return std::string();
    return language;
}

std::vector<std::string> HostPreferredLanguages()
{
    std::vector<std::string> languages;
    // LANGUAGE only counts when a locale is set at all, as in the C library's lookup.
    const char* list = std::getenv("LANGUAGE");
    const char* locale = nullptr;
    // The first variable that is set and non-empty wins, taken in this order.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(name);
        if (value && *value)
        {
            locale = value;
            break;
        }
    }
    if (list && *list && locale && LanguageOfLocale(locale) != "")
    {
        std::string entries = list;
        size_t start = 0;
        // The <= reads the entry after the last colon too; empty and C entries are skipped.
        // Example: LANGUAGE "fr:de_DE" with LANG "en_US.UTF-8" gives fr, de.
        while (start <= entries.size())
        {
            size_t colon = entries.find(':', start);
            if (colon == std::string::npos)
                colon = entries.size();
            const std::string language = LanguageOfLocale(entries.substr(start, colon - start));
            if (!language.empty())
                languages.push_back(language);
            start = colon + 1;
        }
        // A LANGUAGE with no usable entry falls back to the locale's own language.
        if (!languages.empty())
            return languages;
    }
    if (locale)
    {
        const std::string language = LanguageOfLocale(locale);
        if (!language.empty())
            languages.push_back(language);
    }
    return languages;
}

std::string HostMachineModel()
{
    // A device model to play (a tablet's, say) instead of the machine's own hardware name.
    if (const char* model = std::getenv("QUARN_DEVICE_MODEL"); model && *model)
        return model;
    utsname info;
    if (uname(&info) != 0)
        return std::string();
    return info.machine;
}

int HostProcessorCount()
{
    // A non-positive answer means the count is unknown; the result is never below 1.
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    if (count > 0)
        return static_cast<int>(count);
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? static_cast<int>(hardware) : 1;
}

HostReachability HostGetReachability()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return kHostNotReachable;
    HostReachability result = kHostNotReachable;
    // The first non-loopback interface that is up and running with an IPv4 or IPv6 address
    // decides; no route outward is tested, so the best answer is the local network.
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        if (!(entry->ifa_flags & IFF_UP) || !(entry->ifa_flags & IFF_RUNNING))
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_INET || family == AF_INET6)
        {
            result = kHostReachableViaLocalNetwork;
            break;
        }
    }
    freeifaddrs(list);
    return result;
}

static std::mutex gSystemMutex;
static bool gIdleTimerDisabled = false;

void HostSetIdleTimerDisabled(bool disabled)
{
    std::lock_guard<std::mutex> lock(gSystemMutex);
    gIdleTimerDisabled = disabled;
    // Before SDL video is initialised, SDL is not called and only the flag is recorded.
    if (SDL_WasInit(SDL_INIT_VIDEO))
    {
        if (disabled)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
    }
}

bool HostIsIdleTimerDisabled()
{
    std::lock_guard<std::mutex> lock(gSystemMutex);
    return gIdleTimerDisabled;
}
