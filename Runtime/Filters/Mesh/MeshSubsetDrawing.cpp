/*
 * Draws one submesh of a mesh with the current pass. DrawMeshSubset asks the mesh for a buffer
 * covering the pass's source channels and hands it to DrawMeshSubsetVBO. That function clamps the
 * submesh index and passes the chosen submesh's byte offset, index, triangle and vertex counts,
 * and the missing channels, to the buffer's draw.
 */
#include "Runtime/Filters/Mesh/MeshSubsetDrawing.h"

#include <algorithm>

#include "External/shivra/Library/VertexChannelBindings.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/VBO.h"

void DrawMeshSubset(const VertexChannelBindings& bindings, Mesh& mesh, int subMeshIndex)
{
    uint32_t missing = 0;
    VBO* vbo = mesh.PrepareVBO(bindings.GetSourceMask(), missing);
    // When PrepareVBO gives no buffer, nothing is drawn.
    if (!vbo)
        return;
    DrawMeshSubsetVBO(*vbo, mesh, bindings, subMeshIndex, missing, -1);
}

void DrawMeshSubsetVBO(VBO& vbo, const Mesh& mesh, const VertexChannelBindings& bindings, int subMeshIndex,
                       uint32_t missingChannels, int vertexLayoutChannels)
{
    // There is no record to clamp to in a mesh without submeshes.
    if (mesh.m_SubMeshes.empty())
        return;
    // Compared as unsigned: a negative index also lands on the last submesh.
    const unsigned last = unsigned(mesh.m_SubMeshes.size() - 1);
    // With 2 submeshes, an index of 7 or -1 draws submesh 1.
    const SubMesh& subMesh = mesh.m_SubMeshes[std::min(unsigned(subMeshIndex), last)];
    if (vertexLayoutChannels == -1)
        vertexLayoutChannels = int(mesh.GetUploadedChannels());
    (void)vertexLayoutChannels;
    vbo.DrawSubmesh(bindings, subMesh.firstByte, int(subMesh.indexCount), subMesh.isTriStrip != 0,
                    int(subMesh.triangleCount), int(subMesh.firstVertex), int(subMesh.vertexCount),
                    missingChannels);
}
