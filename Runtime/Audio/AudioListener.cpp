/*
 * Keeps the kit's listener in step with its game object. On registration the listener seeds its
 * last position, joins the manager's listener list and moves its filter DSPs under the master
 * group. Each Update or FixedUpdate pass first settles, once, whether velocity is measured per
 * frame or per fixed step. Only the matching pass sends the manager the position, the velocity
 * from the position change, and the forward and up directions.
 */
#include "Runtime/Audio/AudioListener.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_CLASS(AudioListener)

namespace
{
// Zero when there is no time manager, which makes the measured velocity zero for that pass.
float InverseDeltaTimeOfThisPass()
{
    TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetInvDeltaTime() : 0.0f;
}
} // namespace

AudioListener::AudioListener(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_LastPosition(Vector3f::zero), m_LastVelocity(Vector3f::zero),
      m_VelocityUpdateMode(AudioManager::kVelocityUnknown), m_ListNode(this)
{
}

AudioListener::~AudioListener()
{
    m_ListNode.RemoveFromList();
}

void AudioListener::RegisterWithUpdateManagers()
{
    // Seeding the last position keeps the first velocity from measuring a jump from the origin.
    if (Transform* t = QueryComponent<Transform>())
        m_LastPosition = t->GetPosition();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddListener(*this);
    ApplyFilters();
}

void AudioListener::UnregisterFromUpdateManagers()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveListener(*this);
    m_ListNode.RemoveFromList();
}

void AudioListener::SettleVelocityUpdateMode()
{
    // Decided once, on the first pass that finds a game object, so a rigid body added later does
    // not change the mode.
    if (m_VelocityUpdateMode == AudioManager::kVelocityUnknown && GetGameObjectPtr())
        m_VelocityUpdateMode = AudioManager::GetVelocityUpdateMode(GetGameObject());
}

void AudioListener::Update()
{
    SettleVelocityUpdateMode();
    if (m_VelocityUpdateMode == AudioManager::kVelocityPerFrame)
        Update3DAttributes();
}

void AudioListener::FixedUpdate()
{
    SettleVelocityUpdateMode();
    if (m_VelocityUpdateMode == AudioManager::kVelocityFixedStep)
        Update3DAttributes();
}

void AudioListener::Update3DAttributes()
{
    Transform* t = QueryComponent<Transform>();
    AudioManager* manager = GetAudioManagerPtr();
    if (!t || !manager)
        return;
    const Vector3f position = t->GetPosition();
    // The time manager's inverse step belongs to the pass running now (the fixed one in FixedUpdate).
    m_LastVelocity = (position - m_LastPosition) * InverseDeltaTimeOfThisPass();
    // These are local +Z and +Y taken into world space; NormalizeSafe guards against a zero-length
    // direction.
    const Vector3f forward = NormalizeSafe(t->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
    const Vector3f up = NormalizeSafe(t->TransformDirection(Vector3f(0.0f, 1.0f, 0.0f)));
    manager->SetListenerAttributes(position, m_LastVelocity, forward, up);
    m_LastPosition = position;
}

void AudioListener::ApplyFilters()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        AudioFilters::MoveFilterDSPs(*this, manager->GetMasterGroup());
}

void AudioListener::ReleaseFilters()
{
    AudioFilters::ReleaseFilterDSPs(*this);
}

template<class TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(AudioListener)
