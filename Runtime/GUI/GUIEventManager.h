#pragma once
// The native spine of the immediate-mode GUI: queues the frame's input events and hands each one,
// and once per rendered frame a repaint, to every behaviour registered for OnGUI, in depth order,
// with the in-game windows placed between the scripts of depth 0 or less and the others. It also
// keeps the small shared state the managed GUI reads and writes (depth, mouse used, keyboard
// focus, tab direction, cursor flash origin). One per process, main thread only.
#include <deque>
#include <list>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/Camera/RenderLayers/GUINodePool.h"
#include "Runtime/Input/InputEvent.h"

// A behaviour's membership in the OnGUI list; the behaviour embeds it.
class GUIScriptNode : public IntrusiveListNode
{
public:
    explicit GUIScriptNode(InstanceID behaviour = 0) : m_Behaviour(behaviour) {}
    InstanceID GetBehaviour() const { return m_Behaviour; }
    void SetBehaviour(InstanceID behaviour) { m_Behaviour = behaviour; }

private:
    InstanceID m_Behaviour;
};

class GUIEventManager
{
public:
    struct SortRecord
    {
        int depth;
        // Kept as an ID and resolved again before every call, so a behaviour destroyed by GUI code
        // in the middle of a pass is never called.
        InstanceID behaviour;
    };
    typedef std::list<SortRecord, MemPoolAllocator<SortRecord>> SortedList;

    static void InitializeClass();
    static void CleanupClass();
    static GUIEventManager* Get();

    void AddGUIScript(GUIScriptNode& node);
    void QueueEvent(const InputEvent& event);
    void DoGUIEvents();
    void Repaint();

    int GetDepth() const { return m_Depth; }
    void SetDepth(int depth) { m_Depth = depth; }
    bool GetMouseUsed() const { return m_MouseUsed; }
    void SetMouseUsed(bool used)
    {
        if (m_RepaintInProgress)
            m_MouseUsed = used;
    }
    void SetKeyboardScriptInstanceID(InstanceID id) { m_KeyboardScript = id; }
    InstanceID GetKeyboardScriptInstanceID() const { return m_KeyboardScript; }
    bool CurrentScriptHasKeyboardFocus() const;
    int GetKeyboardDirection() const { return m_KeyboardDirection; }
    void SetKeyboardDirection(int direction) { m_KeyboardDirection = direction; }
    void SetHasKeyboardControl() { m_HasKeyboardControl = true; }
    bool GetHasKeyboardControl() const { return m_HasKeyboardControl; }
    void SetDidGUIWindowsEatLastEvent(bool ate) { m_WindowsAteLastEvent = ate; }
    float GetCursorFlashOffset() const { return m_CursorFlashOrigin; }
    bool IsRepaintInProgress() const { return m_RepaintInProgress; }

    const InputEvent& GetLastEvent() const { return m_LastEvent; }
    size_t GetQueuedEventCount() const { return m_Queue.size(); }
    const SortedList& GetSortedScripts() const { return m_Sorted; }

private:
    GUIEventManager() = default;
    ~GUIEventManager();
    enum DispatchMode
    {
        kInputMode,
        kRepaintMode
    };
    void Dispatch(InputEvent& event, DispatchMode mode);
    bool CallWindows(InputEvent& event);
    bool IsRegistered(InstanceID behaviour) const;

    List<GUIScriptNode> m_Scripts;
    std::deque<InputEvent> m_Queue;
    int m_Depth = 1;
    bool m_MouseUsed = false;
    bool m_WindowsAteLastEvent = false;
    bool m_RepaintInProgress = false;
    SortedList m_Sorted;
    bool m_HasKeyboardControl = false;
    int m_KeyboardDirection = 0;
    float m_CursorFlashOrigin = 0;
    InputEvent m_LastEvent;
    InstanceID m_KeyboardScript = 0;
    InstanceID m_CurrentScript = 0;
    // Reused between dispatches so a pass allocates nothing once warmed up.
    std::vector<InstanceID> m_WalkScratch;
    std::vector<InstanceID> m_LayoutScratch;
};
