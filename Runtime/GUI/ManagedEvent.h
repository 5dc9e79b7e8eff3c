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
// The record inside a managed Event (null for null).
InputEvent* GetManagedEventRecord(MonoObject* managedEvent);
// Every field of QuarnEngine.Event must sit where the native record has it.
bool CheckManagedEventLayout(MonoImage* image, std::vector<std::string>& errors);
