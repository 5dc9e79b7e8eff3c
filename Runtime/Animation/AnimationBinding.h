#pragma once
// Turning a clip curve's textual target (path, class, attribute, script) into a place in memory
// that sampling writes without looking anything up again.
#include <cstdint>
#include <string>

#include "Runtime/BaseClasses/BaseObject.h"

class AnimationClip;
namespace Quarn
{
class GameObject;
class Material;
}
using Quarn::GameObject;
using Quarn::Material;
class MonoScript;
class Transform;
class TypeDescription;

// What a bound curve writes.
enum BoundCurveType
{
    kBindNone = 0,
    kBindFloat = 1,
    kBindTransformRotation = 2,
    kBindTransformPosition = 3,
    kBindTransformScale = 4,
    kBindFloatToBool = 5,
    kBindMaterialFloat = 6,
    kBindMaterialColor = 7,
    kBindMaterialTextureRotation = 8,
    kBindMaterialTextureScaleOffset = 9,
};

// Material kinds pack the code (bits 0-3), the property ID (bits 4-23) and the component
// (bits 28-31) into the type word.
inline int MaterialBindCode(int targetType) { return targetType & 0xF; }
inline int MaterialBindComponent(int targetType) { return (int)((uint32_t)targetType >> 28); }
inline int TargetTypeCode(int targetType) { return targetType & 0xF; }

// One animated target.
struct CurveID
{
    const char* path = "";
    int classID = 0;
    const char* attribute = "";
    MonoScript* script = nullptr;
    uint32_t hash = 0;
    int index = 0;

    bool operator==(const CurveID& o) const;
};

struct CurveIDHasher
{
    size_t operator()(const CurveID& id) const { return id.hash; }
};

struct BoundCurve
{
    // The value's address; for material kinds the index of an entry of the component's material
    // bindings.
    void* target = nullptr;
    int targetType = kBindNone;
    uint32_t stateMask = 0;
    Object* targetObject = nullptr;
    // The full shader property ID of a material kind: built-in IDs and large counters do not fit
    // the packed word's 20 bits.
    int propertyID = -1;
};

// Per class ID, the type description of that class, made on first use and kept for the process.
class GenericAnimationBindingCache
{
public:
    GenericAnimationBindingCache();
    ~GenericAnimationBindingCache();
    // The class's description, generated from the component on a miss.
    const TypeDescription* GetDescription(int classID, Object& component);

private:
    struct Impl;
    Impl* m_Impl;
};

GenericAnimationBindingCache& GetGenericAnimationBindingCache();

bool BindAttribute(GenericAnimationBindingCache& cache, int classID, Object& component, const char* attribute,
                   BoundCurve& bound);
bool BindCurve(GenericAnimationBindingCache& cache, const CurveID& id, Transform& root, BoundCurve& bound);

// Writes the clip's values at the time onto the game object's hierarchy, binding as it goes.
void SampleAnimationClip(GameObject& gameObject, AnimationClip& clip, float time, int wrapMode);

// The material a material curve writes: the renderer's own instance of its material at index, or
// null. Renderers answer through the rendering module's hook; without one nothing is written.
typedef Material* (*BoundMaterialProvider)(Object* renderer, int materialIndex);
void SetBoundMaterialProvider(BoundMaterialProvider provider);
Material* GetBoundMaterial(int materialIndex, Object* renderer);
// Writes one material curve value through its packed type word.
void WriteMaterialBinding(Material& material, const BoundCurve& bound, float value);

// "Renderer" is the component that holds materials; the rendering module registers it.
enum { kRendererClassID = 25, kMaterialClassID = 21, kMonoBehaviourClassID = 114, kTransformClassID = 4 };
