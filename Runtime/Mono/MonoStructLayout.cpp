/*
 * Records, for each value type that managed and native code share by address, its native size and
 * the native offset of each listed field, then checks these records and two rules for reference
 * types against what the runtime reports for the loaded engine assembly. BuildLayouts fills the
 * table, GetSharedStructLayouts builds it once and keeps it, and CheckSharedStructLayouts walks
 * it, asking the runtime for each class's value size and each named field's offset.
 * CheckManagedObjectLinkLayout and CheckRecordHandleLayouts make the same queries on reference
 * types, whose offsets include the object header. No check stops at the first mismatch: each
 * appends one message per difference and returns false at the end.
 */
#include "Runtime/Mono/MonoStructLayout.h"

#include <cstdint>

#include "PlatformDependent/iPhonePlayer/OnScreenKeyboard.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/ExportGenerated/QuarnEngineGraphics.h"
#include "Runtime/GUI/GUIStyleCallArguments.h"
#include "Runtime/Filters/Mesh/MeshCombiner.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Network/NetworkScriptCalls.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Native records that have no engine class of their own yet; the input, animation and mesh
// code fill these exact blocks.
struct NativeRay { Vector3f origin; Vector3f direction; };
// Every member here is 4 bytes wide or built from 4-byte floats, so the block has no padding and
// its size is the plain sum that the static_assert below pins.
struct NativeTouch { int32_t fingerId; Vector2f position; Vector2f deltaPosition; float deltaTime; int32_t tapCount; int32_t phase; };
struct NativeKeyframe { float time, value, inSlope, outSlope; };
struct NativeBoneWeight { float weight[4]; int32_t boneIndex[4]; };
struct NativeResolution { int32_t width, height, refreshRate; };
struct NativeLayerMask { uint32_t mask; };
// Fails the build itself if a member change alters the block's size, before the runtime check
// could report it.
static_assert(sizeof(NativeTouch) == 32, "Touch is one 32-byte block");
// A ray-cast hit as the physics code fills it. The last slot is pointer-sized: on the managed
// side it is the collider's wrapper reference, which the filling code stores (never a native
// pointer).
struct NativeRaycastHit { Vector3f point; Vector3f normal; uint32_t faceID; float distance; float u, v; void* collider; };
// A contact point as the collision argument carries it: both collider slots hold wrappers.
struct NativeContactPoint { Vector3f point; Vector3f normal; void* thisCollider; void* otherCollider; };

// Pairs a managed field name with offsetof on the native member, so an entry follows the native
// struct if its members move; the entry's size comes from sizeof on the same type.
#define F(managed, type, member) SharedStructField{managed, offsetof(type, member)}

// Each entry gives the managed class name, the native size and the fields to compare. A managed
// field left out of the list is never compared on its own, though a change in total size still
// shows in the size check.
std::vector<SharedStructLayout> BuildLayouts()
{
    // Matrix4x4 lists its offsets by hand in column order, 4 bytes per element: m21 is column 1,
    // row 2, so (1 * 4 + 2) * 4 = 24.
    return {
        {"Vector2", sizeof(Vector2f), {F("x", Vector2f, x), F("y", Vector2f, y)}},
        {"Vector3", sizeof(Vector3f), {F("x", Vector3f, x), F("y", Vector3f, y), F("z", Vector3f, z)}},
        {"Vector4", sizeof(Vector4f), {F("x", Vector4f, x), F("y", Vector4f, y), F("z", Vector4f, z), F("w", Vector4f, w)}},
        {"Quaternion", sizeof(Quaternionf), {F("x", Quaternionf, x), F("y", Quaternionf, y), F("z", Quaternionf, z), F("w", Quaternionf, w)}},
        {"Matrix4x4", sizeof(Matrix4x4f),
         {{"m00", 0}, {"m10", 4}, {"m20", 8}, {"m30", 12}, {"m01", 16}, {"m11", 20}, {"m21", 24}, {"m31", 28},
          {"m02", 32}, {"m12", 36}, {"m22", 40}, {"m32", 44}, {"m03", 48}, {"m13", 52}, {"m23", 56}, {"m33", 60}}},
        {"Color", sizeof(ColorRGBAf), {F("r", ColorRGBAf, r), F("g", ColorRGBAf, g), F("b", ColorRGBAf, b), F("a", ColorRGBAf, a)}},
        {"Color32", sizeof(ColorRGBA8), {F("r", ColorRGBA8, r), F("g", ColorRGBA8, g), F("b", ColorRGBA8, b), F("a", ColorRGBA8, a)}},
        {"Rect", sizeof(Rectf), {F("m_XMin", Rectf, x), F("m_YMin", Rectf, y), F("m_Width", Rectf, width), F("m_Height", Rectf, height)}},
        {"Bounds", sizeof(AABB), {F("m_Center", AABB, m_Center), F("m_Extents", AABB, m_Extent)}},
        {"Ray", sizeof(NativeRay), {F("m_Origin", NativeRay, origin), F("m_Direction", NativeRay, direction)}},
        {"Touch", sizeof(NativeTouch),
         {F("m_FingerId", NativeTouch, fingerId), F("m_Position", NativeTouch, position),
          F("m_PositionDelta", NativeTouch, deltaPosition), F("m_TimeDelta", NativeTouch, deltaTime),
          F("m_TapCount", NativeTouch, tapCount), F("m_Phase", NativeTouch, phase)}},
        {"Keyframe", sizeof(NativeKeyframe),
         {F("m_Time", NativeKeyframe, time), F("m_Value", NativeKeyframe, value),
          F("m_InTangent", NativeKeyframe, inSlope), F("m_OutTangent", NativeKeyframe, outSlope)}},
        {"BoneWeight", sizeof(NativeBoneWeight),
         {F("m_Weight0", NativeBoneWeight, weight[0]), F("m_Weight3", NativeBoneWeight, weight[3]),
          F("m_BoneIndex0", NativeBoneWeight, boneIndex[0]), F("m_BoneIndex3", NativeBoneWeight, boneIndex[3])}},
        {"Resolution", sizeof(NativeResolution),
         {F("m_Width", NativeResolution, width), F("m_Height", NativeResolution, height),
          F("m_RefreshRate", NativeResolution, refreshRate)}},
        {"LayerMask", sizeof(NativeLayerMask), {F("m_Mask", NativeLayerMask, mask)}},
        {"RaycastHit", sizeof(NativeRaycastHit),
         {F("m_Point", NativeRaycastHit, point), F("m_Normal", NativeRaycastHit, normal),
          F("m_FaceID", NativeRaycastHit, faceID), F("m_Distance", NativeRaycastHit, distance),
          F("m_U", NativeRaycastHit, u), F("m_V", NativeRaycastHit, v), F("m_Collider", NativeRaycastHit, collider)}},
        {"SoftJointLimit", sizeof(SoftJointLimit),
         {F("m_Limit", SoftJointLimit, limit), F("m_Bounciness", SoftJointLimit, bounciness),
          F("m_Spring", SoftJointLimit, spring), F("m_Damper", SoftJointLimit, damper)}},
        {"ContactPoint", sizeof(NativeContactPoint),
         {F("m_Point", NativeContactPoint, point), F("m_Normal", NativeContactPoint, normal),
          F("m_ThisCollider", NativeContactPoint, thisCollider), F("m_OtherCollider", NativeContactPoint, otherCollider)}},
        {"CombineInstance", sizeof(ScriptCombineInstance),
         {F("m_Mesh", ScriptCombineInstance, meshWrapper), F("m_SubMeshIndex", ScriptCombineInstance, subMeshIndex),
          F("m_Transform", ScriptCombineInstance, transform)}},
        {"iPhoneKeyboard_InternalConstructorHelperArguments", sizeof(KeyboardOpenArguments),
         {F("keyboardType", KeyboardOpenArguments, keyboardType), F("autocorrection", KeyboardOpenArguments, autocorrection),
          F("multiline", KeyboardOpenArguments, multiline), F("secure", KeyboardOpenArguments, secure),
          F("alert", KeyboardOpenArguments, alert)}},
        {"InternalDrawTextureArguments", sizeof(ScriptDrawTextureArguments),
         {F("screenRect", ScriptDrawTextureArguments, screenRect), F("texture", ScriptDrawTextureArguments, texture),
          F("sourceRect", ScriptDrawTextureArguments, sourceRect),
          F("leftBorder", ScriptDrawTextureArguments, leftBorder),
          F("bottomBorder", ScriptDrawTextureArguments, bottomBorder), F("color", ScriptDrawTextureArguments, color),
          F("mat", ScriptDrawTextureArguments, material)}},
        {"Internal_DrawArguments", sizeof(GUIStyleDrawArguments),
         {F("text", GUIStyleDrawArguments, text), F("image", GUIStyleDrawArguments, image),
          F("target", GUIStyleDrawArguments, target), F("position", GUIStyleDrawArguments, position)}},
        {"Internal_DrawWithTextSelectionArguments", sizeof(GUIStyleDrawWithTextSelectionArguments),
         {F("text", GUIStyleDrawWithTextSelectionArguments, text), F("image", GUIStyleDrawWithTextSelectionArguments, image),
          F("target", GUIStyleDrawWithTextSelectionArguments, target),
          F("position", GUIStyleDrawWithTextSelectionArguments, position),
          F("firstPos", GUIStyleDrawWithTextSelectionArguments, firstPos),
          F("lastPos", GUIStyleDrawWithTextSelectionArguments, lastPos),
          F("cursorColor", GUIStyleDrawWithTextSelectionArguments, cursorColor),
          F("selectionColor", GUIStyleDrawWithTextSelectionArguments, selectionColor)}},
        {"NetworkViewID", sizeof(NetworkViewID),
         {F("m_LevelPrefix", NetworkViewID, m_LevelPrefix), F("m_ID", NetworkViewID, m_ID), F("m_Type", NetworkViewID, m_Type)}},
        {"NetworkPlayer", sizeof(NetworkPlayerRecord), {F("index", NetworkPlayerRecord, index)}},
        {"NetworkMessageInfo", sizeof(NetworkMessageInfoRecord),
         {F("m_TimeStamp", NetworkMessageInfoRecord, timeStamp), F("m_Sender", NetworkMessageInfoRecord, sender),
          F("m_ViewID", NetworkMessageInfoRecord, viewID)}},
    };
}
#undef F
} // namespace

// The first call builds the table; C++ guarantees a function-local static is initialized exactly
// once even if threads race to it, and the returned reference stays valid for the rest of the
// process.
const std::vector<SharedStructLayout>& GetSharedStructLayouts()
{
    static const std::vector<SharedStructLayout> layouts = BuildLayouts();
    return layouts;
}

bool CheckSharedStructLayouts(MonoImage* image, const std::vector<SharedStructLayout>& layouts,
                              std::vector<std::string>& errors)
{
    bool ok = true;
    for (const SharedStructLayout& layout : layouts)
    {
        // With a null image every class counts as missing, so a check run before the assembly
        // loads yields one message per layout.
        MonoClass* klass = image ? mono_class_from_name(image, "QuarnEngine", layout.managedClass) : nullptr;
        // A class that exists but is a reference type is reported the same way as a missing one,
        // because it has no unboxed value layout to compare.
        if (klass == nullptr || !mono_class_is_valuetype(klass))
        {
            errors.push_back(Format("Shared struct QuarnEngine.%s is missing from the engine assembly", layout.managedClass));
            ok = false;
            continue;
        }
        // The runtime reports the alignment through this out-parameter; only the size is compared.
        uint32_t align = 0;
        size_t managedSize = (size_t)mono_class_value_size(klass, &align);
        // A size mismatch does not skip the field checks, so one run reports both the size and
        // every misplaced field.
        if (managedSize != layout.nativeSize)
        {
            errors.push_back(Format("Shared struct QuarnEngine.%s is %zu bytes in managed code but %zu bytes in native code",
                                    layout.managedClass, managedSize, layout.nativeSize));
            ok = false;
        }
        for (const SharedStructField& field : layout.fields)
        {
            MonoClassField* f = mono_class_get_field_from_name(klass, field.managedName);
            if (f == nullptr)
            {
                errors.push_back(Format("Shared struct QuarnEngine.%s has no field %s", layout.managedClass, field.managedName));
                ok = false;
                // A missing field has no offset to compare.
                continue;
            }
            // Field offsets of value types are reported as if boxed.
            size_t offset = (size_t)mono_field_get_offset(f) - sizeof(MonoObject);
            // The boxed offset is the header size plus the value offset: for a Vector3's "y", with
            // a 16-byte header the runtime reports 20, and 20 - 16 = 4 matches offsetof(Vector3f,
            // y).
            if (offset != field.nativeOffset)
            {
                errors.push_back(Format("Shared struct QuarnEngine.%s field %s is at offset %zu in managed code but %zu in native code",
                                        layout.managedClass, field.managedName, offset, field.nativeOffset));
                ok = false;
            }
        }
    }
    return ok;
}

// QuarnEngine.Object is a reference type, so its runtime offsets already include the object header
// and are compared without subtracting it.
bool CheckManagedObjectLinkLayout(MonoImage* image, std::vector<std::string>& errors)
{
    MonoClass* klass = image ? mono_class_from_name(image, "QuarnEngine", "Object") : nullptr;
    if (klass == nullptr)
    {
        errors.push_back("QuarnEngine.Object is missing from the engine assembly");
        return false;
    }
    struct Expected { const char* name; size_t offset; };
    // The expected offsets treat the bytes right after the object header as a ManagedObjectLink,
    // the same view the native side writes through when it links a wrapper to its object.
    const Expected expected[] = {
        {"m_InstanceID", sizeof(MonoObject) + offsetof(ManagedObjectLink, instanceID)},
        {"m_CachedPtr", sizeof(MonoObject) + offsetof(ManagedObjectLink, cachedPtr)},
    };
    bool ok = true;
    // Both fields are checked even when the first fails, so one run reports every difference.
    for (const Expected& e : expected)
    {
        MonoClassField* field = mono_class_get_field_from_name(klass, e.name);
        size_t offset = field ? (size_t)mono_field_get_offset(field) : 0;
        if (field == nullptr || offset != e.offset)
        {
            errors.push_back(Format("QuarnEngine.Object field %s is at offset %zu but the engine writes it at %zu",
                                    e.name, offset, e.offset));
            ok = false;
        }
    }
    return ok;
}

// Each name is checked on its own, so the order of this list does not matter.
const std::vector<const char*>& GetRecordHandleClasses()
{
    static const std::vector<const char*> classes = {"Coroutine", "AsyncOperation", "GUIStyle",
                                                     "AnimationCurve", "AnimationEvent", "IDList",
                                                     "iPhoneKeyboard", "TrackedNativeReference", "AnimationState",
                                                     "WWW"};
    return classes;
}

// Unlike the struct check, the namespace is a parameter, so the same rule can be applied to
// classes outside the engine namespace.
bool CheckRecordHandleLayouts(MonoImage* image, const char* nameSpace, const std::vector<const char*>& classes,
                              std::vector<std::string>& errors)
{
    bool ok = true;
    for (const char* name : classes)
    {
        MonoClass* klass = image ? mono_class_from_name(image, nameSpace, name) : nullptr;
        if (klass == nullptr)
        {
            errors.push_back(Format("%s.%s is missing from the engine assembly", nameSpace, name));
            ok = false;
            continue;
        }
        MonoClassField* field = mono_class_get_field_from_name(klass, "m_Ptr");
        if (field == nullptr)
        {
            errors.push_back(Format("%s.%s has no field m_Ptr", nameSpace, name));
            ok = false;
            continue;
        }
        // m_Ptr must be the first field after the header: with a 16-byte header, any offset other
        // than 16 means native code would read or write the wrong field.
        const size_t offset = (size_t)mono_field_get_offset(field);
        if (offset != sizeof(MonoObject))
        {
            errors.push_back(Format("%s.%s field m_Ptr is at offset %zu but the engine keeps the record at %zu",
                                    nameSpace, name, offset, sizeof(MonoObject)));
            ok = false;
        }
    }
    return ok;
}
