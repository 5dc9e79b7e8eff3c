#pragma once
// A GPU program created from a shader's program text for this device. Program variant sets hold
// counted references; the device answers whether it can run it. The program kinds fill in
// parameters and channel bindings.
#include <vector>

class VertexChannelBindings;

class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    virtual bool IsSupported() const = 0;
    // The channel bindings the program declares, or null when it declares none.
    virtual const VertexChannelBindings* GetChannelBindings() const { return nullptr; }
    // The property IDs of its texture parameters in order, or null when it reports no parameters.
    virtual const std::vector<int>* GetTextureParameterNames() const { return nullptr; }

    void Retain() { ++m_RefCount; }
    int GetRefCount() const { return m_RefCount; }

private:
    friend void ReleaseGpuProgram(GpuProgram* program);
    int m_RefCount = 1;
};

// Drops one reference; the last one destroys the program (telling the device first).
void ReleaseGpuProgram(GpuProgram* program);
