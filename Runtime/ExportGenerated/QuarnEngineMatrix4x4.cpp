#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

// Matrix natives: by pointer in and out; no allocation, no engine objects, no exceptions.
namespace
{
// A singular matrix gives the zero matrix, silently.
void Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse(const Matrix4x4f* matrix, Matrix4x4f* value)
{
    Matrix4x4f copy = *matrix;
    Matrix4x4f::Invert(copy, *value);
}
} // namespace

void ExportMatrix4x4Bindings(InternalCallList& list)
{
    list.AddRaw("Matrix4x4", "INTERNAL_CALL_Inverse", &Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse);
}
