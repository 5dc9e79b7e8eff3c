/*
 * Queues the frame's GUI input events and runs each one, plus one repaint per frame, through every
 * registered OnGUI behaviour. Dispatch first calls the scripts without automatic layout directly.
 * It then runs a layout pass over the rest that records the depth each one sets and sorts them by
 * it, and finally walks that sorted list: lowest depth first for input, stopping at the first
 * script that uses the event, and highest depth first for repaint. Depth, keyboard-control and
 * mouse-used are fields the host's GUI code reads and writes during these calls, so what they hold
 * depends on when in a pass they are read.
 */
#include "Runtime/GUI/GUIEventManager.h"

#include "Runtime/GUI/GUIScriptHost.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"

namespace
{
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

// Null before InitializeClass and after CleanupClass; Get hands out this pointer, so callers check
// it.
GUIEventManager* gManager = nullptr;
}

void GUIEventManager::InitializeClass()
{
    // A second call keeps the existing manager and its queue.
    if (!gManager)
        gManager = new GUIEventManager();
}

void GUIEventManager::CleanupClass()
{
    delete gManager;
    gManager = nullptr;
}

GUIEventManager* GUIEventManager::Get()
{
    return gManager;
}

GUIEventManager::~GUIEventManager()
{
    // Unlinks the nodes; they belong to the behaviours that embed them.
    m_Scripts.clear();
}

void GUIEventManager::AddGUIScript(GUIScriptNode& node)
{
    // Appended at the end, so the direct pass calls scripts in registration order.
    m_Scripts.push_back(node);
}

bool GUIEventManager::IsRegistered(InstanceID behaviour) const
{
    for (auto it = const_cast<List<GUIScriptNode>&>(m_Scripts).begin(),
              end = const_cast<List<GUIScriptNode>&>(m_Scripts).end();
         it != end; ++it)
    {
        // A linear scan, run once per snapshot entry in Dispatch, so a script removed by an
        // earlier call in the same pass is caught.
        if (it->GetBehaviour() == behaviour)
            return true;
    }
    return false;
}

bool GUIEventManager::CurrentScriptHasKeyboardFocus() const
{
    // m_CurrentScript is only set in the sorted walks, so during the direct and layout passes it
    // still names the script from the previous walk.
    return m_CurrentScript != 0 && GetGUIScriptHost().IsAlive(m_CurrentScript) && m_CurrentScript == m_KeyboardScript;
}

void GUIEventManager::QueueEvent(const InputEvent& event)
{
    switch (event.type)
    {
    // Mouse moves are never dispatched; they only update the record that Repaint copies, so the
    // repaint sees the latest pointer position.
    case kMouseMove:
        m_LastEvent = event;
        return;
    // Dropped without touching the last event.
    case kIgnore:
        return;
    case kMouseDown:
    case kMouseUp:
    case kKeyDown:
        // Presses, releases and key-downs restart the cursor flash from real time, but only when a
        // time manager exists.
        if (TimeManager* time = GetTimeManagerPtr())
            m_CursorFlashOrigin = float(time->GetRealTimeSeconds());
        break;
    default:
        break;
    }
    m_LastEvent = event;
    m_Queue.push_back(event);
}

void GUIEventManager::DoGUIEvents()
{
    // Checked before every event, so events queued while dispatching run in this same drain; the
    // front is dispatched in place, and deque growth at the back leaves that reference valid.
    while (!m_Queue.empty())
    {
        Dispatch(m_Queue.front(), kInputMode);
        m_Queue.pop_front();
    }
}

void GUIEventManager::Repaint()
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(false);
    // A copy of the last event with only the type replaced, so the queued record is untouched.
    InputEvent repaint = m_LastEvent;
    repaint.type = kRepaint;
    Dispatch(repaint, kRepaintMode);
}

bool GUIEventManager::CallWindows(InputEvent& event)
{
    // Cleared before every windows call so the flag only reflects this call.
    m_WindowsAteLastEvent = false;
    return GetGUIScriptHost().CallWindows(event);
}

void GUIEventManager::Dispatch(InputEvent& event, DispatchMode mode)
{
    GUIScriptHost& host = GetGUIScriptHost();
    // With no scripts nothing runs, not even the tab search, and mouse-used is cleared.
    if (m_Scripts.empty())
    {
        m_MouseUsed = false;
        return;
    }

    int tabDirection = 0;
    // A key-down carrying character 9 or 25 starts a tab-control search; bit 1 of the modifiers
    // reverses the direction to -1.
    if (event.type == kKeyDown && (event.character == 9 || event.character == 25))
    {
        tabDirection = (event.modifiers & 1) ? -1 : 1;
        host.BeginTabControlSearch();
    }

    // Direct pass over a snapshot: scripts enabled during the calls wait for the next event, and
    // scripts disabled (or destroyed) before their turn are skipped.
    m_WalkScratch.clear();
    for (auto it = m_Scripts.begin(); it != m_Scripts.end(); ++it)
        m_WalkScratch.push_back(it->GetBehaviour());
    m_LayoutScratch.clear();
    for (InstanceID behaviour : m_WalkScratch)
    {
        // Skips scripts unregistered or destroyed by an earlier call in this pass.
        if (!IsRegistered(behaviour) || !host.IsAlive(behaviour))
            continue;
        if (host.GetUseGUILayout(behaviour))
        {
            m_LayoutScratch.push_back(behaviour);
            continue;
        }
        // Each script starts from depth 1 and no keyboard control; the direct pass ignores the
        // used result, so every direct script sees the event.
        m_Depth = 1;
        m_HasKeyboardControl = false;
        host.CallOnGUI(behaviour, event, false, false);
    }
    // Without layout scripts the pass ends here, so neither the tab search end nor the mouse-used
    // bookkeeping below runs.
    if (m_LayoutScratch.empty())
        return;

    // Layout pass: every layout script once, recording the depth it asks for.
    const int originalType = event.type;
    event.type = kLayout;
    // The windows get their layout call before any layout script.
    CallWindows(event);
    m_Sorted.clear();
    size_t called = 0;
    for (InstanceID behaviour : m_LayoutScratch)
    {
        if (!host.IsAlive(behaviour))
            continue;
        ++called;
        m_Depth = 1;
        m_HasKeyboardControl = false;
        // The windows' layout ends with the last collected script; when one of them died before
        // its turn no call carries the flag and the windows get no layout end this pass.
        host.CallOnGUI(behaviour, event, true, called == m_LayoutScratch.size());
        // The depth recorded is whatever the script's GUI code left in m_Depth during its layout
        // call.
        m_Sorted.push_back({m_Depth, behaviour});
    }
    // std::list::sort is stable, so equal depths keep layout call order.
    m_Sorted.sort([](const SortRecord& a, const SortRecord& b) { return a.depth < b.depth; });

    bool focusHeld = false;
    // Focus stays with a keyboard script that is alive and sorted; otherwise it moves to the
    // lowest-depth script, or 0 when none was sorted.
    if (m_KeyboardScript != 0 && host.IsAlive(m_KeyboardScript))
        for (const SortRecord& record : m_Sorted)
            focusHeld = focusHeld || record.behaviour == m_KeyboardScript;
    if (!focusHeld)
        m_KeyboardScript = m_Sorted.empty() ? 0 : m_Sorted.front().behaviour;

    event.type = originalType;

    bool used = false;
    if (mode == kInputMode)
    {
        bool windowsHadEvent = false;
        size_t position = 0;
        const size_t count = m_Sorted.size();
        for (const SortRecord& record : m_Sorted)
        {
            ++position;
            bool windowsFlag = false;
            // The windows get the event before the first script with depth above 0, or before the
            // last script when none has; depths -1, 0, 2 run as -1, 0, windows, 2, and a single
            // script gets the windows first.
            if (!windowsHadEvent && (position == count || record.depth > 0))
            {
                windowsHadEvent = true;
                if (CallWindows(event))
                {
                    used = true;
                    break;
                }
                windowsFlag = true;
            }
            // A dead script is skipped even after the windows were called for it, so its windows
            // flag goes unused.
            if (!host.IsAlive(record.behaviour))
                continue;
            m_CurrentScript = record.behaviour;
            if (host.CallOnGUI(record.behaviour, event, true, windowsFlag))
            {
                used = true;
                break;
            }
        }
        // A press nothing used drops keyboard control to 0.
        if (event.type == kMouseDown && !used)
            host.SetKeyboardControl(0);
        if ((event.type == kMouseDown || event.type == kMouseUp) && used)
            m_MouseUsed = true;
    }
    else
    {
        m_RepaintInProgress = true;
        m_MouseUsed = false;
        // The windows' result is ignored during repaint.
        CallWindows(event);
        // The windows end with the first script drawn whose lower neighbour has depth 0 or less
        // (or with the lowest script), so they are drawn between the two groups.
        bool windowsGiven = false;
        // Walks highest depth first, so lower depths draw later and on top; depths -1, 0, 2 give
        // the windows flag to 2, whose lower neighbour 0 is at most 0.
        for (auto it = m_Sorted.rbegin(); it != m_Sorted.rend(); ++it)
        {
            auto lower = std::next(it);
            bool windowsFlag = false;
            if (!windowsGiven && (lower == m_Sorted.rend() || lower->depth <= 0))
            {
                windowsGiven = true;
                windowsFlag = true;
            }
            if (!host.IsAlive(it->behaviour))
                continue;
            m_CurrentScript = it->behaviour;
            host.CallOnGUI(it->behaviour, event, true, windowsFlag);
        }
        m_RepaintInProgress = false;
    }

    // Ends the tab search only when no script or window used the key.
    if (tabDirection != 0 && !used)
        host.EndTabControlSearch(tabDirection);
}
