#pragma once
#include <string>

#include "Runtime/GfxDevice/GfxDevice.h" // FogMode: the patch takes the device's fog modes

// Adds per-vertex fog to a GLSL ES vertex/fragment program pair, in place. The vertex program gets
// the uniform "_quarn_FogParams" (x: exp2 density, y: exp density, z: linear scale, w: linear
// offset) and writes the varying "_quarn_FogVar" (1 = no fog) after its gl_Position statement; the
// fragment program gets "_quarn_FogColor" and blends its output colour towards it.
// Returns true when both programs were patched. On false the texts may be partly edited and must
// be compiled without fog; an unknown mode returns false and leaves both texts untouched.
bool PatchGLSLFog(std::string& vertexText, std::string& fragmentText, int fogMode);
