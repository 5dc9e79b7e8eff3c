#include <cmath>

#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Utilities/LogAssert.h"

// Quaternion natives: value types arrive as pointers to the caller's copies and the result goes
// out through a pointer. None of them allocates, touches an engine object or raises.
namespace
{
const char kMathSource[] = "Runtime/ExportGenerated/iPhonePlayer-armv7/Math";
const int kLookRotationZeroLine = 38;

inline float Deg2RadNative(float degrees) { return degrees / 360.0f * 2.0f * kPI; }

void Quaternion_CUSTOM_INTERNAL_CALL_AngleAxis(float angle, const Vector3f* axis, Quaternionf* value)
{
    // The axis need not be unit length: the sine is divided by its length instead.
    const float length = Magnitude(*axis);
    if (length > 0.000001f)
    {
        const float half = Deg2RadNative(angle) * 0.5f;
        const float s = std::sin(half) / length;
        *value = Quaternionf(axis->x * s, axis->y * s, axis->z * s, std::cos(half));
    }
    else
        *value = Quaternionf::identity();
}

void Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation(const Vector3f* from, const Vector3f* to, Quaternionf* value)
{
    *value = Quaternionf::FromToRotation(*from, *to);
}

void Quaternion_CUSTOM_INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* upwards, Quaternionf* value)
{
    Quaternionf result = Quaternionf::identity();
    if (!Quaternionf::LookRotation(*forward, *upwards, &result))
    {
        // Forward parallel to up still looks along forward; only a zero forward has no answer.
        const float length = Magnitude(*forward);
        if (length > Vector3f::epsilon)
            result = Quaternionf::FromToRotation(Vector3f::zAxis, *forward / length);
        else
            LogMessage("Look rotation viewing vector is zero", 0, kMathSource, kLookRotationZeroLine, kLogModeLog);
    }
    *value = result;
}

void Quaternion_CUSTOM_INTERNAL_CALL_Lerp(const Quaternionf* from, const Quaternionf* to, float t, Quaternionf* value)
{
    // A NaN factor passes the clamp unchanged.
    if (t < 0.0f)
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    *value = LerpQuaternion(*from, *to, t);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* value)
{
    *value = EulerToQuaternion(*euler);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* rotation, Vector3f* value)
{
    *value = QuaternionToEuler(NormalizeQuaternionSafe(*rotation));
}
} // namespace

void ExportQuaternionBindings(InternalCallList& list)
{
    list.AddRaw("Quaternion", "INTERNAL_CALL_AngleAxis", &Quaternion_CUSTOM_INTERNAL_CALL_AngleAxis);
    list.AddRaw("Quaternion", "INTERNAL_CALL_FromToRotation", &Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation);
    list.Add("Quaternion", "INTERNAL_CALL_LookRotation", &Quaternion_CUSTOM_INTERNAL_CALL_LookRotation);
    list.AddRaw("Quaternion", "INTERNAL_CALL_Lerp", &Quaternion_CUSTOM_INTERNAL_CALL_Lerp);
    list.AddRaw("Quaternion", "INTERNAL_CALL_Internal_FromEulerRad", &Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad);
    list.AddRaw("Quaternion", "INTERNAL_CALL_Internal_ToEulerRad", &Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad);
}
