#include "Kits/Physics/KitShapes.h"

#include "Kits/Physics/SceneImpl.h"

namespace PhysicsKit
{
float ShapeThickness(const ShapeDesc& d)
{
    switch (d.type)
    {
    case kShapeBox: return 2.0f * std::min({d.halfExtents.x, d.halfExtents.y, d.halfExtents.z});
    default: return 2.0f * d.radius;
    }
}

std::unique_ptr<btCollisionShape> MakeShape(const ShapeDesc& d)
{
    std::unique_ptr<btCollisionShape> shape;
    switch (d.type)
    {
    case kShapeBox:
    {
        // The margin lies inside the half extents: the faces stay where the collider says; only the
        // corners round off, by at most the skin width.
        const float smallest = std::min({d.halfExtents.x, d.halfExtents.y, d.halfExtents.z});
        auto box = std::make_unique<btBoxShape>(ToBt(d.halfExtents));
        box->setMargin(std::min(0.01f, std::max(smallest * 0.5f, 0.0f)));
        shape = std::move(box);
        break;
    }
    case kShapeCapsule: shape = std::make_unique<btCapsuleShape>(d.radius, d.height); break;
    case kShapeTriangleMesh:
        // A shape of its own around the shared mesh: its user pointer names this shape.
        shape = std::make_unique<btScaledBvhTriangleMeshShape>(d.mesh->triangles.get(), btVector3(1, 1, 1));
        break;
    case kShapeConvexMesh:
    {
        auto hull = std::make_unique<btConvexHullShape>(&d.mesh->points[0].x(), (int)d.mesh->points.size(), (int)sizeof(btVector3));
        // A thin margin keeps the hull robust and its faces within the skin width of the mesh.
        hull->setMargin(0.005f);
        shape = std::move(hull);
        break;
    }
    default: shape = std::make_unique<btSphereShape>(d.radius); break;
    }
    return shape;
}

bool ShapeDesc::IsValid() const
{
    if (!Finite(localPose.position) || !Finite(localPose.rotation) || !Finite(ccdRadius))
        return false;
    switch (type)
    {
    case kShapeBox: return Finite(halfExtents) && halfExtents.x >= 0.0f && halfExtents.y >= 0.0f && halfExtents.z >= 0.0f;
    case kShapeSphere: return Finite(radius) && radius > 0.0f;
    case kShapeCapsule: return Finite(radius) && Finite(height) && radius > 0.0f && height > 0.0f;
    case kShapeTriangleMesh: return mesh != nullptr && !mesh->convex;
    case kShapeConvexMesh: return mesh != nullptr && mesh->convex;
    }
    return false;
}

Shape::Shape() : m_Impl(std::make_unique<Impl>()) {}
Shape::~Shape() = default;

Actor& Shape::GetActor() const { return *m_Impl->actor; }
ShapeType Shape::GetType() const { return m_Impl->desc.type; }
const ShapeDesc& Shape::GetDesc() const { return m_Impl->desc; }

namespace
{
int ChildIndex(btCompoundShape& compound, const btCollisionShape* shape)
{
    for (int i = 0; i < compound.getNumChildShapes(); ++i)
        if (compound.getChildShape(i) == shape)
            return i;
    return -1;
}
} // namespace

void Shape::SetLocalPose(const Pose& pose)
{
    if (!Finite(pose.position) || !Finite(pose.rotation))
        return;
    m_Impl->desc.localPose = pose;
    Actor::Impl& a = m_Impl->actor->GetImpl();
    const int index = ChildIndex(a.compound, m_Impl->shape.get());
    if (index >= 0)
        a.compound.updateChildTransform(index, a.comOffset.inverse() * ToBt(pose), true);
    if (a.inWorld && a.body->getCollisionShape() != a.ChooseCollisionShape())
        a.Rebuild();
    else if (a.inWorld)
        a.scene->GetImpl().world.updateSingleAabb(a.body.get());
    if (a.dynamic && !a.kinematic)
        a.body->activate(true);
}

Pose Shape::GetLocalPose() const { return m_Impl->desc.localPose; }

void Shape::SetGlobalPose(const Pose& pose)
{
    if (!Finite(pose.position) || !Finite(pose.rotation))
        return;
    Actor::Impl& a = m_Impl->actor->GetImpl();
    if (a.dynamic)
    {
        const btTransform local = a.ActorTransform().inverse() * ToBt(pose);
        SetLocalPose(FromBt(local));
        return;
    }
    // A static actor holds one shape: moving the shape moves the actor.
    a.SetActorTransform(ToBt(pose) * ToBt(m_Impl->desc.localPose).inverse());
}

Pose Shape::GetGlobalPose() const
{
    return FromBt(m_Impl->actor->GetImpl().ActorTransform() * ToBt(m_Impl->desc.localPose));
}

namespace
{
bool ReplaceGeometry(Shape& shape, const ShapeDesc& desc)
{
    if (!desc.IsValid())
        return false;
    Shape::Impl& s = shape.GetImpl();
    Actor::Impl& a = s.actor->GetImpl();
    // The swept sphere keeps its share of the shape's size: one left at the size of a shape grown
    // or shrunk since stops a small ball far from the wall, and the ball then passes through it at
    // the speed that was left.
    const float oldThickness = ShapeThickness(s.desc);
    ShapeDesc next = desc;
    if (next.ccdRadius > 0.0f && oldThickness > 0.0f)
        next.ccdRadius *= ShapeThickness(desc) / oldThickness;
    const int index = ChildIndex(a.compound, s.shape.get());
    std::unique_ptr<btCollisionShape> fresh = MakeShape(next);
    fresh->setUserPointer(&shape);
    if (index >= 0)
        a.compound.removeChildShapeByIndex(index);
    s.desc = next;
    s.shape = std::move(fresh);
    a.compound.addChildShape(a.comOffset.inverse() * ToBt(next.localPose), s.shape.get());
    a.Rebuild();
    return true;
}
} // namespace

bool Shape::SetHalfExtents(const Vec3& halfExtents)
{
    ShapeDesc d = m_Impl->desc;
    d.halfExtents = halfExtents;
    return ReplaceGeometry(*this, d);
}

bool Shape::SetRadius(float radius)
{
    ShapeDesc d = m_Impl->desc;
    d.radius = radius;
    return ReplaceGeometry(*this, d);
}

bool Shape::SetHeight(float height)
{
    ShapeDesc d = m_Impl->desc;
    d.height = height;
    return ReplaceGeometry(*this, d);
}

void Shape::SetTrigger(bool trigger)
{
    if (m_Impl->desc.trigger == trigger)
        return;
    m_Impl->desc.trigger = trigger;
    m_Impl->actor->GetImpl().scene->GetImpl().triggerShapesStale = true;
    m_Impl->actor->GetImpl().Rebuild();
}

void Shape::SetNoRaycast(bool noRaycast) { m_Impl->desc.noRaycast = noRaycast; }

void Shape::SetLayer(int layer)
{
    if (m_Impl->desc.layer == layer)
        return;
    m_Impl->desc.layer = layer;
    m_Impl->actor->GetImpl().Rebuild();
}

int Shape::GetLayer() const { return m_Impl->desc.layer; }
void Shape::SetMaterialIndex(int index) { m_Impl->desc.materialIndex = index; }

Bounds Shape::GetWorldBounds() const
{
    btVector3 mn, mx;
    m_Impl->shape->getAabb(ToBt(GetGlobalPose()), mn, mx);
    return Bounds {FromBt((mn + mx) * 0.5f), FromBt((mx - mn) * 0.5f)};
}

} // namespace PhysicsKit
