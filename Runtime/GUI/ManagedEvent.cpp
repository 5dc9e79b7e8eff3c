/*
 * Wraps native input event records in managed Event objects by copying the record's bytes to just
 * after the object header, with the trailing command-name pointer zeroed. A pool indexed by
 * nesting depth gives each nested GUI pass its own reused object, held alive by strong GC handles.
 * The pool is dropped and rebuilt only when the event class changes while no scope is open.
 * CheckManagedEventLayout confirms that every managed field sits at the header size plus its
 * native offset, which the raw copy depends on.
 */
#include "Runtime/GUI/ManagedEvent.h"

#include <cstddef>
#include <cstring>

#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/ScriptClassCache.h"

namespace
{
// The command name is the record's last field, one pointer wide.
const size_t kCommandNameOffset = sizeof(InputEvent) - sizeof(void*);
// With a 48-byte record and 8-byte pointers, the command name starts at byte 40, and
// CopyRecordInto copies bytes 0..39.
static_assert(sizeof(InputEvent) == 48, "the event record is 48 bytes on this platform");

// Offsets measured on a live record: the record keeps its command name private, so it is not a
// standard-layout type that offsetof may be used on.
template<class Member>
size_t OffsetOf(const InputEvent& record, const Member& member)
{
    // The byte distance between the member's address and the record's start.
    return size_t(reinterpret_cast<const unsigned char*>(&member) - reinterpret_cast<const unsigned char*>(&record));
}

// Pairs a managed field name with the byte offset of the matching member in the native record.
struct EventField
{
    const char* managedName;
    size_t nativeOffset;
};
}

namespace
{
void CopyRecordInto(MonoObject* object, const InputEvent& event)
{
    // The record starts right after the MonoObject header, the same address arithmetic
    // GetManagedEventRecord uses.
    unsigned char* record = reinterpret_cast<unsigned char*>(object) + sizeof(MonoObject);
    std::memcpy(record, &event, kCommandNameOffset);
    // The pointer slot is zeroed so the managed object never holds the native command-name
    // pointer.
    std::memset(record + kCommandNameOffset, 0, sizeof(void*));
}

// The reused events, one per nesting depth, each held by a strong handle; made for one event
// class (a reloaded engine assembly brings another).
struct ManagedEventPool
{
    // Indexed by depth: handles[d] keeps alive the object reused by every scope opened at depth d.
    std::vector<uint32_t> handles;
    MonoClass* klass = nullptr;
    // The number of ScopedManagedEvent instances currently holding an object.
    size_t depth = 0;
};

ManagedEventPool& EventPool()
{
    static ManagedEventPool pool;
    return pool;
}
} // namespace

MonoObject* CreateManagedEvent(const InputEvent& event)
{
    const ScriptClassCache* classes = GetScriptClassCacheIfLoaded();
    if (!classes || !classes->event)
        return nullptr;
    MonoObject* object = mono_object_new(mono_domain_get(), classes->event);
    if (!object)
        return nullptr;
    CopyRecordInto(object, event);
    return object;
}

ScopedManagedEvent::ScopedManagedEvent(const InputEvent& event)
{
    ManagedEventPool& pool = EventPool();
    const ScriptClassCache* classes = GetScriptClassCacheIfLoaded();
    MonoClass* klass = classes ? classes->event : nullptr;
    // The handles are freed only at depth 0, so objects still in use by outer scopes are never
    // released under them.
    if (klass != pool.klass && pool.depth == 0)
    {
        for (uint32_t handle : pool.handles)
            mono_gchandle_free(handle);
        pool.handles.clear();
        pool.klass = klass;
    }
    // If there is no class, or the class changed while scopes are still open, m_Object stays null
    // and depth is not raised, so the destructor leaves it alone.
    if (klass == nullptr || klass != pool.klass)
        return;
    // A nested pass at depth 1 reuses handles[1] once it exists; a new object is made only the
    // first time a depth is reached.
    if (pool.depth < pool.handles.size())
    {
        m_Object = mono_gchandle_get_target(pool.handles[pool.depth]);
        CopyRecordInto(m_Object, event);
    }
    else
    {
        m_Object = CreateManagedEvent(event);
        if (m_Object == nullptr)
            return;
        pool.handles.push_back(mono_gchandle_new(m_Object, false));
    }
    pool.depth++;
}

ScopedManagedEvent::~ScopedManagedEvent()
{
    // Only scopes that raised depth lower it again, which keeps depth equal to the number of open
    // scopes that hold an object.
    if (m_Object != nullptr)
        EventPool().depth--;
}

InputEvent* GetManagedEventRecord(MonoObject* managedEvent)
{
    if (!managedEvent)
        return nullptr;
    return reinterpret_cast<InputEvent*>(reinterpret_cast<unsigned char*>(managedEvent) + sizeof(MonoObject));
}

bool CheckManagedEventLayout(MonoImage* image, std::vector<std::string>& errors)
{
    MonoClass* klass = image ? mono_class_from_name(image, "QuarnEngine", "Event") : nullptr;
    if (!klass)
    {
        errors.push_back("QuarnEngine.Event is missing from the engine assembly");
        return false;
    }
    // This default record is used only for address arithmetic.
    const InputEvent r;
    const EventField fields[] = {
        {"m_Type", OffsetOf(r, r.type)},
        {"m_MousePosition", OffsetOf(r, r.mousePositionX)},
        {"m_Delta", OffsetOf(r, r.deltaX)},
        {"m_Button", OffsetOf(r, r.button)},
        {"m_Modifiers", OffsetOf(r, r.modifiers)},
        {"m_Pressure", OffsetOf(r, r.pressure)},
        {"m_ClickCount", OffsetOf(r, r.clickCount)},
        {"m_Character", OffsetOf(r, r.character)},
        {"m_KeyCode", OffsetOf(r, r.keycode)},
        {"m_CommandName", kCommandNameOffset},
    };
    bool ok = true;
    for (const EventField& field : fields)
    {
        MonoClassField* managed = mono_class_get_field_from_name(klass, field.managedName);
        // A missing field is reported with offset 0.
        const size_t offset = managed ? size_t(mono_field_get_offset(managed)) : 0;
        // A field at native offset 0 must sit exactly at sizeof(MonoObject) in the managed object.
        if (!managed || offset != sizeof(MonoObject) + field.nativeOffset)
        {
            errors.push_back("QuarnEngine.Event field " + std::string(field.managedName) + " is at offset " +
                             std::to_string(offset) + " but the native record has it at " +
                             std::to_string(sizeof(MonoObject) + field.nativeOffset));
            ok = false;
        }
    }
    // Every field is checked and each mismatch is added to errors, rather than stopping at the
    // first.
    return ok;
}
