// The script host inside one running runtime: wrappers, unwrapping, invocation, strings,
// exceptions and the log. The runtime starts once per process (a test environment).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>

#include <mono/metadata/mono-gc.h>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/ManagedHeapStats.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingRuntime.h"
#include "Runtime/Mono/MonoStructLayout.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Tests/Mono/MonoTestSupport.h"

using namespace MonoTest;

namespace
{
// Created once by the environment's SetUp. Every lookup of probe and engine classes goes through
// it, so it is null until SetUp has run.
MonoManager* gManager = nullptr;

// Natives the probe assembly declares, written the way the engine's bindings are.
MonoString* WrapperProbe_Internal_Describe(MonoObject* self)
{
    // The Describe tests below show what unwrapping does: a live receiver gives its name, a
    // destroyed one raises NullReferenceException, and a persistent one is reloaded through the
    // store.
    Quarn::GameObject& go = ScriptingSelf<Quarn::GameObject>(self);
    return CreateMonoString(go.GetName());
}

void WrapperProbe_Internal_RaiseQuarn()
{
    // The test of RaiseQuarn expects the script to see this as a QuarnException that carries this
    // message.
    RaiseQuarnException("Transform child out of bounds");
}

class ScriptHostEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Engine classes must be registered before the runtime starts, because the wrapper class
        // lookups rely on them.
        InitializeEngineClasses();
        ASSERT_TRUE(StartScriptRuntime({ManagedDir()}, ManagedDir()));
        // Natives are registered by their runtime name before any probe method that uses them is
        // first called.
        mono_add_internal_call("QuarnProbes.WrapperProbe::Internal_Describe", reinterpret_cast<const void*>(&WrapperProbe_Internal_Describe));
        mono_add_internal_call("QuarnProbes.WrapperProbe::Internal_RaiseQuarn", reinterpret_cast<const void*>(&WrapperProbe_Internal_RaiseQuarn));
        // The data folder holds only links to two assemblies, under Managed.
        m_Data = MakeDataDir({{"QuarnEngine.dll", ManagedDir() + "/QuarnEngine.dll"},
                              {"MonoProbes.dll", ProbeDir() + "/MonoProbes.dll"}});
        // The manager loads from paths relative to the working directory, so the folder must be
        // current before loading.
        ASSERT_EQ(chdir(m_Data.c_str()), 0);
        gManager = CreateObject<MonoManager>();
        // QuarnEditor.dll is named but not linked. The lookup test expects its slot 1 to stay
        // unloaded while the load still reports success.
        gManager->GetAssemblyNames() = {"QuarnEngine.dll", "QuarnEditor.dll", "MonoProbes.dll"};
        ASSERT_EQ(gManager->LoadAssemblies(gManager->GetAvailableAssemblyMask()), MonoManager::kLoadSucceeded);
    }
    // The runtime stays up until the process ends: it cannot start twice in one process.
    void TearDown() override
    {
        // The error_code form keeps a failed removal from throwing during teardown.
        std::error_code ignored;
        std::filesystem::remove_all(m_Data, ignored);
    }

private:
    std::string m_Data;
};
::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ScriptHostEnvironment);

// One logged line as the log callback reports it.
struct LoggedEntry
{
    std::string message;
    std::string stackTrace;
    LogType type;
};
// Global because the log callback is a plain function pointer with no context to carry a list.
std::vector<LoggedEntry> gLogged;
void CaptureLog(const std::string& message, const std::string& stackTrace, LogType type)
{
    gLogged.push_back({message, stackTrace, type});
}

// Collects what is logged during its lifetime.
struct LogCapture
{
    // Clears earlier entries before installing, so each capture sees only its own lines.
    LogCapture() { gLogged.clear(); SetLogCallback(&CaptureLog, false); }
    // Removing the callback ends capture. A later capture clears the shared list again.
    ~LogCapture() { SetLogCallback(nullptr, false); }
    const std::vector<LoggedEntry>& Entries() const { return gLogged; }
    // Matches a substring of any message, in any order.
    bool Contains(const std::string& text) const
    {
        for (const LoggedEntry& e : gLogged)
            if (e.message.find(text) != std::string::npos)
                return true;
        return false;
    }
};

MonoClass* ProbeClass(const char* name)
{
    MonoClass* klass = gManager->FindClassInImages(name, "QuarnProbes");
    // EXPECT rather than ASSERT, so a missing class is reported and null is returned to the
    // caller.
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

MonoMethod* ProbeMethod(const char* klass, const char* method)
{
    // -1 matches the method by name with any parameter count.
    MonoMethod* m = mono_class_get_method_from_name(ProbeClass(klass), method, -1);
    EXPECT_NE(m, nullptr) << klass << "." << method;
    return m;
}

std::string StaticStringField(MonoClass* klass, const char* name)
{
    MonoString* value = nullptr;
    // Static fields are read through the class's vtable in the current domain.
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), klass), mono_class_get_field_from_name(klass, name), &value);
    return MonoStringToStd(value);
}

void SetStaticStringField(MonoClass* klass, const char* name, const char* text)
{
    // The new string is written straight into the static field.
    mono_field_static_set_value(mono_class_vtable(mono_domain_get(), klass), mono_class_get_field_from_name(klass, name),
                                CreateMonoString(text));
}

std::string CallStringMethod(const char* klass, const char* method, void** args)
{
    MonoObject* exception = nullptr;
    // A static call: there is no receiver. A thrown exception counts as a test failure, and the
    // result is read as a string.
    MonoObject* result = mono_runtime_invoke(ProbeMethod(klass, method), nullptr, args, &exception);
    EXPECT_EQ(exception, nullptr);
    return MonoStringToStd(reinterpret_cast<MonoString*>(result));
}

// The value is copied into a new boxed object. The cast only satisfies the runtime's non-const
// parameter.
MonoObject* Box(MonoClass* klass, const void* value) { return mono_value_box(mono_domain_get(), klass, const_cast<void*>(value)); }
} // namespace

// --- Wrappers.

TEST(ManagedWrapper, TwoThreadsAskingForOneObjectGetTheSameWrapper)
{
    // 25 rounds give the race between the two threads repeated chances to show.
    for (int round = 0; round < 25; round++)
    {
        Quarn::GameObject* go = CreateObject<Quarn::GameObject>();
        std::atomic<int> ready{0};
        MonoObject* seen[2] = {nullptr, nullptr};
        uint32_t pins[2] = {0, 0};
        auto worker = [&](int i) {
            // A thread must be attached to the runtime before it touches managed objects.
            AttachCurrentThreadToScriptRuntime();
            ready++;
            // A spin barrier: neither thread asks for the wrapper until both are attached, so
            // their requests overlap.
            while (ready.load() < 2) {}
            seen[i] = GetOrCreateManagedWrapper(go);
            // Pinned so the wrapper cannot be collected and its address reused before the
            // comparison.
            pins[i] = mono_gchandle_new(seen[i], false);
            DetachCurrentThreadFromScriptRuntime();
        };
        std::thread a(worker, 0), b(worker, 1);
        a.join();
        b.join();
        ASSERT_NE(seen[0], nullptr);
        EXPECT_EQ(seen[0], seen[1]) << "round " << round;
        // The engine object keeps a link to its one live wrapper, and the wrapper's link holds the
        // object's ID and pointer.
        EXPECT_EQ(GetLiveManagedWrapper(go), seen[0]);
        EXPECT_EQ(GetManagedObjectLink(seen[0])->instanceID, go->GetInstanceID());
        EXPECT_EQ(GetManagedObjectLink(seen[0])->cachedPtr, go);
        // The object is deleted before the pins are freed, while the wrapper is still held.
        DeleteObject(go);
        mono_gchandle_free(pins[0]);
        mono_gchandle_free(pins[1]);
    }
}

TEST(ManagedWrapper, WrapperClassIsTheNearestManagedTwin)
{
    struct Case { ClassID classID; const char* managedName; };
    // Engine classes with a managed counterpart map to it by name, and all of them live in the
    // QuarnEngine namespace.
    const Case cases[] = {
        {CLASS_GameObject, "GameObject"},
        {CLASS_Component, "Component"},
        // Known only to the engine: wrapped by the managed class of its nearest base.
        {CLASS_MonoManager, "Object"},
    };
    for (const Case& c : cases)
    {
        MonoClass* klass = gManager->GetClassForClassID(c.classID);
        ASSERT_NE(klass, nullptr) << c.classID;
        EXPECT_STREQ(mono_class_get_name(klass), c.managedName);
        EXPECT_STREQ(mono_class_get_namespace(klass), "QuarnEngine");
    }
}

TEST(ManagedWrapper, NullObjectHasNoWrapperAndSecondCrossingReusesTheFirst)
{
    // Null, and instance ID 0, have no wrapper.
    EXPECT_EQ(GetOrCreateManagedWrapper(nullptr), nullptr);
    EXPECT_EQ(PPtrToManagedWrapper(0), nullptr);
    Quarn::GameObject* go = CreateObject<Quarn::GameObject>();
    MonoObject* first = GetOrCreateManagedWrapper(go);
    // Looking the object up by its instance ID returns the wrapper already made, not a second one.
    MonoObject* again = PPtrToManagedWrapper(go->GetInstanceID());
    EXPECT_EQ(first, again);
    DeleteObject(go);
}

// --- Unwrapping.

TEST(Unwrapping, ChecksTheEngineClassOfLinkedObjects)
{
    Quarn::GameObject* go = CreateObject<Quarn::GameObject>();
    Quarn::Component* component = CreateObject<Quarn::Component>();
    MonoObject* goWrapper = GetOrCreateManagedWrapper(go);
    MonoObject* componentWrapper = GetOrCreateManagedWrapper(component);
    // Both wrappers are pinned for the whole test, so neither is collected while cases still use
    // it.
    uint32_t pins[] = {mono_gchandle_new(goWrapper, false), mono_gchandle_new(componentWrapper, false)};

    struct Case { MonoObject* wrapper; ClassID expected; Object* result; };
    // Asking for a base class, Object, accepts a GameObject's wrapper. Asking for an unrelated
    // class gives null instead of a wrongly typed pointer.
    const Case cases[] = {
        {nullptr, CLASS_GameObject, nullptr},
        {goWrapper, CLASS_GameObject, go},
        {goWrapper, CLASS_Object, go},
        // A wrapper of another engine class is not taken for the expected one.
        {goWrapper, CLASS_Component, nullptr},
        {componentWrapper, CLASS_GameObject, nullptr},
        {componentWrapper, CLASS_Component, component},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ObjectFromScriptingWrapperOfClass(c.wrapper, c.expected), c.result) << "class " << c.expected;
    // The templated form checks the class in the same way.
    EXPECT_EQ(ObjectFromScriptingWrapper<Quarn::GameObject>(componentWrapper), nullptr);

    DeleteObject(go);
    DeleteObject(component);
    for (uint32_t pin : pins)
        mono_gchandle_free(pin);
}

TEST(Unwrapping, ATextAssetReadsAsItsTextNotItsName)
{
    TextAsset* asset = CreateObject<TextAsset>();
    asset->SetName("notes");
    // The text holds a two-byte UTF-8 character, which must survive the trip to a managed string.
    asset->SetScript("caf\xC3\xA9 at noon");
    MonoObject* wrapper = GetOrCreateManagedWrapper(asset);
    uint32_t pin = mono_gchandle_new(wrapper, false);
    // ToString is found on the TextAsset class with 0 parameters, then resolved through the
    // wrapper's own class below.
    MonoMethod* toString = mono_class_get_method_from_name(gManager->GetEngineClass("TextAsset"), "ToString", 0);
    ASSERT_NE(toString, nullptr);
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(mono_object_get_virtual_method(wrapper, toString), wrapper, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(MonoStringToStd(reinterpret_cast<MonoString*>(result)), "caf\xC3\xA9 at noon");
    mono_gchandle_free(pin);
    DeleteObject(asset);
}

TEST(Unwrapping, DestroyedReceiverRaisesNullReferenceWithEmptyMessage)
{
    Quarn::GameObject* go = CreateObject<Quarn::GameObject>();
    // The name is what Describe hands back while the object lives.
    go->SetName("Probe Object");
    InstanceID id = go->GetInstanceID();
    MonoObject* wrapper = GetOrCreateManagedWrapper(go);
    uint32_t pin = mono_gchandle_new(wrapper, false);

    void* args[] = {wrapper};
    // Describe wraps Internal_Describe. Together with the test of RaiseQuarn, it shows a caught
    // exception reported as its type and message joined by a colon.
    EXPECT_EQ(CallStringMethod("WrapperProbe", "Describe", args), "Probe Object");

    DeleteObject(go);
    // The wrapper keeps the dead object's ID; only the pointer is gone.
    EXPECT_EQ(GetManagedObjectLink(wrapper)->cachedPtr, nullptr);
    EXPECT_EQ(GetManagedObjectLink(wrapper)->instanceID, id);
    // The message part is empty: the type name alone is raised.
    EXPECT_EQ(CallStringMethod("WrapperProbe", "Describe", args), "NullReferenceException:");

    // Not caught by the script: the host logs it and the call yields null.
    {
        LogCapture log;
        // Internal_Describe called directly leaves the exception uncaught, so exactly one entry is
        // logged, of exception type, holding only the type name.
        EXPECT_EQ(InvokeScriptMethod(ProbeClass("WrapperProbe"), nullptr, ProbeMethod("WrapperProbe", "Internal_Describe"), wrapper, nullptr), nullptr);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "NullReferenceException");
        EXPECT_EQ(log.Entries()[0].type, LogType_Exception);
    }
    mono_gchandle_free(pin);
}

// Reloads one persistent object by its instance ID, as the persistent manager would.
class ReloadingStore : public PersistentStoreInterface
{
public:
    // Stands in for the persistent manager and knows exactly one instance ID.
    explicit ReloadingStore(InstanceID id) : m_ID(id) {}
    bool IsObjectAvailable(InstanceID id) override { return id == m_ID; }
    // Recreates the object under the same ID and names it Reloaded, so a caller can tell it apart
    // from the unnamed original.
    Object* ReadObject(InstanceID id) override
    {
        if (id != m_ID)
            return nullptr;
        // The same ID lets the wrapper, which keeps only that ID, resolve to the new object.
        Object* o = CreateObjectByClassID(CLASS_GameObject, id);
        o->SetName("Reloaded");
        reloaded = o;
        return o;
    }
    // The other store operations are inert: nothing loads on another thread and no file mapping
    // exists.
    Object* ReadObjectOnLoadingThread(InstanceID id) override { return nullptr; }
    void ClearObjectFileLink(InstanceID, int) override {}
    InstanceID FileAndPathIDToInstanceID(int, int) override { return 0; }
    void InstanceIDToFileAndPathID(InstanceID, int* fileID, int* pathID) override { *fileID = 0; *pathID = 0; }
    Object* reloaded = nullptr;

private:
    InstanceID m_ID;
};

TEST(Unwrapping, PersistentObjectIsLoadedAgainThroughTheWrapperInstanceID)
{
    const InstanceID id = 1002;
    Object* original = CreateObjectByClassID(CLASS_GameObject, id);
    ASSERT_NE(original, nullptr);
    MonoObject* wrapper = GetOrCreateManagedWrapper(original);
    uint32_t pin = mono_gchandle_new(wrapper, false);
    // Only the wrapper's instance ID is left, so the later call must reload the object to describe
    // it.
    DeleteObject(original);

    ReloadingStore store(id);
    // The store is a local, so it must be uninstalled below before it goes out of scope.
    SetPersistentStore(&store);
    void* args[] = {wrapper};
    EXPECT_EQ(CallStringMethod("WrapperProbe", "Describe", args), "Reloaded");
    SetPersistentStore(nullptr);
    ASSERT_NE(store.reloaded, nullptr);
    EXPECT_EQ(store.reloaded->GetInstanceID(), id);
    DeleteObject(store.reloaded);
    mono_gchandle_free(pin);
}

TEST(Unwrapping, EngineMisuseRaisesQuarnExceptionScriptsCanCatch)
{
    EXPECT_EQ(CallStringMethod("WrapperProbe", "RaiseQuarn", nullptr), "QuarnException:Transform child out of bounds");
}

TEST(ManagedExceptions, MessagesAreCutToTheRaiseBuffer)
{
    // 6000 characters is longer than the buffer used for raised messages.
    std::string longText(6000, 'x');
    // A va_list must come from a variadic function, so the formatter is wrapped in a variadic
    // lambda.
    auto format = [](const char* f, ...) {
        va_list args;
        va_start(args, f);
        std::string s = FormatManagedExceptionMessage(f, args);
        va_end(args);
        return s;
    };
    // The long message comes back as its first 5119 characters, while a short one is formatted
    // unchanged.
    EXPECT_EQ(format("%s", longText.c_str()), std::string(5119, 'x'));
    EXPECT_EQ(format("Tag: %s is not defined!", "Ball"), "Tag: Ball is not defined!");
}

// --- Invocation.

struct InvokeCase
{
    const char* name;
    const char* method;
    // Called when the case runs, after lastCall is reset, so each case boxes a fresh argument.
    std::function<MonoObject*()> argument;
    const char* expectedCall;   // what the probe recorded; "" when the call must not happen
    const char* expectedLog;    // part of the logged failure; "" when nothing is logged
};

TEST(InvokeScriptMethod, MatchesOrConvertsTheArgument)
{
    MonoClass* probe = ProbeClass("InvokeProbe");
    const ScriptClassCache& c = gManager->GetCommonClasses();
    // Locals whose addresses Box copies from.
    const int seven = 7, three = 3;
    const float twoAndHalf = 2.5f;
    const float vector[3] = {1, 2, 3};
    // An int reaches a float parameter through a reflection conversion, but a float does not reach
    // an int parameter. A wrong argument count is logged with both counts, and no call is made.
    const InvokeCase cases[] = {
        {"no argument", "NoArguments", [] { return (MonoObject*)nullptr; }, "none", ""},
        {"int to int", "TakesInt", [&] { return Box(c.systemInt32, &seven); }, "int 7", ""},
        {"int to float goes through reflection", "TakesFloat", [&] { return Box(c.systemInt32, &three); }, "float 3", ""},
        {"float to int cannot convert", "TakesInt", [&] { return Box(c.floatSingle, &twoAndHalf); }, "", "MissingMethodException"},
        {"string", "TakesString", [] { return (MonoObject*)CreateMonoString("abc"); }, "string abc", ""},
        {"object takes anything", "TakesObject", [&] { return Box(c.systemInt32, &seven); }, "object 7", ""},
        {"value type", "TakesVector3", [&] { return Box(c.vector3, vector); }, "vector 1,2,3", ""},
        {"two parameters", "TakesTwo", [&] { return Box(c.systemInt32, &seven); }, "",
         "Failed to call function TakesTwo of class InvokeProbe\nCalling function TakesTwo with 1 parameter but the function requires 2."},
        {"missing argument", "TakesInt", [] { return (MonoObject*)nullptr; }, "",
         "Calling function TakesInt with no parameters but the function requires 1."},
    };
    for (const InvokeCase& ic : cases)
    {
        // Reset first, so a case whose call must not happen is seen to leave it empty.
        SetStaticStringField(probe, "lastCall", "");
        // Created inside the loop, so each case sees only its own log lines.
        LogCapture log;
        InvokeScriptMethod(probe, nullptr, ProbeMethod("InvokeProbe", ic.method), ic.argument(), nullptr);
        EXPECT_EQ(StaticStringField(probe, "lastCall"), ic.expectedCall) << ic.name;
        // An empty expected log means nothing may be logged. The failure text reads the first
        // entry only when the expectation fails, and then the log is not empty.
        if (ic.expectedLog[0])
            EXPECT_TRUE(log.Contains(ic.expectedLog)) << ic.name << ": " << (log.Entries().empty() ? "nothing logged" : log.Entries()[0].message);
        else
            EXPECT_TRUE(log.Entries().empty()) << ic.name << ": " << log.Entries()[0].message;
    }
}

TEST(InvokeScriptMethod, InstanceMethodsAndNullReceivers)
{
    MonoClass* probe = ProbeClass("InvokeProbe");
    // Creation does not run the constructor; it is invoked separately on the next line.
    MonoObject* instance = CreateManagedObject(probe);
    uint32_t pin = mono_gchandle_new(instance, false);
    InvokeDefaultConstructorLogged(instance);
    const int four = 4;
    // A boxed int sent to a float parameter, converted as in the table above.
    MonoObject* boxed = Box(gManager->GetCommonClasses().systemInt32, &four);

    // The method returns nothing, so the call yields null. Its effect shows in the instance's tag
    // field.
    MonoObject* result = InvokeScriptMethodByName(instance, "InstanceTakesFloat", boxed, nullptr);
    EXPECT_EQ(result, nullptr);
    MonoString* tag = nullptr;
    // An instance field read straight from the object.
    mono_field_get_value(instance, mono_class_get_field_from_name(probe, "tag"), &tag);
    EXPECT_EQ(MonoStringToStd(tag), "float 4");

    LogCapture log;
    // An instance method with a null receiver is not called and is logged by method name. The
    // by-name form logs the same message.
    EXPECT_EQ(InvokeScriptMethod(nullptr, nullptr, ProbeMethod("InvokeProbe", "InstanceEmpty"), nullptr, nullptr), nullptr);
    EXPECT_EQ(InvokeScriptMethodByName(nullptr, "InstanceEmpty", nullptr, nullptr), nullptr);
    // A null method is logged without a name.
    EXPECT_EQ(InvokeScriptMethod(nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    // Each of the three failures logs exactly one line, in call order.
    ASSERT_EQ(log.Entries().size(), 3u);
    EXPECT_EQ(log.Entries()[0].message, "Failed to call function InstanceEmpty because the instance was null");
    EXPECT_EQ(log.Entries()[1].message, "Failed to call function InstanceEmpty because the instance was null");
    EXPECT_EQ(log.Entries()[2].message, "Failed to call function because it was null");
    mono_gchandle_free(pin);
}

TEST(InvokeScriptMethod, ResultsAreBoxedAndGameCodeOverflowThrows)
{
    const int one = 1;
    MonoClass* int32 = gManager->GetCommonClasses().systemInt32;
    // Sum's int result comes back boxed. With 1 as the argument it is 2.
    MonoObject* sum = InvokeScriptMethod(ProbeClass("InvokeProbe"), nullptr, ProbeMethod("InvokeProbe", "Sum"), Box(int32, &one), nullptr);
    ASSERT_NE(sum, nullptr);
    // The boxed payload is read in place.
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(sum)), 2);

    LogCapture log;
    // The overflow thrown in checked game code is logged, and the call yields null.
    EXPECT_EQ(InvokeScriptMethod(ProbeClass("ExceptionProbe"), nullptr, ProbeMethod("ExceptionProbe", "CheckedOverflow"), Box(int32, &one), nullptr), nullptr);
    EXPECT_TRUE(log.Contains("OverflowException")) << (log.Entries().empty() ? "" : log.Entries()[0].message);
}

TEST(InvokeScriptMethod, FloatMathRoundsOnlyWhenStored)
{
    const float big = 16777216.0f;
    // 16777216 is 2^24, past which single precision cannot hold every integer. The expected 1
    // shows the intermediate kept a unit that a stored float would lose.
    MonoObject* result = InvokeScriptMethod(ProbeClass("InvokeProbe"), nullptr, ProbeMethod("InvokeProbe", "FloatIntermediate"),
                                            Box(gManager->GetCommonClasses().floatSingle, &big), nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*static_cast<float*>(mono_object_unbox(result)), 1.0f);
}

// --- Strings.

TEST(ManagedStrings, ConvertBothWays)
{
    struct Case { std::string text; };
    // Long, non-ASCII and empty text must all come back byte for byte.
    const Case cases[] = {{std::string(300, 'a')}, {"caf\xC3\xA9 12345"}, {""}, {"plain"}};
    for (const Case& c : cases)
    {
        void* args[] = {CreateMonoStringFromStd(c.text)};
        EXPECT_EQ(CallStringMethod("InvokeProbe", "RoundTrip", args), c.text);
    }
    // Invalid UTF-8 gives an empty string, not null.
    MonoString* invalid = CreateMonoString("bad \xFF\xFE utf8");
    ASSERT_NE(invalid, nullptr);
    // A null managed string reads as an empty std::string, and a null C string still creates a
    // managed string.
    EXPECT_EQ(mono_string_length(invalid), 0);
    EXPECT_EQ(MonoStringToStd(nullptr), "");
    EXPECT_NE(CreateMonoString(nullptr), nullptr);
}

// --- Heap statistics.

// The count moves with every allocation, not only when the heap collects: a frame's strings show in
// it at once. Collections are counted too.
TEST(ManagedHeapStats, CountsEachAllocationAndEachCollection)
{
    // Reading the stats must itself allocate nothing, or the deltas below would drift.
    const ManagedHeapStats before = ReadManagedHeapStats();
    // The failure text is streamed only when the expectation fails.
    EXPECT_EQ(ReadManagedHeapStats().bytesHandedOut, before.bytesHandedOut) << "reading allocates";
    const std::string text(1000, 'q');
    for (int i = 0; i < 10; ++i)
        ASSERT_NE(CreateMonoString(text.c_str()), nullptr);
    const ManagedHeapStats allocated = ReadManagedHeapStats();
    // Ten strings of 1000 UTF-16 characters.
    EXPECT_GE(allocated.bytesHandedOut - before.bytesHandedOut, 10u * 2000u);
    EXPECT_LT(allocated.bytesHandedOut - before.bytesHandedOut, 10u * 4000u);
    // One forced collection raises the count by exactly one.
    mono_gc_collect(0);
    EXPECT_EQ(ReadManagedHeapStats().collections, allocated.collections + 1);
}

// An object's name read again is the same string, not a new one on the heap; renamed, it reads
// its new name.
TEST(ManagedHeapStats, ReadingANameAgainAllocatesNothing)
{
    Quarn::GameObject* go = CreateObject<Quarn::GameObject>();
    go->SetName("Ball");
    MonoObject* wrapper = GetOrCreateManagedWrapper(go);
    MonoClass* objectClass = gManager->FindClassInImages("Object", "QuarnEngine");
    ASSERT_NE(objectClass, nullptr);
    // The name is read through the managed Object class's name property, as a script would read
    // it.
    MonoProperty* name = mono_class_get_property_from_name(objectClass, "name");
    ASSERT_NE(name, nullptr);
    auto read = [&] { return reinterpret_cast<MonoString*>(mono_property_get_value(name, wrapper, nullptr, nullptr)); };
    MonoString* first = read();
    // The baseline is taken after the first read, so only the repeat read is measured.
    const ManagedHeapStats before = ReadManagedHeapStats();
    MonoString* again = read();
    EXPECT_EQ(ReadManagedHeapStats().bytesHandedOut, before.bytesHandedOut);
    // The repeat read returns the very same string object.
    EXPECT_EQ(again, first);
    EXPECT_EQ(MonoStringToStd(again), "Ball");
    // A new name gives a new string with the new text.
    go->SetName("Ball|1");
    EXPECT_EQ(MonoStringToStd(read()), "Ball|1");
    go->SetName("Ball");
    // Restoring the earlier name brings back the first string object.
    EXPECT_EQ(read(), first);
    DeleteObject(go);
}

// --- Stack traces.

TEST(StackTraceLocation, FirstScriptFrameWins)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // The absolute path of the working directory, used to build a case inside the player's folder.
    std::string here = cwd;
    struct Case { std::string trace; std::string file; int line; };
    // Frames in the engine's absolute source path and in system folders are passed over for the
    // first script frame. With no frames at all, the file is empty and the line is -1.
    const Case cases[] = {
        {"Game.Ball:Hit () (at Game/Scripts/Ball.cs:12)\n", "Game/Scripts/Ball.cs", 12},
        {"QuarnEngine.Debug:LogWarning (Object) (at /build/Managed/QuarnEngine/Debug.cs:20)\n"
         "Game.Ball:Hit () (at Game/Scripts/Ball.cs:7)\n", "Game/Scripts/Ball.cs", 7},
        // Only system files: the first frame stays.
        {"A:B () (at /usr/lib/a.cs:3)\nC:D () (at /usr/lib/c.cs:4)\n", "/usr/lib/a.cs", 3},
        // An absolute path inside the folder the player runs in is a script path.
        {"A:B () (at " + here + "/x.cs:9)\nC:D () (at Game/y.cs:4)\n", here + "/x.cs", 9},
        {"no frames here\n", "", -1},
    };
    for (const Case& c : cases)
    {
        std::string file;
        int line = 0;
        // Both outputs are written even when no frame is found.
        FindScriptStackFrameLocation(c.trace, file, line);
        EXPECT_EQ(file, c.file) << c.trace;
        EXPECT_EQ(line, c.line) << c.trace;
    }
}

TEST(StackTraceLocation, PostprocessingTurnsRuntimeFramesIntoLocations)
{
    struct Case { const char* raw; const char* processed; };
    // A runtime frame of the form "at X [offset] in file:line" becomes "X (at file:line)", with
    // backslashes turned into slashes. A managed-to-native wrapper frame is dropped.
    const Case cases[] = {
        {"  at Game.Ball.Hit (System.Int32 a) [0x00012] in Game/Scripts/Ball.cs:42 \n",
         "Game.Ball.Hit (System.Int32 a) (at Game/Scripts/Ball.cs:42)\n"},
        {"  at Game.Ball.Hit () [0x00001] in C:\\proj\\Ball.cs:3 \n", "Game.Ball.Hit () (at C:/proj/Ball.cs:3)\n"},
        // Consecutive runtime frames collapse to the last, which loses its unknown location.
        {"  at System.Number.Parse () [0x00020] in <12b418a7818c4ca0893feeaaf67f1e7f>:0 \n"
         "  at System.Int32.Parse (System.String s) [0x00019] in <12b418a7818c4ca0893feeaaf67f1e7f>:0 \n"
         "  at Game.Ball.Hit () [0x00046] in Game/Scripts/Ball.cs:8 \n",
         "System.Int32.Parse (System.String s)\nGame.Ball.Hit () (at Game/Scripts/Ball.cs:8)\n"},
        {"  at (wrapper managed-to-native) QuarnEngine.Debug.Internal_Log(int,string,QuarnEngine.Object)\n"
         "  at Game.Ball.Hit () [0x00001] in Game/Ball.cs:5 \n",
         "Game.Ball.Hit () (at Game/Ball.cs:5)\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PostprocessStackTraceText(CreateMonoString(c.raw)), c.processed) << c.raw;
}

// --- Internal calls and the log.

// Classes in case-insensitive order, each class's calls in reverse declaration order, every name once.
TEST(InternalCalls, RegisteredByClassThenInReverseDeclarationOrder)
{
    std::vector<std::string> names;
    // Every registered internal call, by its registered name.
    for (const InternalCallEntry& e : CollectAllInternalCalls())
        names.push_back(InternalCallName(e));
    // Other families add calls between these; the ones listed keep this relative order.
    const std::vector<std::string> expected = {
        "QuarnEngine.Application::DontDestroyOnLoad",
        "QuarnEngine.Application::CaptureScreenshot",
        "QuarnEngine.Application::SetLogCallbackDefined",
        "QuarnEngine.Application::LoadLevelAsync",
        "QuarnEngine.Application::CanStreamedLevelBeLoadedByName",
        "QuarnEngine.Application::set_targetFrameRate",
        "QuarnEngine.Application::get_targetFrameRate",
        "QuarnEngine.Application::set_runInBackground",
        "QuarnEngine.Application::get_runInBackground",
        "QuarnEngine.Application::get_isLoadingLevel",
        "QuarnEngine.Application::get_levelCount",
        "QuarnEngine.Application::get_loadedLevelName",
        "QuarnEngine.Application::get_loadedLevel",
        "QuarnEngine.Application::CancelQuit",
        "QuarnEngine.Application::Quit",
        "QuarnEngine.AsyncOperation::InternalDestroy",
        "QuarnEngine.Behaviour::set_enabled",
        "QuarnEngine.Behaviour::get_enabled",
        "QuarnEngine.Coroutine::ReleaseCoroutine",
        "QuarnEngine.Debug::Internal_Log",
        "QuarnEngine.Matrix4x4::INTERNAL_CALL_Inverse",
        "QuarnEngine.MonoBehaviour::StopAllCoroutines",
        "QuarnEngine.MonoBehaviour::StartCoroutine_Auto",
        "QuarnEngine.MonoBehaviour::.ctor",
        "QuarnEngine.Object::DontDestroyOnLoad",
        "QuarnEngine.PlayerPrefs::TrySetSetString",
        "QuarnEngine.PlayerPrefs::TrySetFloat",
        "QuarnEngine.PlayerPrefs::TrySetInt",
        "QuarnEngine.PlayerPrefs::GetString",
        "QuarnEngine.PlayerPrefs::GetFloat",
        "QuarnEngine.PlayerPrefs::GetInt",
        "QuarnEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad",
        "QuarnEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad",
        "QuarnEngine.Quaternion::INTERNAL_CALL_Lerp",
        "QuarnEngine.Quaternion::INTERNAL_CALL_LookRotation",
        "QuarnEngine.Quaternion::INTERNAL_CALL_FromToRotation",
        "QuarnEngine.Quaternion::INTERNAL_CALL_AngleAxis",
        "QuarnEngine.Random::GetRandomUnitCircle",
        "QuarnEngine.Random::RandomRangeInt",
        "QuarnEngine.Random::Range",
        "QuarnEngine.ScriptableObject::Internal_CreateScriptableObject",
        "QuarnEngine.TextAsset::get_bytes",
        "QuarnEngine.TextAsset::get_text",
    };
    // Only the names listed above are kept, so calls of other families between them do not affect
    // the comparison.
    std::vector<std::string> listed;
    for (const std::string& name : names)
        if (std::find(expected.begin(), expected.end(), name) != expected.end())
            listed.push_back(name);
    EXPECT_EQ(listed, expected);
    // Whole list: classes in case-insensitive order, each name once.
    const auto className = [](const std::string& name) { return name.substr(0, name.find("::")); };
    // Adjacent class names must never decrease, compared case-insensitively.
    for (size_t i = 1; i < names.size(); i++)
        EXPECT_LE(StrICmp(className(names[i - 1]), className(names[i])), 0) << names[i - 1] << " before " << names[i];
    // A set of the same names is just as large, so no name repeats.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

namespace
{
// "QuarnEngine.Outer/Inner": how the runtime names a nested class when it looks its natives up.
std::string RuntimeClassName(MonoClass* klass)
{
    // Recurses outward, so a doubly nested class reads Outer/Middle/Inner.
    if (MonoClass* outer = mono_class_get_nesting_type(klass))
        return RuntimeClassName(outer) + "/" + mono_class_get_name(klass);
    // A class with no namespace gets no leading dot.
    const std::string space = mono_class_get_namespace(klass);
    return (space.empty() ? "" : space + ".") + mono_class_get_name(klass);
}

// Every internal call the engine assembly declares, nested classes included, by runtime name.
std::map<std::string, MonoMethod*> DeclaredInternalCalls()
{
    std::map<std::string, MonoMethod*> declared;
    MonoClass* object = gManager->GetEngineClass("Object");
    // The engine image is reached through its Object class. If that class is missing, an empty map
    // is returned and the callers' ASSERTs fail.
    MonoImage* image = object ? mono_class_get_image(object) : nullptr;
    if (image == nullptr)
        return declared;
    // The InternalCall bit of the ECMA-335 method implementation flags.
    const uint32_t kInternalCallFlag = 0x1000;
    const int rows = mono_image_get_table_rows(image, MONO_TABLE_TYPEDEF);
    // TypeDef row 1 is the module's pseudo-type, so the scan starts at row 2.
    for (int row = 2; row <= rows; row++)
    {
        // A TypeDef token is the table tag combined with the row number.
        MonoClass* klass = mono_class_get(image, MONO_TOKEN_TYPE_DEF | row);
        if (klass == nullptr)
            continue;
        void* iterator = nullptr;
        // The iterator starts as null and walks every method the class itself declares.
        while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
        {
            uint32_t implFlags = 0;
            // The implementation flags come back through the out parameter; the returned method
            // attributes are not needed here.
            mono_method_get_flags(method, &implFlags);
            if (implFlags & kInternalCallFlag)
                declared[RuntimeClassName(klass) + "::" + mono_method_get_name(method)] = method;
        }
    }
    return declared;
}

bool IsStatic(MonoMethod* method)
{
    const uint32_t kStaticFlag = 0x0010;
    // The ECMA-335 Static bit of the method attributes. The implementation flags are not wanted,
    // so null is passed.
    return (mono_method_get_flags(method, nullptr) & kStaticFlag) != 0;
}

// The arguments the runtime passes to the native: the receiver of an instance method, then the
// managed parameters.
int ManagedArgumentCount(MonoMethod* method)
{
    // An instance method gets its receiver as an extra first argument. For example, an instance
    // getter with no parameters counts 1.
    return int(mono_signature_get_param_count(mono_method_signature(method))) + (IsStatic(method) ? 0 : 1);
}

// A number, a value type or a pointer to one: nothing the collector traces.
bool IsPlainValue(MonoType* type)
{
    // Void is included, so a method that returns nothing passes the return type check.
    switch (mono_type_get_type(type))
    {
    case MONO_TYPE_VOID: case MONO_TYPE_BOOLEAN: case MONO_TYPE_CHAR: case MONO_TYPE_I1: case MONO_TYPE_U1:
    case MONO_TYPE_I2: case MONO_TYPE_U2: case MONO_TYPE_I4: case MONO_TYPE_U4: case MONO_TYPE_I8: case MONO_TYPE_U8:
    case MONO_TYPE_R4: case MONO_TYPE_R8: case MONO_TYPE_I: case MONO_TYPE_U: case MONO_TYPE_VALUETYPE:
        return true;
    default:
        return false;
    }
}

// An out parameter of an engine object's class: how a raw call hands back a wrapper the engine
// already holds (it makes none and reads no handle).
bool IsWrapperHandedBack(MonoType* type)
{
    // Only by-reference parameters of class type qualify.
    if (!mono_type_is_byref(type) || mono_type_get_type(type) != MONO_TYPE_CLASS)
        return false;
    MonoClass* object = gManager->GetEngineClass("Object");
    MonoClass* klass = mono_class_from_mono_type(type);
    // Interfaces are not considered; only the class chain is checked for Object.
    return object && klass && mono_class_is_subclass_of(klass, object, false);
}
} // namespace

// The natives and the engine assembly agree both ways: every member it declares as an internal
// call has a native registered under its name (a missing one would only fail when a script first
// calls it), every registration names a declared member (a stale one is dead code that hides
// a rename), and each native takes as many arguments as the runtime passes it (the runtime does
// not check: a native with one too few drops an argument, one too many reads garbage).
TEST(InternalCalls, RegistrationsAndDeclarationsOfTheEngineAssemblyMatch)
{
    const std::map<std::string, MonoMethod*> declared = DeclaredInternalCalls();
    // An empty map means the engine image was not found, and every later check would pass
    // vacuously.
    ASSERT_FALSE(declared.empty());
    std::set<std::string> registered;
    for (const InternalCallEntry& e : CollectAllInternalCalls())
    {
        const std::string name = InternalCallName(e);
        registered.insert(name);
        const auto found = declared.find(name);
        // Reported and skipped, so every stale registration is listed in one run.
        if (found == declared.end())
        {
            ADD_FAILURE() << name << " is registered but declared nowhere";
            continue;
        }
        // The count the native declares must match the arguments the runtime passes, receiver
        // included.
        EXPECT_EQ(e.parameterCount, ManagedArgumentCount(found->second)) << name;
    }
    // The reverse check: each declared internal call needs a registration.
    for (const auto& entry : declared)
        EXPECT_TRUE(registered.count(entry.first)) << entry.first << " is declared but not registered";
}

// The part of the raw-call rule a signature shows: static (no receiver that a destroyed object
// would make raise) and only plain values in and out (no string, array or object to read or make),
// except a held engine object handed back through an out parameter.
TEST(InternalCalls, RawRegistrationsAreStaticAndTakeOnlyPlainValues)
{
    const std::map<std::string, MonoMethod*> declared = DeclaredInternalCalls();
    int raw = 0;
    for (const InternalCallEntry& e : CollectAllInternalCalls())
    {
        // Only raw registrations are subject to this rule.
        if (!e.raw)
            continue;
        ++raw;
        const std::string name = InternalCallName(e);
        const auto found = declared.find(name);
        // A raw call with no declaration stops the test, since its signature cannot be inspected.
        ASSERT_NE(found, declared.end()) << name;
        EXPECT_TRUE(IsStatic(found->second)) << name << " has a receiver";
        // The return type and each parameter must be values the collector does not trace.
        MonoMethodSignature* signature = mono_method_signature(found->second);
        EXPECT_TRUE(IsPlainValue(mono_signature_get_return_type(signature))) << name << " returns a managed reference";
        void* iterator = nullptr;
        while (MonoType* parameter = mono_signature_get_params(signature, &iterator))
            EXPECT_TRUE(IsPlainValue(parameter) || IsWrapperHandedBack(parameter)) << name << " takes " << mono_type_get_name(parameter);
    }
    // At least one raw registration must exist, or the loop checked nothing.
    EXPECT_GT(raw, 0);
}

// Script threads making raw calls without pause while the main thread collects, under the thread
// suspension the engine starts the runtime with: every collection completes and the threads run on.
TEST(InternalCalls, CollectionsCompleteWhileScriptThreadsMakeRawCalls)
{
    MonoMethod* method = ProbeMethod("RawCallProbe", "CallWhileCollecting");
    ASSERT_NE(method, nullptr);
    // Value-type arguments are passed to the runtime as pointers to them.
    int threads = 3;
    int collections = 200;
    void* args[] = {&threads, &collections};
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, args, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(result, nullptr);
    // The boxed 64-bit result must be positive for the threads to count as having run on.
    EXPECT_GT(*static_cast<int64_t*>(mono_object_unbox(result)), 0);
}

TEST(InternalCalls, DebugLogLevelsMapToLogTypes)
{
    MonoClass* debug = gManager->GetEngineClass("Debug");
    // The three-parameter overload: level, message and context object.
    MonoMethod* internalLog = mono_class_get_method_from_name(debug, "Internal_Log", 3);
    ASSERT_NE(internalLog, nullptr);
    struct Case { int level; LogType type; };
    // Levels above 2, such as 5, fall back to Error.
    const Case cases[] = {{0, LogType_Log}, {1, LogType_Warning}, {2, LogType_Error}, {5, LogType_Error}};
    for (const Case& c : cases)
    {
        LogCapture log;
        int level = c.level;
        // The context object is null.
        void* args[] = {&level, CreateMonoString("from script"), nullptr};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(internalLog, nullptr, args, &exception);
        ASSERT_EQ(exception, nullptr);
        // Each level logs exactly one line with the message as it was given.
        ASSERT_EQ(log.Entries().size(), 1u) << c.level;
        EXPECT_EQ(log.Entries()[0].message, "from script");
        EXPECT_EQ(log.Entries()[0].type, c.type) << c.level;
    }
    // The public forms: a null object logs under log, but warnings of null throw first.
    LogCapture log;
    // Three lines in order: a plain log, then a warning, then an error.
    InvokeScriptMethod(ProbeClass("ExceptionProbe"), nullptr, ProbeMethod("ExceptionProbe", "LogAtLevels"), nullptr, nullptr);
    ASSERT_EQ(log.Entries().size(), 3u);
    EXPECT_EQ(log.Entries()[0].message, "probe log");
    EXPECT_EQ(log.Entries()[1].type, LogType_Warning);
    EXPECT_EQ(log.Entries()[2].type, LogType_Error);
}

TEST(InternalCalls, ScriptLogCallbackReceivesEngineLogLines)
{
    MonoClass* listener = ProbeClass("LogListener");
    // While registered, an engine warning reaches the script callback, which records its text and
    // type joined by a bar.
    InvokeScriptMethod(listener, nullptr, ProbeMethod("LogListener", "Register"), nullptr, nullptr);
    WarningString("engine line for scripts");
    EXPECT_EQ(StaticStringField(listener, "last"), "engine line for scripts|Warning");

    InvokeScriptMethod(listener, nullptr, ProbeMethod("LogListener", "Unregister"), nullptr, nullptr);
    // After unregistering, the field keeps the earlier line, so this warning was not delivered.
    WarningString("not heard");
    EXPECT_EQ(StaticStringField(listener, "last"), "engine line for scripts|Warning");
}

// --- Shared layouts.

TEST(SharedStructLayouts, EngineAssemblyMatchesAndMismatchesAreNamed)
{
    // Image 0 is the first assembly in the manager's list, the engine assembly.
    MonoImage* image = gManager->GetLoadedImage(0);
    std::vector<std::string> errors;
    // All three checks append to one errors list. For the real assembly each must pass and add
    // nothing.
    EXPECT_TRUE(CheckSharedStructLayouts(image, GetSharedStructLayouts(), errors));
    EXPECT_TRUE(CheckManagedObjectLinkLayout(image, errors));
    EXPECT_TRUE(CheckRecordHandleLayouts(image, "QuarnEngine", GetRecordHandleClasses(), errors));
    // errors[0] is read only when the expectation fails, and then the list is not empty.
    EXPECT_TRUE(errors.empty()) << errors[0];

    // A wrong size, a wrong field offset and a struct the assembly lacks: each yields one named
    // error.
    const std::vector<SharedStructLayout> wrong = {
        {"Vector3", 16, {{"x", 0}}},
        {"Quaternion", 16, {{"w", 8}}},
        {"NoSuchStruct", 4, {}},
    };
    // The list is reused, so the count of 3 relies on the checks above having added nothing.
    EXPECT_FALSE(CheckSharedStructLayouts(image, wrong, errors));
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "Shared struct QuarnEngine.Vector3 is 12 bytes in managed code but 16 bytes in native code");
    EXPECT_EQ(errors[1], "Shared struct QuarnEngine.Quaternion field w is at offset 12 in managed code but 8 in native code");
    EXPECT_EQ(errors[2], "Shared struct QuarnEngine.NoSuchStruct is missing from the engine assembly");
}

TEST(SharedStructLayouts, RecordHandleWithItsPointerElsewhereIsNamed)
{
    // The probe assembly holds handle classes with a misplaced pointer or none at all.
    MonoImage* probes = mono_class_get_image(ProbeClass("MisplacedHandle"));
    std::vector<std::string> errors;
    EXPECT_FALSE(CheckRecordHandleLayouts(probes, "QuarnProbes", {"MisplacedHandle", "HandleWithoutPointer", "NoSuchHandle"}, errors));
    // The pointer field must sit right after the managed object header; the probe places it 8
    // bytes further on.
    const std::vector<std::string> expected = {
        Format("QuarnProbes.MisplacedHandle field m_Ptr is at offset %zu but the engine keeps the record at %zu",
               sizeof(MonoObject) + 8, sizeof(MonoObject)),
        "QuarnProbes.HandleWithoutPointer has no field m_Ptr",
        "QuarnProbes.NoSuchHandle is missing from the engine assembly",
    };
    EXPECT_EQ(errors, expected);
}

TEST(MonoManagerLookup, PlatformAssembliesLiveInTheStartUpFolders)
{
    struct Case { std::string path; bool platform; };
    // Only files directly in the start-up managed folder count, not those in subfolders. Relative
    // and empty paths never count.
    const Case cases[] = {
        {ManagedDir() + "/mscorlib.dll", true},
        {ManagedDir() + "/Sub/Other.dll", false},
        {"Managed/QuarnEngine.dll", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlatformAssembly(c.path.c_str()), c.platform) << c.path;
}

// --- Host-called managed helpers.

TEST(AttributeHelper, RequiredComponentsOfScriptClasses)
{
    const ScriptClassCache& c = gManager->GetCommonClasses();
    struct Case { const char* script; std::vector<std::string> required; bool isNull; };
    // NeedsNothing gives a null array, not an empty one.
    const Case cases[] = {
        {"NeedsNothing", {}, true},
        // One attribute on a direct script class: its three entries as they are.
        {"NeedsOne", {"Transform", "", ""}, false},
        // The class's own requirements first, then its bases'.
        {"DerivedNeeds", {"Transform", "Camera", "Collider"}, false},
    };
    for (const Case& tc : cases)
    {
        // The helper takes the reflection Type object of the class, not the MonoClass.
        MonoObject* type = (MonoObject*)mono_type_get_object(mono_domain_get(), mono_class_get_type(ProbeClass(tc.script)));
        void* args[] = {type};
        // A managed static helper cached with the common classes, called with the Type as its only
        // argument.
        MonoObject* result = CallStaticMonoMethod(c.getRequiredComponents, args);
        if (tc.isNull)
        {
            EXPECT_EQ(result, nullptr) << tc.script;
            continue;
        }
        ASSERT_NE(result, nullptr) << tc.script;
        MonoArray* array = reinterpret_cast<MonoArray*>(result);
        std::vector<std::string> names;
        for (size_t i = 0; i < GetScriptArrayLength(array); i++)
            names.push_back(MonoClassNameToStd(ReflectionTypeToClass(mono_array_get(array, MonoObject*, i))));
        EXPECT_EQ(names, tc.required) << tc.script;
    }
}

TEST(AttributeHelper, EditorScriptsAreRecognisedThroughTheirBases)
{
    const ScriptClassCache& c = gManager->GetCommonClasses();
    struct Case { const char* script; bool editor; };
    const Case cases[] = {{"EditorTool", true}, {"DerivedTool", true}, {"NeedsOne", false}};
    for (const Case& tc : cases)
    {
        void* args[] = {mono_type_get_object(mono_domain_get(), mono_class_get_type(ProbeClass(tc.script)))};
        EXPECT_EQ(IsManagedTrue(CallStaticMonoMethod(c.checkIsEditorScript, args)), tc.editor) << tc.script;
    }
}

// --- Arrays and managed twins.

TEST(ScriptArrays, FromBufferCopiesElementsAndNullGivesEmpty)
{
    const ScriptClassCache& c = gManager->GetCommonClasses();
    const float points[] = {1, 2, 3, 4, 5, 6};
    // Two Vector3 elements take all six floats, copied in order.
    MonoArray* vectors = CreateScriptArrayFromBuffer(points, 2, c.vector3);
    ASSERT_EQ(GetScriptArrayLength(vectors), 2u);
    EXPECT_EQ(memcmp(GetScriptArrayStart<float>(vectors), points, sizeof(points)), 0);

    // A null buffer gives an empty array instead of null, whatever count is asked for.
    MonoArray* empty = CreateScriptArrayFromBuffer(nullptr, 5, c.vector3);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GetScriptArrayLength(empty), 0u);

    Quarn::GameObject* go = CreateObject<Quarn::GameObject>();
    // The element class comes from the class ID. A live object becomes its wrapper, and null stays
    // null.
    MonoArray* objects = CreateScriptArrayOfObjects({go, nullptr}, CLASS_GameObject);
    ASSERT_EQ(GetScriptArrayLength(objects), 2u);
    EXPECT_STREQ(mono_class_get_name(mono_class_get_element_class(mono_object_get_class((MonoObject*)objects))), "GameObject");
    EXPECT_EQ(mono_array_get(objects, MonoObject*, 0), GetLiveManagedWrapper(go));
    // A null engine object yields a null element.
    EXPECT_EQ(mono_array_get(objects, MonoObject*, 1), nullptr);
    DeleteObject(go);
}

TEST(ManagedTwin, OneLiveTwinPerRecordHoldingItsAddress)
{
    // A slot of 0 holds no twin yet.
    int record = 0;
    uint32_t slot = 0;
    MonoClass* curve = gManager->GetCommonClasses().animationCurve;
    // Creation stores a handle in the slot, and the twin keeps the record's address.
    MonoObject* twin = GetOrCreateManagedTwin(&slot, curve, &record);
    ASSERT_NE(twin, nullptr);
    EXPECT_NE(slot, 0u);
    EXPECT_EQ(GetManagedTwinRecord(twin), &record);
    // With the slot filled, the same twin is returned instead of a new one.
    EXPECT_EQ(GetOrCreateManagedTwin(&slot, curve, &record), twin);
    // The test frees the handle itself, since the twin lives only through the slot.
    mono_gchandle_free(slot);
}

// --- Lookups.

TEST(MonoManagerLookup, ClassesAndMethodsByName)
{
    EXPECT_EQ(GetMonoManagerIfExists(), gManager);
    // Indices follow the order of the assembly names set in SetUp. An unknown name gives -1.
    EXPECT_EQ(gManager->GetAssemblyIndex("MonoProbes.dll"), 2);
    EXPECT_EQ(gManager->GetAssemblyIndex("Nope.dll"), -1);
    EXPECT_EQ(gManager->GetImageIndex(gManager->GetLoadedImage(2)), 2);
    EXPECT_EQ(gManager->GetImageIndex(nullptr), -1);
    // Slot 1 is never loaded.
    EXPECT_EQ(gManager->GetLoadedImage(1), nullptr);
    EXPECT_NE(gManager->GetClassFromAssembly("MonoProbes.dll", "QuarnProbes", "InvokeProbe"), nullptr);
    // Not one of the manager's assemblies: the runtime's already loaded one by name.
    EXPECT_NE(gManager->GetClassFromAssembly("mscorlib", "System", "String"), nullptr);
    EXPECT_EQ(gManager->GetClassFromAssembly("NotLoaded", "X", "Y"), nullptr);
    // Looked up across the engine's namespaces without a namespace being given.
    EXPECT_NE(FindClassInEngineNamespaces("SetupCoroutine", "InvokeMember"), nullptr);

    LogCapture log;
    // A missing class yields null and logs one line naming both the method and the class.
    EXPECT_EQ(CallStaticMethodByName("NoSuchClass", "Run", nullptr, nullptr), nullptr);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Couldn't call method Run because the class NoSuchClass couldn't be found.");
}

TEST(MonoManagerLookup, ClassIDOfScriptClasses)
{
    // An engine class maps to its own class ID, and the probe class maps to -1.
    EXPECT_EQ(ClassIDFromScriptClass(gManager->GetEngineClass("GameObject")), CLASS_GameObject);
    // A script class derives from an engine class: it is that engine class's ID.
    EXPECT_EQ(ClassIDFromScriptClass(ProbeClass("InvokeProbe")), -1);
    // Only the engine's own classes count as native.
    EXPECT_TRUE(IsEngineNativeClass(gManager->GetEngineClass("GameObject")));
    EXPECT_FALSE(IsEngineNativeClass(ProbeClass("InvokeProbe")));
    MonoClass* boolClass = mono_get_boolean_class();
    mono_bool t = 1, f = 0;
    // Only a boxed true bool reads as true. A boxed int of 1 and null both read as false.
    EXPECT_TRUE(IsManagedTrue(Box(boolClass, &t)));
    EXPECT_FALSE(IsManagedTrue(Box(boolClass, &f)));
    const int one = 1;
    EXPECT_FALSE(IsManagedTrue(Box(gManager->GetCommonClasses().systemInt32, &one)));
    EXPECT_FALSE(IsManagedTrue(nullptr));
}
