/*
 * Pins down GUIEventManager's dispatch through RecordingHost, a GUIScriptHost that logs each call
 * as text. The host acts out each script's settings: whether it uses layout, the depth it sets
 * during its layout call, the event types it uses, and a script it destroys. Send queues one event
 * and runs DoGUIEvents, and Repaint runs a repaint; both clear the log first, so each expectation
 * shows just that pass. In every recorded pass a layout call to the windows and the layout scripts
 * comes first, and depths set there fix the order of the calls that follow. Other tests cover used
 * events, tab search, keyboard focus, destroyed behaviours, queueing and the control-ID hint list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Runtime/GUI/GUIEventManager.h"
#include "Runtime/GUI/GUIScriptHost.h"
#include "Runtime/GUI/GUIState.h"

namespace
{
// Event type values as the manager and host read them from InputEvent::type.
enum
{
    kMouseDown = 0,
    kMouseUp = 1,
    kMouseMove = 2,
    kKeyDown = 4,
    kRepaint = 7,
    kLayout = 8,
    kIgnore = 11,
};

// A script host that records every call as text and plays scripted behaviours: each behaviour's
// layout flag, the depth it sets during its layout call and the event types it uses.
class RecordingHost : public GUIScriptHost
{
public:
    struct Script
    {
        bool useLayout = true;
        int depth = 1;
        std::set<int> uses;       // event types this script uses
        InstanceID destroys = 0;  // destroyed during this script's layout call
    };
    std::map<InstanceID, Script> scripts;
    std::set<InstanceID> dead;
    std::set<int> windowsUse;
    std::vector<std::string> calls;
    // Lets CallOnGUI set the depth on the manager during layout, the way a real script call would.
    GUIEventManager* manager = nullptr;

    const char* GetName() const override { return "recording"; }
    // An id is alive only while registered in scripts and not marked dead, which is how
    // destruction mid-pass is simulated.
    bool IsAlive(InstanceID id) override { return scripts.count(id) && !dead.count(id); }
    bool GetUseGUILayout(InstanceID id) override { return scripts[id].useLayout; }
    bool CallOnGUI(InstanceID id, InputEvent& event, bool useLayout, bool windowsFlag) override
    {
        calls.push_back("script " + std::to_string(id) + " type " + std::to_string(event.type) + (useLayout ? " layout" : "") +
                        (windowsFlag ? " windows" : ""));
        Script& script = scripts[id];
        // Depth and destruction happen only in the layout call, so a killed script is gone before
        // the event itself is dispatched.
        if (event.type == kLayout)
        {
            manager->SetDepth(script.depth);
            if (script.destroys)
                dead.insert(script.destroys);
        }
        // The return value tells the manager whether the event was used, which decides whether
        // dispatch stops.
        return script.uses.count(event.type) != 0;
    }
    bool CallWindows(InputEvent& event) override
    {
        calls.push_back("windows type " + std::to_string(event.type));
        return windowsUse.count(event.type) != 0;
    }
    void BeginTabControlSearch() override { calls.push_back("begin tab search"); }
    void EndTabControlSearch(int direction) override { calls.push_back("end tab search " + std::to_string(direction)); }
    void SetKeyboardControl(int id) override { calls.push_back("keyboard control " + std::to_string(id)); }
};

class GUIEventManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GUIEventManager::InitializeClass();
        manager = GUIEventManager::Get();
        host.manager = manager;
        SetGUIScriptHost(&host);
    }
    void TearDown() override
    {
        SetGUIScriptHost(nullptr);
        GUIEventManager::CleanupClass();
    }

    void AddScript(InstanceID id, int depth, bool useLayout = true)
    {
        // Settings go into the host before the node registers, because the manager queries them on
        // the next pass. The fixture owns the nodes so they outlive their registration.
        host.scripts[id].depth = depth;
        host.scripts[id].useLayout = useLayout;
        nodes.emplace_back(new GUIScriptNode(id));
        manager->AddGUIScript(*nodes.back());
    }
    void Send(int type, uint16_t character = 0, int modifiers = 0)
    {
        InputEvent event;
        event.type = type;
        event.character = character;
        event.modifiers = modifiers;
        manager->QueueEvent(event);
        // The log is cleared between queueing and dispatch, so the expectations see only the calls
        // made by DoGUIEvents.
        host.calls.clear();
        manager->DoGUIEvents();
    }
    void Repaint()
    {
        host.calls.clear();
        manager->Repaint();
    }

    RecordingHost host;
    GUIEventManager* manager = nullptr;
    std::vector<std::unique_ptr<GUIScriptNode>> nodes;
};

TEST_F(GUIEventManagerTest, DepthsAroundTheWindowsOrderInputAndRepaint)
{
    AddScript(1, 1);
    AddScript(2, -1);
    Send(kMouseDown);
    // Script 2 (depth -1) gets the mouse down first, then the windows, then script 1 (depth 1).
    // After the dispatch the host gets a keyboard control call with 0.
    EXPECT_EQ(host.calls, (std::vector<std::string>{
                              "windows type 8",
                              "script 1 type 8 layout",
                              "script 2 type 8 layout windows",
                              "script 2 type 0 layout",
                              "windows type 0",
                              "script 1 type 0 layout windows",
                              "keyboard control 0",
                          }));
    Repaint();
    // Repaint runs the other way round: the windows, then script 1 at depth 1, then script 2.
    EXPECT_EQ(host.calls, (std::vector<std::string>{
                              "windows type 8",
                              "script 1 type 8 layout",
                              "script 2 type 8 layout windows",
                              "windows type 7",
                              "script 1 type 7 layout windows",
                              "script 2 type 7 layout",
                          }));
}

TEST_F(GUIEventManagerTest, EqualDepthsKeepRegistrationOrderForInputAndReverseItForRepaint)
{
    AddScript(1, 0);
    AddScript(2, 0);
    Send(kKeyDown);
    // The first three calls are the layout pass and are skipped. With equal depth 0, input keeps
    // registration order with the windows between the two scripts.
    EXPECT_EQ(std::vector<std::string>(host.calls.begin() + 3, host.calls.end()),
              (std::vector<std::string>{"script 1 type 4 layout", "windows type 4", "script 2 type 4 layout windows"}));
    Repaint();
    // Repaint reverses the order of equal-depth scripts.
    EXPECT_EQ(std::vector<std::string>(host.calls.begin() + 3, host.calls.end()),
              (std::vector<std::string>{"windows type 7", "script 2 type 7 layout windows", "script 1 type 7 layout"}));
}

TEST_F(GUIEventManagerTest, ADirectScriptSeesEveryEventOnceAndCannotStopIt)
{
    AddScript(1, 1, false);
    AddScript(2, 1);
    host.scripts[1].uses = {kMouseDown};
    Send(kMouseDown);
    // Script 1 does not use layout. It is called first with no layout label, and although it uses
    // the mouse down, script 2 still receives the event.
    EXPECT_EQ(host.calls.front(), "script 1 type 0");
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "script 2 type 0 layout windows"), 1);
    Repaint();
    // The direct script is called once on repaint too.
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "script 1 type 7"), 1);
}

TEST_F(GUIEventManagerTest, AUsedEventStopsAndMarksTheMouseUsedUntilTheNextRepaint)
{
    AddScript(1, -1);
    AddScript(2, 1);
    host.scripts[1].uses = {kMouseDown};
    // Script 1 at depth -1 goes first, uses the event, and dispatch stops there, marking the mouse
    // used.
    Send(kMouseDown);
    EXPECT_EQ(host.calls.back(), "script 1 type 0 layout");
    EXPECT_TRUE(manager->GetMouseUsed());
    Send(kMouseUp);  // not used: stays set
    EXPECT_TRUE(manager->GetMouseUsed());
    Repaint();
    EXPECT_FALSE(manager->GetMouseUsed());

    host.windowsUse = {kMouseDown};
    host.scripts[1].uses.clear();
    Send(kMouseDown);
    // When the windows use the event, dispatch stops before script 2 at depth 1.
    EXPECT_EQ(host.calls.back(), "windows type 0");  // the windows used it: script 2 never sees it
}

struct TabCase
{
    const char* name;
    uint16_t character;
    int modifiers;
    bool used;
    bool layoutScripts;
    std::vector<std::string> tabCalls;
};

TEST_F(GUIEventManagerTest, TabKeysSearchForTheNextControl)
{
    // The row names identify 9 as tab and 25 as back tab, and modifier 1 as shift. A search starts
    // for every tab key, but it ends with a direction only when the key was not used and a layout
    // script exists.
    const TabCase cases[] = {
        {"tab", 9, 0, false, true, {"begin tab search", "end tab search 1"}},
        {"shift tab", 9, 1, false, true, {"begin tab search", "end tab search -1"}},
        {"back tab", 25, 0, false, true, {"begin tab search", "end tab search 1"}},
        {"used tab", 9, 0, true, true, {"begin tab search"}},
        {"no layout scripts", 9, 1, false, false, {"begin tab search"}},
        {"other key", 'a', 0, false, true, {}},
    };
    InstanceID next = 1;
    for (const TabCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row registers one fresh script under a new id, so earlier rows' scripts take no
        // part.
        nodes.clear();
        host.scripts.clear();
        AddScript(next, 1, c.layoutScripts);
        if (c.used)
            host.scripts[next].uses = {kKeyDown};
        ++next;
        Send(kKeyDown, c.character, c.modifiers);
        std::vector<std::string> tabCalls;
        for (const std::string& call : host.calls)
            if (call.find("tab search") != std::string::npos)
                tabCalls.push_back(call);
        EXPECT_EQ(tabCalls, c.tabCalls);
    }
}

TEST_F(GUIEventManagerTest, KeyboardFocusMovesToTheLowestDepthWhenItsOwnerIsGone)
{
    AddScript(1, 2);
    AddScript(2, -3);
    AddScript(3, 0);
    manager->SetKeyboardScriptInstanceID(3);
    Send(kKeyDown);
    EXPECT_EQ(manager->GetKeyboardScriptInstanceID(), 3);

    // With script 3 removed, only scripts 1 (depth 2) and 2 (depth -3) remain, and focus moves to
    // 2, the lowest depth.
    nodes[2]->RemoveFromList();  // script 3 disabled
    Send(kKeyDown);
    EXPECT_EQ(manager->GetKeyboardScriptInstanceID(), 2);
}

TEST_F(GUIEventManagerTest, ABehaviourDestroyedMidPassIsSkippedAndLosesTheWindowsFlag)
{
    AddScript(1, 1);
    AddScript(2, 1);
    // Script 1 kills script 2 during its layout call. Script 2 is then never called, and script 1
    // is left alone in the sorted list.
    host.scripts[1].destroys = 2;
    Send(kMouseDown);
    EXPECT_EQ(host.calls, (std::vector<std::string>{
                              "windows type 8",
                              "script 1 type 8 layout",
                              "windows type 0",
                              "script 1 type 0 layout windows",
                              "keyboard control 0",
                          }));
    ASSERT_EQ(manager->GetSortedScripts().size(), 1u);
    EXPECT_EQ(manager->GetSortedScripts().front().behaviour, 1);
}

TEST_F(GUIEventManagerTest, QueueingFollowsTheEventType)
{
    AddScript(1, 1);
    InputEvent move;
    move.type = kMouseMove;
    move.mousePositionX = 17;
    manager->QueueEvent(move);
    InputEvent ignored;
    ignored.type = kIgnore;
    ignored.mousePositionX = 99;
    manager->QueueEvent(ignored);
    // Neither the move nor the ignored event is queued. The move still becomes the last event (x
    // 17); the ignored one does not (x 99 is not kept).
    EXPECT_EQ(manager->GetQueuedEventCount(), 0u);
    EXPECT_EQ(manager->GetLastEvent().mousePositionX, 17);

    // The repaint carries the latest mouse position; moves never reach scripts on their own.
    Repaint();
    // The repaint may carry the latest mouse position, but no call is made with the move's type.
    for (const std::string& call : host.calls)
        EXPECT_EQ(call.find("type 2"), std::string::npos) << call;
    EXPECT_EQ(manager->GetLastEvent().type, kMouseMove);
}

TEST_F(GUIEventManagerTest, WithoutScriptsEventsAreConsumedAndTheMouseReadsUnused)
{
    // With no scripts registered, the event is consumed without any host call.
    Send(kMouseDown);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(manager->GetQueuedEventCount(), 0u);
    EXPECT_FALSE(manager->GetMouseUsed());
    manager->SetMouseUsed(true);  // outside a repaint: ignored
    EXPECT_FALSE(manager->GetMouseUsed());
}

TEST(GUIIDList, HintsMapToStableControlIDs)
{
    IDList list;
    const int first = list.CalculateNextFromHintList(5);
    const int second = list.CalculateNextFromHintList(6);
    EXPECT_NE(first, second);
    list.cursor = 0;
    // Rewinding the cursor and replaying the same hints returns the same control IDs.
    EXPECT_EQ(list.CalculateNextFromHintList(5), first);
    EXPECT_EQ(list.CalculateNextFromHintList(6), second);

    // The test expects a hint entry holding control ID 0 to receive an ID above all those handed
    // out, stored back in that entry, with the cursor left at the end.
    list.entries.push_back({7, 0});
    list.cursor = 0;
    const int fresh = list.CalculateNextFromHintList(7);
    EXPECT_GT(fresh, second);
    EXPECT_EQ(list.entries.back().hint, 7);
    EXPECT_EQ(list.entries.back().controlID, fresh);
    EXPECT_EQ(list.cursor, list.entries.size());

    list.cursor = 0;
    // The cursor moves to the position of the entry holding that ID; an unknown ID leaves it where
    // it is.
    list.SkipToControlID(second);
    EXPECT_EQ(list.cursor, 1u);
    list.SkipToControlID(12345);
    EXPECT_EQ(list.cursor, 1u);
}
}
