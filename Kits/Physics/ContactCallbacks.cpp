#include "Kits/Physics/ContactCallbacks.h"

#include "Kits/Physics/SceneImpl.h"

namespace PhysicsKit
{
bool gTriggerQueryActive = false;

namespace
{
bool ChildShapePairFilter(const btCollisionShape* a, const btCollisionShape* b)
{
    const Shape* sa = ShapeOf(a);
    const Shape* sb = ShapeOf(b);
    if (!sa || !sb)
        return true;
    const ShapeDesc& da = sa->GetDesc();
    const ShapeDesc& db = sb->GetDesc();
    if (gTriggerQueryActive ? (da.trigger && db.trigger) : (da.trigger || db.trigger))
        return false;
    return sa->GetActor().GetScene().GetImpl().LayersCollide(da.layer, db.layer);
}

// The kit shape a wrapper belongs to: itself, or the mesh whose triangle it is.
const Shape* ShapeOfWrapper(const btCollisionObjectWrapper* w)
{
    for (; w; w = w->m_parent)
        if (const Shape* s = ShapeOf(w->getCollisionShape()))
            return s;
    return nullptr;
}

int IndexInActor(const Shape* s)
{
    const auto& shapes = s->GetActor().GetImpl().shapes;
    for (size_t i = 0; i < shapes.size(); ++i)
        if (shapes[i].get() == s)
            return (int)i;
    return -1;
}

bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0, const btCollisionObjectWrapper* w1,
                  int part1, int index1)
{
    // Contacts on a mesh's inner edges take the neighbouring faces' normals instead of the edge's.
    // Both sides of a triangle collide, so both sides are corrected: a mesh whose triangles face
    // away from the ball (authored the other way round, or seen from behind) is as smooth.
    constexpr int kEdgeFlags = BT_TRIANGLE_CONCAVE_DOUBLE_SIDED | BT_TRIANGLE_CONVEX_DOUBLE_SIDED;
    btAdjustInternalEdgeContacts(cp, w1, w0, part1, index1, kEdgeFlags);
    btAdjustInternalEdgeContacts(cp, w0, w1, part0, index0, kEdgeFlags);
    const Shape* s0 = ShapeOfWrapper(w0);
    const Shape* s1 = ShapeOfWrapper(w1);
    // The point remembers which shapes of the two actors touched (their places in the actors),
    // for the contact reports; the places hold while the manifold lives, as any shape change
    // takes the actor out of the world.
    cp.m_partId0 = s0 ? IndexInActor(s0) : -1;
    cp.m_partId1 = s1 ? IndexInActor(s1) : -1;
    if (!s0 || !s1)
        return false;
    const Scene& scene = s0->GetActor().GetScene();
    float friction, restitution;
    Scene::CombineMaterials(scene.GetMaterial(s0->GetDesc().materialIndex), scene.GetMaterial(s1->GetDesc().materialIndex),
                            friction, restitution);
    cp.m_combinedFriction = friction;
    cp.m_combinedRestitution = restitution;
    return true;
}
} // namespace

void InstallGlobalCallbacks()
{
    gCompoundCompoundChildShapePairCallback = &ChildShapePairFilter;
    gCompoundChildShapePairCallback = &ChildShapePairFilter;
    gContactAddedCallback = &ContactAdded;
}
} // namespace PhysicsKit
