#pragma once
// Depth slices of power-of-two size, each a complete 2D image with its mip chain. Only made by code;
// the OpenGL ES devices refuse the upload.
#include "Runtime/Graphics/Texture2D.h"

class Texture3D : public Texture2D
{
    REGISTER_DERIVED_CLASS(Texture3D, Texture2D)
public:
    Texture3D(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Texture3D() override;

    int GetDimension() const override { return kTexDim3D; }
    // imageCount is the depth.
    bool InitTexture(int width, int height, int format, int flags, int depth) override;
    void UploadTexture(bool forceNew) override;
    int GetDepth() const { return m_ImageCount; }
};
