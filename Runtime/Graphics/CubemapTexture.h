#pragma once
// Six square power-of-two faces (+X, -X, +Y, -Y, +Z, -Z), each a complete image with its mip chain,
// uploaded to the device in one call. Devices without cube maps upload nothing.
#include "Runtime/Graphics/Texture2D.h"

class Cubemap : public Texture2D
{
    REGISTER_DERIVED_CLASS(Cubemap, Texture2D)
public:
    Cubemap(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Cubemap() override;

    int GetDimension() const override { return kTexDimCUBE; }
    bool InitTexture(int width, int height, int format, int flags, int imageCount = 6) override;
    void UploadTexture(bool forceNew) override;
};
