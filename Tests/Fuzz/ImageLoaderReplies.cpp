// Feeds arbitrary count and list replies of the content server to the image loader's reply
// readers through the game script fixture: a hostile or broken server may not crash the loader,
// and no list line it keeps may name a path outside the layout folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Tests/Fuzz/GameScriptFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GameScriptFuzz host("ImageLoaderTable", "FuzzReplies");
    return host.Run(data, size);
}
