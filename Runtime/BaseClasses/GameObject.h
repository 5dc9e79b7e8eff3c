#pragma once
// Game objects and the components they hold. A game object owns an ordered list of components and
// routes messages to them; a component belongs to at most one game object.
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

namespace Quarn
{
class GameObject;

class Component : public EditorExtension
{
    REGISTER_DERIVED_CLASS(Component, EditorExtension)
    DECLARE_OBJECT_SERIALIZE(Component)
public:
    Component(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Component() override;

    // Messages this component wants its game object to route to it (a bit mask).
    virtual uint32_t GetMessageInterestMask() const { return 0; }
    virtual void OnMessageInterestChanged(uint32_t combinedMask) {}
    // Called before the component is removed and deleted.
    virtual void WillDestroy() {}
    // Called when the game object is deactivated (0 script, 1 level switch, 3 destruction).
    virtual void Deactivate(int deactivateMode) {}

    void AwakeAfterLoad(int awakeMode) override {}
    const char* GetName() const override;
    void SetName(const char* name) override;
    void ClearState() override;

    GameObject* GetGameObjectPtr() const;
    GameObject& GetGameObject() const { return *GetGameObjectPtr(); }
    InstanceID GetGameObjectInstanceID() const { return m_GameObject.GetInstanceID(); }
    // Internal link; GameObject::AddComponentInternal and RemoveComponentAtIndex keep both sides in step.
    void SetGameObjectInternal(GameObject* gameObject);

    bool IsActive() const;
    // False, sending nothing, without a game object.
    bool SendMessageToGameObject(const MessageIdentifier& message, MessagePayload payload = MessagePayload());

    // The first component of this component's game object derived from T, or null.
    template<class T> T* QueryComponent() const;

protected:
    friend class GameObject;
    mutable CachedRef<GameObject> m_GameObject;
};

class GameObject : public EditorExtension
{
    REGISTER_DERIVED_CLASS(GameObject, EditorExtension)
    DECLARE_OBJECT_SERIALIZE(GameObject)
public:
    typedef std::pair<ClassID, CachedRef<Component>> ComponentPair;
    typedef std::vector<ComponentPair> Container;

    GameObject(BaseAllocator* allocator, ObjectCreationMode mode);
    ~GameObject() override;

    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override { m_Name = name ? name : ""; }
    void ClearState() override;
    void SetHideFlags(int flags) override;

    // --- Components.
    int GetComponentCount() const { return (int)m_Component.size(); }
    Component& GetComponentAtIndex(int index);
    Component* GetComponentPtrAtIndex(int index);
    ClassID GetComponentClassIDAtIndex(int index) const { return m_Component[index].first; }
    Container& GetComponentContainer() { return m_Component; }
    // First component, in list order, whose recorded class derives from classID; null when none.
    Component* GetComponentByClassID(ClassID classID);
    template<class T> T* QueryComponent() { return static_cast<T*>(GetComponentByClassID(T::GetClassIDStatic())); }
    template<class T> T& GetComponent() { return *QueryComponent<T>(); }
    int CountDerivedComponents(ClassID classID) const;
    int FindComponentIndex(const Component* component) const;
    void AddComponentInternal(Component* component);
    void RemoveComponentAtIndex(int index);

    // --- Activation.
    bool IsActive() const { return m_IsActive; }
    bool IsDestroying() const { return m_IsDestroying; }
    void Activate();
    void Deactivate(int deactivateMode = 0);
    void WillDestroyGameObject();
    void UpdateActiveListMembership();
    ListNode<GameObject>& GetActiveListNode() { return m_ActiveGONode; }
    // Sets the stored flag without any hook (loading and cloning fill fields this way).
    void SetActiveFlagRaw(bool active) { m_IsActive = active; }

    // --- Layer and tag.
    uint32_t GetLayer() const { return m_Layer; }
    // A layer read from a damaged file may lie outside 0..31: such an object is in no layer.
    uint32_t GetLayerMask() const { return m_Layer < 32 ? 1u << m_Layer : 0u; }
    // Refuses layers outside 0..31 with an error, keeping the old layer.
    void SetLayer(int layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);
    bool IsStatic() const { return false; }
    void SetIsStatic(bool) {}

    // --- Messages.
    void SendMessage(const MessageIdentifier& message, MessagePayload payload = MessagePayload());
    bool WillHandleMessage(const MessageIdentifier& message);
    // The OR of the components' interest masks; recomputed when stale.
    uint32_t GetMessageInterest() { return m_MessageInterest == kInterestStale ? UpdateMessageInterest() : m_MessageInterest; }
    uint32_t GetMessageInterestRaw() const { return m_MessageInterest; }
    uint32_t UpdateMessageInterest();
    void MarkMessageInterestDirty();

    static constexpr uint32_t kInterestStale = 0xFFFFFFFFu;

private:
    void RemoveEntryForRepair(size_t index, const std::string& message);

    Container m_Component;
    uint32_t m_Layer;
    uint16_t m_Tag;
    bool m_IsActive;
    bool m_IsDestroying;
    uint32_t m_MessageInterest;
    std::string m_Name;
    ListNode<GameObject> m_ActiveGONode;
};

inline GameObject* Component::GetGameObjectPtr() const
{
    return m_GameObject.Resolve();
}

template<class T>
T* Component::QueryComponent() const
{
    GameObject* go = m_GameObject.Resolve();
    return go ? go->QueryComponent<T>() : nullptr;
}

// The two lists of active game objects: tagged (tag not 0) and untagged.
struct ActiveGameObjectLists
{
    List<ListNode<GameObject>> tagged;
    List<ListNode<GameObject>> untagged;
};
ActiveGameObjectLists& GetActiveGameObjectLists();

// How a game object's consistency check adds a missing Transform. The game-object utility installs
// its AddComponent here; the default creates the component and adds it directly.
typedef Component* (*AddComponentHook)(GameObject& gameObject, ClassID classID);
void SetAddComponentHook(AddComponentHook hook);
} // namespace Quarn

using Quarn::Component;
using Quarn::GameObject;
