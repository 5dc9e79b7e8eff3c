#pragma once
// The managed GUI event: an object whose fields are the native input event record, in place after
// the object header, so native GUI code reads and writes it directly.
#include <string>
#include <vector>

#include "Runtime/Mono/MonoIncludes.h"

class InputEvent;

// A new managed Event holding a copy of the record. The command name is not carried: the
// native one is freed after dispatch, and the managed copy may outlive it.
MonoObject* CreateManagedEvent(const InputEvent& event);
// The managed Event a GUI pass hands to scripts, holding a copy of the record. Passes reuse one
// event per nesting depth instead of making garbage every frame; a script that keeps
// Event.current past its pass sees the later events, as there is one current event.
class ScopedManagedEvent
{
public:
    explicit ScopedManagedEvent(const InputEvent& event);
    ~ScopedManagedEvent();
    ScopedManagedEvent(const ScopedManagedEvent&) = delete;
    ScopedManagedEvent& operator=(const ScopedManagedEvent&) = delete;
    // Null when the engine assembly is not loaded.
    MonoObject* Get() const { return m_Object; }

private:
    MonoObject* m_Object = nullptr;
};
// The record inside a managed Event (null for null).
InputEvent* GetManagedEventRecord(MonoObject* managedEvent);
// Every field of QuarnEngine.Event must sit where the native record has it.
bool CheckManagedEventLayout(MonoImage* image, std::vector<std::string>& errors);
