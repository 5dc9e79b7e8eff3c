/*
 * Exercises the bounds queries: a box against single planes and a six-plane frustum, strict
 * box/box and box/sphere overlap, and NextPowerOfTwo.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/AABB.h"

TEST(Bounds, PlaneTestsPassTouchingBoxesAndRejectBoxesFullyBehind)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 2, 3));
    struct Case
    {
        BoundsPlane plane;
        bool passes;
    };
    // Each plane is tested alone with a count of 1, and a failure message prints its four
    // coefficients so the broken case can be found.
    const Case cases[] = {
        {{1, 0, 0, 1}, true},     // box face exactly on the plane (distance 0)
        {{1, 0, 0, 1.5f}, true},  // partly in front
        {{-1, 0, 0, -1.01f}, false},
        {{0, 1, 0, 2}, true},
        {{0, -1, 0, -2.5f}, false},
        {{0.6f, 0, 0.8f, 3.0f}, true},  // tilted plane touching a corner: 0.6 + 2.4 = 3
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.passes, IntersectAABBPlanes(box, &c.plane, 1)) << c.plane.a << " " << c.plane.b << " " << c.plane.c << " " << c.plane.d;

    BoundsPlane frustum[6] = {{1, 0, 0, 5}, {-1, 0, 0, 5}, {0, 1, 0, 5}, {0, -1, 0, 5}, {0, 0, 1, 5}, {0, 0, -1, 5}};
    EXPECT_TRUE(IntersectAABBFrustum(box, frustum));
    frustum[4].d = -4;  // near plane at z = 4: the box ends at z = 3
    EXPECT_FALSE(IntersectAABBFrustum(box, frustum));
}

TEST(Bounds, BoxAndSphereOverlapMustBeStrict)
{
    const AABB a(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // Both boxes have half-size 1, so centres 1.5 apart overlap, while centres exactly 2 apart
    // only share a face.
    EXPECT_TRUE(IntersectAABBAABB(a, AABB(Vector3f(1.5f, 0, 0), Vector3f(1, 1, 1))));
    EXPECT_FALSE(IntersectAABBAABB(a, AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)))) << "touching faces";
    EXPECT_FALSE(IntersectAABBAABB(a, AABB(Vector3f(0, 0, 3), Vector3f(1, 1, 1))));

    EXPECT_TRUE(IntersectAABBSphere(a, Vector3f(0, 0, 0), 0.1f)) << "centre inside";
    // The box point nearest (2, 0, 0) is (1, 0, 0), one unit away: radius 1.5 overlaps, radius 1
    // only touches.
    EXPECT_TRUE(IntersectAABBSphere(a, Vector3f(2, 0, 0), 1.5f));
    EXPECT_FALSE(IntersectAABBSphere(a, Vector3f(2, 0, 0), 1.0f)) << "touching";
    EXPECT_FALSE(IntersectAABBSphere(a, Vector3f(2, 2, 0), 1.4f)) << "near the edge but outside: sqrt 2 > 1.4";
}

TEST(Bounds, NextPowerOfTwo)
{
    // Exact powers, including 1, map to themselves; 1025 needs the next one up.
    for (auto [value, expected] : {std::pair{5u, 8u}, std::pair{8u, 8u}, std::pair{1u, 1u}, std::pair{1025u, 2048u}})
        EXPECT_EQ(expected, NextPowerOfTwo(value)) << value;
}
