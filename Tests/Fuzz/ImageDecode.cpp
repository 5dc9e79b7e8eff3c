// Any bytes as a picture file: both decoders must refuse or decode them without reading or writing
// outside their buffers, and the texture must end up with a valid picture (the error picture at worst);
// the texture-free PNG reader of the ad replies answers a whole picture or nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/Support/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TestSupport::StartEngineForFuzzing();
    Texture2D* texture = CreateObject<Texture2D>();
    LoadImageIntoTexture(*texture, data, size);
    if (texture->GetRawImageData() == nullptr || texture->GetDataWidth() <= 0)
        __builtin_trap();
    static_cast<TestSupport::RecordingGfxDevice&>(GetGfxDevice()).ClearRecords();
    DeleteObject(texture);
    // The same reader without a texture, as ad replies use it: a picture of exactly its size, or nothing.
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const bool decoded = DecodePNGToRGBA(data, size, width, height, rgba);
    if (decoded ? rgba.size() != size_t(width) * size_t(height) * 4 || width <= 0 : !rgba.empty())
        __builtin_trap();
    return 0;
}
