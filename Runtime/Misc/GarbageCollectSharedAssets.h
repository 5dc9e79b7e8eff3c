#pragma once
// Unloading the assets nothing uses any more: a mark-and-sweep over every live engine object. The
// roots are the scene (every game object that does not belong to a file, with its components), the
// game managers, the asset bundles and the objects kept across level loads; whatever they reach
// through object references stays, and so does every object whose managed wrapper a script still
// holds. Everything else is deleted and files no longer needed are closed.
//
// Main thread only.
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/TransferFunctions/GenerateIDFunctor.h"

// Follows references from the marked objects. The marks live in each object's temporary-mark bits
// and mean nothing outside one collection.
class GarbageCollector : public GenerateIDFunctor
{
public:
    enum Mark
    {
        kVisited = 1,     // reached
        kReachable = 2,   // stays
        kReload = 4,      // a script component lost its managed instance
    };

    static bool HasMark(const Object& object, int mark) { return (object.GetTemporaryFlags() & mark) != 0; }
    static void AddMark(Object& object, int mark) { object.SetTemporaryFlags(object.GetTemporaryFlags() | mark); }

    // Loaded, not yet visited objects are marked; the ID is returned unchanged.
    InstanceID GenerateInstanceID(InstanceID id, TransferMetaFlags metaFlags) override;
    // Visited and queued for following its references; objects whose references are never worth
    // following (meshes, textures, scripts) are marked reachable at once.
    void Mark(Object& object);
    // Marks the roots (with expand, a scene game object's components directly), then follows
    // references until nothing is pending.
    void MarkFromRoots(const std::vector<Object*>& roots, bool expandGameObjects);

private:
    std::vector<Object*> m_Pending;
};

// One collection. With countScriptReferences, objects held only by scripts stay.
void GarbageCollectSharedAssets(bool countScriptReferences);

// The form the level loader and the unload operation call (script references counted).
void GarbageCollectSharedAssetsCountingScripts();
