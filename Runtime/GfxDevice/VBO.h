#pragma once
// A device vertex buffer owned by one mesh. Devices create it through GfxDevice::CreateVBO; a
// device without real buffers may hand out none, and meshes then simply hold no buffer.
class VBO
{
public:
    virtual ~VBO() = default;
};
