#pragma once
// A polyline drawn as a flat strip that always faces the camera, its width and colour changing
// linearly from the first point to the last. The strip is rebuilt in camera space at every draw.
#include <vector>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"

struct LineParameters
{
    DECLARE_SERIALIZE_NO_PPTR(LineParameters)
    void* outputVertices = nullptr;  // set only while a strip is built
    ColorRGBA8 m_StartColor = ColorRGBA8(255, 255, 255, 255);
    ColorRGBA8 m_EndColor = ColorRGBA8(255, 255, 255, 255);
    Matrix4x4f cameraMatrix;  // world to camera of the camera being drawn
    float startWidth = 1;
    float endWidth = 1;
};

template<class TransferFunction>
void LineParameters::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(startWidth, "startWidth", 2048);
    transfer.Transfer(endWidth, "endWidth", 2048);
    transfer.Transfer(m_StartColor, "m_StartColor", 2048);
    transfer.Transfer(m_EndColor, "m_EndColor", 2048);
}

// One strip vertex: position, colour, first texture coordinate (channel mask 13).
struct LineVertex
{
    Vector3f position;
    ColorRGBA8 color;
    float u, v;
};
static_assert(sizeof(LineVertex) == 24, "line strip vertices are 24 bytes");

// Writes 2 n vertices for the n world points into parameters.outputVertices, in the camera space
// of parameters.cameraMatrix. swapRedBlue exchanges the colour bytes for devices that want them so.
void BuildLineStrip(const Vector3f* worldPoints, int count, const LineParameters& parameters, bool swapRedBlue);

class LineRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(LineRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE(LineRenderer)
public:
    LineRenderer(BaseAllocator* allocator, ObjectCreationMode mode);
    ~LineRenderer() override;

    void Reset() override;
    void AwakeAfterLoad(int awakeMode) override;

    void Render(int subsetIndex, const VertexChannelBindings& bindings) override;
    void GetLocalAABB(AABB& outBounds) override;
    void GetWorldAABB(AABB& outBounds) override;
    void UpdateRenderer() override;

    // Logs and changes nothing for an index outside the points; queues a bounds update either way.
    void SetPosition(int index, const Vector3f& position);
    void SetVertexCount(int count);
    const std::vector<Vector3f>& GetPositions() const { return m_Positions; }
    void SetUseWorldSpace(bool world) { m_UseWorldSpace = world; }
    LineParameters& GetParameters() { return m_Parameters; }

private:
    // The points in world space.
    void GetWorldPoints(Vector3f* out) const;

    bool m_PositionsChanged = false;
    bool m_UseWorldSpace = true;
    LineParameters m_Parameters;
    std::vector<Vector3f> m_Positions;
};
