// Arbitrary program texts through section extraction and program-kind classification (no GL):
// nothing may crash or read out of bounds, and the pieces must add back up to the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles20/GpuProgramsGLES20.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string shared;
    const std::string vertex = ExtractSection("VERTEX", text, shared);
    const std::string fragment = ExtractSection("FRAGMENT", shared, shared);
    // A section and the rest around it never hold more than the text did.
    if (vertex.size() + fragment.size() + shared.size() > text.size())
        std::abort();
    (void)ClassifyGpuProgramText(text.c_str());
    (void)IsGpuProgramSupported(text.c_str());
    return 0;
}
