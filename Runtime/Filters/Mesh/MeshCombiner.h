#pragma once
// One mesh built from many pieces, each a submesh of a source mesh placed by a matrix.
#include <vector>

#include "Runtime/Math/Matrix4x4.h"

class Mesh;

struct MeshCombineEntry
{
    Mesh* mesh = nullptr;  // null entries are skipped
    int subMeshIndex = 0;
    Matrix4x4f transform = Matrix4x4f::identity;
};

// A script's CombineInstance as it lies in a managed array: the wrapper reference is pointer-sized,
// so the record is 80 bytes on a 64-bit runtime (the managed side pads it the same way).
struct ScriptCombineInstance
{
    void* meshWrapper;
    int subMeshIndex;
    Matrix4x4f transform;
};
static_assert(sizeof(void*) != 8 || sizeof(ScriptCombineInstance) == 80, "CombineInstance is 80 bytes on 64-bit");

// Writes the pieces into output with 16-bit indices: one submesh per piece, or all merged into
// one. Every channel any source has is present in the output; pieces lacking it get defaults.
// Refusals (output among the sources, bad submesh index, more vertices than 16-bit indices
// reach) are logged and leave output untouched.
void CombineMeshes(const std::vector<MeshCombineEntry>& entries, Mesh& output, bool mergeSubMeshes,
                   bool useTransforms);
