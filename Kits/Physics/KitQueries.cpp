// Ray and sphere queries over a scene's shapes.
#include "Kits/Physics/SceneImpl.h"

namespace PhysicsKit
{
// Queries
namespace
{
// A layer outside the valid range never matches, so the shift only runs on in-range layers; for
// example, mask 0b100 with layer 2 gives true, and with layer 1 gives false.
bool InMask(uint32_t mask, int layer) { return InLayerRange(layer) && ((mask >> layer) & 1u) != 0; }

// The closest hit along a ray, with the mesh triangle it hit (-1 for other shapes).
struct TriangleRayResult : public btCollisionWorld::ClosestRayResultCallback
{
    using ClosestRayResultCallback::ClosestRayResultCallback;
    // Records which triangle the reported hit lies on, then lets the base class keep the closest
    // hit and return its fraction.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override
    {
        // Only mesh shapes fill in local shape info, so any other shape leaves the triangle at -1.
        triangle = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    int triangle = -1;
};

// The objects whose bounds the ray crosses, in the order the actors were created.
struct RayCandidates : public btBroadphaseRayCallback
{
    // The broadphase ray walk reads these fields directly, so they are set here: the unit
    // direction, its per-axis inverse, the sign of each inverse and the ray length as the largest
    // lambda.
    RayCandidates(const btVector3& from, const btVector3& to, std::vector<const Actor*>& out) : out(out)
    {
        btVector3 dir = to - from;
        const btScalar len = dir.length();
        // A zero-length ray gets the x axis as its direction, so the division below never divides
        // by zero.
        dir = len > 0 ? dir / len : btVector3(1, 0, 0);
        for (int i = 0; i < 3; ++i)
        {
            // A zero component gets a large finite value in place of infinity; for example,
            // direction (0, 0.6, 0.8) gives inverses (BT_LARGE_FLOAT, 1.667, 1.25) and all signs
            // 0.
            m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0.0;
        }
        m_lambda_max = len;
    }
    // Returns true so the walk keeps going; proxies with no actor are passed over.
    bool process(const btBroadphaseProxy* proxy) override
    {
        if (const Actor* a = ActorOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)))
            out.push_back(a);
        return true;
    }
    std::vector<const Actor*>& out;
};

// The point of triangle (a, b, c) closest to p (by the triangle's regions: vertices, edges, face).
btVector3 ClosestPointOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c)
{
    // Walks the triangle's regions in turn (corner a, corner b, edge ab, corner c, edge ac, edge
    // bc, then the face), returning as soon as p projects into one; for a=(0,0,0), b=(1,0,0),
    // c=(0,1,0) and p=(0.25,0.25,5), every edge test fails and the face case gives (0.25,0.25,0).
    const btVector3 ab = b - a, ac = c - a, ap = p - a;
    const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const btVector3 bp = p - b;
    const btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    // vc is the signed area term opposite c; when it is non-positive and p lies between a and b
    // along ab, the closest point lies on edge ab.
    const btScalar vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    const btVector3 cp = p - c;
    const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const btScalar vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    const btScalar va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const btScalar sum = va + vb + vc;
    // For a zero-area triangle all three terms are zero, and the face formula would divide by
    // zero.
    if (!(sum > 0))
        return a;   // a degenerate triangle: its first corner stands for it
    return a + ab * (vb / sum) + ac * (vc / sum);
}

// Whether any triangle of a mesh shape comes within the radius of a point in the shape's frame.
struct SphereTouchesTriangles : public btTriangleCallback
{
    SphereTouchesTriangles(const btVector3& center, btScalar radius) : center(center), radius(radius) {}
    // After one touching triangle is found, the rest are skipped; squared lengths are compared so
    // no square root is needed.
    void processTriangle(btVector3* t, int, int) override
    {
        if (!touches && (ClosestPointOnTriangle(center, t[0], t[1], t[2]) - center).length2() <= radius * radius)
            touches = true;
    }
    btVector3 center;
    btScalar radius;
    bool touches = false;
};

// Collects the actors whose broadphase boxes overlap a box, in the same way RayCandidates does for
// a ray.
struct AabbCandidates : public btBroadphaseAabbCallback
{
    explicit AabbCandidates(std::vector<const Actor*>& out) : out(out) {}
    bool process(const btBroadphaseProxy* proxy) override
    {
        if (const Actor* a = ActorOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)))
            out.push_back(a);
        return true;
    }
    std::vector<const Actor*>& out;
};

// Actor ids come from a counter that rises with each new actor, so ascending id means creation
// order, and results do not depend on the order in which the broadphase reports them.
void SortByCreation(std::vector<const Actor*>& actors)
{
    std::sort(actors.begin(), actors.end(), [](const Actor* a, const Actor* b) {
        return const_cast<Actor*>(a)->GetImpl().id < const_cast<Actor*>(b)->GetImpl().id;
    });
}

// Rays far longer than the world would lose all precision in the narrow phase: they are cut at
// the far side of everything there is.
btScalar UsefulRayLength(const btBroadphaseInterface& broadphase, const btVector3& origin, btScalar distance)
{
    // Measures from the origin to the farthest of the eight corners of the broadphase box and adds
    // 1; for a box of [-10,10]^3 and origin 0, reach is about 17.32, so a request of 1e6 becomes
    // 18.32.
    btVector3 mn, mx;
    broadphase.getBroadphaseAabb(mn, mx);
    btScalar reach = 0;
    for (int i = 0; i < 8; ++i)
    {
        const btVector3 corner((i & 1) ? mx.x() : mn.x(), (i & 2) ? mx.y() : mn.y(), (i & 4) ? mx.z() : mn.z());
        reach = std::max(reach, (corner - origin).length());
    }
    return std::min(distance, reach + btScalar(1));
}
} // namespace

// Gathers candidate actors from the broadphase along the clipped ray and sorts them by creation,
// then tests each eligible shape alone and keeps the nearest hit; hit is written only when a
// nearer hit is found.
bool Scene::RaycastClosest(const Vec3& origin, const Vec3& direction, float distance, uint32_t layerMask, RaycastHit& hit) const
{
    Impl& s = *m_Impl;
    // A NaN or non-positive distance, a non-finite input or an empty mask yields no hit, and hit
    // is left as it was.
    if (!(distance > 0.0f) || !Finite(origin) || !Finite(direction) || layerMask == 0)
        return false;
    const btVector3 from = ToBt(origin);
    const btVector3 dir = ToBt(direction);
    const btScalar length = UsefulRayLength(s.broadphase, from, distance);
    const btVector3 to = from + dir * length;
    // A buffer per thread is reused across calls, so it must be cleared of the previous query's
    // actors.
    thread_local std::vector<const Actor*> candidates;
    candidates.clear();
    RayCandidates collect(from, to, candidates);
    s.broadphase.rayTest(from, to, collect);
    SortByCreation(candidates);

    const btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), to);
    // Fractions run along from→to, so 1 means the far end; best shrinks as nearer hits are found.
    btScalar best = btScalar(1);
    bool found = false;
    for (const Actor* actor : candidates)
    {
        const Actor::Impl& a = const_cast<Actor*>(actor)->GetImpl();
        for (const auto& shape : a.shapes)
        {
            const ShapeDesc& d = shape->GetDesc();
            if (d.noRaycast || !InMask(layerMask, d.layer))
                continue;
            TriangleRayResult result(from, to);
            // Seeding the callback with best makes it ignore hits that are no nearer than the one
            // already kept.
            result.m_closestHitFraction = best;
            btCollisionWorld::rayTestSingle(fromT, toT, a.body.get(), shape->GetImpl().shape.get(), ToBt(shape->GetGlobalPose()), result);
            // The strict test means that, of two shapes hit at the same fraction, the one met
            // first in creation order stays.
            if (!result.hasHit() || !(result.m_closestHitFraction < best))
                continue;
            best = result.m_closestHitFraction;
            found = true;
            hit.point = FromBt(result.m_hitPointWorld);
            hit.normal = FromBt(result.m_hitNormalWorld.normalized());
            // The distance is the fraction times the clipped length, measured in units of
            // direction.
            hit.distance = float(best * length);
            // Each nearer hit resets these fields, so a mesh hit followed by a nearer non-mesh hit
            // leaves no stale face data.
            hit.faceIndex = 0;
            hit.u = hit.v = 0.0f;
            hit.shape = shape.get();
            const CookedMesh* mesh = d.mesh.get();
            // The three index reads below need triangle*3+2 inside indices; otherwise faceIndex, u
            // and v stay 0.
            if (d.type == kShapeTriangleMesh && mesh && result.triangle >= 0 && size_t(result.triangle) * 3 + 2 < mesh->indices.size())
            {
                hit.faceIndex = uint32_t(result.triangle);
                // Barycentric coordinates of the hit within its triangle, in the mesh's frame.
                const btVector3 local = ToBt(shape->GetGlobalPose()).invXform(result.m_hitPointWorld);
                const size_t first = size_t(result.triangle) * 3;
                const btVector3& a = mesh->points[size_t(mesh->indices[first])];
                const btVector3& b = mesh->points[size_t(mesh->indices[first + 1])];
                const btVector3& c = mesh->points[size_t(mesh->indices[first + 2])];
                const btVector3 e1 = b - a, e2 = c - a, p = local - a;
                const btScalar d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2), p1 = p.dot(e1), p2 = p.dot(e2);
                // A zero determinant means a degenerate triangle, and u and v stay 0; otherwise u
                // weights b and v weights c, so a hit at the midpoint of ab gives u=0.5 and v=0.
                const btScalar det = d11 * d22 - d12 * d12;
                if (det != btScalar(0))
                {
                    hit.u = float((d22 * p1 - d12 * p2) / det);
                    hit.v = float((d11 * p2 - d12 * p1) / det);
                }
            }
        }
    }
    return found;
}

// Runs the same full nearest-hit search as RaycastClosest and throws away the hit details.
bool Scene::RaycastAny(const Vec3& origin, const Vec3& direction, float distance, uint32_t layerMask) const
{
    RaycastHit hit;
    return RaycastClosest(origin, direction, distance, layerMask, hit);
}

// Appends to result without clearing it; a radius of 0 tests a single point.
void Scene::OverlapSphere(const Vec3& center, float radius, uint32_t layerMask, std::vector<Shape*>& result) const
{
    Impl& s = *m_Impl;
    if (!(radius >= 0.0f) || !Finite(radius) || !Finite(center) || layerMask == 0)
        return;
    const btVector3 c = ToBt(center);
    const btVector3 r(radius, radius, radius);
    thread_local std::vector<const Actor*> candidates;
    candidates.clear();
    AabbCandidates collect(candidates);
    // The actor's broadphase box covers all its shapes, so each shape's own box is checked again
    // below.
    s.broadphase.aabbTest(c - r, c + r, collect);
    SortByCreation(candidates);
    for (const Actor* actor : candidates)
    {
        const Actor::Impl& a = const_cast<Actor*>(actor)->GetImpl();
        for (const auto& shape : a.shapes)
        {
            const ShapeDesc& d = shape->GetDesc();
            if (!InMask(layerMask, d.layer))
                continue;
            const btTransform pose = ToBt(shape->GetGlobalPose());
            btVector3 mn, mx;
            shape->GetImpl().shape->getAabb(pose, mn, mx);
            if (!TestAabbAgainstAabb2(mn, mx, c - r, c + r))
                continue;
            const btCollisionShape* cs = shape->GetImpl().shape.get();
            // The sphere's centre is moved into the mesh's frame, and only the triangles inside
            // the sphere's box there are tested.
            if (cs->isConcave())
            {
                // Triangle meshes: the triangles near the sphere, in the mesh's own frame.
                const btVector3 local = pose.invXform(c);
                SphereTouchesTriangles touch(local, radius);
                static_cast<const btConcaveShape*>(cs)->processAllTriangles(&touch, local - r, local + r);
                if (touch.touches)
                    result.push_back(shape.get());
                continue;
            }
            // Shapes that are neither concave nor convex are never reported.
            if (!cs->isConvex())
                continue;
            btGjkEpaSolver2::sResults res;
            // The signed distance is negative when the sphere overlaps the hull, so touching at
            // exactly 0 also counts.
            const btScalar gap = btGjkEpaSolver2::SignedDistance(c, radius, static_cast<const btConvexShape*>(cs), pose, res);
            if (gap <= 0)
                result.push_back(shape.get());
        }
    }
}

} // namespace PhysicsKit
