// The application, time, keyboard, system and asset calls as scripts see them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "PlatformDependent/iPhonePlayer/OnScreenKeyboard.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/AssetBundleCreateOperation.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Mono/ScriptClassCache.h"
#include "Runtime/Scripting/ScriptAsyncOperation.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Scripts/ScriptTestSupport.h"

namespace
{
// Invokes a static probe method found by name and argument count. A missing method or a managed
// exception records a test failure through EXPECT rather than aborting, and the raw result is
// returned either way.
MonoObject* CallProbe(const char* klass, const char* method, std::vector<void*> args = {})
{
    MonoMethod* m = mono_class_get_method_from_name(ProbeClass(klass), method, (int)args.size());
    EXPECT_NE(m, nullptr) << klass << "." << method;
    MonoObject* exception = nullptr;
    // An empty argument list is passed as null rather than as the data pointer of an empty vector.
    MonoObject* result = mono_runtime_invoke(m, nullptr, args.empty() ? nullptr : args.data(), &exception);
    EXPECT_EQ(exception, nullptr) << klass << "." << method;
    return result;
}

// Only for probes that return a managed string, which is converted to a std::string.
std::string ProbeText(const char* klass, const char* method, std::vector<void*> args = {})
{
    return MonoStringToStd(reinterpret_cast<MonoString*>(CallProbe(klass, method, std::move(args))));
}

// For probes that return a value type: the boxed result is unboxed and copied out as T, so T must
// match the managed return type.
template <class T>
T ProbeValue(const char* klass, const char* method, std::vector<void*> args = {})
{
    return *static_cast<T*>(mono_object_unbox(CallProbe(klass, method, std::move(args))));
}

// Internal members of the engine classes, called the way the engine's own managed code calls them.
MonoObject* CallEngine(const char* klass, const char* method, MonoObject* self, std::vector<void*> args = {})
{
    // Unlike CallProbe, this looks the class up among the engine classes and can pass an instance
    // as self.
    MonoMethod* m = mono_class_get_method_from_name(gManager->GetEngineClass(klass), method, (int)args.size());
    EXPECT_NE(m, nullptr) << klass << "." << method;
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(m, self, args.empty() ? nullptr : args.data(), &exception);
    EXPECT_EQ(exception, nullptr) << klass << "." << method;
    return result;
}

// Asks the engine's version parser for the integer form of a version text. The tests rely only on
// how these integers order and on the empty text giving 0.
int NumericVersion(const char* text)
{
    return *static_cast<int*>(mono_object_unbox(CallEngine("Application", "GetNumericQuarnVersion", nullptr, {CreateMonoString(text)})));
}

// A build with two levels, as the player loads it.
class ApplicationApiTest : public ScriptTest
{
protected:
    // Two levels and version 3.4.2f2 are set, the object is woken, and it is then placed in the
    // manager table. The probes read it from there as the loaded build.
    void SetUp() override
    {
        ScriptTest::SetUp();
        m_Build = CreateObject<BuildSettings>();
        m_Build->levels = {"Assets/Menu.scene", "Assets/Table.scene"};
        m_Build->SetVersion("3.4.2f2");
        m_Build->AwakeAfterLoad(0);
        SetManagerInTable(kBuildSettings, m_Build);
    }
    void TearDown() override
    {
        // The table entry is cleared before the object is deleted, so the table never points at a
        // deleted object.
        SetManagerInTable(kBuildSettings, nullptr);
        DeleteObject(m_Build);
        ScriptTest::TearDown();
    }
    BuildSettings* m_Build = nullptr;
};
} // namespace

TEST_F(ApplicationApiTest, StreamingAnswersFollowTheBuildsLevels)
{
    struct Case { int index; const char* progress; bool loadable; };
    // Indices 0 and 1 are the two levels. -1 and 2 fall outside, so they report progress 0 and are
    // not loadable.
    const Case cases[] = {{-1, "0", false}, {0, "1", true}, {1, "1", true}, {2, "0", false}};
    for (const Case& c : cases)
    {
        // Arguments are passed by address, so the const case value is copied into a local first.
        int index = c.index;
        EXPECT_EQ(ProbeText("AppProbe", "StreamProgress", {&index}), c.progress) << c.index;
        EXPECT_EQ(IsManagedTrue(CallProbe("AppProbe", "CanStream", {&index})), c.loadable) << c.index;
    }
}

TEST_F(ApplicationApiTest, ThePlayerDescribesItselfAndItsFolders)
{
    EXPECT_EQ(ProbeText("AppProbe", "Environment"), "8|3.4.2f2|True|False|True|False|False|[]|0|1");
    // The three folders come back in the order data, persistent data, temporary cache, joined by
    // '|'.
    const std::string expectedFolders = GetDataFolder() + "|" + GetPersistentDataPath() + "|" + GetTemporaryCachePath();
    EXPECT_EQ(ProbeText("AppProbe", "Folders"), expectedFolders);
    // The two writable folders live under the user's XDG folders and exist once asked for.
    EXPECT_NE(GetPersistentDataPath().find("/QuarnPlayer"), std::string::npos) << GetPersistentDataPath();
    EXPECT_EQ(access(GetPersistentDataPath().c_str(), W_OK), 0);
    EXPECT_EQ(access(GetTemporaryCachePath().c_str(), W_OK), 0);
    // No player settings: the two texts are empty, never null.
    EXPECT_EQ(ProbeText("AppProbe", "PlayerTexts"), "||");
    // The build's version as a number must equal the parser's number for the version text set in
    // SetUp.
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(CallEngine("Application", "GetBuildQuarnVersion", nullptr))),
              NumericVersion("3.4.2f2"));
}

TEST_F(ApplicationApiTest, NumericVersionsOrderReleasesAndGiveZeroForNothing)
{
    // A release orders above a beta of the same version, and a higher minor version orders above a
    // lower one whatever its patch or suffix.
    EXPECT_GT(NumericVersion("3.4.2f2"), NumericVersion("3.4.0f1"));
    EXPECT_GT(NumericVersion("3.4.0f1"), NumericVersion("3.4.0b7"));
    EXPECT_GT(NumericVersion("3.5.0a1"), NumericVersion("3.4.2f2"));
    EXPECT_EQ(NumericVersion(""), 0);
}

TEST_F(ApplicationApiTest, ExternalCallsAreLoggedAsCompleteStatements)
{
    struct Case { const char* script; const char* logged; };
    // A missing semicolon is added, one already present is kept, and an empty script logs only the
    // prefix.
    const Case cases[] = {
        {"alert(1)", "External Call: alert(1);"},
        {"alert(1);", "External Call: alert(1);"},
        {"", "External Call: "},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case, so exactly this call's single line must appear.
        LogCapture log;
        CallProbe("AppProbe", "Eval", {CreateMonoString(c.script)});
        ASSERT_EQ(gLogged.size(), 1u) << c.script;
        EXPECT_EQ(gLogged[0], c.logged);
    }
    LogCapture log;
    CallProbe("AppProbe", "CallWithEveryKind");
    ASSERT_EQ(gLogged.size(), 1u);
    // The expected line shows how each argument kind is written. Strings are quoted with inner
    // quotes and newlines escaped, null appears as null, an array appears in brackets, and a
    // boolean appears as the quoted text True.
    EXPECT_EQ(gLogged[0], "External Call: show(7,2.5,0.125,\"say \\\"hi\\\"\\n\",null,\"x\",\"\\\"\",[1,\"two\"],\"True\");");
}

TEST_F(ApplicationApiTest, DeltaTimeIsOneValuePerFrameAndFollowsTheScale)
{
    // Before any frame has run, the delta time already reads 0.1.
    float delta = ProbeValue<float>("AppProbe", "DeltaTimeIfStable");
    EXPECT_NEAR(delta, 0.1f, 1e-5f);

    struct Case { float scale; float frameDelta; };
    // Scale 0 stops game time, and 4 makes the 0.1 s real step count as 0.4. The last case sets
    // the scale back to 1.
    const Case cases[] = {{0.0f, 0.0f}, {4.0f, 0.4f}, {1.0f, 0.1f}};
    for (const Case& c : cases)
    {
        LogCapture log;
        float scale = c.scale;
        CallProbe("AppProbe", "SetTimeScale", {&scale});
        EXPECT_EQ(ProbeValue<float>("AppProbe", "GetTimeScale"), c.scale);
        // Game time and real time are both sampled before the frame, so each difference covers
        // exactly one frame.
        const float before = ProbeValue<float>("AppProbe", "GameTime");
        const float realBefore = ProbeValue<float>("AppProbe", "RealTime");
        RunFrame();
        EXPECT_NEAR(ProbeValue<float>("AppProbe", "DeltaTimeIfStable"), c.frameDelta, 1e-5f) << c.scale;
        EXPECT_NEAR(ProbeValue<float>("AppProbe", "GameTime") - before, c.frameDelta, 1e-4f) << c.scale;
        // Real time does not care about the scale.
        EXPECT_NEAR(ProbeValue<float>("AppProbe", "RealTime") - realBefore, 0.1f, 1e-4f) << c.scale;
        EXPECT_FALSE(log.Contains("out of range")) << c.scale;
    }

    // A refused scale keeps the one before and says why.
    LogCapture log;
    // The last accepted scale, 1 from the final case, is what must remain after 100 is refused.
    float huge = 100.0f;
    CallProbe("AppProbe", "SetTimeScale", {&huge});
    EXPECT_TRUE(log.Contains("Time.timeScale is out of range. Needs to be between 0.01 and 100."));
    EXPECT_EQ(ProbeValue<float>("AppProbe", "GetTimeScale"), 1.0f);
}

TEST_F(ApplicationApiTest, SystemAndClockQueries)
{
    // Compared with the number of online processors as sysconf reports it.
    EXPECT_EQ(ProbeValue<int>("AppProbe", "ProcessorCount"), (int)sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_EQ(ProbeText("AppProbe", "LocalClockNow"), "Local");
}

TEST_F(ApplicationApiTest, ThreadedLogHandlerHearsOtherThreadsUntilItIsRemoved)
{
    // TakeHandledCounts returns two counts and resets them. The first rises only for the message
    // from the other thread, and the second only for the main-thread message. A main-thread-only
    // handler never hears the other thread, and with no handler neither count moves.
    struct Case { const char* registration; const char* fromThread; const char* fromMain; };
    const Case cases[] = {
        {"RegisterThreaded", "1/0", "0/1"},
        {"RegisterMainThreadOnly", "0/0", "0/1"},
        {"RegisterNone", "0/0", "0/0"},
    };
    for (const Case& c : cases)
    {
        CallProbe("AppProbe", c.registration);
        // Discards counts left over from registration or an earlier case, so each check sees only
        // the message just logged.
        ProbeText("AppProbe", "TakeHandledCounts");
        CallProbe("AppProbe", "LogFromThread", {CreateMonoString("threaded probe from a thread")});
        EXPECT_EQ(ProbeText("AppProbe", "TakeHandledCounts"), c.fromThread) << c.registration;
        LogString("threaded probe from the main thread");
        EXPECT_EQ(ProbeText("AppProbe", "TakeHandledCounts"), c.fromMain) << c.registration;
    }
}

namespace
{
// Opens a keyboard holding the text ann through the probe, then reads back the keyboard object the
// probe stored in its static field.
MonoObject* OpenKeyboard()
{
    // 0 asks for a single-line keyboard, so the test later inspects the one-line text field.
    int multiline = 0;
    CallProbe("KeyboardProbe", "Open", {CreateMonoString("ann"), &multiline});
    MonoClass* probe = ProbeClass("KeyboardProbe");
    MonoObject* keyboard = nullptr;
    // The static field is read through the class vtable for the current domain.
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), probe), mono_class_get_field_from_name(probe, "keyboard"),
                                &keyboard);
    return keyboard;
}
} // namespace

TEST_F(ApplicationApiTest, KeyboardOpensWithItsOptionsTakesTextAndIsEmptyOnceDestroyed)
{
    MonoObject* keyboard = OpenKeyboard();
    ASSERT_NE(keyboard, nullptr);
    // A live keyboard holds a native record in its managed record field.
    ASSERT_NE(*GetManagedRecordField(keyboard), nullptr);
    // The packed options reach the keyboard's one-line field as given.
    const KeyboardInputView& field = KeyboardDelegate::Get()->textField;
    EXPECT_EQ(field.keyboardType, 7);
    EXPECT_EQ(field.autocorrectionType, kKeyboardAutocorrectionNo);
    EXPECT_TRUE(field.secure);
    EXPECT_EQ(field.keyboardAppearance, kKeyboardAppearanceAlert);
    EXPECT_EQ(field.placeholder, "your name");

    // State shows the current text in brackets, followed by whether the keyboard is done.
    EXPECT_EQ(ProbeText("KeyboardProbe", "State"), "[ann] False");
    KeyboardInsertText(" lee");
    EXPECT_EQ(ProbeText("KeyboardProbe", "State"), "[ann lee] False");
    // Pressing done sets the flag and keeps the text.
    KeyboardPressDone();
    EXPECT_EQ(ProbeText("KeyboardProbe", "State"), "[ann lee] True");

    for (int i = 0; i < 2; i++)   // a second release finds nothing to do
    {
        CallEngine("iPhoneKeyboard", "Destroy", keyboard);
        EXPECT_EQ(*GetManagedRecordField(keyboard), nullptr);
        EXPECT_EQ(ProbeText("KeyboardProbe", "State"), "[] False");
    }
    // Destroying the keyboard directly leaves nothing for the finalizer path to release.
    EXPECT_EQ(GetPendingScriptFinalizerReleases(), 0u);
}

TEST_F(ApplicationApiTest, ADroppedKeyboardIsReleasedOnTheMainThread)
{
    // The queue is emptied first, so the pending count below reflects only the dropped keyboards.
    DrainScriptFinalizerQueue();
    int count = 8;
    // Eight keyboards are opened and dropped, and at least one must reach the finalizer.
    CallProbe("KeyboardProbe", "OpenAndDrop", {&count});
    // The collector is conservative: a stale copy of an address may keep one object a while longer.
    for (int i = 0; i < 20 && GetPendingScriptFinalizerReleases() == 0; i++)
        CallProbeStatic("Trace", "Collect");
    ASSERT_GE(GetPendingScriptFinalizerReleases(), 1u);
    // The finalizer thread only handed the record over; the frame releases it.
    RunFrame();
    EXPECT_EQ(GetPendingScriptFinalizerReleases(), 0u);
}

TEST_F(ApplicationApiTest, BundleRequestAnswersItsOperationsBundle)
{
    const ScriptClassCache* cache = GetScriptClassCacheIfLoaded();
    ASSERT_NE(cache->assetBundleCreateRequest, nullptr);
    auto* operation = new AssetBundleCreateOperation();
    operation->Retain();   // the test's own reference, beside the one the request takes
    MonoObject* request = CreateScriptAsyncOperation(operation, cache->assetBundleCreateRequest);
    ASSERT_NE(request, nullptr);
    // The request is placed in the probe's static field, where the managed probe reads it.
    SetStaticField("AssetBundleProbe", "request", request);

    // Before completion, the request has no bundle.
    EXPECT_EQ(ProbeText("AssetBundleProbe", "Bundle"), "none");
    AssetBundle* bundle = CreateObject<AssetBundle>();
    // Completing with the bundle's instance id makes the request answer that same id.
    operation->Complete(bundle->GetInstanceID());
    EXPECT_EQ(ProbeText("AssetBundleProbe", "Bundle"), std::to_string(bundle->GetInstanceID()));

    // Released by its finalizer: the request holds nothing any more.
    CallEngine("AsyncOperation", "InternalDestroy", request);
    EXPECT_EQ(ProbeText("AssetBundleProbe", "Bundle"), "none");
    DrainScriptFinalizerQueue();
    // Once the queue is drained, only the test's own retain remains, so the request's reference
    // has been dropped.
    EXPECT_EQ(operation->GetRetainCount(), 1);
    operation->Release();
    // The static field is cleared and the bundle deleted after the last reference is released.
    SetStaticField("AssetBundleProbe", "request", nullptr);
    DeleteObject(bundle);
}
