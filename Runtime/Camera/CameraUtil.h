#pragma once
// Small helpers shared by the camera, the culler, the render loops and screen-space drawing:
// pixel rectangles, frustum planes and the device matrix save slot.
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

struct RectInt
{
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const RectInt& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

struct Plane
{
    Vector3f normal;
    float distance = 0;
    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
};

enum FrustumPlane
{
    kPlaneLeft = 0,
    kPlaneRight,
    kPlaneBottom,
    kPlaneTop,
    kPlaneNear,
    kPlaneFar,
    kPlaneCount
};

// x and y round to nearest; sizes round and never go negative.
RectInt RectfToRectInt(const Rectf& rect);
// Screen rectangles measured from the top on devices whose read-back is flipped; GL measures from
// the bottom, so a device that keeps its render targets unflipped leaves the rectangle alone.
RectInt FlipScreenRectIfNeeded(const RectInt& rect);
void SetViewportFromRect(const Rectf& rect);

// Normalized planes of a world-to-clip matrix: left, right, bottom, top, near, far.
void ExtractProjectionPlanes(const Matrix4x4f& worldToClip, Plane outPlanes[kPlaneCount]);
bool IntersectAABBFrustum(const AABB& box, const Plane planes[kPlaneCount]);

void LoadPixelMatrix(const Rectf& rect, Matrix4x4f& outMatrix);
void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane, bool noOffset);

// The device's view, world and projection matrices.
struct DeviceMatrices
{
    float view[16];
    float world[16];
    float projection[16];
};
void SaveDeviceMatrices(DeviceMatrices& out);
void LoadDeviceMatrices(const DeviceMatrices& saved);
