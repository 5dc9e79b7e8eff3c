#pragma once
// Lets one camera use its own skybox material, and draws a skybox material around a camera: six
// faces with one pass each, or one quad for single-pass shaders, never clipped by the far plane.
#include "Runtime/GameCode/Behaviour.h"

class Camera;
namespace Quarn
{
class Material;
}

class Skybox : public Behaviour
{
    REGISTER_DERIVED_CLASS(Skybox, Behaviour)
    DECLARE_OBJECT_SERIALIZE(Skybox)
public:
    Skybox(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Skybox() override;

    Quarn::Material* GetMaterial() const;
    void SetMaterial(Quarn::Material* material);

    static void RenderSkybox(Quarn::Material* material, const Camera& camera);

    PPtr<Quarn::Material> m_CustomSkybox;
};
