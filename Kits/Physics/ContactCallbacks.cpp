#include "Kits/Physics/ContactCallbacks.h"

#include "Kits/Physics/SceneImpl.h"

namespace PhysicsKit
{
bool gTriggerQueryActive = false;

const Shape* ShapeOfWrapper(const btCollisionObjectWrapper* w)
{
    for (; w; w = w->m_parent)
        if (const Shape* s = ShapeOf(w->getCollisionShape()))
            return s;
    return nullptr;
}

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


int IndexInActor(const Shape* s)
{
    const auto& shapes = s->GetActor().GetImpl().shapes;
    for (size_t i = 0; i < shapes.size(); ++i)
        if (shapes[i].get() == s)
            return (int)i;
    return -1;
}

// A ball's contact on an inner edge of a mesh sits where the ball met the edge, off its lowest
// point; once the contact takes the face's normal, a rolling ball's surface there moves into the
// face and the solver throws the ball up at every seam. On a sphere the point that touches along a
// normal is known exactly: the contact moves there, at the same depth.
void MoveSpherePointUnderNormal(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1)
{
    const btVector3& n = cp.m_normalWorldOnB;
    if (w0->getCollisionShape()->getShapeType() == SPHERE_SHAPE_PROXYTYPE &&
        w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
    {
        const btScalar radius = static_cast<const btSphereShape*>(w0->getCollisionShape())->getRadius();
        cp.m_positionWorldOnA = w0->getWorldTransform().getOrigin() - n * radius;
        cp.m_positionWorldOnB = cp.m_positionWorldOnA - n * cp.m_distance1;
    }
    else if (w1->getCollisionShape()->getShapeType() == SPHERE_SHAPE_PROXYTYPE &&
             w0->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
    {
        const btScalar radius = static_cast<const btSphereShape*>(w1->getCollisionShape())->getRadius();
        cp.m_positionWorldOnB = w1->getWorldTransform().getOrigin() + n * radius;
        cp.m_positionWorldOnA = cp.m_positionWorldOnB + n * cp.m_distance1;
    }
    else
        return;
    cp.m_localPointA = w0->getWorldTransform().invXform(cp.m_positionWorldOnA);
    cp.m_localPointB = w1->getWorldTransform().invXform(cp.m_positionWorldOnB);
}

bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0, const btCollisionObjectWrapper* w1,
                  int part1, int index1)
{
    // Contacts on a mesh's inner edges take the neighbouring faces' normals instead of the edge's.
    // Both sides of a triangle collide, so both sides are corrected: a mesh whose triangles face
    // away from the ball (authored the other way round, or seen from behind) is as smooth.
    constexpr int kEdgeFlags = BT_TRIANGLE_CONCAVE_DOUBLE_SIDED | BT_TRIANGLE_CONVEX_DOUBLE_SIDED;
    const btVector3 edgeNormal = cp.m_normalWorldOnB;
    btAdjustInternalEdgeContacts(cp, w1, w0, part1, index1, kEdgeFlags);
    btAdjustInternalEdgeContacts(cp, w0, w1, part0, index0, kEdgeFlags);
    if (cp.m_normalWorldOnB != edgeNormal)
        MoveSpherePointUnderNormal(cp, w0, w1);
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
