/*
 * Resolves an animation curve's textual target into a BoundCurve and writes sampled clip values
 * through it. BindCurve walks from the root transform by path and picks the component by class ID
 * and script. BindAttribute then finds the attribute in a type description and turns it into a raw
 * address plus a type code. Descriptions are cached per class in GenericAnimationBindingCache, or
 * generated fresh for scripts. Material attributes instead get a packed type word and a material
 * index, which are resolved to a material at write time through the registered
 * BoundMaterialProvider. SampleAnimationClip wraps the time, rebinds each curve with more than one
 * key on every call, writes its value and calls AwakeAfterLoad on the written component.
 */
#include "Runtime/Animation/AnimationBinding.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "External/shivra/Library/FastPropertyName.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/TransferFunctions/TypeDescriptionTransfer.h"
#include "Runtime/Serialize/TypeDescription.h"
#include "Runtime/Shaders/Material.h"

bool CurveID::operator==(const CurveID& o) const
{
    // The hash is compared first as a cheap reject; path and attribute are compared by content,
    // not by pointer, and index takes no part in equality.
    return hash == o.hash && classID == o.classID && std::strcmp(path, o.path) == 0 &&
           std::strcmp(attribute, o.attribute) == 0 && script == o.script;
}

struct GenericAnimationBindingCache::Impl
{
    std::map<int, std::unique_ptr<TypeDescription>> descriptions;
};

GenericAnimationBindingCache::GenericAnimationBindingCache() : m_Impl(new Impl) {}
GenericAnimationBindingCache::~GenericAnimationBindingCache() { delete m_Impl; }

const TypeDescription* GenericAnimationBindingCache::GetDescription(int classID, Object& component)
{
    // operator[] inserts an empty slot on a miss, so the null check below is what detects first
    // use of a class ID.
    std::unique_ptr<TypeDescription>& slot = m_Impl->descriptions[classID];
    // The description is generated from whichever component of the class arrives first and is then
    // reused for every later component with the same class ID.
    if (!slot)
    {
        slot = std::make_unique<TypeDescription>();
        GenerateTypeDescription(component, *slot, 0);
    }
    return slot.get();
}

GenericAnimationBindingCache& GetGenericAnimationBindingCache()
{
    // A function-local static, built on the first call and shared by every binding made through
    // SampleAnimationClip.
    static GenericAnimationBindingCache cache;
    return cache;
}

namespace
{
// Null until SetBoundMaterialProvider is called; while it is null, GetBoundMaterial returns null
// and material curves write nothing.
BoundMaterialProvider gBoundMaterialProvider = nullptr;

// Packs a material kind; the property ID's low 20 bits go into the word, the full ID beside it.
void SetMaterialBinding(BoundCurve& bound, int code, int component, int materialIndex, const std::string& property)
{
    const int id = InternShaderPropertyName(property.c_str());
    // For material kinds, target holds the material index rather than an address;
    // SampleAnimationClip casts it back to an int before asking for the material.
    bound.target = reinterpret_cast<void*>((intptr_t)materialIndex);
    // Example: code 7 (kBindMaterialColor), id 0x12345 and component 2 give 7 | 0x123450 |
    // 0x20000000 = 0x20123457; bits 24 to 27 stay zero, and TargetTypeCode and MaterialBindCode
    // both read back the low 4 bits.
    bound.targetType = (int)(((uint32_t)code & 0xFu) | (((uint32_t)id & 0xFFFFFu) << 4) | ((uint32_t)component << 28));
    bound.propertyID = id;
}

bool BindMaterialAttribute(const char* attribute, BoundCurve& bound)
{
    std::string text = attribute;
    int materialIndex = 0;
    std::string propertyPart = text;
    if (!text.empty() && text[0] == '[')
    {
        // The first dot ends the bracketed index. For "[1]._Color.r", materialIndex is 1 and
        // propertyPart becomes "_Color.r".
        const size_t dot = text.find('.');
        if (dot == std::string::npos)
            return false;
        // A negative or unreadable index would address outside the renderer's materials.
        const char* digits = text.c_str() + 1;
        if (*digits < '0' || *digits > '9')
            return false;
        // atoi stops at the first non-digit, so the closing bracket ends the number.
        materialIndex = std::atoi(digits);
        propertyPart = text.substr(dot + 1);
    }
    const size_t dot = propertyPart.find('.');
    if (dot == std::string::npos)
    {
        // A property name with no dot, such as "_Glossiness", binds as a single float.
        SetMaterialBinding(bound, kBindMaterialFloat, 0, materialIndex, propertyPart);
        return true;
    }
    const std::string name = propertyPart.substr(0, dot);
    const std::string suffix = propertyPart.substr(dot + 1);
    // The last character of the whole attribute selects x or y for scale and offset. For
    // "_MainTex.offset.y", the suffix starts with 'o' and the text ends in 'y', so component 3 is
    // used; "_MainTex.scale.x" gives component 0.
    const char last = text.back();
    int code = kBindMaterialColor, component = 0;
    // Only the suffix's first character is examined, so "a" and "alpha" both select component 3.
    // An empty suffix maps to '\0' and falls to the default, which rejects the attribute.
    switch (suffix.empty() ? '\0' : suffix[0])
    {
    case 'a': case 'w': component = 3; break;
    case 'b': case 'z': component = 2; break;
    case 'g': case 'y': component = 1; break;
    case 'x': component = 0; break;
    case 'r':
        // A lone "r" is the red channel; a longer suffix starting with 'r' is taken as texture
        // rotation.
        if (suffix.size() == 1)
            component = 0;
        else
            code = kBindMaterialTextureRotation;
        break;
    case 'o': code = kBindMaterialTextureScaleOffset; component = last == 'x' ? 2 : 3; break;
    case 's': code = kBindMaterialTextureScaleOffset; component = last == 'x' ? 0 : 1; break;
    default: return false;
    }
    SetMaterialBinding(bound, code, component, materialIndex, name);
    return true;
}

// The component of the class (and, for script components, the script) on the game object.
Object* FindComponent(GameObject& go, int classID, MonoScript* script)
{
    // Material curves are found on the renderer that holds the materials, so the search uses the
    // renderer class instead of the material class.
    const int lookup = classID == kMaterialClassID ? kRendererClassID : classID;
    // Components are scanned in order and the first match is returned, so among several matching
    // components the earliest one is animated.
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Quarn::Component& component = go.GetComponentAtIndex(i);
        if (!component.IsDerivedFrom(lookup))
            continue;
        // This holds only when classID is the MonoBehaviour class. A null script then matches
        // behaviours whose script is also null.
        if (lookup == kMonoBehaviourClassID)
        {
            MonoScript* own = static_cast<MonoBehaviour&>(component).GetScript();
            if (own != script)
                continue;
        }
        return &component;
    }
    return nullptr;
}

int CodeForNode(const TypeDescription& node)
{
    if (node.m_Type == "float")
        return kBindFloat;
    if (node.m_Type == "bool")
        return kBindFloatToBool;
    // A UInt8 counts as a bool target only when that meta flag bit is set; any other type stays
    // unbound.
    if (node.m_Type == "UInt8" && (node.m_MetaFlag & 0x100))
        return kBindFloatToBool;
    return kBindNone;
}
} // namespace

bool BindAttribute(GenericAnimationBindingCache& cache, int classID, Object& component, const char* attribute,
                   BoundCurve& bound)
{
    if (classID == kMaterialClassID)
        return BindMaterialAttribute(attribute, bound);

    int transformCode = kBindNone;
    // A transform attribute gets its code from the name here. It must still be found in the
    // description below and must have an address.
    if (classID == kTransformClassID)
    {
        if (std::strcmp(attribute, "m_LocalPosition") == 0)
            transformCode = kBindTransformPosition;
        else if (std::strcmp(attribute, "m_LocalScale") == 0)
            transformCode = kBindTransformScale;
        else if (std::strcmp(attribute, "m_LocalRotation") == 0)
            transformCode = kBindTransformRotation;
    }

    std::unique_ptr<TypeDescription> scriptDescription;
    const TypeDescription* description;
    MonoObject* instance = nullptr;
    if (classID == kMonoBehaviourClassID)
    {
        // Script descriptions depend on the script: made for this binding only.
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        instance = behaviour.GetInstance();
        if (instance == nullptr)
            return false;
        // The description lives only until this function returns. Only the field address found
        // through it is kept in bound.
        scriptDescription = std::make_unique<TypeDescription>();
        GenerateTypeDescription(component, *scriptDescription, 0);
        description = scriptDescription.get();
    }
    else
        description = cache.GetDescription(classID, component);

    // Returns null when the attribute path names no field, which fails the binding.
    const TypeDescription* node = FindChildByPath(*description, attribute);
    if (node == nullptr)
        return false;

    void* address = nullptr;
    // An offset of -1 means the field has no fixed place inside the native object; script fields
    // are then reached through m_DirectPtr.
    if (node->m_ByteOffset != -1)
        address = reinterpret_cast<char*>(&component) + node->m_ByteOffset;
    else if (instance != nullptr && node->m_DirectPtr != nullptr)
    {
        // Script fields live inside the managed instance, which the collector never moves.
        const char* start = reinterpret_cast<const char*>(instance);
        const char* data = static_cast<const char*>(node->m_DirectPtr);
        const size_t size = (size_t)mono_class_instance_size(mono_object_get_class(instance));
        // The pointer is accepted only if it lies inside the instance, within [start, start +
        // instance size), so it cannot point into other memory.
        if (data >= start && data < start + size)
            address = node->m_DirectPtr;
    }
    if (address == nullptr)
        return false;

    // The transform code takes precedence over the node's own type, since the position, scale and
    // rotation fields are not plain floats or bools.
    const int code = transformCode != kBindNone ? transformCode : CodeForNode(*node);
    if (code == kBindNone)
        return false;
    // Bound is written only on success, and targetObject is left for BindCurve to set.
    bound.target = address;
    bound.targetType = code;
    return true;
}

bool BindCurve(GenericAnimationBindingCache& cache, const CurveID& id, Transform& root, BoundCurve& bound)
{
    Transform* transform = &root;
    // An empty path addresses the root itself; otherwise Find returns null when no child matches
    // the path.
    if (id.path[0] != '\0')
        transform = root.Find(id.path);
    if (transform == nullptr)
        return false;
    GameObject* go = transform->GetGameObjectPtr();
    if (go == nullptr)
        return false;
    Object* component = FindComponent(*go, id.classID, id.script);
    if (component == nullptr)
        return false;
    if (!BindAttribute(cache, id.classID, *component, id.attribute, bound))
        return false;
    // Set last, after every step has succeeded, so a failed binding leaves targetObject as it was.
    bound.targetObject = component;
    return true;
}

void SetBoundMaterialProvider(BoundMaterialProvider provider)
{
    gBoundMaterialProvider = provider;
}

Material* GetBoundMaterial(int materialIndex, Object* renderer)
{
    // A negative index is rejected here, in addition to the non-negative check already made by the
    // attribute parser.
    if (gBoundMaterialProvider == nullptr || renderer == nullptr || materialIndex < 0)
        return nullptr;
    return gBoundMaterialProvider(renderer, materialIndex);
}

void WriteMaterialBinding(Material& material, const BoundCurve& bound, float value)
{
    // The component comes from the top 4 bits. The float and rotation kinds ignore it.
    const int component = MaterialBindComponent(bound.targetType);
    switch (MaterialBindCode(bound.targetType))
    {
    // The full propertyID is used, not the 20 bits packed in the word, so large IDs still address
    // the right property.
    case kBindMaterialFloat: material.SetFloat(bound.propertyID, value); break;
    case kBindMaterialColor: material.SetColorComponent(bound.propertyID, component, value); break;
    case kBindMaterialTextureRotation: material.SetTextureRotation(bound.propertyID, value); break;
    case kBindMaterialTextureScaleOffset: material.SetTextureScaleOffsetComponent(bound.propertyID, component, value); break;
    default: break;
    }
}

namespace
{
template<class Records, class Write>
void SampleTransformCurves(GenericAnimationBindingCache& cache, Transform& root, Records& records, const char* attribute,
                           float t, Write write)
{
    for (auto& record : records)
    {
        // Curves with zero or one key are skipped entirely, so a single-key curve never writes its
        // value here.
        if (record.curve.GetKeyCount() <= 1)
            continue;
        CurveID id;
        id.path = record.path.c_str();
        id.classID = kTransformClassID;
        id.attribute = attribute;
        BoundCurve bound;
        if (!BindCurve(cache, id, root, bound))
            continue;
        // EvaluateClamp holds the first or last key's value outside the curve's range. Rotations
        // are normalized by the caller's write lambda.
        write(bound.target, record.curve.EvaluateClamp(t));
        // Every written transform is awakened once per curve, so a transform with rotation,
        // position and scale curves is awakened three times.
        bound.targetObject->AwakeAfterLoad(0);
    }
}
} // namespace

void SampleAnimationClip(GameObject& gameObject, AnimationClip& clip, float time, int wrapMode)
{
    // The clip's range, from AnimationClip::GetRange, is the wrap interval, so events also widen
    // the time that is wrapped.
    const float t = AnimationState::WrapTime(time, clip.GetRange(), wrapMode);
    GenericAnimationBindingCache& cache = GetGenericAnimationBindingCache();
    Transform* root = gameObject.QueryComponent<Transform>();
    if (root == nullptr)
        return;
    // Rotation, position and scale curves are written first, in that order, and float curves
    // afterward, so a float curve that targets the same field wins.
    SampleTransformCurves(cache, *root, clip.GetRotationCurves(), "m_LocalRotation", t, [](void* target, const Quaternionf& q) {
        *static_cast<Quaternionf*>(target) = NormalizeQuaternionSafe(q);
    });
    SampleTransformCurves(cache, *root, clip.GetPositionCurves(), "m_LocalPosition", t,
                          [](void* target, const Vector3f& v) { *static_cast<Vector3f*>(target) = v; });
    SampleTransformCurves(cache, *root, clip.GetScaleCurves(), "m_LocalScale", t,
                          [](void* target, const Vector3f& v) { *static_cast<Vector3f*>(target) = v; });
    for (FloatCurve& record : clip.GetFloatCurves())
    {
        if (record.curve.GetKeyCount() <= 1)
            continue;
        CurveID id;
        id.path = record.path.c_str();
        id.classID = record.classID;
        id.attribute = record.attribute.c_str();
        id.script = record.script;
        BoundCurve bound;
        if (!BindCurve(cache, id, *root, bound))
            continue;
        const float value = record.curve.EvaluateClamp(t);
        switch (TargetTypeCode(bound.targetType))
        {
        case kBindFloat:
            *static_cast<float*>(bound.target) = value;
            bound.targetObject->AwakeAfterLoad(0);
            break;
        case kBindFloatToBool:
            *static_cast<UInt8*>(bound.target) = (value > 0.001f || value < -0.001f) ? 1 : 0;
            bound.targetObject->AwakeAfterLoad(0);
            break;
        case kBindMaterialFloat:
        case kBindMaterialColor:
        case kBindMaterialTextureRotation:
        case kBindMaterialTextureScaleOffset:
            // The material index comes back out of the target slot. The renderer is the component
            // found by FindComponent for the material class.
            if (Material* material = GetBoundMaterial((int)(intptr_t)bound.target, bound.targetObject))
                WriteMaterialBinding(*material, bound, value);
            break;
        default:
            break;
        }
    }
}
