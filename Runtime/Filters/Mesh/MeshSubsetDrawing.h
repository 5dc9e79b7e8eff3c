#pragma once
// The innermost step of every mesh draw: one submesh of a mesh with the current pass.
#include <cstdint>

class Mesh;
class VBO;
class VertexChannelBindings;

// Uploads what the pass reads (lazily) and draws the submesh; an index past the last submesh draws
// the last one. A mesh with nothing to draw (no indices, no submesh, no buffer) draws nothing.
void DrawMeshSubset(const VertexChannelBindings& bindings, Mesh& mesh, int subMeshIndex);

// Draws a submesh from a buffer the caller already prepared. vertexLayoutChannels of -1 means the
// channels the mesh's buffer holds; the buffers themselves draw with the layout they were filled
// with, so the value only matters to callers that compare layouts.
void DrawMeshSubsetVBO(VBO& vbo, const Mesh& mesh, const VertexChannelBindings& bindings, int subMeshIndex,
                       uint32_t missingChannels, int vertexLayoutChannels = -1);
