/*
 * Drives OnGUI probe scripts with input events queued the way the input layer queues them, then
 * compares the trace each probe appends to. The fixture brings up the GUI event manager and clip
 * classes, a screen manager when none exists, and the window ID list, then resets the GUIFixture
 * script. Send queues one event and processes it at once, so the trace is ready when Send returns;
 * Repaint runs a repaint pass. Most tests run a table of rows against one probe, and the last test
 * counts managed allocations over steady frames.
 */
#include "Tests/Scripts/ScriptTestSupport.h"

#include "PlatformDependent/iPhonePlayer/OnScreenKeyboard.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/GUI/GUIClip.h"
#include "Runtime/GUI/GUIEventManager.h"
#include "Runtime/GUI/GUISkinTable.h"
#include "Runtime/GUI/GUIState.h"
#include "Runtime/GUI/GUIStyle.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/ScriptClassCache.h"

namespace
{
// Event type codes as InputEvent.type carries them; kKeyDown events also carry a key code and
// modifiers, and kWheel carries a vertical delta.
enum
{
    kDown = 0,
    kUp = 1,
    kMove = 2,
    kDrag = 3,
    kKeyDown = 4,
    kWheel = 6,
};

// OnGUI scripts on game objects, driven by events queued the way the input layer queues them.
class GUIControlTest : public ScriptTest
{
protected:
    // Base setup comes first because the window ID list needs the loaded script class cache. The
    // list handle is created only when absent, so later tests reuse it.
    void SetUp() override
    {
        ScriptTest::SetUp();
        GUIEventManager::InitializeClass();
        GUIClip::InitializeClass();
        // Solving a layout reads the screen size.
        if (!GetScreenManagerPtr())
        {
            InitScreenManager();
            // Records that this fixture made the screen manager, so TearDown releases only that
            // one and leaves an existing one alone.
            m_OwnsScreen = true;
        }
        GUIState& state = GetGUIState();
        if (!state.windowsIDListHandle)
            state.windowsIDListHandle = CreateIDListObject(GetScriptClassCacheIfLoaded()->idList, &state.windowsIDList);
        // The repeat clock is a static field the scripts read instead of real time; zeroing it
        // keeps the held-control timings from depending on earlier tests.
        SetRepeatClock(0);
        CallProbeStatic("GUIFixture", "Reset");
    }

    void TearDown() override
    {
        ScriptTest::TearDown();
        GUIClip::CleanupClass();
        GUIEventManager::CleanupClass();
        // Clears keyboard focus so a field focused in one test does not receive the next test's
        // key events.
        GetGUIState().keyboardControl = 0;
        if (m_OwnsScreen)
            ReleaseScreenManager();
    }
    bool m_OwnsScreen = false;

    // The key code also goes into the character field, so one key event gives both. The event is
    // processed before returning, and each call is a full GUI pass.
    static void Send(int type, float x, float y, float deltaY = 0, int keycode = 0, int modifiers = 0)
    {
        InputEvent event;
        event.type = type;
        event.mousePositionX = x;
        event.mousePositionY = y;
        event.deltaY = deltaY;
        event.keycode = uint16_t(keycode);
        event.character = uint16_t(keycode);
        event.modifiers = modifiers;
        GUIEventManager::Get()->QueueEvent(event);
        GUIEventManager::Get()->DoGUIEvents();
    }
    static void Repaint() { GUIEventManager::Get()->Repaint(); }
    static void SetRepeatClock(int ms) { SetStaticField("GUIFixture", "nowMs", &ms); }
    // Runs a static GUICases method and returns its string; the tests expect the empty string from
    // each case.
    static std::string Case(const char* name)
    {
        return MonoStringToStd(reinterpret_cast<MonoString*>(CallProbeStatic("GUICases", name)));
    }
};

// Every row presses at (50, 30); only a release over the button adds "click". The repaint
// afterwards adds nothing, so the click is not reported again.
TEST_F(GUIControlTest, AButtonClicksOnceOnAReleaseOverItAndNeverOnOneOutside)
{
    MakeBehaviour("GUIButtonProbe");
    struct Row { float upX, upY; const char* expected; } rows[] = {
        {50, 30, "click|up:12:hot0"},
        {300, 300, "up:12:hot0"},
    };
    for (const Row& row : rows)
    {
        Send(kDown, 50, 30);
        EXPECT_EQ(TakeTrace(), "");
        Send(kUp, row.upX, row.upY);
        EXPECT_EQ(TakeTrace(), row.expected) << row.upX;
        Repaint();
        EXPECT_EQ(TakeTrace(), "");
    }
}

// Each of the two repaints while held adds an entry, and the release adds the third.
TEST_F(GUIControlTest, ARepeatButtonFiresOnEveryRepaintWhileHeldAndOnTheRelease)
{
    MakeBehaviour("GUIRepeatButtonProbe");
    Send(kDown, 20, 20);
    Repaint();
    Repaint();
    Send(kUp, 20, 20);
    Repaint();
    EXPECT_EQ(TakeTrace(), "7|7|1");
}

TEST_F(GUIControlTest, AToggleFlipsOnceOnAReleaseOverItAndSetsChanged)
{
    MakeBehaviour("GUIToggleProbe");
    Send(kDown, 20, 20);
    Send(kUp, 20, 20);
    EXPECT_EQ(TakeTrace(), "True:True");
    Send(kDown, 20, 20);
    // A release 200 pixels across, off the toggle, leaves it True and reports no change.
    Send(kUp, 200, 20);
    EXPECT_EQ(TakeTrace(), "True:False");
}

TEST_F(GUIControlTest, ASelectionGridTakesTheCellUnderOrNearestTheRelease)
{
    MakeBehaviour("GUIGridProbe");
    struct Row { float x, y; const char* expected; } rows[] = {
        {70, 40, "3:True"},   // pressed on cell 0, released on cell 3 (5 cells, 2 per row, 3 rows)
        {300, 80, "3:True"},  // beyond the grid: the nearest cell
        {20, 200, "4:True"},  // below the last row
    };
    for (const Row& row : rows)
    {
        // Every press lands on cell 0, so the chosen cell depends only on where the release lands.
        Send(kDown, 10, 10);
        Send(kUp, row.x, row.y);
        EXPECT_EQ(TakeTrace(), row.expected);
    }
}

TEST_F(GUIControlTest, SlidersJumpDragAndHitTheirThumbs)
{
    MonoBehaviour* slider = MakeBehaviour("GUISliderProbe");
    (void)slider;
    struct Row
    {
        const char* what;
        float value, start, end, thumb;
        float downX, dragX;
        const char* expected;
    } rows[] = {
        // 90 pixels per unit: a press 45 pixels along jumps to (45 - 5) / 90, dragging 9 pixels adds 0.1.
        {"plain", 0, 0, 1, 10, 45, 54, "0=0.444*|3=0.544*|1=0.544"},
        {"reversed", 1, 1, 0, 10, 5, 50, "0=1*|3=0.5*|1=0.5"},
        {"narrow thumb hit 4 pixels beside its centre", 0, 0, 1, 4, 6, 6, "0=0*|3=0*|1=0"},
        {"empty slider ignores presses", 0.5f, 0.5f, 0.5f, 10, 45, 50, "0=0.5|3=0.5|1=0.5"},
    };
    for (const Row& row : rows)
    {
        float size = 0;
        // Each row sets all the slider's statics before its press, drag and release, so nothing
        // carries over from the previous row.
        SetStaticField("GUISliderProbe", "value", const_cast<float*>(&row.value));
        SetStaticField("GUISliderProbe", "size", &size);
        SetStaticField("GUISliderProbe", "start", const_cast<float*>(&row.start));
        SetStaticField("GUISliderProbe", "end", const_cast<float*>(&row.end));
        SetStaticField("GUISliderProbe", "thumbWidth", const_cast<float*>(&row.thumb));
        Send(kDown, row.downX, 10);
        Send(kDrag, row.dragX, 10);
        Send(kUp, row.dragX, 10);
        EXPECT_EQ(TakeTrace(), row.expected) << row.what;
    }
    // The same empty-range case, checked from the script side.
    EXPECT_EQ(Case("EmptySliderThumb"), "");
}

// The press at x = 80 lands on the trough and not on the thumb, so it pages at once to 18. From
// 1250 a page of 18 is added whenever at least 30 ms have passed: 1250 gives 36, 1260 gives
// nothing, 1280 gives 54 and 1310 gives 72. At 1340 the thumb has reached the pointer, so paging
// stops.
TEST_F(GUIControlTest, AHeldTroughPagesAtOnceThenEvery30msAfter250msUntilTheThumbArrives)
{
    MakeBehaviour("GUISliderProbe");
    float value = 0, size = 20, start = 0, end = 100, thumb = 0;
    SetStaticField("GUISliderProbe", "value", &value);
    SetStaticField("GUISliderProbe", "size", &size);
    SetStaticField("GUISliderProbe", "start", &start);
    SetStaticField("GUISliderProbe", "end", &end);
    SetStaticField("GUISliderProbe", "thumbWidth", &thumb);
    SetRepeatClock(1000);
    Send(kDown, 80, 10);
    for (int ms : {1000, 1249, 1250, 1260, 1280, 1310, 1340})
    {
        SetRepeatClock(ms);
        Repaint();
    }
    EXPECT_EQ(TakeTrace(), "0=18*|7=18*|7=18*|7=36*|7=36*|7=54*|7=72*|7=72");
}

// The press on the arrow at x = 5 starts at 50, and the first repaint steps it to 40. Nothing
// happens at 2100. From 2250 it steps 10 every 30 ms down to 0 and then stays at 0 at 2370.
TEST_F(GUIControlTest, AHeldArrowStepsAtOnceThenEvery30msAfter250msAndStaysInRange)
{
    MakeBehaviour("GUIScrollbarProbe");
    SetRepeatClock(2000);
    Send(kDown, 5, 10);
    for (int ms : {2000, 2100, 2250, 2280, 2310, 2340, 2370})
    {
        SetRepeatClock(ms);
        Repaint();
    }
    EXPECT_EQ(TakeTrace(), "0=50|7=40|7=40|7=30|7=20|7=10|7=0|7=0");
}

TEST_F(GUIControlTest, TheWheelScrollsAScrollViewAndItsBarsKeepLaterControlIDsStable)
{
    MakeBehaviour("GUIScrollViewProbe");
    Repaint();
    const std::string first = TakeTrace();
    // Delta 3 is the wheel amount. The trace of the wheel event is thrown away, so only the
    // repaint after it is checked.
    Send(kWheel, 50, 50, 3);
    TakeTrace();
    Repaint();
    const std::string after = TakeTrace();
    // Layout then repaint: the control after the scroll view has one ID in both.
    const size_t bar = after.find('|');
    ASSERT_NE(bar, std::string::npos) << after;
    // The layout and repaint entries both show the scroll position 60, and their tails must match,
    // so the bars inside the scroll view do not shift the ID of the control after it.
    const std::string layout = after.substr(0, bar), repaint = after.substr(bar + 1);
    EXPECT_EQ(layout.substr(0, 5), "8:60:");
    EXPECT_EQ(repaint.substr(0, 5), "7:60:");
    EXPECT_EQ(layout.substr(5), repaint.substr(5));
    // Before the wheel, the repaint entry showed position 0.
    EXPECT_EQ(first.substr(first.find('|') + 1, 4), "7:0:");
}

TEST_F(GUIControlTest, WindowsTakeFocusOnAPressDragAndDisappearWhenNotDeclared)
{
    MakeBehaviour("GUIWindowProbe");
    Repaint();
    EXPECT_EQ(TakeTrace(), "draw2|draw1");  // a new window starts behind the others
    Send(kDown, 120, 120);                  // only window 2 is under the pointer
    Send(kDrag, 130, 140);
    Send(kUp, 130, 140);
    Repaint();
    EXPECT_EQ(TakeTrace(), "draw1|draw2");  // the pressed window comes to the front, drawn last
    // The drag moved window 2 by (10, 20); the script's next window call got the moved rectangle.
    EXPECT_EQ(MonoStringToStd(reinterpret_cast<MonoString*>(CallProbeStatic("GUIWindowProbe", "WhereIsB"))), "60,70");
    // With showB cleared, the script no longer declares window 2, so the next repaint draws only
    // window 1.
    MonoBoolean show = 0;
    SetStaticField("GUIWindowProbe", "showB", &show);
    Repaint();
    EXPECT_EQ(TakeTrace(), "draw1");
}

TEST_F(GUIControlTest, ATooltipLastsForThePassThatPublishedIt)
{
    MakeBehaviour("GUITooltipProbe");
    Send(kMove, 10, 10);
    Repaint();
    Repaint();
    Send(kMove, 200, 200);
    Repaint();
    // Within each repaint the tooltip reads empty before the control publishes it and "tip" after;
    // once the pointer moves away, both reads are empty.
    EXPECT_EQ(TakeTrace(), "[][tip]|[][tip]|[][]");
}

TEST_F(GUIControlTest, APasswordFieldShowsMasksAndTakesAtMostItsMaximumLengthFromTheKeyboard)
{
    MakeBehaviour("GUIPasswordProbe");
    Send(kDown, 10, 10);
    ASSERT_NE(KeyboardDelegate::Get(), nullptr);
    // The field holds "abc", and the inserted "defg" is refused because that text is already at
    // the maximum length, so the password stays "abc" and shows as three asterisks.
    EXPECT_EQ(KeyboardDelegate::Get()->text, "abc");  // the real password goes to the keyboard
    KeyboardInsertText("defg");
    KeyboardPressDone();
    Repaint();
    Repaint();
    EXPECT_EQ(TakeTrace(), "shown:***|password:abc|shown:***|password:abc");
}

TEST_F(GUIControlTest, TabMovesKeyboardFocusOverThreeFieldsAndWraps)
{
    MakeBehaviour("GUITabProbe");
    Repaint();
    MonoClass* probe = ProbeClass("GUITabProbe");
    MonoArray* array = nullptr;
    // The first repaint filled the script's static ids array with the three fields' control IDs in
    // declaration order.
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), probe), mono_class_get_field_from_name(probe, "ids"), &array);
    const int a = mono_array_get(array, int, 0), b = mono_array_get(array, int, 1), c = mono_array_get(array, int, 2);
    // Forward from b goes to c and backward goes to a. Forward from c wraps to a, and backward
    // from a wraps to c. With no focus (0), a plain Tab goes to the first field, a.
    struct Row { int from; bool shift; int to; } rows[] = {
        {b, false, c}, {b, true, a}, {c, false, a}, {a, true, c}, {0, false, a},
    };
    for (const Row& row : rows)
    {
        GetGUIState().keyboardControl = row.from;
        // Key code 9 is Tab; modifier 1 is passed for the shifted rows.
        Send(kKeyDown, 0, 0, 0, 9, row.shift ? 1 : 0);
        EXPECT_EQ(GetGUIState().keyboardControl, row.to) << row.from << (row.shift ? " shift" : "");
    }
}

TEST_F(GUIControlTest, ExitingGUIEndsThePassQuietly)
{
    LogCapture log;
    MakeBehaviour("GUIExitProbe");
    Repaint();
    // The exit must not be logged as an exception, and the script side must record none either.
    EXPECT_FALSE(log.Contains("GUIExitException"));
    EXPECT_EQ(Case("ExitExceptions"), "");
}

TEST_F(GUIControlTest, CaseTables)
{
    for (const char* name : {"ScaledTextures", "ContentsAndOffsets", "SkinLookups", "StyleWithoutRecord", "ClipWritesBack",
                             "LayoutSolver", "TextEditing"})
        EXPECT_EQ(Case(name), "") << name;
}

TEST_F(GUIControlTest, AManagedStyleCopiesItsPaddingIntoTheRecordsPaddingSlot)
{
    MonoObject* style = CallProbeStatic("GUICases", "StyleWithPadding");
    ASSERT_NE(style, nullptr);
    // The managed style keeps a pointer to its native record just past the MonoObject header.
    const GUIStyle* record = *reinterpret_cast<GUIStyle**>(reinterpret_cast<char*>(style) + sizeof(MonoObject));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->padding.left, 1);
    EXPECT_EQ(record->padding.right, 2);
    EXPECT_EQ(record->padding.top, 3);
    EXPECT_EQ(record->padding.bottom, 4);
    // The margins stay zero, so the padding was not written into the margin slot.
    EXPECT_EQ(record->margin.left + record->margin.right + record->margin.top + record->margin.bottom, 0);
}

TEST_F(GUIControlTest, CollectedStylesHandTheirRecordsToTheMainThread)
{
    // Draining first leaves only this test's queued releases to count.
    DrainScriptFinalizerQueue();
    CallProbeStatic("GUICases", "DropStyles");
    CallProbeStatic("Trace", "Collect");
    // The finalizer thread only queued the records; the main thread frees them when it drains.
    EXPECT_GT(GetPendingScriptFinalizerReleases(), 0u);
    DrainScriptFinalizerQueue();
    EXPECT_EQ(GetPendingScriptFinalizerReleases(), 0u);
}

// Counts how often the skin table calls the lookup, so the test can see that the first result is
// cached.
int gSkinLookups = 0;
Object* gSkinObject = nullptr;
Object* CountingSkinLookup()
{
    ++gSkinLookups;
    return gSkinObject;
}

TEST_F(GUIControlTest, TheSkinTableLooksTheDefaultSkinUpOnceAndRefusesOtherIndices)
{
    GameObject* go = CreateObject<GameObject>();
    m_Objects.push_back(go);
    gSkinObject = go;
    GUISkinTable table;
    EXPECT_EQ(table.Get(0, &CountingSkinLookup), go);
    EXPECT_EQ(table.Get(0, &CountingSkinLookup), go);
    // The second Get(0) answered from the table without calling the lookup again.
    EXPECT_EQ(gSkinLookups, 1);
    // Only index 0 is served; 5, -1 and 1 all give null.
    EXPECT_EQ(table.Get(5, &CountingSkinLookup), nullptr);
    EXPECT_EQ(table.Get(-1, &CountingSkinLookup), nullptr);
    EXPECT_EQ(table.Get(1, &CountingSkinLookup), nullptr);
}
} // namespace

namespace
{
// The GUI pass of a script makes no garbage once the menu has been seen: the bracket around
// OnGUI (event, GUI state, layout cache, skin) and the string overloads of the controls reuse
// what they made in the first frames. Each frame is a press, a release and a repaint.
TEST_F(GUIControlTest, ScriptGUIAllocatesNothingInSteadyFrames)
{
    {
        // Boxing one int must count exactly one allocation, or a later count of zero would prove
        // nothing.
        ManagedAllocationCounter sanity;
        BoxInt(1);
        ASSERT_EQ(sanity.count, 1u) << "the runtime does not report allocations";
    }
    for (const char* script : {"GUIEmptyBenchProbe", "GUIMenuBenchProbe"})
    {
        MonoBehaviour* behaviour = MakeBehaviour(script);
        const auto frame = [] {
            Send(kDown, 40, 20);
            Send(kUp, 40, 20);
            Repaint();
        };
        // Ten warm-up frames let the caches made in the first frames fill before counting starts.
        for (int i = 0; i < 10; i++)
            frame();
        ManagedAllocationCounter allocations;
        for (int i = 0; i < 100; i++)
            frame();
        EXPECT_EQ(allocations.count, 0u) << script << " allocated " << allocations.classes;
        // Deactivating the object stops this script's OnGUI from running during the next script's
        // frames.
        behaviour->GetGameObject().Deactivate();
    }
}
} // namespace
