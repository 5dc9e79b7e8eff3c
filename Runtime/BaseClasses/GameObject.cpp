/*
 * Implements components and the game objects that hold them. A game object keeps an ordered list
 * of (recorded class ID, cached reference) pairs, and lookups, message dispatch and activation
 * walk that list in order. Adding goes through AddComponentInternal, which links both sides,
 * awakes the component and refreshes the combined message interest; removal unlinks and refreshes
 * too. After loading, CheckConsistency drops entries that are unavailable, unresolvable, not
 * components or owned by another game object, rewrites recorded IDs and adds a Transform through
 * the installable hook when none is left. Active game objects sit on one of two global intrusive
 * lists, chosen by whether the tag is zero.
 */
#include "Runtime/BaseClasses/GameObject.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/Utilities/LogAssert.h"

#ifndef QUARN_OBJECT_SERIALIZE_STANDIN
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#endif

namespace Quarn
{
namespace
{
// Default hook: creates an object of classID, deletes and refuses anything that is not a
// component, resets it and attaches it; returns null on either failure so nothing half-made is
// added.
Component* DefaultAddComponent(GameObject& gameObject, ClassID classID)
{
    Object* object = CreateObjectByClassID(classID, 0, nullptr, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    if (!object->IsDerivedFrom(CLASS_Component))
    {
        DeleteObject(object);
        return nullptr;
    }
    Component* component = static_cast<Component*>(object);
    // Reset runs before attaching, so the component holds its defaults when AddComponentInternal
    // awakes it.
    component->Reset();
    gameObject.AddComponentInternal(component);
    return component;
}

// Lives in an unnamed namespace, so only SetAddComponentHook changes it; it starts at the default
// so CheckConsistency never calls through null.
AddComponentHook gAddComponentHook = &DefaultAddComponent;
}

void SetAddComponentHook(AddComponentHook hook)
{
    // Passing null restores the default instead of storing null.
    gAddComponentHook = hook ? hook : &DefaultAddComponent;
}

ActiveGameObjectLists& GetActiveGameObjectLists()
{
    // Allocated once and never deleted, so the lists stay valid for game objects that unlink their
    // nodes late in shutdown.
    static ActiveGameObjectLists* lists = new ActiveGameObjectLists();
    return *lists;
}

// --- Component

IMPLEMENT_CLASS(Component)

Component::Component(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode)
{
}

Component::~Component()
{
    // Whoever watches this component (animation bindings, ...) is told before it goes.
    if (NotificationManager* manager = GetNotificationManager())
        manager->PostNotification(kOnDestroyedComponent, this);
}

// The owning game object's name; without one, falls back to the registered class name.
const char* Component::GetName() const
{
    if (GameObject* go = m_GameObject.Resolve())
        return go->GetName();
    return ::GetClassName(GetClassID()).c_str();
}

// Names live on the game object only; a detached component ignores the call.
void Component::SetName(const char* name)
{
    if (GameObject* go = m_GameObject.Resolve())
        go->SetName(name);
}

// Drops the link after the base state is cleared; the game object's list is not touched.
void Component::ClearState()
{
    Super::ClearState();
    m_GameObject.SetObject(nullptr);
}

void Component::SetGameObjectInternal(GameObject* gameObject)
{
    // Sets this side only; AddComponentInternal, RemoveComponentAtIndex and Activate keep the game
    // object's side in step.
    m_GameObject.SetObject(gameObject);
}

// A detached component is never active, whatever its own state.
bool Component::IsActive() const
{
    GameObject* go = m_GameObject.Resolve();
    return go != nullptr && go->IsActive();
}

bool Component::SendMessageToGameObject(const MessageIdentifier& message, MessagePayload payload)
{
    // True once a game object exists, whether or not any component took the message.
    GameObject* go = m_GameObject.Resolve();
    if (go == nullptr)
        return false;
    go->SendMessage(message, payload);
    return true;
}

#ifdef QUARN_OBJECT_SERIALIZE_STANDIN
QUARN_STANDIN_OBJECT_SERIALIZE(Component)
#else
template<class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    // Base fields come first so every derived class that runs this first keeps the same field
    // order.
    Super::Transfer(transfer);
    transfer.Transfer(m_GameObject, "m_GameObject", 0x10061);
}
IMPLEMENT_OBJECT_SERIALIZE(Component)
// Derived classes in other files run this routine first: every kind is instantiated here.
template void Component::Transfer(TypeDescriptionTransfer&);
template void Component::Transfer(BinaryWriteTransfer&);
template void Component::Transfer(BinaryReadTransfer&);
template void Component::Transfer(ReferenceRemapTransfer&);
#endif

// --- GameObject

IMPLEMENT_CLASS(GameObject)

GameObject::GameObject(BaseAllocator* allocator, ObjectCreationMode mode)
    : EditorExtension(allocator, mode), m_Layer(0), m_Tag(0), m_IsActive(false), m_IsDestroying(false), m_MessageInterest(0),
      m_ActiveGONode(this)
{
}

// Unlinks from whichever active list holds the node so that list never points at freed memory.
GameObject::~GameObject()
{
    m_ActiveGONode.RemoveFromList();
}

// Recomputes interest (only when active and not destroying) and joins the list matching the loaded
// flag and tag.
void GameObject::AwakeAfterLoad(int awakeMode)
{
    MarkMessageInterestDirty();
    UpdateActiveListMembership();
}

void GameObject::Reset()
{
    Super::Reset();
    m_Tag = 0;
    m_Layer = 0;
}

void GameObject::ClearState()
{
    Super::ClearState();
    // Only forgets the entries; the components are neither unlinked nor deleted.
    m_Component.clear();
}

void GameObject::SetHideFlags(int flags)
{
    // Hide flags spread to every component that resolves; entries that do not resolve are skipped.
    Super::SetHideFlags(flags);
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Component* c = m_Component[i].second.Resolve())
            c->SetHideFlags(flags);
    }
}

Component& GameObject::GetComponentAtIndex(int index)
{
    // No range or null check here: the caller must pass a valid index of a resolvable entry.
    return *m_Component[(size_t)index].second.Resolve();
}

Component* GameObject::GetComponentPtrAtIndex(int index)
{
    if (index < 0 || (size_t)index >= m_Component.size())
        return nullptr;
    return m_Component[(size_t)index].second.Resolve();
}

// The recorded ID filters entries before any is resolved; an entry recorded as a derived class
// whose object is really a plain Component is then skipped by the second test.
Component* GameObject::GetComponentByClassID(ClassID classID)
{
    const ClassRegistry& registry = GetClassRegistry();
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (!registry.IsDerivedFromClassID(m_Component[i].first, classID))
            continue;
        Component* c = m_Component[i].second.Resolve();
        // The recorded ID may come from a file; the object's own class decides.
        if (c != nullptr && registry.IsDerivedFromClassID(c->GetClassID(), classID))
            return c;
    }
    return nullptr;
}

// Counts recorded IDs only, without resolving, so entries whose object is gone still count.
int GameObject::CountDerivedComponents(ClassID classID) const
{
    const ClassRegistry& registry = GetClassRegistry();
    int count = 0;
    for (const ComponentPair& p : m_Component)
    {
        if (registry.IsDerivedFromClassID(p.first, classID))
            ++count;
    }
    return count;
}

// A resolved entry matches by its stored pointer word, an unresolved one by instance ID, so the
// search resolves nothing; null or no match gives -1.
int GameObject::FindComponentIndex(const Component* component) const
{
    if (component == nullptr)
        return -1;
    InstanceID id = component->GetInstanceID();
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const CachedObjectRef& ref = m_Component[i].second;
        if ((ref.IsResolved() && ref.GetRawWord() == reinterpret_cast<uintptr_t>(component)) || (!ref.IsResolved() && ref.GetInstanceID() == id))
            return (int)i;
    }
    return -1;
}

void GameObject::AddComponentInternal(Component* component)
{
    // The class recorded now is the object's own; CheckConsistency rewrites it from the object
    // after loading.
    CachedRef<Component> ref;
    ref.SetObject(component);
    m_Component.push_back(ComponentPair(component->GetClassID(), ref));
    component->SetHideFlags(GetHideFlags());
    component->SetGameObjectInternal(this);
    // The awake mode follows the game object, so a component added to an active object is
    // activated at once.
    component->AwakeAfterLoad(IsActive() ? kActivateAwakeFromLoad : kDefaultAwakeFromLoad);
    SendMessage(kOnDidAddComponent, MessagePayload::FromObject(CLASS_Component, component));
    // Last, so the new component's mask is in the combined mask and every component hears of a
    // change.
    MarkMessageInterestDirty();
}

void GameObject::RemoveComponentAtIndex(int index)
{
    if (index < 0 || (size_t)index >= m_Component.size())
        return;
    // Resolved before erasing because the entry is gone afterwards; the component is detached, not
    // deleted.
    Component* component = m_Component[(size_t)index].second.Resolve();
    m_Component.erase(m_Component.begin() + index);
    if (component)
        component->SetGameObjectInternal(nullptr);
    MarkMessageInterestDirty();
}

void GameObject::Activate()
{
    // An already active object does nothing, so components are not awoken twice.
    if (m_IsActive)
        return;
    if (IsPrefab())
    {
        ErrorStringObject(std::string("Prefab GameObject's can not be made active! (") + GetName() + ")", GetInstanceID());
        return;
    }
    // Set before awaking so a component that asks IsActive during its awake already sees true.
    m_IsActive = true;
    // Hooks may add or remove components: the size is read again every round.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* c = m_Component[i].second.Resolve();
        if (c == nullptr)
            continue;
        c->SetGameObjectInternal(this);
        c->AwakeAfterLoad(kActivateAwakeFromLoad);
    }
    // Joins an active list only after every component has been awoken.
    UpdateActiveListMembership();
}

void GameObject::Deactivate(int deactivateMode)
{
    if (!m_IsActive)
        return;
    // Cleared first, so components see the game object as inactive while they deactivate.
    m_IsActive = false;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Component* c = m_Component[i].second.Resolve())
            c->Deactivate(deactivateMode);
    }
    m_ActiveGONode.RemoveFromList();
}

void GameObject::WillDestroyGameObject()
{
    // Set before deactivating, so any MarkMessageInterestDirty from here on only marks the mask
    // stale.
    m_IsDestroying = true;
    // Mode 3 is the destruction mode; an object that is already inactive skips this, but its
    // components still get WillDestroy below.
    Deactivate(3);
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Component* c = m_Component[i].second.Resolve())
            c->WillDestroy();
    }
}

void GameObject::UpdateActiveListMembership()
{
    // Always unlinks first, so a tag change moves the node between lists and an inactive object
    // ends in neither.
    m_ActiveGONode.RemoveFromList();
    if (!m_IsActive)
        return;
    ActiveGameObjectLists& lists = GetActiveGameObjectLists();
    if (m_Tag != 0)
        lists.tagged.push_back(m_ActiveGONode);
    else
        lists.untagged.push_back(m_ActiveGONode);
}

void GameObject::SetLayer(int layer)
{
    // Example: 32 would need bit 32 of GetLayerMask's 32-bit mask, so it is refused with an error.
    if (layer < 0 || layer >= 32)
    {
        ErrorStringObject("A game object can only be in one layer. The layer needs to be in the range [0...31]", GetInstanceID());
        return;
    }
    m_Layer = (uint32_t)layer;
    SendMessage(kOnLayersChanged, MessagePayload());
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    UpdateActiveListMembership();
    // A tag change sends the same layers-changed message as SetLayer.
    SendMessage(kOnLayersChanged, MessagePayload());
}

void GameObject::SendMessage(const MessageIdentifier& message, MessagePayload payload)
{
    MessageHandler& handler = GetMessageHandler();
    const int messageID = message.messageID;
    // Unknown message IDs are dropped without an error, before any kind check.
    if (messageID < 0 || messageID >= handler.GetMessageCount())
        return;
    // A handler reads the value as the message's kind says; a value of another kind is never delivered.
    if (payload.kind != message.parameterClassId && !(payload.kind == 0 && payload.value == 0))
    {
        // An empty payload, kind 0 and value 0, passes for any message; any other mismatch is
        // logged with both kinds and reaches no component.
        ErrorStringObject(std::string("The message: ") + message.messageName + " was sent with a parameter of another type: " +
                              std::to_string(payload.kind) + " != " + std::to_string(message.parameterClassId) + ".",
                          GetInstanceID());
        return;
    }
    // Handlers may add or remove components: the size is read again every round.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        // The recorded ID is checked against the support table first, so an entry is resolved only
        // when its class could take the message.
        if (!handler.HasMessageCallback(m_Component[i].first, messageID))
            continue;
        Component* c = m_Component[i].second.Resolve();
        if (c == nullptr)
            continue;
        // Dispatch by the component's own class so a handler never sees an object of another class.
        ClassID real = c->GetClassID();
        // Example: the recorded class supports the message but the real class does not, so the
        // entry is skipped; when both IDs match, the first check suffices.
        if (real != m_Component[i].first && !handler.HasMessageCallback(real, messageID))
            continue;
        // The handler gets this call's payload by reference, so a change it makes is what later
        // components receive.
        handler.HandleMessage(c, real, messageID, payload);
    }
}

bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    MessageHandler& handler = GetMessageHandler();
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        // Same recorded-ID prefilter as SendMessage, then asks with the real class and stops at
        // the first component that would handle it; no payload kind is checked.
        if (!handler.HasMessageCallback(m_Component[i].first, message.messageID))
            continue;
        Component* c = m_Component[i].second.Resolve();
        if (c != nullptr && handler.WillHandleMessage(c, c->GetClassID(), message.messageID))
            return true;
    }
    return false;
}

uint32_t GameObject::UpdateMessageInterest()
{
    // Starts at 0, so a game object without resolvable components has interest 0.
    uint32_t mask = 0;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Component* c = m_Component[i].second.Resolve())
            mask |= c->GetMessageInterestMask();
    }
    m_MessageInterest = mask;
    return mask;
}

void GameObject::MarkMessageInterestDirty()
{
    uint32_t old = m_MessageInterest;
    // Stale is stored first, so an inactive or destroying object stays stale and
    // GetMessageInterest recomputes on demand.
    m_MessageInterest = kInterestStale;
    if (m_IsDestroying || !m_IsActive)
        return;
    uint32_t now = UpdateMessageInterest();
    // Components are told only when the mask changed; when old was the stale value, any other mask
    // counts as a change.
    if (now == old)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Component* c = m_Component[i].second.Resolve())
            c->OnMessageInterestChanged(now);
    }
}

void GameObject::RemoveEntryForRepair(size_t index, const std::string& message)
{
    ErrorStringObject(message, GetInstanceID());
    // Callers do not advance their index after this, because the next entry shifts into the erased
    // slot.
    m_Component.erase(m_Component.begin() + (long)index);
}

void GameObject::CheckConsistency()
{
    Super::CheckConsistency();

    // Pass one drops entries whose instance ID names no available object, before anything is
    // resolved.
    for (size_t i = 0; i < m_Component.size();)
    {
        if (!IsObjectAvailable(m_Component[i].second.GetInstanceID()))
        {
            RemoveEntryForRepair(i, "Component " + ::GetClassName(m_Component[i].first) +
                                        " could not be loaded when loading game object. Cleaning up!");
            continue;
        }
        ++i;
    }

    // Pass two resolves every remaining entry through the base CachedObjectRef before pass three
    // examines any of them.
    for (size_t i = 0; i < m_Component.size(); ++i)
        m_Component[i].second.CachedObjectRef::Resolve();

    for (size_t i = 0; i < m_Component.size();)
    {
        Object* object = m_Component[i].second.CachedObjectRef::Resolve();
        if (object == nullptr)
        {
            RemoveEntryForRepair(i, "Failed to load component (" + ::GetClassName(m_Component[i].first) + ")! Removing it!");
            continue;
        }
        // A file may point an entry at an object that is no component at all.
        if (!object->IsDerivedFrom(CLASS_Component))
        {
            RemoveEntryForRepair(i, std::string("Failed to load component (") + object->GetClassName() + ")! Removing it!");
            continue;
        }
        Component* component = static_cast<Component*>(object);
        // A component claimed by another game object is dropped from this list and hidden with the
        // internal flag, not deleted.
        if (component->GetGameObjectInstanceID() != GetInstanceID())
        {
            RemoveEntryForRepair(i, std::string("Failed to load component (") + component->GetClassName() + ")! Removing it!");
            component->SetHideFlags(kHideFlagsHiddenInternal);
            continue;
        }
        // Tables are indexed by the recorded ID: it must be the component's real class.
        m_Component[i].first = component->GetClassID();
        ++i;
    }

    // Counted after the repairs, so a Transform entry removed above triggers a new one; only the
    // exact Transform ID counts.
    bool hasTransform = false;
    for (const ComponentPair& p : m_Component)
        hasTransform |= p.first == CLASS_Transform;
    if (!hasTransform)
    {
        ErrorStringObject("Transform component could not be found on game object. Adding one!", GetInstanceID());
        // The result is not checked; the default hook appends through AddComponentInternal.
        gAddComponentHook(*this, CLASS_Transform);
    }

    // Last, so the mask covers the repaired list including any added Transform.
    MarkMessageInterestDirty();
}

#ifdef QUARN_OBJECT_SERIALIZE_STANDIN
QUARN_STANDIN_OBJECT_SERIALIZE(GameObject)
#else
template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Component, "m_Component", 0x10061);
    TRANSFER(m_Layer);
    TRANSFER(m_Name);
    TRANSFER(m_Tag);
    // Goes through a one-byte temporary so one routine writes and reads it; reading sets the flag
    // without Activate, and any nonzero byte means active.
    UInt8 active = m_IsActive ? 1 : 0;
    transfer.Transfer(active, "m_IsActive", 1);
    m_IsActive = active != 0;
}
IMPLEMENT_OBJECT_SERIALIZE(GameObject)
// Derived classes in other files run this routine first: every kind is instantiated here.
template void GameObject::Transfer(TypeDescriptionTransfer&);
template void GameObject::Transfer(BinaryWriteTransfer&);
template void GameObject::Transfer(BinaryReadTransfer&);
template void GameObject::Transfer(ReferenceRemapTransfer&);
#endif
} // namespace Quarn
