// Feeds arbitrary text to the builder's reader of shared constants (a C# class of string
// constants): it must end with constants or errors, never read outside the text.
#include "Tools/BundleBuilder/SharedConstants.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string> constants;
    std::vector<std::string> errors;
    BundleTools::ParseSharedConstants(text, constants, errors, "fuzz");
    for (const auto& [name, value] : constants)
    {
        std::string result;
        if (!BundleTools::SubstituteConstant("${" + name + "}", constants, result, nullptr) || result != value)
            abort();  // every constant read must be found again by name
    }
    return 0;
}
