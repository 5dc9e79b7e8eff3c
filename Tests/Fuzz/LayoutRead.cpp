// Feeds arbitrary bytes to the layout reader through the game script fixture: a layout file from a
// server or a damaged disk may not crash, hang or allocate beyond its size, and whatever reads as a
// layout must write and read back.
#include <cstddef>
#include <cstdint>

#include "Tests/Fuzz/GameScriptFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GameScriptFuzz host("LayoutFileTable", "FuzzRead");
    return host.Run(data, size);
}
