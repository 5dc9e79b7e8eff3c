/*
 * Stands in for the graphics device's vertex buffers in mesh tests. Each RecordingVBO keeps what a
 * mesh hands it in public vectors: the vertex channel mask and count, the colour and second-UV
 * data, index counts and submesh draw arguments. It also logs its own deletion into a string list
 * owned by the device that made it. VBORecordingDevice creates these buffers over its events
 * vector and deletes them on request, and InstallVBORecordingDevice makes such a device the global
 * one for a scope. A test sets lost to make NeedsRestore report true, and any later vertex or
 * index upload clears it.
 */
#pragma once
// A vertex buffer without GL that records what a mesh sends it, and a device handing them out.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/VBO.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace MeshTests
{
struct VertexUpload
{
    uint32_t channels;      // mask of the channels present in the record
    int vertexCount;
    std::vector<uint8_t> colors;  // the colour bytes handed in, when present
    std::vector<float> uv1;       // the second UV set handed in, when present
};

// The arguments of one DrawSubmesh call, in its parameter order.
struct SubmeshDraw
{
    size_t firstByte;
    int indexCount;
    bool strip;
    int triangleCount, firstVertex, vertexCount;
    uint32_t missing;
};

class RecordingVBO : public VBO
{
public:
    explicit RecordingVBO(std::vector<std::string>& events) : m_Events(events) {}

    void SetVertexData(const VBOSourceData& source) override
    {
        // The colour and UV vectors start empty and are filled below only when the source carries
        // that channel.
        VertexUpload upload{GetChannelMaskOfSource(source), source.vertexCount, {}, {}};
        // Colours are copied as 4 bytes per vertex.
        if (auto* colors = static_cast<const uint8_t*>(source.channels[kVertexChannelColor]))
            upload.colors.assign(colors, colors + 4 * source.vertexCount);
        // The second UV set is copied as 2 floats per vertex.
        if (auto* uv1 = static_cast<const float*>(source.channels[kVertexChannelUV1]))
            upload.uv1.assign(uv1, uv1 + 2 * source.vertexCount);
        vertexUploads.push_back(upload);
        // A fresh upload means the buffer holds data again, so it no longer needs a restore.
        lost = false;
    }
    void SetIndexData(const VBOSourceData& source) override
    {
        indexUploads.push_back(source.indexCount);
        lost = false;
    }
    void DrawSubmesh(const VertexChannelBindings&, size_t firstByte, int indexCount, bool strip, int triangleCount,
                     int firstVertex, int vertexCount, uint32_t missing) override
    {
        // The bindings are dropped; a test compares only the offsets and counts.
        draws.push_back({firstByte, indexCount, strip, triangleCount, firstVertex, vertexCount, missing});
    }
    void DrawWithIndices(const VertexChannelBindings&, const void*, int, bool, int, int, int, int, uint32_t) override {}
    bool LockForWrite(VBOSourceData&) override { return false; }
    void Unlock() override {}
    // Reports the flag a test sets to simulate a lost buffer.
    bool NeedsRestore() const override { return lost; }
    int LockForRead(VBOSourceData&) override { return 0; }
    bool GetLayout(VBOSourceData&) const override { return false; }
    void FinishRead() override {}
    int GetDeviceMemorySize() const override { return 0; }
    ~RecordingVBO() override
    {
        // Written before onDelete runs, so a test hook sees the event already logged.
        m_Events.push_back("buffer deleted");
        if (onDelete)
            onDelete();
    }

    std::vector<VertexUpload> vertexUploads;
    std::vector<int> indexUploads;
    std::vector<SubmeshDraw> draws;
    bool lost = false;
    // Optional hook run at destruction, after the deletion event is logged.
    std::function<void()> onDelete;

private:
    // Borrowed from the creating device, so a buffer must be deleted while that device still
    // exists.
    std::vector<std::string>& m_Events;
};

class VBORecordingDevice : public TestSupport::RecordingGfxDevice
{
public:
    // Each buffer logs into this device's events list.
    VBO* CreateVBO() override { return new RecordingVBO(events); }
    void DeleteVBO(VBO* vbo) override { delete vbo; }
    std::vector<std::string> events;
};

// Installs a VBORecordingDevice as the global device for the scope's lifetime.
class InstallVBORecordingDevice
{
public:
    // The device is created here and handed to SetGfxDevice. The destructor only clears the global
    // again.
    InstallVBORecordingDevice() : m_Device(new VBORecordingDevice) { SetGfxDevice(m_Device); }
    ~InstallVBORecordingDevice() { SetGfxDevice(nullptr); }
    InstallVBORecordingDevice(const InstallVBORecordingDevice&) = delete;
    InstallVBORecordingDevice& operator=(const InstallVBORecordingDevice&) = delete;
    // Gives the test the installed device, for example its events list.
    VBORecordingDevice* operator->() const { return m_Device; }

private:
    VBORecordingDevice* m_Device;
};
} // namespace MeshTests
