#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

// Matrix natives: by pointer in and out; no allocation, no engine objects, no exceptions.
namespace
{
void Matrix4x4_CUSTOM_INTERNAL_CALL_TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale,
                                        Matrix4x4f* value)
{
    value->SetTRS(*position, *rotation, *scale);
}

// A singular matrix gives the zero matrix, silently.
void Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse(const Matrix4x4f* matrix, Matrix4x4f* value)
{
    Matrix4x4f copy = *matrix;
    Matrix4x4f::Invert(copy, *value);
}
} // namespace

void ExportMatrix4x4Bindings(InternalCallList& list)
{
    list.AddRaw("Matrix4x4", "INTERNAL_CALL_TRS", &Matrix4x4_CUSTOM_INTERNAL_CALL_TRS);
    list.AddRaw("Matrix4x4", "INTERNAL_CALL_Inverse", &Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse);
}
