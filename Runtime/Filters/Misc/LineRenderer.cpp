/*
 * Keeps a line's points, in world or local space, along with its bounds and visibility, and draws
 * the line by expanding the points into a triangle strip that faces the camera. The setters mark
 * the points changed and queue the renderer, and UpdateRenderer then passes that change on once
 * through TransformChanged. Render brings the points into world space and has BuildLineStrip write
 * two camera-space vertices per point straight into a dynamic vertex chunk. It then draws with an
 * identity view matrix, so those positions are used as they are.
 */
#include "Runtime/Filters/Misc/LineRenderer.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "External/shivra/Library/VertexChannelBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Up to this many bytes of world points go on the stack; longer lines use the heap.
const size_t kStackScratchBytes = 1999;

// Each point is moved by matrix first when one is given; with no points the box is returned
// without any Encapsulate call.
MinMaxAABB BoundsOf(const std::vector<Vector3f>& points, const Matrix4x4f* matrix)
{
    MinMaxAABB box;
    for (const Vector3f& p : points)
        box.Encapsulate(matrix ? matrix->MultiplyPoint3(p) : p);
    return box;
}
} // namespace

void BuildLineStrip(const Vector3f* worldPoints, int count, const LineParameters& parameters, bool swapRedBlue)
{
    LineVertex* out = static_cast<LineVertex*>(parameters.outputVertices);
    // Fewer than two points give no segment to take a direction from, so nothing is written; out
    // must hold 2 count vertices.
    if (count < 2 || !out)
        return;
    const Matrix4x4f& toCamera = parameters.cameraMatrix;
    const ColorRGBAf start(parameters.m_StartColor);
    const ColorRGBAf end(parameters.m_EndColor);
    Vector3f next = toCamera.MultiplyPoint3(worldPoints[0]);
    // The first point has no earlier segment, so its direction comes from the first segment: first
    // point minus second.
    Vector3f direction = next - toCamera.MultiplyPoint3(worldPoints[1]);
    for (int i = 0; i < count; ++i)
    {
        const Vector3f c = next;
        // t runs from 0 to 1 along the points (with 3 points it is 0, 0.5 and 1) and drives the
        // width, the colour and the u coordinate.
        const float t = float(i) / float(count - 1);
        // The last point has no next point, so it keeps the direction of the segment before it.
        if (i < count - 1)
        {
            next = toCamera.MultiplyPoint3(worldPoints[i + 1]);
            direction = c - next;
        }
        // startWidth 1 and endWidth 3 at t 0.5 give (0.5 + 1.5) * 0.5 = 1 on each side.
        const float halfWidth = (parameters.startWidth * (1 - t) + parameters.endWidth * t) * 0.5f;
        // The side vector is the screen-plane part of the point crossed with the segment: a
        // segment aimed straight at the camera through the point has none.
        float sx = c.y * direction.z - c.z * direction.y;
        float sy = c.z * direction.x - c.x * direction.z;
        const float lengthSquared = sx * sx + sy * sy;
        // At zero length the side vector stays zero, and both vertices fall on the point.
        const float inverse = lengthSquared > 0 ? 1.0f / std::sqrt(lengthSquared) : 0.0f;
        sx *= inverse * halfWidth;
        sy *= inverse * halfWidth;

        ColorRGBA8 color = ConvertToColorRGBA8(Lerp(start, end, t));
        if (swapRedBlue)
            std::swap(color.r, color.b);
        // Each point gives a pair: the minus side with v 1 and the plus side with v 0. Consecutive
        // pairs zigzag into a triangle strip.
        out[2 * i] = LineVertex{Vector3f(c.x - sx, c.y - sy, c.z), color, t, 1};
        out[2 * i + 1] = LineVertex{Vector3f(c.x + sx, c.y + sy, c.z), color, t, 0};
    }
}

IMPLEMENT_CLASS(LineRenderer)

LineRenderer::LineRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode, kRendererLine)
{
}

LineRenderer::~LineRenderer() = default;

template<class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Positions, "m_Positions", 2048);
    transfer.Transfer(m_Parameters, "m_Parameters", 2048);
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace", 0);
}
IMPLEMENT_OBJECT_SERIALIZE(LineRenderer)

void LineRenderer::Reset()
{
    Super::Reset();
    m_Positions = {Vector3f(0, 0, 0), Vector3f(0, 0, 1)};
    m_UseWorldSpace = true;
    m_Parameters.m_StartColor = m_Parameters.m_EndColor = ColorRGBA8(255, 255, 255, 255);
}

void LineRenderer::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    SetVisible(m_Positions.size() > 1);
    // Objects that were not read from disk get their bounds refreshed at the next UpdateRenderer.
    if (!(awakeMode & kDidLoadFromDisk))
        m_PositionsChanged = true;
}

void LineRenderer::SetPosition(int index, const Vector3f& position)
{
    // The flag and the queue are set before the index check, so an out-of-range call still causes
    // a bounds update.
    m_PositionsChanged = true;
    SetQueued(true);
    if (index < 0 || index >= int(m_Positions.size()))
    {
        LogMessage("LineRenderer.SetPosition index out of bounds!", 0, "Runtime/Filters/Misc/LineRenderer", 0,
                   kLogModeError);
        return;
    }
    m_Positions[size_t(index)] = position;
}

void LineRenderer::SetVertexCount(int count)
{
    // A negative count becomes zero, and visibility follows whether two or more points remain.
    m_Positions.resize(size_t(count > 0 ? count : 0));
    m_PositionsChanged = true;
    SetVisible(m_Positions.size() > 1);
    SetQueued(true);
}

void LineRenderer::UpdateRenderer()
{
    Super::UpdateRenderer();
    // Pending point changes go out once through TransformChanged, and clearing the flag makes
    // later updates skip this.
    if (m_PositionsChanged)
    {
        TransformChanged(0);
        m_PositionsChanged = false;
    }
}

void LineRenderer::GetWorldAABB(AABB& outBounds)
{
    const Matrix4x4f toWorld = GetTransform().GetLocalToWorldMatrix();
    // World-space points need no matrix; local points go through the local-to-world matrix.
    outBounds = AABB(BoundsOf(m_Positions, m_UseWorldSpace ? nullptr : &toWorld));
}

void LineRenderer::GetLocalAABB(AABB& outBounds)
{
    const Matrix4x4f toLocal = GetTransform().GetWorldToLocalMatrix();
    // World-space points are brought into local space; local points are used as they are.
    outBounds = AABB(BoundsOf(m_Positions, m_UseWorldSpace ? &toLocal : nullptr));
}

void LineRenderer::GetWorldPoints(Vector3f* out) const
{
    // out must hold as many points as m_Positions. World-space points are copied byte for byte.
    if (m_UseWorldSpace)
    {
        std::memcpy(out, m_Positions.data(), m_Positions.size() * sizeof(Vector3f));
        return;
    }
    const Transform& transform = GetTransform();
    for (size_t i = 0; i < m_Positions.size(); ++i)
        out[i] = transform.TransformPoint(m_Positions[i]);
}

void LineRenderer::Render(int, const VertexChannelBindings& bindings)
{
    const int count = int(m_Positions.size());
    Camera* camera = GetCurrentCameraPtr();
    if (count <= 1 || !camera)
        return;
    const size_t bytes = size_t(count) * sizeof(Vector3f);
    // Points that fit the stack buffer need no heap allocation; larger lines get a heap array of
    // exactly count points.
    Vector3f stack[kStackScratchBytes / sizeof(Vector3f)];
    std::unique_ptr<Vector3f[]> heap;
    Vector3f* points = stack;
    if (bytes > kStackScratchBytes)
    {
        heap = std::make_unique<Vector3f[]>(size_t(count));
        points = heap.get();
    }
    GetWorldPoints(points);

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    const uint32_t mask = kVertexChannelMaskVertex | kVertexChannelMaskColor | kVertexChannelMaskUV0;
    // Two vertices are needed per point; if no chunk is available, nothing is drawn.
    if (!vbo.GetChunk(mask, 2 * count, 0, kChunkTriangleStrip, &vertices, &indices))
        return;
    m_Parameters.cameraMatrix = camera->GetWorldToCameraMatrix();
    // outputVertices points into the chunk only while BuildLineStrip writes, and it is cleared
    // right after.
    m_Parameters.outputVertices = vertices;
    BuildLineStrip(points, count, m_Parameters, gGraphicsCaps.useBGRAVertexColors);
    m_Parameters.outputVertices = nullptr;
    vbo.ReleaseChunk(2 * count, 0);

    // The vertices are already in camera space, so the view matrix is identity for the draw and
    // the previous one is restored afterwards. A strip of 2 n vertices makes 2 n - 2 triangles.
    float savedView[16];
    std::memcpy(savedView, device.GetViewMatrix(), sizeof savedView);
    device.SetViewMatrix(Matrix4x4f::identity.GetPtr());
    vbo.DrawChunk(bindings, 2 * count - 2);
    device.SetViewMatrix(savedView);
}
