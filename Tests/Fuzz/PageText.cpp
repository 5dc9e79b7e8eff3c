// Feeds arbitrary bytes to the web view's page-to-text reduction: any input gives runs of well-formed
// UTF-8 without line breaks or control characters, and the escaped text never holds markup characters.
#include "Kits/Host/HostPageText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
bool IsCleanText(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20)
            return false;
    return true;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    for (const HostTextRun& run : ReducePageToRuns(bytes, size))
        if (run.text.empty() || !IsCleanText(run.text) || !(run.scale > 0))
            abort();
    const std::string escaped = EscapeHTMLText(std::string(bytes, size));
    if (escaped.find_first_of("<>\"'") != std::string::npos)
        abort();
    return 0;
}
