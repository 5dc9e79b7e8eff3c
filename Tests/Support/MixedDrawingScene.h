#pragma once
// A frame of the kinds of drawing a game frame mixes, through the current device: a lit, textured
// mesh, a particle chunk from the dynamic buffer, fogged alpha-tested immediate quads, and the mesh
// again so every state flips back. Tests of the state caches draw it twice and count GL calls.
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"

class Object;
class VBO;
namespace Quarn
{
class Material;
}

namespace TestSupport
{
class MixedDrawingScene
{
public:
    // Makes the materials (the content shaders under shaderFolder), a texture and the mesh; the
    // objects made are appended to created for the caller to delete.
    void Build(const std::string& shaderFolder, std::vector<Object*>& created);
    // Four draws on a viewport of the given size: mesh, chunk, one quad batch, mesh.
    void DrawFrame(int width, int height);
    // Deletes the mesh's buffer (before the device goes).
    void Release();

    VBO* Mesh() const { return m_VBO; }

private:
    Quarn::Material* m_Lit = nullptr;
    Quarn::Material* m_Particles = nullptr;
    Quarn::Material* m_Fogged = nullptr;
    VBO* m_VBO = nullptr;
    uint32_t m_MeshMask = 0;
};
}
