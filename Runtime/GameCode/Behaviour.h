#pragma once
// A component that can be switched on and off and may take part in the per-frame update lists.
// It is in its lists exactly while it is enabled and its game object is active.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/BehaviourManager.h"

class Behaviour : public Quarn::Component
{
    REGISTER_DERIVED_ABSTRACT_CLASS(Behaviour, Quarn::Component)
    DECLARE_OBJECT_SERIALIZE(Behaviour)
public:
    Behaviour(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Behaviour() override;

    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void SetEnabled(bool enabled);
    // Concrete behaviours join (and leave) the lists they need here: an update manager's bucket
    // through AddBehaviour, or lists of their own subsystem.
    virtual void RegisterWithUpdateManagers() {}
    virtual void UnregisterFromUpdateManagers() {}

    void AwakeAfterLoad(int awakeMode) override;
    void Deactivate(int deactivateMode) override;

    bool GetEnabled() const { return m_Enabled != 0; }
    // True while the behaviour is in its update lists (enabled and its game object active).
    bool IsAddedToManager() const { return m_IsRegistered; }
    // Joins or leaves the lists so that registration matches "active and enabled".
    void UpdateEnabledState(bool active);

private:
    // Stored as a byte: that is its serialized type.
    UInt8 m_Enabled;
    bool m_IsRegistered;
};
