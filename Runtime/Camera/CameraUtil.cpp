/*
 * Converts float rectangles to pixel viewports, flipping them vertically on devices that need it.
 * It also extracts and tests frustum planes, loads orthographic matrices, and saves or restores
 * the device's view, world and projection matrices as one block.
 */
#include "Runtime/Camera/CameraUtil.h"

#include <cmath>
#include <cstring>

#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Vector4.h"

// Positions round half up through floor: 10.5 becomes 11 and -1.5 becomes -1. Sizes truncate after
// adding 0.5, so 99.6 becomes 100, and negative sizes clamp to 0.
RectInt RectfToRectInt(const Rectf& rect)
{
    RectInt r;
    r.x = (int)std::floor(rect.x + 0.5f);
    r.y = (int)std::floor(rect.y + 0.5f);
    r.width = std::max(0, (int)(rect.width + 0.5f));
    r.height = std::max(0, (int)(rect.height + 0.5f));
    return r;
}

// Falls back to 0 without a screen manager, in which case a flip yields y = -y - height.
static int CurrentScreenHeight()
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        return screen->GetHeight();
    return 0;
}

RectInt FlipScreenRectIfNeeded(const RectInt& rect)
{
    if (!IsGfxDevice() || RenderTexture::GetActive() != nullptr)
        return rect;
    GfxDevice& device = GetGfxDevice();
    if (device.GetNoRenderTargetFlip() && !device.ReadPixelsNeedsFlip())
        return rect;
    // Example on a 480-pixel screen: y 10 with height 100 becomes y 370; a negative height marks y
    // as the far edge, so y 10 with height -100 becomes y 470 with height 100.
    RectInt r = rect;
    const int screenHeight = CurrentScreenHeight();
    if (r.height < 0)
    {
        r.y = screenHeight - r.y;
        r.height = -r.height;
    }
    else
        r.y = screenHeight - r.y - r.height;
    return r;
}

void SetViewportFromRect(const Rectf& rect)
{
    const RectInt r = FlipScreenRectIfNeeded(RectfToRectInt(rect));
    GetGfxDevice().SetViewport(r.x, r.y, r.width, r.height);
}

// Each plane is row 3 plus or minus row 0, 1 or 2, in left, right, bottom, top, near, far order;
// the near plane r3 + r2 assumes clip z runs from -w to w.
void ExtractProjectionPlanes(const Matrix4x4f& m, Plane outPlanes[kPlaneCount])
{
    auto row = [&m](int r) { return Vector4f(m.Get(r, 0), m.Get(r, 1), m.Get(r, 2), m.Get(r, 3)); };
    const Vector4f r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    const Vector4f sources[kPlaneCount] = {
        {r3.x + r0.x, r3.y + r0.y, r3.z + r0.z, r3.w + r0.w}, {r3.x - r0.x, r3.y - r0.y, r3.z - r0.z, r3.w - r0.w},
        {r3.x + r1.x, r3.y + r1.y, r3.z + r1.z, r3.w + r1.w}, {r3.x - r1.x, r3.y - r1.y, r3.z - r1.z, r3.w - r1.w},
        {r3.x + r2.x, r3.y + r2.y, r3.z + r2.z, r3.w + r2.w}, {r3.x - r2.x, r3.y - r2.y, r3.z - r2.z, r3.w - r2.w},
    };
    for (int i = 0; i < kPlaneCount; ++i)
    {
        const Vector3f n(sources[i].x, sources[i].y, sources[i].z);
        const float length = Magnitude(n);
        // A zero-length normal gives an all-zero plane, which puts every point at distance 0 and
        // so never rejects a box.
        const float inverse = length > 0 ? 1.0f / length : 0.0f;
        outPlanes[i].normal = n * inverse;
        outPlanes[i].distance = sources[i].w * inverse;
    }
}

bool IntersectAABBFrustum(const AABB& box, const Plane planes[kPlaneCount])
{
    const Vector3f& c = box.GetCenter();
    const Vector3f& e = box.GetExtent();
    for (int i = 0; i < kPlaneCount; ++i)
    {
        const Vector3f& n = planes[i].normal;
        const float distance = planes[i].GetDistanceToPoint(c);
        // The box's extent projected onto the normal. A box is rejected only when it lies wholly
        // behind one plane, so a box near a frustum corner can pass while outside. Example: normal
        // (1,0,0), distance 0, centre x -3 and extent 2 give -3 + 2 = -1, so false.
        const float radius = std::fabs(n.x * e.x) + std::fabs(n.y * e.y) + std::fabs(n.z * e.z);
        if (distance + radius < 0)
            return false;
    }
    return true;
}

void LoadPixelMatrix(const Rectf& rect, Matrix4x4f& outMatrix)
{
    outMatrix.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
}

void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane, bool noOffset)
{
    GfxDevice& device = GetGfxDevice();
    float e = 0, d = 0;
    // With an 800 x 600 viewport the shift is 0.000625 horizontally and 0.000833 vertically,
    // negated vertically when drawing to the screen; a zero-sized viewport gives no shift.
    if (device.GetHalfPixelOffset() && !noOffset)
    {
        int viewport[4];
        device.GetViewport(viewport);
        e = viewport[2] > 0 ? 0.5f / viewport[2] : 0;
        d = viewport[3] > 0 ? 0.5f / viewport[3] : 0;
        if (RenderTexture::GetActive() == nullptr)
            d = -d;
    }
    Matrix4x4f projection;
    projection.SetOrtho(e, e + 1, d, d + 1, nearPlane, farPlane);
    device.SetProjectionMatrix(projection.GetPtr());
    // Only view and projection are set; the world matrix keeps whatever the device held.
    const Matrix4x4f identity;
    device.SetViewMatrix(identity.GetPtr());
}

void SaveDeviceMatrices(DeviceMatrices& out)
{
    GfxDevice& device = GetGfxDevice();
    std::memcpy(out.view, device.GetViewMatrix(), sizeof out.view);
    std::memcpy(out.world, device.GetWorldMatrix(), sizeof out.world);
    std::memcpy(out.projection, device.GetProjectionMatrix(), sizeof out.projection);
}

void LoadDeviceMatrices(const DeviceMatrices& saved)
{
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(saved.view);
    device.SetWorldMatrix(saved.world);
    device.SetProjectionMatrix(saved.projection);
}
