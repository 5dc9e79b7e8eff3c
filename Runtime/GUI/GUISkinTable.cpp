/*
 * Hands scripts the built-in skins by slot, storing instance IDs and resolving them on every call,
 * so a destroyed skin yields null.
 */
#include "Runtime/GUI/GUISkinTable.h"

#include "Runtime/Misc/ResourceManager.h"

Object* GUISkinTable::Get(int index, Lookup lookup)
{
    // Runs for every index: while slot 0 does not resolve, the lookup is tried again, and a null
    // lookup or result stores 0.
    if (!ObjectFromInstanceID(m_Slots[0]))
    {
        Object* skin = lookup ? lookup() : nullptr;
        m_Slots[0] = skin ? skin->GetInstanceID() : 0;
    }
    // A script's index is not trusted: anything outside the table names no skin.
    if (index < 0 || index >= kSlotCount || m_Slots[index] == 0)
        return nullptr;
    return ObjectFromInstanceID(m_Slots[index]);
}

void GUISkinTable::Reset()
{
    for (InstanceID& slot : m_Slots)
        slot = 0;
}

GUISkinTable& GetGUISkinTable()
{
    static GUISkinTable table;
    return table;
}

Object* LookupBuiltinGUISkin()
{
    return GetBuiltinResourceManager().GetResource(CLASS_MonoBehaviour, "GameSkin/GameSkin.guiskin");
}
