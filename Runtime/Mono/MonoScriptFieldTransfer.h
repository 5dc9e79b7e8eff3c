#pragma once
// The serializable fields of a managed script object, transferred in place in the object's own
// memory for every transfer kind. The walk order and the type mapping fix the layout of every
// script component on disk.
#include "Runtime/Mono/MonoIncludes.h"

struct ScriptClassCache;
class Object;

struct ScriptFieldContext
{
    MonoObject* instance = nullptr;  // the object whose fields are transferred
    MonoClass* klass = nullptr;      // the class whose declared fields this walk visits
    const ScriptClassCache* classes = nullptr;
    int depth = 0;                   // 0 for the script instance, +1 per nested object
    Object* owner = nullptr;         // context of logged messages
};

// True when the class itself (not a base) carries QuarnEngine.SerializePrivateVariables.
bool HasSerializePrivateVariables(MonoClass* klass, const ScriptClassCache& classes);

// Each class's serialized fields are worked out once (which fields, in which order, of which kind)
// and kept for the life of its assembly; every transfer then only follows the plan. Dropped when
// the assemblies are loaded.
void ClearScriptFieldPlans();

template<class TransferFunction>
void TransferScriptFields(ScriptFieldContext& context, TransferFunction& transfer);
