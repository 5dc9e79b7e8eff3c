#pragma once
#include <string>

// Fog modes the patch understands.
enum FogMode
{
    kFogDisabled = 0,
    kFogLinear = 1,
    kFogExp = 2,
    kFogExp2 = 3,
};

// Adds per-vertex fog to a GLSL ES vertex/fragment program pair, in place. The vertex program gets
// the uniform "_quarn_FogParams" (x: exp2 density, y: exp density, z: linear scale, w: linear
// offset) and writes the varying "_quarn_FogVar" (1 = no fog) after its gl_Position statement; the
// fragment program gets "_quarn_FogColor" and blends its output colour towards it.
// Returns true when both programs were patched. On false the texts may be partly edited and must
// be compiled without fog; an unknown mode returns false and leaves both texts untouched.
bool PatchGLSLFog(std::string& vertexText, std::string& fragmentText, int fogMode);
