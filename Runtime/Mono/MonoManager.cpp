/*
 * Loads the script assemblies named in the serialized list into the embedded runtime and makes
 * them usable from native code. LoadAssemblies drives the whole sequence: it drains the preload
 * queue, detaches old managed wrappers, reads each masked assembly from disk into an image and
 * forces a collection. It then checks the engine assembly's shared layouts, builds the class-ID
 * tables and the common-class cache, and installs the script hosts. Only the manager held in the
 * manager table (IsRuntimeManager) publishes the tables and the cache, and only it tears them
 * down; other instances stay inert. The free functions reach that manager through the table and
 * look up engine classes and methods by name.
 */
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptFieldTransfer.h"
#include "Runtime/Mono/AssemblyDigestList.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/GUI/ManagedEvent.h"
#include "Runtime/Mono/MonoGUIScriptHost.h"
#include "Runtime/Mono/MonoStructLayout.h"
#include "Runtime/Mono/ScriptObjectOperations.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

IMPLEMENT_CLASS(MonoManager)
IMPLEMENT_OBJECT_SERIALIZE(MonoManager)

namespace
{
// Set through SetGUIStateIDListHook. While it is null, LoadAssemblies skips creating the managed
// ID list.
GUIStateIDListFunction gGUIStateIDList = nullptr;

// Returns an empty string when the working folder cannot be read or its path does not fit the
// 4096-byte buffer; callers then keep paths relative.
std::string CurrentDirectory()
{
    char buffer[4096];
    if (getcwd(buffer, sizeof(buffer)) == nullptr)
        return std::string();
    return buffer;
}

// True only for an existing regular file; a directory, a device or a missing path all give false.
bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Far above any script assembly; an assembly list read from a file must not make the player read
// whatever it names without end.
const off_t kMaxAssemblyBytes = off_t(64) << 20;

// An assembly is a regular file of sane size; a device or a pipe (which never ends) is none.
bool ReadWholeFile(const std::string& path, std::vector<char>& bytes)
{
    // The size from stat sizes the buffer. If the file is shorter when read, the gcount resize
    // below trims the buffer to the bytes actually read.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxAssemblyBytes)
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.resize(size_t(st.st_size));
    file.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(file.gcount()));
    // A short read that only hits end of file still succeeds; only a hard stream error fails. An
    // empty file returns true with no bytes, and the caller rejects it.
    return !file.bad();
}

// A full collection. Through the managed entry point: the embedding call leaves this runtime's
// thread-state machine in a state its own stop-the-world refuses.
void CollectAllGenerations()
{
    // Looks up the zero-parameter System.GC.Collect in corlib. If the class or that overload is
    // absent, nothing is collected.
    MonoClass* gc = mono_class_from_name(mono_get_corlib(), "System", "GC");
    MonoMethod* collect = gc ? mono_class_get_method_from_name(gc, "Collect", 0) : nullptr;
    if (collect == nullptr)
        return;
    MonoObject* exception = nullptr;
    // A managed exception from the call is captured and then dropped, so the load carries on.
    mono_runtime_invoke(collect, nullptr, nullptr, &exception);
}

void LogMissing(const std::string& text)
{
    // Missing classes and methods are logged as errors rather than stopping, so lookups after them
    // still run.
    LogMessageString(text, 0, QUARN_LOG_SOURCE, __LINE__, kLogModeError);
}
} // namespace

// Replaces any earlier hook. Null disables the ID list step at the end of LoadAssemblies.
void SetGUIStateIDListHook(GUIStateIDListFunction function) { gGUIStateIDList = function; }

MonoManager::MonoManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
    // Cleared byte-wise so every cached class and method pointer starts null until
    // CacheCommonClasses fills it.
    memset(&m_CommonClasses, 0, sizeof(m_CommonClasses));
    // The first one takes the empty slot (the main data's, at start-up). Another one read from a
    // level file, shared assets, a dump or the builder leaves the running runtime's manager alone.
    if (ManagerFromTable(kMonoManager) == nullptr)
        SetManagerInTable(kMonoManager, this);
    // Sizes both class-ID tables to the registry with every entry null. For the runtime manager
    // this also publishes them, so lookups made before the assemblies load find nulls.
    BuildClassIDTables(nullptr);
}

MonoManager::~MonoManager()
{
    // A manager that never held the table slot published nothing, so it has nothing to clear.
    if (!IsRuntimeManager())
        return;
    PublishClassIDTables(nullptr, nullptr);
    // The shared cache and the GUI host are torn down only while the cache still points into this
    // manager; a cache installed elsewhere stays in place.
    if (GetScriptClassCacheIfLoaded() == &m_CommonClasses)
    {
        SetScriptClassCache(nullptr);
        UninstallMonoGUIScriptHost();
    }
    SetLogScriptStackHook(nullptr);
}

bool MonoManager::IsRuntimeManager() const
{
    return ManagerFromTable(kMonoManager) == this;
}

template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Version 2 stores the script set and then the assembly names, in this order.
    transfer.SetVersion(2);
    TRANSFER(m_Scripts);
    TRANSFER(m_AssemblyNames);
}

std::string MonoManager::GetAssemblyPath(size_t index) const
{
    // Example: with no folder set and the name "Game.dll" at the index, the path is
    // "Managed/Game.dll", relative to the working folder. The index must be below the number of
    // assembly names.
    return (m_AssemblyFolder.empty() ? std::string("Managed") : m_AssemblyFolder) + "/" + m_AssemblyNames[index];
}

std::vector<bool> MonoManager::GetAvailableAssemblyMask() const
{
    // Example: names [engine, x, a, b] where only a's file exists give the mask [true, false,
    // true, false]. Index 0 is set without checking its file, so a missing engine assembly shows
    // up as a load failure.
    std::vector<bool> mask(m_AssemblyNames.size(), false);
    for (size_t i = 0; i < mask.size(); i++)
    {
        if (i == 0)
            mask[i] = true;
        else if (i >= 2)
            mask[i] = FileExists(GetAssemblyPath(i));
    }
    return mask;
}

void MonoManager::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // A second manager (from a level file, a dump, the builder) must not reload the running scripts.
    if (IsRuntimeManager())
        LoadAssemblies(GetAvailableAssemblyMask());
}

void MonoManager::DetachAllManagedWrappers()
{
    std::vector<Object*> objects;
    // All live objects are collected first, and the table lock is taken only for clearing. Only
    // objects that hold a GC handle have a wrapper to drop.
    Object::CollectDerivedObjects(CLASS_Object, &objects);
    ObjectTableLock lock;
    for (Object* object : objects)
        if (object->GetGCHandle() != 0)
            object->SetManagedWrapper(nullptr);
}

void MonoManager::ClearLoadedImages()
{
    // Keeps the vector's size so its indices still line up with m_AssemblyNames; only the pointers
    // become null.
    for (MonoImage*& image : m_LoadedImages)
        image = nullptr;
}

void MonoManager::LoadAssembliesFromList(const std::vector<bool>& mask)
{
    // Read once, so every relative assembly path in the loop resolves against the same folder.
    std::string cwd = CurrentDirectory();
    for (size_t i = 0; i < m_AssemblyNames.size(); i++)
    {
        // An index whose bit is clear, or that lies past the end of the mask, has its slot cleared
        // if the slot exists and is then skipped.
        if (!(i < mask.size() && mask[i]))
        {
            if (i < m_LoadedImages.size())
                m_LoadedImages[i] = nullptr;
            continue;
        }
        // Grows the image vector only as needed, so its size reaches at most the last masked index
        // plus one; the slots in between stay null.
        if (m_LoadedImages.size() < i + 1)
            m_LoadedImages.resize(i + 1, nullptr);
        // Cleared before the attempt, so every failure below leaves the slot null, and
        // LoadAssemblies reports it.
        m_LoadedImages[i] = nullptr;

        // An entry rejected by IsPlainFileName is never read, and its slot stays null.
        if (!IsPlainFileName(m_AssemblyNames[i]))
            continue;
        std::string path = GetAssemblyPath(i);
        // Relative paths are made absolute against the working folder, because the path becomes
        // the image's name and the runtime finds the symbol file through it.
        if (!path.empty() && path[0] != '/')
            path = cwd + "/" + path;
        std::vector<char> bytes;
        // An unreadable, oversized or empty file leaves the slot null; nothing is logged here.
        if (!ReadWholeFile(path, bytes) || bytes.empty())
            continue;

        MonoImageOpenStatus status = MONO_IMAGE_OK;
        // The runtime copies the bytes; the image's name is the file path so that its symbol
        // file beside it is found.
        MonoImage* image = mono_image_open_from_data_with_name(bytes.data(), (uint32_t)bytes.size(), true, &status, false, path.c_str());
        if (image == nullptr || status != MONO_IMAGE_OK)
        {
            ConsolePrintf("Failed loading assembly %s\n", path.c_str());
            continue;
        }
        // The assembly is registered under the same path. On failure the image opened above is
        // closed before moving on.
        MonoAssembly* assembly = mono_assembly_load_from_full(image, path.c_str(), &status, false);
        if (assembly == nullptr || status != MONO_IMAGE_OK)
        {
            ConsolePrintf("Failed loading assembly '%s'\n", path.c_str());
            mono_image_close(image);
            continue;
        }
        // Stores the assembly's own image, which the later lookups and the index queries use.
        m_LoadedImages[i] = mono_assembly_get_image(assembly);
    }
}

MonoManager::LoadStatus MonoManager::LoadAssemblies(const std::vector<bool>& mask)
{
    // Assemblies must not load while the loading thread reads objects that may need them; what was
    // queued before is finished first, not dropped.
    FinishPreloadQueueAndStop();

    // A non-empty image list means an earlier load ran. The error is logged and the reload still
    // goes ahead.
    if (!m_LoadedImages.empty())
        LogMessage("Reload Assembly may not be called multiple times in the player", 0, QUARN_LOG_SOURCE, __LINE__, kLogModeError);

    // Script instances belong to the old assemblies; wrappers are rebuilt on demand.
    DetachAllManagedWrappers();
    // The common-class cache is unpublished before any image changes, so nothing reads classes of
    // the old assemblies during the load.
    SetScriptClassCache(nullptr);
    ClearScriptFieldPlans();

    LoadAssembliesFromList(mask);

    bool failed = false;
    // Only masked indices are checked. An index past the mask, or with its bit clear, never counts
    // as failed.
    for (size_t i = 0; i < m_AssemblyNames.size() && i < mask.size(); i++)
    {
        if (mask[i] && GetLoadedImage(i) == nullptr)
        {
            LogMessageString("Loading script assembly \"" + GetAssemblyPath(i) + "\" failed!", 0, QUARN_LOG_SOURCE,
                             __LINE__, kLogModeAssemblyLoadFailed, GetInstanceID());
            failed = true;
        }
    }

    CollectAllGenerations();

    // Index 0 is the engine assembly, the only image the layout checks and the class tables use.
    MonoImage* engineImage = GetLoadedImage(0);
    if (engineImage != nullptr)
    {
        // Native code reads and writes these types by address: a layout that differs would
        // corrupt memory, so scripts do not run at all then.
        std::vector<std::string> layoutErrors;
        CheckSharedStructLayouts(engineImage, GetSharedStructLayouts(), layoutErrors);
        CheckManagedObjectLinkLayout(engineImage, layoutErrors);
        CheckRecordHandleLayouts(engineImage, "QuarnEngine", GetRecordHandleClasses(), layoutErrors);
        CheckManagedEventLayout(engineImage, layoutErrors);
        for (const std::string& error : layoutErrors)
            LogMessageString(error, 0, QUARN_LOG_SOURCE, __LINE__, kLogModeError);
        if (!layoutErrors.empty())
        {
            LogMessage("The engine assembly does not match the native engine; scripts are disabled.", 0,
                       QUARN_LOG_SOURCE, __LINE__, kLogModeError);
            engineImage = nullptr;
        }
    }

    // A full reset: the images, the engine image, class tables rebuilt empty (and republished),
    // and the class cache. No half-built state is left behind, and any earlier failure flag gives
    // way to this status.
    if (engineImage == nullptr)
    {
        ClearLoadedImages();
        SetEngineImage(nullptr);
        BuildClassIDTables(nullptr);
        memset(&m_CommonClasses, 0, sizeof(m_CommonClasses));
        SetScriptClassCache(nullptr);
        return kEngineAssemblyMissing;
    }

    // The order matters. The class-ID tables must exist before CacheCommonClasses, which reads
    // MonoBehaviour through GetClassForClassID, and the cache is published only after it is
    // filled.
    SetEngineImage(engineImage);
    BuildClassIDTables(engineImage);
    CacheCommonClasses();
    SetScriptClassCache(&m_CommonClasses);
    // From now on the game-object utility can ask about script classes.
    InstallGameObjectUtilityScriptHost();
    // OnGUI reaches script components through the script host from now on.
    InstallMonoGUIScriptHost();
    // Script console text goes through the engine's console, in one order with the engine's lines.
    if (MonoMethod* initializeClassLibrary = FindEngineMethod("ClassLibraryInitializer", "Init"))
        CallStaticMonoMethod(initializeClassLibrary, nullptr);

    // Any MonoBehaviour or MonoScript object that already exists right after the load is logged as
    // an error.
    if (Object::FindAllDerivedObjects(CLASS_MonoBehaviour, nullptr) != 0)
        LogMessage("Object::FindAllDerivedObjects (ClassID(MonoBehaviour), NULL) != 0", 0, QUARN_LOG_SOURCE, __LINE__, kLogModeError);
    if (Object::FindAllDerivedObjects(CLASS_MonoScript, nullptr) != 0)
        LogMessage("Object::FindAllDerivedObjects (ClassID(MonoScript), NULL) != 0", 0, QUARN_LOG_SOURCE, __LINE__, kLogModeError);

    // The GUI state's ID list is built only when both the hook and the IDList class exist. The
    // hook supplies the native list and the slot where the handle is stored.
    if (gGUIStateIDList && m_CommonClasses.idList)
    {
        uint32_t* handleSlot = nullptr;
        void* nativeList = gGUIStateIDList(&handleSlot);
        if (nativeList && handleSlot)
            *handleSlot = CreateIDListObject(m_CommonClasses.idList, nativeList);
    }
    // When the engine image loaded but some other masked assembly failed, scripts still run and
    // the status is kSomeAssembliesFailed.
    return failed ? kSomeAssembliesFailed : kLoadSucceeded;
}

void MonoManager::BuildClassIDTables(MonoImage* engineImage)
{
    // Example: a largest registered ID of 114 gives tables of 115 entries indexed directly by
    // class ID. A negative largest ID gives empty tables.
    const ClassRegistry& registry = GetClassRegistry();
    ClassID largest = registry.GetLargestRegisteredClassID();
    size_t size = largest < 0 ? 0 : (size_t)largest + 1;
    m_ClassIDToClass.assign(size, nullptr);
    m_ClassIDToVTable.assign(size, nullptr);
    // Only the runtime manager publishes; any other manager keeps private tables.
    if (IsRuntimeManager())
        PublishClassIDTables(&m_ClassIDToClass, &m_ClassIDToVTable);
    if (engineImage == nullptr)
        return;

    // Every mapped class must derive from QuarnEngine.Object. Without that base class, no entry is
    // filled and the tables stay all null.
    MonoClass* baseObject = mono_class_from_name(engineImage, "QuarnEngine", "Object");
    if (baseObject == nullptr)
        return;
    MonoDomain* domain = mono_domain_get();
    for (const auto& entry : registry.GetRecords())
    {
        ClassID id = entry.first;
        // An engine class without a managed twin is wrapped by its nearest base's class.
        for (ClassID c = id;; c = registry.GetBaseClassID(c))
        {
            // Walks up the base chain until a name resolves to a QuarnEngine class that derives
            // from Object. Example: an ID whose own class has no managed twin, but whose base
            // does, gets the base's class and vtable. The walk stops at CLASS_Object, and if even
            // that fails the entry stays null.
            const std::string& name = registry.GetClassName(c);
            MonoClass* klass = name.empty() ? nullptr : mono_class_from_name(engineImage, "QuarnEngine", name.c_str());
            if (klass && mono_class_is_subclass_of(klass, baseObject, false))
            {
                m_ClassIDToClass[id] = klass;
                m_ClassIDToVTable[id] = mono_class_vtable(domain, klass);
                break;
            }
            if (c == CLASS_Object)
                break;
        }
    }
}

MonoClass* MonoManager::GetEngineClass(const char* name, bool optional) const
{
    MonoImage* image = GetLoadedImage(0);
    // With no engine image loaded, every lookup returns null, and a required class is still
    // logged.
    MonoClass* klass = image ? mono_class_from_name(image, "QuarnEngine", name) : nullptr;
    if (klass == nullptr && !optional)
        LogMissing(Format("Mono Class %s couldn't be found! This might lead to random crashes later on!", name));
    return klass;
}

MonoClass* MonoManager::FindClassInImages(const char* name, const char* ns) const
{
    // Images are searched in assembly-list order, so a class name found in several images resolves
    // to the lowest index. Null slots are skipped.
    for (MonoImage* image : m_LoadedImages)
        if (image)
            if (MonoClass* klass = mono_class_from_name(image, ns, name))
                return klass;
    return nullptr;
}

MonoMethod* MonoManager::FindEngineMethod(const char* className, const char* methodName) const
{
    MonoClass* klass = FindClassInImages(className, "QuarnEngine");
    // -1 accepts any parameter count; the first method of that name the runtime finds is returned.
    return klass ? mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
}

MonoMethod* MonoManager::GetEngineMethod(const char* className, const char* methodName) const
{
    MonoMethod* method = FindEngineMethod(className, methodName);
    if (method == nullptr)
        LogMissing(Format("Mono Class %s and method %s couldn't be found! This might lead to random crashes later on!", className, methodName));
    return method;
}

// A null image never matches, even though unloaded slots hold null.
int MonoManager::GetImageIndex(MonoImage* image) const
{
    for (size_t i = 0; i < m_LoadedImages.size(); i++)
        if (image != nullptr && m_LoadedImages[i] == image)
            return (int)i;
    return -1;
}

int MonoManager::GetAssemblyIndex(const std::string& assemblyName) const
{
    for (size_t i = 0; i < m_AssemblyNames.size(); i++)
        if (m_AssemblyNames[i] == assemblyName)
            return (int)i;
    return -1;
}

MonoClass* MonoManager::GetClassFromAssembly(const std::string& assemblyName, const char* ns, const char* className) const
{
    // Looks in this manager's image for the named assembly first. It then asks the runtime for an
    // already loaded assembly of that name. An assembly loaded nowhere gives null; nothing new is
    // loaded.
    int index = GetAssemblyIndex(assemblyName);
    MonoImage* image = index >= 0 ? GetLoadedImage((size_t)index) : nullptr;
    // Without a running runtime (a tool or a test that reads scripts without starting it) there is
    // nothing loaded to look in, and the runtime's calls would abort.
    if (image == nullptr && mono_get_root_domain() == nullptr)
        return nullptr;
    if (image == nullptr)
    {
        // The string is parsed as an assembly name, so a full display name works as well as a
        // short one.
        MonoAssemblyName* name = mono_assembly_name_new(assemblyName.c_str());
        if (name == nullptr)
            return nullptr;
        MonoAssembly* assembly = mono_assembly_loaded(name);
        // Freed right after the lookup; the assembly found does not need it.
        mono_assembly_name_free(name);
        image = assembly ? mono_assembly_get_image(assembly) : nullptr;
    }
    return image ? mono_class_from_name(image, ns, className) : nullptr;
}

void MonoManager::CacheCommonClasses()
{
    // Cleared first so no class from a previous load survives a lookup that now fails.
    ScriptClassCache& c = m_CommonClasses;
    memset(&c, 0, sizeof(c));
    const bool kOptional = true;

    // The class mapped to the MonoBehaviour ID can be a base's class when no direct twin exists.
    // The name check catches that and falls back to a direct lookup.
    c.monoBehaviour = GetClassForClassID(CLASS_MonoBehaviour);
    if (c.monoBehaviour == nullptr || strcmp(mono_class_get_name(c.monoBehaviour), "MonoBehaviour") != 0)
        c.monoBehaviour = GetEngineClass("MonoBehaviour");
    c.component = GetEngineClass("Component");
    c.scriptableObject = GetEngineClass("ScriptableObject");
    c.vector2 = GetEngineClass("Vector2");
    c.vector3 = GetEngineClass("Vector3");
    c.vector4 = GetEngineClass("Vector4");
    c.rect = GetEngineClass("Rect");
    c.quaternion = GetEngineClass("Quaternion");
    c.matrix4x4 = GetEngineClass("Matrix4x4");
    c.resolution = GetEngineClass("Resolution");
    c.particle = GetEngineClass("Particle");
    c.color = GetEngineClass("Color");
    c.color32 = GetEngineClass("Color32");
    // Optional classes may be absent from the engine assembly without an error. Their fields stay
    // null, and users check for null, as CheckFixedSlot does for the network classes.
    c.raycastHit = GetEngineClass("RaycastHit", kOptional);
    c.animationState = GetEngineClass("AnimationState", kOptional);
    c.collider = GetEngineClass("Collider", kOptional);
    c.camera = GetEngineClass("Camera");
    c.renderTexture = GetEngineClass("RenderTexture");
    c.layerMask = GetEngineClass("LayerMask");
    c.serializeField = GetEngineClass("SerializeField");

    // Corlib types are fetched directly and are not logged when missing.
    MonoImage* corlib = mono_get_corlib();
    c.enumClass = mono_get_enum_class();
    c.iEnumerator = mono_class_from_name(corlib, "System.Collections", "IEnumerator");
    c.systemUInt16 = mono_class_from_name(corlib, "System", "UInt16");
    c.systemUInt32 = mono_class_from_name(corlib, "System", "UInt32");
    c.systemInt16 = mono_class_from_name(corlib, "System", "Int16");
    c.systemInt32 = mono_class_from_name(corlib, "System", "Int32");
    c.systemByte = mono_class_from_name(corlib, "System", "Byte");
    c.systemString = mono_class_from_name(corlib, "System", "String");
    c.floatSingle = mono_class_from_name(corlib, "System", "Single");
    c.floatDouble = mono_class_from_name(corlib, "System", "Double");

    c.waitForSeconds = GetEngineClass("WaitForSeconds");
    c.waitForFixedUpdate = GetEngineClass("WaitForFixedUpdate");
    c.waitForEndOfFrame = GetEngineClass("WaitForEndOfFrame");
    c.www = GetEngineClass("WWW", kOptional);
    c.iPhoneKeyboard = GetEngineClass("iPhoneKeyboard");
    c.mesh = GetEngineClass("Mesh", kOptional);
    c.coroutine = GetEngineClass("Coroutine");
    c.collision = GetEngineClass("Collision", kOptional);
    c.contactPoint = GetEngineClass("ContactPoint", kOptional);
    c.controllerColliderHit = GetEngineClass("ControllerColliderHit", kOptional);
    c.event = GetEngineClass("Event");
    c.engineObject = GetEngineClass("Object");
    c.hideInInspector = GetEngineClass("HideInInspector");
    c.serializePrivateVariables = GetEngineClass("SerializePrivateVariables");
    c.rpc = GetEngineClass("RPC", kOptional);
    c.hostData = GetEngineClass("HostData", kOptional);
    c.bitStream = GetEngineClass("BitStream", kOptional);
    c.networkPlayer = GetEngineClass("NetworkPlayer", kOptional);
    c.networkViewID = GetEngineClass("NetworkViewID", kOptional);
    c.networkMessageInfo = GetEngineClass("NetworkMessageInfo", kOptional);
    c.guiStyle = GetEngineClass("GUIStyle");
    c.animationCurve = GetEngineClass("AnimationCurve");
    c.boneWeight = GetEngineClass("BoneWeight");

    // The Get forms log a missing method. The Find forms used below for the GUI and terrain entry
    // points return null silently.
    c.invokeMember = GetEngineMethod("SetupCoroutine", "InvokeMember");
    c.invokeStatic = GetEngineMethod("SetupCoroutine", "InvokeStatic");
    c.getRequiredComponents = GetEngineMethod("AttributeHelperEngine", "GetRequiredComponents");
    c.checkIsEditorScript = GetEngineMethod("AttributeHelperEngine", "CheckIsEditorScript");
    c.extractStackTrace = GetEngineMethod("StackTraceUtility", "ExtractStackTrace");
    c.extractStringFromException = GetEngineMethod("StackTraceUtility", "ExtractStringFromExceptionInternal");
    c.postprocessStacktrace = GetEngineMethod("StackTraceUtility", "PostprocessStacktrace");

    c.beginGUI = FindEngineMethod("GUIUtility", "BeginGUI");
    c.endGUI = FindEngineMethod("GUIUtility", "EndGUI");
    c.beginWindows = FindEngineMethod("GUI", "BeginWindows");
    c.beginTabControlSearch = FindEngineMethod("GUIUtility", "BeginTabControlSearch");
    c.endTabControlSearch = FindEngineMethod("GUIUtility", "EndTabControlSearch");
    c.getKeyboardControl = GetEngineMethod("GUIUtility", "Internal_GetKeyboardControl");
    c.setKeyboardControl = GetEngineMethod("GUIUtility", "Internal_SetKeyboardControl");
    c.endWindows = FindEngineMethod("GUI", "EndWindows");
    c.endGUIFromException = FindEngineMethod("GUIUtility", "EndGUIFromException");
    c.cullAllTerrains = FindEngineMethod("Terrain", "CullAllTerrains");
    c.cullAllTerrainsShadowCaster = FindEngineMethod("Terrain", "CullAllTerrainsShadowCaster");
    c.callLogCallback = GetEngineMethod("Application", "CallLogCallback");

    c.detailPrototype = GetEngineClass("DetailPrototype", kOptional);
    c.treePrototype = GetEngineClass("TreePrototype", kOptional);
    c.treeInstance = GetEngineClass("TreeInstance", kOptional);
    c.splatPrototype = GetEngineClass("SplatPrototype", kOptional);
    c.animationEvent = GetEngineClass("AnimationEvent");
    c.assetBundleRequest = GetEngineClass("AssetBundleRequest");
    c.assetBundleCreateRequest = GetEngineClass("AssetBundleCreateRequest");
    c.asyncOperation = GetEngineClass("AsyncOperation");
    c.cacheIndex = GetEngineClass("CacheIndex");
    c.cachedFile = GetEngineClass("CachedFile", kOptional);
    c.keyframe = GetEngineClass("Keyframe");
    c.idList = GetEngineClass("IDList");
    c.proceduralPropertyDescription = GetEngineClass("ProceduralPropertyDescription", kOptional);

    // Traces name script files relative to the folder the player runs in.
    MonoMethod* setProjectFolder = GetEngineMethod("StackTraceUtility", "SetProjectFolder");
    if (setProjectFolder == nullptr)
        return;
    // An unreadable working folder is passed as an empty string, with no trailing slash.
    std::string folder = CurrentDirectory();
    if (!folder.empty())
        folder += "/";
    void* args[] = {CreateMonoStringFromStd(folder)};
    MonoObject* exception = nullptr;
    // An exception from the managed setter is logged and does not stop the load.
    mono_runtime_invoke(setProjectFolder, nullptr, args, &exception);
    if (exception)
        LogManagedException(exception);
}

// --- Free functions.

MonoManager* GetMonoManagerIfExists()
{
    // Null until a manager has taken the table slot in its constructor.
    return static_cast<MonoManager*>(ManagerFromTable(kMonoManager));
}

MonoManager& GetMonoManager()
{
    // Dereferences without a check; call it only where a manager is known to exist.
    return *GetMonoManagerIfExists();
}

MonoMethod* FindClassInEngineNamespaces(const char* className, const char* methodName)
{
    MonoManager* manager = GetMonoManagerIfExists();
    if (manager == nullptr)
        return nullptr;
    // The first namespace, across all images, that holds the class wins. If that class lacks the
    // method, the result is null; later namespaces are not tried.
    const char* namespaces[] = {"QuarnEngine", "QuarnEditor", "QuarnEditorInternal"};
    for (const char* ns : namespaces)
        if (MonoClass* klass = manager->FindClassInImages(className, ns))
            return mono_class_get_method_from_name(klass, methodName, -1);
    return nullptr;
}

MonoObject* CallStaticMethodByName(const char* className, const char* methodName, void** arguments, MonoObject** exception)
{
    MonoMethod* method = FindClassInEngineNamespaces(className, methodName);
    if (method == nullptr)
    {
        LogMessageString(Format("Couldn't call method %s because the class %s couldn't be found.", methodName, className),
                         0, QUARN_LOG_SOURCE, __LINE__, kLogModeError);
        return nullptr;
    }
    MonoObject* local = nullptr;
    // A caller passing null for the exception still has it captured in a local, so the call always
    // has somewhere to store it.
    return CallStaticMonoMethodEx(method, arguments, exception ? exception : &local);
}

uint32_t CreateIDListObject(MonoClass* klass, void* nativeRecord)
{
    // Returns 0 when the object cannot be created; the caller stores whatever comes back.
    MonoObject* object = CreateManagedObject(klass);
    if (object == nullptr)
        return 0;
    // Without a one-parameter constructor, the object is still returned but never receives the
    // native record.
    MonoMethod* ctor = mono_class_get_method_from_name(klass, ".ctor", 1);
    if (ctor)
    {
        // The argument is the address of the pointer, because the runtime takes each argument by
        // the address of its value.
        void* args[] = {&nativeRecord};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(ctor, object, args, &exception);
        if (exception)
            LogManagedException(exception);
    }
    // Held strongly: the list must outlive the passes between which nothing managed refers to it.
    return mono_gchandle_new(object, false);
}
