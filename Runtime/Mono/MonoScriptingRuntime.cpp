#include "Runtime/Mono/MonoScriptingRuntime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/BaseClasses/ScriptingHost.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Utilities/LogAssert.h"

#include <mono/metadata/profiler.h>

namespace
{
MonoDomain* gRootDomain = nullptr;
bool gRuntimeRunning = false;
std::vector<std::string> gPlatformAssemblyFolders;
MonoImage* gEngineImage = nullptr;

// Number text is parsed back by the game: it must not depend on the user's locale.
// Only the defaults for every thread are set: no thread has a culture of its own yet, so each,
// the main one included, answers the default. Setting the main thread's own culture as well went
// through the class library's per-context culture storage, whose first use compiled and ran some
// 30-100 ms of class library code on the way to the first frame for nothing.
void SetInvariantCulture()
{
    MonoClass* cultureClass = mono_class_from_name(mono_get_corlib(), "System.Globalization", "CultureInfo");
    if (!cultureClass)
        return;
    MonoMethod* getInvariant = mono_class_get_method_from_name(cultureClass, "get_InvariantCulture", 0);
    if (!getInvariant)
        return;
    MonoObject* exception = nullptr;
    MonoObject* invariant = mono_runtime_invoke(getInvariant, nullptr, nullptr, &exception);
    if (!invariant || exception)
        return;
    const char* setters[] = {"set_DefaultThreadCurrentCulture", "set_DefaultThreadCurrentUICulture"};
    for (const char* name : setters)
    {
        MonoMethod* setter = mono_class_get_method_from_name(cultureClass, name, 1);
        if (!setter)
            continue;
        void* args[] = {invariant};
        exception = nullptr;
        mono_runtime_invoke(setter, nullptr, args, &exception);
    }
}

// What the object model needs of the runtime: handles on wrappers and the wrappers' link fields.
class MonoScriptingHost : public ScriptingHostInterface
{
public:
    uint32_t NewWeakHandle(ScriptingObjectPtr target, bool trackResurrection) override
    {
        return mono_gchandle_new_weakref(target, trackResurrection);
    }
    uint32_t NewStrongHandle(ScriptingObjectPtr target, bool pinned) override
    {
        return mono_gchandle_new(target, pinned);
    }
    void FreeHandle(uint32_t handle) override
    {
        if (handle != 0)
            mono_gchandle_free(handle);
    }
    ScriptingObjectPtr GetHandleTarget(uint32_t handle) override
    {
        return handle != 0 ? mono_gchandle_get_target(handle) : nullptr;
    }
    ManagedObjectLink* GetObjectLink(ScriptingObjectPtr wrapper) override
    {
        return wrapper ? GetManagedObjectLink(wrapper) : nullptr;
    }
};
MonoScriptingHost gScriptingHost;

mono_bool PlatformAssemblyCallback(const char* imageName)
{
    return IsPlatformAssembly(imageName);
}

// Under the legacy policy set at start-up only an exception that escapes the main thread's
// outermost managed frame gets here (every call the engine makes catches its own); the runtime
// ends the process after this hook returns, so the log is what remains of the script's stack.
void UnhandledExceptionHook(MonoObject* exception, void*)
{
    LogManagedException(exception);
}

// The legacy policy keeps the process alive when an exception escapes a script's own thread or a
// finalizer, but the runtime then drops the exception without a word. Both end in the catch of
// the runtime's invoke wrapper on a thread other than the main one: that catch is where they are
// logged, with their stack.
} // namespace

// The runtime's profiler handle type is ours to define.
struct _MonoProfiler
{
    MonoThread* mainThread = nullptr;
};

namespace
{
MonoProfiler gExceptionWatch;
thread_local bool tLoggingEscapedException = false;
// The exception last logged on this thread (compared by address only, never used).
thread_local MonoObject* tLastEscapedException = nullptr;

bool IsRuntimeInvokeWrapper(MonoMethod* method)
{
    const char* name = mono_method_get_name(method);
    return name && std::strncmp(name, "runtime_invoke", 14) == 0 && mono_method_get_class(method) == mono_get_object_class();
}

// A script thread's body runs inside the execution context's run method: an exception passing
// through its finally has left the thread's own code and nothing above catches it.
bool IsThreadBodyRunner(MonoMethod* method)
{
    const char* name = mono_method_get_name(method);
    const char* klass = mono_class_get_name(mono_method_get_class(method));
    return name && klass && std::strcmp(name, "RunInternal") == 0 && std::strcmp(klass, "ExecutionContext") == 0;
}

void WatchExceptionClause(MonoProfiler* watch, MonoMethod* method, uint32_t, MonoExceptionEnum type, MonoObject* exception)
{
    if (exception == nullptr || tLoggingEscapedException || mono_thread_current() == watch->mainThread)
        return;
    // A finalizer's exception ends in the catch of the runtime's invoke wrapper; a thread's passes
    // through its runner's finally first (with signal-based suspension it never reaches such a
    // catch). Each is logged once.
    const bool escaped = (type == MONO_EXCEPTION_CLAUSE_NONE && IsRuntimeInvokeWrapper(method)) ||
                         (type == MONO_EXCEPTION_CLAUSE_FINALLY && IsThreadBodyRunner(method));
    if (!escaped || exception == tLastEscapedException)
        return;
    tLastEscapedException = exception;
    // Formatting the stack runs managed code, whose own failure must not come back here.
    tLoggingEscapedException = true;
    LogManagedException(exception, 0, "Unhandled exception on a script thread or in a finalizer: ");
    tLoggingEscapedException = false;
}

void KeepProcessAliveOnThreadExceptions()
{
    mono_config_parse_memory(
        "<configuration><runtime><legacyUnhandledExceptionPolicy enabled=\"1\"/></runtime></configuration>");
    MonoProfilerHandle profiler = mono_profiler_create(&gExceptionWatch);
    mono_profiler_enable_clauses();
    mono_profiler_set_exception_clause_callback(profiler, &WatchExceptionClause);
}
} // namespace

std::string JoinAssemblySearchPath(const std::vector<std::string>& folders)
{
    std::string joined;
    for (size_t i = 0; i < folders.size(); i++)
    {
        if (i != 0)
            joined += ':';
        joined += folders[i];
    }
    return joined;
}

void SetScriptRuntimeEnvironment()
{
    // Once: a later call may come while other threads run, and even a write that changes nothing
    // is no business of theirs.
    static bool set = false;
    if (set)
        return;
    set = true;
    // The engine calls into the runtime from its own native loops (wrappers made while physics
    // reports are delivered, messages, coroutines) without announcing GC-safe regions: only
    // signal-based suspension stops such a thread safely. Under the runtime's default suspension a
    // collection started there aborts ("Cannot transition thread ... from STATE_BLOCKING").
    setenv("MONO_THREADS_SUSPEND", "preemptive", 0);
    // One marking thread: the scripts' heap is a few megabytes and a full collection takes a few
    // milliseconds either way, while starting a helper per core makes the runtime's start wait for
    // the library loader (thread creation takes its lock) as long as the GL driver loads.
    setenv("GC_MARKERS", "1", 0);
}

bool StartScriptRuntime(const std::vector<std::string>& assemblyFolders, const std::string& configFolder)
{
    for (size_t i = 0; i < assemblyFolders.size(); i++)
        ConsolePrintf("Mono path[%d] = '%s'\n", (int)i, assemblyFolders[i].c_str());

    const char* root = assemblyFolders.empty() ? nullptr : assemblyFolders[0].c_str();
    mono_set_dirs(root, configFolder.empty() ? nullptr : configFolder.c_str());
    std::string searchPath = JoinAssemblySearchPath(assemblyFolders);
    mono_set_assemblies_path(searchPath.c_str());
    gPlatformAssemblyFolders = assemblyFolders;

    // Managed float arithmetic must be evaluated in double precision and rounded on store, as
    // the game's math expects; the JIT's default keeps it in single precision. No assembly here has
    // ahead-of-time code, so the runtime is told not to look for any: each lookup is a failing library
    // load per assembly, and the loader lock it takes is held for long stretches while the GL driver
    // loads on its worker thread. Nor could it use any: with this collector the runtime aborts the
    // process as it loads an image, even one its own compiler made, and the digest list the bundle is
    // checked against does not cover such files.
    char option[] = "-O=-float32,-aot";
    char* options[] = {option};
    mono_jit_parse_options(1, options);
    // Symbol files must be read as assemblies load, or stack traces have no file and line.
    mono_debug_init(MONO_DEBUG_FORMAT_MONO);

    // The class library's native helpers are found relative to the runtime's own folder, which is
    // the assembly folder here: name them so the loader looks them up on the library path.
    mono_dllmap_insert(nullptr, "System.Native", nullptr, "libmono-native.so", nullptr);
    mono_dllmap_insert(nullptr, "System.Net.Security.Native", nullptr, "libmono-native.so", nullptr);
    mono_dllmap_insert(nullptr, "libc", nullptr, "libc.so.6", nullptr);

    SetScriptRuntimeEnvironment();
    // Clause events must be asked for before the runtime compiles anything.
    KeepProcessAliveOnThreadExceptions();
    gRootDomain = mono_jit_init_version("Quarn Root Domain", "v4.0.30319");
    if (gRootDomain == nullptr)
        return false;

    mono_thread_set_main(mono_thread_current());
    gExceptionWatch.mainThread = mono_thread_current();
    mono_install_unhandled_exception_hook(UnhandledExceptionHook, nullptr);
    mono_security_set_core_clr_platform_callback(PlatformAssemblyCallback);
    SetInvariantCulture();
    SetScriptingHost(&gScriptingHost);
    gRuntimeRunning = true;
    RegisterScriptBindings();
    return true;
}

void PrepareScriptConsole()
{
    if (!gRuntimeRunning)
        return;
    MonoClass* console = mono_class_from_name(mono_get_corlib(), "System", "Console");
    MonoVTable* vtable = console ? mono_class_vtable(gRootDomain, console) : nullptr;
    if (vtable)
        mono_runtime_class_init(vtable);
}

void ShutdownScriptRuntime()
{
    if (!gRuntimeRunning)
        return;
    SetLogScriptStackHook(nullptr);
    SetScriptingHost(nullptr);
    mono_runtime_set_shutting_down();
    // Thread-pool clean-up and suspending the other managed threads have no embedding calls in
    // this runtime; its own clean-up stops them.
    mono_jit_cleanup(gRootDomain);
    gRootDomain = nullptr;
    gEngineImage = nullptr;
    gRuntimeRunning = false;
}

bool IsScriptRuntimeRunning() { return gRuntimeRunning; }
MonoDomain* GetScriptRootDomain() { return gRootDomain; }
const std::vector<std::string>& GetPlatformAssemblyFolders() { return gPlatformAssemblyFolders; }
void SetEngineImage(MonoImage* image) { gEngineImage = image; }
MonoImage* GetEngineImage() { return gEngineImage; }

bool IsPlatformAssembly(const char* path)
{
    std::string p = path ? path : "";
    for (char& c : p)
        if (c == '\\')
            c = '/';
    size_t slash = p.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash);
    bool platform = false;
    for (const std::string& f : gPlatformAssemblyFolders)
        if (folder == f)
            platform = true;
    if (platform)
        ConsolePrintf("Platform assembly: %s (this message is harmless)\n", path);
    else
        ConsolePrintf("Non platform assembly: %s (this message is harmless)\n", path);
    return platform;
}

// --- Raising.
namespace
{
const size_t kExceptionMessageBuffer = 5120;

[[noreturn]] void RaiseFromImage(MonoImage* image, const char* ns, const char* klass, const char* message)
{
    MonoException* exception = mono_exception_from_name_msg(image, ns, klass, message);
    mono_raise_exception(exception);
    // mono_raise_exception unwinds to managed code; it never comes back.
    __builtin_unreachable();
}

void FormatInto(char* buffer, const char* format, va_list args)
{
    vsnprintf(buffer, kExceptionMessageBuffer, format, args);
    buffer[kExceptionMessageBuffer - 1] = 0;
}
} // namespace

std::string FormatManagedExceptionMessage(const char* format, va_list args)
{
    char buffer[kExceptionMessageBuffer];
    FormatInto(buffer, format, args);
    return buffer;
}

void RaiseNullExceptionObject()
{
    RaiseFromImage(mono_get_corlib(), "System", "NullReferenceException", "");
}

void RaiseManagedExceptionV(const char* ns, const char* klass, const char* format, va_list args)
{
    char buffer[kExceptionMessageBuffer];
    FormatInto(buffer, format, args);
    RaiseFromImage(mono_get_corlib(), ns, klass, buffer);
}

void RaiseSecurityException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseManagedExceptionV("System.Security", "SecurityException", format, args);
}

void RaiseSystemException(const char* klass, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseManagedExceptionV("System", klass, format, args);
}

void RaiseNullReferenceException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseManagedExceptionV("System", "NullReferenceException", format, args);
}

void RaiseIndexOutOfRangeException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseManagedExceptionV("System", "IndexOutOfRangeException", format, args);
}

void RaiseQuarnException(const char* format, ...)
{
    char buffer[kExceptionMessageBuffer];
    va_list args;
    va_start(args, format);
    FormatInto(buffer, format, args);
    va_end(args);
    // Without the engine assembly the class cannot exist; the message still reaches the script.
    if (gEngineImage == nullptr)
        RaiseFromImage(mono_get_corlib(), "System", "InvalidOperationException", buffer);
    RaiseFromImage(gEngineImage, "QuarnEngine", "QuarnException", buffer);
}
