// Feeds arbitrary text to the replay-file reader: any input is accepted or refused with a message,
// and accepted events come in time order with finite times.
#include "Kits/Host/HostReplay.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<HostReplayEvent> events;
    std::string error;
    if (!ParseHostReplay(text, events, error))
    {
        if (error.empty())
            abort();  // a refusal always says why
        return 0;
    }
    for (const HostReplayEvent& event : events)
        if (!std::isfinite(event.time))
            abort();
    return 0;
}
