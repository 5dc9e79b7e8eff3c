#pragma once
// The built-in skins scripts load by number. Only the first is ever made: the default skin of the
// built-in resources, looked up once and then kept by instance ID. Main thread only.
#include "Runtime/BaseClasses/BaseObject.h"

class GUISkinTable
{
public:
    typedef Object* (*Lookup)();
    enum { kSlotCount = 3 };

    // The skin object of the slot (loaded when needed); null for a slot outside the table or one
    // that names no object. The lookup runs only while slot 0 names no live object.
    Object* Get(int index, Lookup lookup);
    void Reset();

private:
    InstanceID m_Slots[kSlotCount] = {};
};

GUISkinTable& GetGUISkinTable();
// The built-in resource "GameSkin/GameSkin.guiskin" (a script object); null when absent.
Object* LookupBuiltinGUISkin();
