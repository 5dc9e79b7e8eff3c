#pragma once
// Internal calls: native functions registered with the script runtime under the managed name of
// the member they implement, "QuarnEngine.<Class>::<method>".
#include <cstdint>
#include <string>
#include <vector>

struct InternalCallEntry
{
    std::string managedClass;   // without the namespace
    std::string method;         // ".ctor", "get_x", "INTERNAL_CALL_Foo", ...
    const void* function;
    // See InternalCallList::AddRaw for what a raw call may do.
    bool raw = false;
    // The native's own parameter count (self included): the runtime passes the managed
    // signature's arguments unchecked, so a mismatch reads or drops arguments silently.
    int parameterCount = 0;
};

// Each binding family adds its calls in declaration order.
class InternalCallList
{
public:
    template<typename Result, typename... Parameters>
    void Add(const char* managedClass, const char* method, Result (*function)(Parameters...))
    {
        m_Entries.push_back({managedClass, method, reinterpret_cast<const void*>(function), false, int(sizeof...(Parameters))});
    }

    // Raw calls skip the runtime's thread-state switch around the call: under the runtime's
    // default (hybrid) suspension a thread inside one counts as running managed code, and a
    // collection waits for it to return. The rule for them,
    // here and nowhere else: a raw native is static, takes and returns only numbers and values
    // by pointer, and cannot allocate managed memory, raise, take a lock, block or call managed
    // code. It may hand back a managed object the engine holds strongly (alive, and the
    // collector never moves objects), never one it would have to look up through a handle. A native with a receiver is never raw: a destroyed receiver raises. Anything else is
    // registered with Add.
    template<typename Result, typename... Parameters>
    void AddRaw(const char* managedClass, const char* method, Result (*function)(Parameters...))
    {
        m_Entries.push_back({managedClass, method, reinterpret_cast<const void*>(function), true, int(sizeof...(Parameters))});
    }
    std::vector<InternalCallEntry>& Entries() { return m_Entries; }

private:
    std::vector<InternalCallEntry> m_Entries;
};

// Every binding family of the engine, in the order they are registered: classes in
// case-insensitive alphabetical order, each class's calls in reverse declaration order.
// A name that appears twice is registered once (the first) and reported.
std::vector<InternalCallEntry> CollectAllInternalCalls();
std::string InternalCallName(const InternalCallEntry& entry);

// Registers every internal call with the runtime. Run once, at the end of runtime start-up.
void RegisterAllInternalCalls();
void RegisterScriptBindings();

// The binding families. Each lists its calls; adding a family means adding it to
// CollectAllInternalCalls.
void ExportDebugBindings(InternalCallList& list);
void ExportMonoBehaviourBindings(InternalCallList& list);
void ExportApplicationBindings(InternalCallList& list);
void ExportBehaviourBindings(InternalCallList& list);
void ExportCoroutineBindings(InternalCallList& list);
void ExportScriptableObjectBindings(InternalCallList& list);
void ExportObjectBindings(InternalCallList& list);
void ExportAsyncOperationBindings(InternalCallList& list);
void ExportWWWBindings(InternalCallList& list);
void ExportQuaternionBindings(InternalCallList& list);
void ExportMatrix4x4Bindings(InternalCallList& list);
void ExportRandomBindings(InternalCallList& list);
void ExportTimeBindings(InternalCallList& list);
void ExportGUIBindings(InternalCallList& list);
void ExportGUIStyleBindings(InternalCallList& list);
void ExportiPhoneKeyboardBindings(InternalCallList& list);
void ExportSystemInfoBindings(InternalCallList& list);
void ExportScreenBindings(InternalCallList& list);
void ExportResourcesBindings(InternalCallList& list);
void ExportAssetBundleCreateRequestBindings(InternalCallList& list);
void ExportQuarnLogWriterBindings(InternalCallList& list);
void ExportComponentBindings(InternalCallList& list);
void ExportGameObjectBindings(InternalCallList& list);
void ExportInputBindings(InternalCallList& list);
void ExportTransformBindings(InternalCallList& list);
void ExportAnimationBindings(InternalCallList& list);
void ExportAnimationCurveBindings(InternalCallList& list);
void ExportAnimationEventBindings(InternalCallList& list);
void ExportPhysicsBindings(InternalCallList& list);
// Hooks of the physics bindings into the script host (the collision argument of messages).
void RegisterPhysicsScriptHooks();
void ExportAudioSourceBindings(InternalCallList& list);
void ExportAudioClipBindings(InternalCallList& list);
// A script's delay counts samples at 44100 Hz; the audio kit's clock counts output samples.
uint64_t ConvertScriptDelayToOutputSamples(uint64_t delay);
void ExportMeshBindings(InternalCallList& list);
void ExportCameraBindings(InternalCallList& list);
void ExportMaterialBindings(InternalCallList& list);
void ExportGraphicsBindings(InternalCallList& list);
void ExportSkinnedMeshRendererBindings(InternalCallList& list);
void ExportTextureBindings(InternalCallList& list);
void ExportNetworkBindings(InternalCallList& list);
void ExportMasterServerBindings(InternalCallList& list);
