#pragma once
// What the object model needs of the script host: garbage-collector handles on managed wrappers and
// the link fields inside a wrapper. The script host installs an implementation at start-up; without
// one, every wrapper operation is a no-op and objects simply have no wrapper.
#include <cstdint>

typedef struct _MonoObject MonoObject;
typedef MonoObject* ScriptingObjectPtr;

class Object;
typedef int InstanceID;

// The fields a managed wrapper of an engine object carries right after the managed object header.
struct ManagedObjectLink
{
    InstanceID instanceID;
    Object* cachedPtr;
};

class ScriptingHostInterface
{
public:
    virtual ~ScriptingHostInterface() {}
    // A weak handle; trackResurrection keeps the target while finalizers may resurrect it.
    virtual uint32_t NewWeakHandle(ScriptingObjectPtr target, bool trackResurrection) = 0;
    // A strong handle; pinned keeps the target from moving.
    virtual uint32_t NewStrongHandle(ScriptingObjectPtr target, bool pinned) = 0;
    virtual void FreeHandle(uint32_t handle) = 0;
    // Null once the target was collected.
    virtual ScriptingObjectPtr GetHandleTarget(uint32_t handle) = 0;
    // The link fields of a wrapper object.
    virtual ManagedObjectLink* GetObjectLink(ScriptingObjectPtr wrapper) = 0;
};

// Null until the script host starts.
void SetScriptingHost(ScriptingHostInterface* host);
ScriptingHostInterface* GetScriptingHost();
