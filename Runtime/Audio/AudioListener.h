#pragma once
// The ear: gives the kit the position, velocity and orientation of its game object. Sources measure
// their distance curves against the listener added last.
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/Math/Vector3.h"

class AudioListener : public AudioBehaviour
{
    REGISTER_DERIVED_CLASS(AudioListener, AudioBehaviour)
    DECLARE_OBJECT_SERIALIZE(AudioListener)
public:
    AudioListener(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AudioListener() override;

    void RegisterWithUpdateManagers() override;
    void UnregisterFromUpdateManagers() override;
    void Update() override;
    void FixedUpdate() override;

    void Update3DAttributes();
    void ApplyFilters();
    void ReleaseFilters();

    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    // The velocity given to the kit at the last update (for tests and tools).
    const Vector3f& GetLastVelocity() const { return m_LastVelocity; }

private:
    friend class AudioManager;
    void SettleVelocityUpdateMode();

    Vector3f m_LastPosition;
    Vector3f m_LastVelocity;
    int m_VelocityUpdateMode;
    ListNode<AudioListener> m_ListNode;
};
