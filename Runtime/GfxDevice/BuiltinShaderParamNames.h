#pragma once
// Names under which the engine publishes its own values to shaders: built-in textures, matrices
// and vectors (with aliases that share a slot), and the matrix uniforms the ES 2.0 programs bind.
// Shader property names are interned through these tables, so a built-in name's ID carries its
// slot index.
struct BuiltinMatrixBindings;

enum
{
    kBuiltinTexEnvNameCount = 11,
    kBuiltinMatrixNameCount = 17,
    kBuiltinVectorNameCount = 103,
    kBuiltinMatrixUniformCount = 16,
};

// Names of a slot; the caller passes a valid index.
const char* GetBuiltinTextureParamName(int index);
const char* GetBuiltinMatrixParamName(int index);
const char* GetBuiltinVectorParamName(int index);

// Exact, case-sensitive search; on a match outIndex (when given) receives the resolved slot
// (an alias gives the slot it shares) and the answer is true. Otherwise outIndex is untouched.
bool FindBuiltinTextureParam(const char* name, int* outIndex);
bool FindBuiltinMatrixParam(const char* name, int* outIndex);
bool FindBuiltinVectorParam(const char* name, int* outIndex);

const char* GetBuiltinMatrixUniformName(int index);
// When the name is one of the built-in matrix uniforms, its table entry becomes
// {location, rows, columns} and the answer is true.
bool BindBuiltinMatrixUniform(BuiltinMatrixBindings& table, const char* name, int location, int rows, int columns);
