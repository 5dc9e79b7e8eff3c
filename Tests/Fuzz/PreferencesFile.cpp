// Feeds arbitrary bytes to the preferences file reader. An accepted file must write back to a text
// that reads again to the same values: what the player stores is what it loads next time.
#include "Kits/Host/HostUserDefaults.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, HostUserDefaults::Value> values;
    std::string error;
    if (!HostUserDefaults::Parse(text, values, error))
        return 0;
    std::map<std::string, HostUserDefaults::Value> again;
    if (!HostUserDefaults::Parse(HostUserDefaults::Serialize(values), again, error))
        abort();  // the store refused its own writing
    if (again.size() != values.size())
        abort();
    for (const auto& [key, value] : values)
    {
        const auto it = again.find(key);
        if (it == again.end() || it->second.type != value.type)
            abort();
        const HostUserDefaults::Value& other = it->second;
        switch (value.type)
        {
        case HostUserDefaults::kInt:
            if (other.intValue != value.intValue)
                abort();
            break;
        case HostUserDefaults::kFloat:
            if (std::memcmp(&other.floatValue, &value.floatValue, sizeof(float)) != 0 &&
                !(std::isnan(other.floatValue) && std::isnan(value.floatValue)))
                abort();
            break;
        case HostUserDefaults::kString:
            if (other.stringValue != value.stringValue)
                abort();
            break;
        }
    }
    return 0;
}
