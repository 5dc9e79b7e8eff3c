/*
 * Implements the animation component: it keeps one AnimationState per clip, plays, cross-fades and
 * queues them, and each update advances the states, starts due queued clones and samples the
 * result into bound targets. States are built lazily from the clip list, and any change to states
 * or bindings sets m_DirtyMask bits and resets m_ActiveStateCount, so the active set and bindings
 * are worked out again before the next sample. Binding resolves each distinct curve of all clips
 * against the hierarchy under the component's Transform and watches the bound objects for
 * destruction. Culling follows either the renderers of the hierarchy, through a process-wide owner
 * map so a renderer drives one animation, or a scene bounds test. Both feed SetVisible, which
 * decides through RegisterWithUpdateManagers whether the component sits in the manager's
 * fixed-step or per-frame list.
 */
#include "Runtime/Animation/Animation.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/AnimationBlend.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Source tag passed with every message this file logs.
const char* const kAnimationLogSource = "Runtime/Animation/Animation";

void PostInitializeAnimation()
{
    // Runs once the class is registered, through IMPLEMENT_CLASS_FULL below, so clip changes are
    // routed to AnimationState::OnClipChanged.
    AnimationClip::SetClipChangedCallback(&AnimationState::OnClipChanged);
}

// Which animation a renderer's visibility drives (a renderer serves at most one).
std::map<Object*, Animation*>& CullingRendererOwners()
{
    // Function-local static, created on first use. SetupCullingRenderers adds entries;
    // ClearCullingRenderers removes only its own entries, while RemoveCullingRenderer erases the
    // entry unconditionally.
    static std::map<Object*, Animation*> owners;
    return owners;
}

// Stays null until SetRendererVisibleQuery is called; while null, UpdateVisibilityFromRenderers
// finds every renderer invisible.
Animation::RendererVisibleQuery gRendererVisibleQuery = nullptr;

bool IsRendererClassRegistered()
{
    // When no renderer class is registered, SetupCullingRenderers skips the hierarchy walk
    // entirely.
    return GetClassRegistry().FindClassRecord(kRendererClassID) != nullptr;
}

std::string CouldNotBePlayedMessage(const AnimationState& state)
{
    return "The animation state " + state.GetName() +
           " could not be played because it is not attached to the animation component!\nYou have to provide an "
           "animation state that is attached to the same animation component.";
}
} // namespace

IMPLEMENT_CLASS_FULL(Animation, nullptr, PostInitializeAnimation, nullptr)

// One object per component answers both culling sources: the renderers of its hierarchy (culling by
// renderers) and the scene's bounds test (culling by clip or user bounds).
class AnimationCullingHooks final : public RendererVisibilityListener, public AnimationCullingRecord
{
public:
    // Holds a plain reference: the owner owns this object through m_CullingHooks, so the hooks
    // never outlive it.
    explicit AnimationCullingHooks(Animation& owner) : m_Owner(owner) {}

    void SetVisibleByRenderers(bool visible) override { m_Owner.SetVisibleByRenderers(visible); }
    void UpdateVisibilityFromRenderers() override { m_Owner.UpdateVisibilityFromRenderers(); }
    void RemoveCullingRenderer(Renderer& renderer) override { m_Owner.RemoveCullingRenderer(&renderer); }

    int GetLayer() const override
    {
        const GameObject* go = m_Owner.GetGameObjectPtr();
        // Layer 0 when the component has no game object.
        return go ? int(go->GetLayer()) : 0;
    }
    AABB GetCullingWorldBounds() const override { return m_Owner.GetCullingWorldAABB(); }
    void SetVisible(bool visible) override { m_Owner.SetVisibleByScene(visible); }

private:
    Animation& m_Owner;
};

// Starts invisible, always animating, with no states; the hooks are made here so joining and
// leaving scene culling can use them unconditionally.
Animation::Animation(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_WrapMode(0), m_PlayAutomatically(true), m_AnimatePhysics(false), m_Visible(false),
      m_CullingType(kCulling_AlwaysAnimate), m_TransformChangedMask(0), m_ActiveStates{}, m_ActiveStateCount(0),
      m_SingleStateFloatStates(0),
      m_DirtyMask(0), m_AnimationManagerNode(this), m_ClipBounds(Vector3f::zero, Vector3f::zero),
      m_UserAABB(Vector3f::zero, Vector3f::zero), m_ObservingTargets(false),
      m_CullingHooks(std::make_unique<AnimationCullingHooks>(*this))
{
}

Animation::~Animation()
{
    // Detaches from renderers and the scene first so no visibility callback reaches a
    // half-destroyed component, then frees states, drops bindings (which also stops observing
    // targets) and leaves the manager list.
    ClearCullingRenderers();
    LeaveSceneCulling();
    DestroyStates();
    InvalidateBoundCurves();
    m_AnimationManagerNode.RemoveFromList();
}

template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Field order fixes the serialized layout; Align pads after the two bool fields before the int
    // culling type.
    transfer.SetVersion(3);
    transfer.Transfer(m_Animation, "m_Animation", 0x800);
    transfer.Transfer(m_Animations, "m_Animations", 0x800);
    transfer.Transfer(m_WrapMode, "m_WrapMode", 0);
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", 0x800);
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics", 0);
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType", 0);
    transfer.Transfer(m_UserAABB, "m_UserAABB", kHideInEditorMask);
}
IMPLEMENT_OBJECT_SERIALIZE(Animation)

// --- Life cycle.

void Animation::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Culling is torn down and rebuilt for the loaded culling type, so a reload never leaves stale
    // renderer listeners or a double scene registration.
    ClearCullingRenderers();
    LeaveSceneCulling();
    if (m_CullingType == kCulling_BasedOnClipBounds || m_CullingType == kCulling_BasedOnUserBounds)
    {
        // Clip bounds are computed before joining so the first scene bounds query already sees
        // them.
        if (m_CullingType == kCulling_BasedOnClipBounds)
            RecomputeClipBounds();
        JoinSceneCulling();
    }
    else if (m_CullingType == kCulling_BasedOnRenderers && !m_AnimationStates.empty())
        SetupCullingRenderers();

    GameObject* go = GetGameObjectPtr();
    // The default clip plays, stopping all layers, only for the listed awake modes and an active
    // game object.
    if (m_PlayAutomatically && (awakeMode & (0x1 | 0x4 | 0x8)) != 0 && go && go->IsActive())
        PlayDefault(kStopAll);
}

void Animation::Deactivate(int deactivateMode)
{
    // A level unload leaves the animation as it is; the object goes away with the level.
    if (deactivateMode == 1)
        return;
    // Stopping and dropping bindings means a later activation binds again against the current
    // hierarchy.
    StopAll();
    InvalidateBoundCurves();
}

void Animation::RegisterWithUpdateManagers()
{
    // Removing first keeps the node in at most one list and lets a repeat call move it between the
    // fixed and frame lists.
    m_AnimationManagerNode.RemoveFromList();
    GameObject* go = GetGameObjectPtr();
    // Stays out of both lists when disabled, culled (not visible and not always animating),
    // inactive or without states.
    if (!GetEnabled() || !(m_Visible || m_CullingType == kCulling_AlwaysAnimate) || go == nullptr || !go->IsActive() ||
        m_AnimationStates.empty())
        return;
    AnimationManager* manager = GetAnimationManagerPtr();
    if (manager == nullptr)
        return;
    if (m_AnimatePhysics)
        manager->GetFixedAnimations().push_back(m_AnimationManagerNode);
    else
        manager->GetFrameAnimations().push_back(m_AnimationManagerNode);
}

void Animation::UnregisterFromUpdateManagers()
{
    m_AnimationManagerNode.RemoveFromList();
}

void Animation::SetAnimatePhysics(bool value)
{
    m_AnimatePhysics = value;
    // Only moves the node when it is already registered; an unregistered component stays out.
    if (m_AnimationManagerNode.IsInList())
        RegisterWithUpdateManagers();
}

void Animation::SetCullingType(int type)
{
    m_CullingType = type;
    ClearCullingRenderers();
    LeaveSceneCulling();
    // Same culling reset as AwakeAfterLoad.
    if (type == kCulling_BasedOnClipBounds || type == kCulling_BasedOnUserBounds)
    {
        if (type == kCulling_BasedOnClipBounds)
            RecomputeClipBounds();
        JoinSceneCulling();
    }
    // SetupCullingRenderers may switch the type to always animate and registers itself; the other
    // types register here, which applies the visibility rule to the new type.
    if (type == kCulling_BasedOnRenderers && !m_AnimationStates.empty())
        SetupCullingRenderers();
    else
        RegisterWithUpdateManagers();
}

// --- States.

void Animation::BuildAnimationStates()
{
    // No-op once states exist or when there are no clips, so lookups can call it freely; if every
    // clip reference is null the list stays empty and each call tries again.
    if (!m_AnimationStates.empty() || m_Animations.empty())
        return;
    DestroyStates();
    m_AnimationStates.reserve(m_Animations.size());
    const double now = GetAnimationGlobalTime();
    for (PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = reference;
        if (clip == nullptr)
            continue;
        AnimationState* state = new AnimationState();
        m_AnimationStates.push_back(state);
        // The clip's own wrap mode wins when nonzero; otherwise the component's.
        state->Init(clip->GetName(), clip, now, clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode, false);
    }
    if (m_CullingType == kCulling_BasedOnRenderers)
        SetupCullingRenderers();
    // New states need new curve bindings before sampling.
    m_DirtyMask |= kRebindDirtyMask;
    RegisterWithUpdateManagers();
}

void Animation::AddClip(AnimationClip& clip)
{
    m_Animations.push_back(&clip);
    // Before states are built only the clip list changes; BuildAnimationStates makes the state
    // later.
    if (m_AnimationStates.empty())
        return;
    AnimationState* state = new AnimationState();
    m_AnimationStates.push_back(state);
    state->Init(clip.GetName(), &clip, GetAnimationGlobalTime(), clip.GetWrapMode() != 0 ? clip.GetWrapMode() : m_WrapMode,
                false);
    m_DirtyMask |= kRebindDirtyMask | kLayersDirtyMask;
}

AnimationState* Animation::FindState(AnimationState* state)
{
    // Confirms the pointer belongs to this component by identity, building states first.
    BuildAnimationStates();
    for (AnimationState* s : m_AnimationStates)
        if (s == state)
            return s;
    return nullptr;
}

AnimationState* Animation::FindStateByClip(AnimationClip* clip)
{
    BuildAnimationStates();
    // The first state in list order wins; a queued clone shares its clip with its original.
    for (AnimationState* s : m_AnimationStates)
        if (s->GetClip() == clip)
            return s;
    return nullptr;
}

AnimationState* Animation::FindStateByName(const std::string& name)
{
    BuildAnimationStates();
    for (AnimationState* s : m_AnimationStates)
        if (s->GetName() == name)
            return s;
    return nullptr;
}

AnimationState* Animation::CloneState(AnimationState* state)
{
    // Only states of this component can be cloned.
    if (state == nullptr || FindState(state) == nullptr)
        return nullptr;
    AnimationState* clone = new AnimationState();
    clone->Init(state->GetName() + " - Queued Clone", state->GetClip(), GetAnimationGlobalTime(), state->GetWrapMode(), true);
    clone->SetParentName(state->GetName());
    clone->SetLayer(state->GetLayer());
    // The clone reuses the original's bound curves, so clearing its dirty mask keeps it from
    // forcing a rebind; only the layer order is marked dirty.
    clone->ShareCurves(*state);
    clone->ClearDirtyMask();
    m_AnimationStates.push_back(clone);
    m_DirtyMask |= kLayersDirtyMask;
    return clone;
}

void Animation::DestroyStates()
{
    // Queued entries point at states in this list, so they are cleared with it, and the active set
    // is reset because its pointers are gone.
    for (AnimationState* state : m_AnimationStates)
        delete state;
    m_AnimationStates.clear();
    m_Queued.clear();
    m_ActiveStateCount = 0;
}

// --- Playing.

void Animation::CrossFade(AnimationState& target, float fadeLength, int playMode, bool stopQueued)
{
    // found becomes true only when the target is in this component's list; with kStopAll every
    // state takes part, otherwise only states on the target's layer.
    bool found = false;
    for (AnimationState* state : m_AnimationStates)
    {
        if (!(playMode & kStopAll) && state->GetLayer() != target.GetLayer())
            continue;
        if (state == &target)
        {
            state->SetEnabled(true);
            // Fades of 0.001 or less are immediate: the target jumps to weight 1 and the others
            // stop at weight 0, which is what Play gets with a zero fade.
            if (fadeLength > 0.001f)
                state->FadeTo(1.0f, fadeLength, false);
            else
                state->SetWeight(1.0f);
            state->SetFadeOutLength(fadeLength);
            found = true;
        }
        else if (fadeLength > 0.001f)
            state->FadeTo(0.0f, fadeLength, true);
        else
        {
            state->Stop();
            state->SetWeight(0.0f);
        }
    }
    if (stopQueued)
    {
        // Index loop because matching entries are erased in place; each removed clone is stopped
        // and marked so the update deletes it.
        for (size_t i = 0; i < m_Queued.size();)
        {
            QueuedAnimation& queued = m_Queued[i];
            if ((queued.playMode & kStopAll) || queued.state->GetLayer() == target.GetLayer())
            {
                queued.state->Stop();
                queued.state->MarkForCleanup();
                m_Queued.erase(m_Queued.begin() + (std::ptrdiff_t)i);
            }
            else
                ++i;
        }
    }
    if (!found)
        LogMessageString(CouldNotBePlayedMessage(target), 0, kAnimationLogSource, 521, kLogModeError, GetInstanceID());
}

void Animation::Play(AnimationState& state, int playMode)
{
    // Queued play becomes a zero-length queued cross-fade on the same layer; other modes
    // cross-fade at once and drop conflicting queued entries.
    if (playMode == kPlayQueued)
        QueueCrossFade(state, 0.0f, false, kStopSameLayer);
    else
        CrossFade(state, 0.0f, playMode, true);
}

bool Animation::PlayDefault(int playMode)
{
    // The default clip must also appear in the clips list; otherwise the lookup fails, a message
    // is logged and false is returned.
    AnimationClip* clip = m_Animation;
    if (clip == nullptr)
        return false;
    AnimationState* state = FindStateByClip(clip);
    if (state == nullptr)
    {
        LogMessageString("Default clip could not be found in attached animations list.", 0, kAnimationLogSource, 405,
                         kLogModeLog, GetInstanceID());
        return false;
    }
    Play(*state, playMode);
    return true;
}

AnimationState* Animation::QueueCrossFade(AnimationState& state, float fadeLength, bool playNow, int playMode)
{
    // Always works on a clone, so the original can keep playing while the clone waits; it gets
    // auto cleanup so it is removed once done.
    AnimationState* clone = CloneState(&state);
    if (clone == nullptr)
    {
        LogMessageString(CouldNotBePlayedMessage(state), 0, kAnimationLogSource, 529, kLogModeError, GetInstanceID());
        return nullptr;
    }
    clone->SetAutoCleanup();
    // Playing now cross-fades immediately; otherwise UpdateQueuedAnimations starts it when the
    // states it replaces are about to end.
    if (playNow)
        CrossFade(*clone, fadeLength, playMode, true);
    else
        m_Queued.push_back({playMode, fadeLength, clone});
    return clone;
}

void Animation::StopAll()
{
    for (AnimationState* state : m_AnimationStates)
        state->Stop();
    // Queued clones never started, so stopping them does not mark them: they would stay in the
    // state list forever. They go at the next update.
    for (QueuedAnimation& queued : m_Queued)
        queued.state->MarkForCleanup();
    m_Queued.clear();
}

void Animation::SyncLayer(int layer)
{
    // Averages normalized speed and time over enabled states of the layer, weighted by clamped
    // weight, then scales back by each length. Example: weights 1 and 1, lengths 2 and 4, times 1
    // and 1: timeSum = 0.5 + 0.25 = 0.75, average 0.375, new times 0.75 and 1.5.
    float weightSum = 0.0f, speedSum = 0.0f, timeSum = 0.0f;
    for (AnimationState* state : m_AnimationStates)
    {
        if (!state->IsEnabled() || state->GetLayer() != layer)
            continue;
        const float w = std::max(state->GetWeight(), 0.0f);
        const float length = state->GetLength();
        weightSum += w;
        speedSum += w * state->GetSpeed() / length;
        timeSum += w * (float)state->GetTime() / length;
    }
    // A layer with no real weight is left unchanged.
    if (!(weightSum > 0.0001f))
        return;
    for (AnimationState* state : m_AnimationStates)
    {
        if (!state->IsEnabled() || state->GetLayer() != layer)
            continue;
        const float length = state->GetLength();
        state->SetSyncedSpeed(speedSum / weightSum * length);
        state->SetTime(timeSum / weightSum * length);
    }
}

bool Animation::IsPlaying()
{
    for (AnimationState* state : m_AnimationStates)
        if (state->IsEnabled())
            return true;
    return false;
}

bool Animation::IsLayerPlaying(int layer)
{
    for (AnimationState* state : m_AnimationStates)
        if (state->IsEnabled() && state->GetLayer() == layer)
            return true;
    return false;
}

// --- The update.

bool Animation::UpdateQueuedAnimations()
{
    bool started = false;
    for (size_t i = 0; i < m_Queued.size();)
    {
        // Copied by value because the entry is erased before it is used.
        const QueuedAnimation queued = m_Queued[i];
        double remaining = 0.0;
        for (AnimationState* state : m_AnimationStates)
        {
            if (!state->IsEnabled())
                continue;
            if (!(queued.playMode & kStopAll) && state->GetLayer() != queued.state->GetLayer())
                continue;
            // Remaining time is the longest left among enabled states it would replace; any other
            // wrap mode counts as endless, so the entry waits until those states stop.
            if (state->GetWrapMode() == kWrapDefault || state->GetWrapMode() == kWrapOnce)
                remaining = std::max(remaining, (double)state->GetRange().second - state->GetTime());
            else
                remaining = kInfinity;
        }
        remaining = std::max(remaining, 0.0);
        // Starts once the fade covers the rest: a 0.3 fade with 0.25 left begins now. With no
        // enabled competing state, remaining is 0 and it starts at once.
        if ((double)queued.fadeLength >= remaining)
        {
            m_Queued.erase(m_Queued.begin() + (std::ptrdiff_t)i);
            // Passes false so other queued entries stay queued; the index is not advanced because
            // the vector shifted.
            CrossFade(*queued.state, queued.fadeLength, queued.playMode, false);
            started = true;
        }
        else
            ++i;
    }
    return started;
}

void Animation::UpdateAnimation(double time)
{
    // Synced layers are aligned before the states advance.
    for (int layer : m_SyncedLayers)
        SyncLayer(layer);

    // States that stopped this update get one final sample; few ever stop at once.
    AnimationState* stoppedInline[kMaxActiveStates];
    // Overflow beyond the fixed array keeps the common case free of heap allocation.
    std::vector<AnimationState*> stoppedOverflow;
    int stoppedCount = 0;
    bool needsSampling = false;
    for (size_t i = 0; i < m_AnimationStates.size();)
    {
        AnimationState* state = m_AnimationStates[i];
        // A true result from UpdateAnimationState marks a state that stopped this update; states
        // about to be cleaned up get no final sample.
        if (state->IsEnabled() && state->UpdateAnimationState(time, *this) && !state->ShouldCleanup())
        {
            if (stoppedCount < kMaxActiveStates)
                stoppedInline[stoppedCount++] = state;
            else
                stoppedOverflow.push_back(state);
        }
        // An event handler may have emptied the list.
        if (i >= m_AnimationStates.size() || m_AnimationStates[i] != state)
            continue;
        if (state->GetClip() && state->IsEnabled() && state->GetWeight() > 0.0001f)
            needsSampling = true;
        // Each state's dirty bits are folded into the component's mask and cleared on the state.
        m_DirtyMask |= state->GetDirtyMask();
        state->ClearDirtyMask();
        if (state->ShouldCleanup())
        {
            // Swap-removes the state from the stopped list so a deleted pointer is never sampled.
            for (int s = 0; s < stoppedCount; ++s)
                if (stoppedInline[s] == state)
                    stoppedInline[s] = stoppedInline[--stoppedCount];
            delete state;
            m_AnimationStates.erase(m_AnimationStates.begin() + (std::ptrdiff_t)i);
            m_DirtyMask |= kLayersDirtyMask;
            // The active set may have held the deleted state, so it is worked out again.
            m_ActiveStateCount = 0;
            continue;
        }
        ++i;
    }

    // A newly started queued clone also forces a sample.
    if (UpdateQueuedAnimations())
        needsSampling = true;

    const bool anyStopped = stoppedCount > 0 || !stoppedOverflow.empty();
    if (anyStopped)
    {
        // Stopped states are set up as unstopped only for this sample, so their final pose is
        // written, then restored.
        for (int s = 0; s < stoppedCount; ++s)
            stoppedInline[s]->SetupUnstoppedState();
        for (AnimationState* state : stoppedOverflow)
            state->SetupUnstoppedState();
        Sample();
        for (int s = 0; s < stoppedCount; ++s)
            stoppedInline[s]->CleanupUnstoppedState();
        for (AnimationState* state : stoppedOverflow)
            state->CleanupUnstoppedState();
    }
    else if (needsSampling)
        Sample();
}

// --- Binding.

void Animation::ObserveBoundTargets(bool observe)
{
    NotificationManager* notifications = GetNotificationManager();
    if (notifications == nullptr)
        return;
    // Removal happens only if an observer was added, so turning off twice is harmless.
    if (!observe)
    {
        if (m_ObservingTargets)
            notifications->RemoveObserver(kOnDestroyedComponent, this);
        m_ObservingTargets = false;
        return;
    }
    std::vector<Object*> seen;
    // One observer per distinct target object, even when many curves bind to it.
    for (const BoundCurve& bound : m_BoundCurves)
    {
        if (bound.targetObject == nullptr ||
            std::find(seen.begin(), seen.end(), bound.targetObject) != seen.end())
            continue;
        seen.push_back(bound.targetObject);
        notifications->AddObserver(kOnDestroyedComponent, &Animation::OnTargetDestroyed, this, bound.targetObject);
        m_ObservingTargets = true;
    }
}

void Animation::OnTargetDestroyed(Object*, Object* observer)
{
    // The observer is the Animation itself; losing any bound target drops every binding.
    static_cast<Animation*>(observer)->InvalidateBoundCurves();
}

void Animation::InvalidateBoundCurves()
{
    // Nothing to drop when nothing is bound; otherwise the rebind bit is set and the active set
    // reset.
    if (m_BoundCurves.empty())
        return;
    ObserveBoundTargets(false);
    m_BoundCurves.clear();
    m_MaterialBindings.clear();
    m_AnimatedTransforms.clear();
    m_ActiveStateCount = 0;
    m_DirtyMask |= kRebindDirtyMask;
}

namespace
{
// Curve identity to index: first the first-seen order, later the dense bound-curve index.
typedef std::unordered_map<CurveID, int, CurveIDHasher> CurveIndexMap;

template<class Record>
CurveID MakeCurveID(Record& record, int classID, const char* attribute, MonoScript* script)
{
    CurveID id;
    // The ID borrows the record's strings, so it is valid only while the clip's records live.
    id.path = record.path.c_str();
    id.classID = classID;
    id.attribute = attribute;
    id.script = script;
    // The binding hash is cached in the record; zero means not yet computed.
    if (record.bindingHash == 0)
        record.bindingHash = CalculateCurveBindingHash(id.path, classID, attribute);
    id.hash = record.bindingHash;
    return id;
}

// Visits every curve record of a clip in binding order with its target.
template<class Visit>
void ForEachClipCurve(AnimationClip& clip, Visit visit)
{
    // Fixes the visit order (rotation, position, scale, then float curves), which sets the
    // first-seen numbering in RebuildBoundCurves.
    for (QuaternionCurve& record : clip.GetRotationCurves())
        visit(MakeCurveID(record, kTransformClassID, "m_LocalRotation", nullptr), (void*)&record.curve,
              record.curve.GetKeyCount());
    for (Vector3Curve& record : clip.GetPositionCurves())
        visit(MakeCurveID(record, kTransformClassID, "m_LocalPosition", nullptr), (void*)&record.curve,
              record.curve.GetKeyCount());
    for (Vector3Curve& record : clip.GetScaleCurves())
        visit(MakeCurveID(record, kTransformClassID, "m_LocalScale", nullptr), (void*)&record.curve,
              record.curve.GetKeyCount());
    for (FloatCurve& record : clip.GetFloatCurves())
        visit(MakeCurveID(record, record.classID, record.attribute.c_str(), record.script), (void*)&record.curve,
              record.curve.GetKeyCount());
}

void ClearTemporaryMarks(Transform& transform)
{
    // Clears the whole subtree so bit 1 marks only transforms bound in this rebuild.
    transform.SetTemporaryFlags(0);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        ClearTemporaryMarks(transform.GetChild(i));
}

void CollectAnimatedTransforms(Transform& transform, std::vector<Transform*>& out)
{
    // Collects only the topmost marked transforms of each branch.
    if (transform.GetTemporaryFlags() & 1)
    {
        // Its changed message reaches the children by itself.
        out.push_back(&transform);
        return;
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectAnimatedTransforms(transform.GetChild(i), out);
}

bool IsTransformCode(int targetType)
{
    const int code = TargetTypeCode(targetType);
    return code >= kBindTransformRotation && code <= kBindTransformScale;
}
} // namespace

void Animation::RebuildBoundCurves()
{
    // Two passes: the first gathers each distinct curve ID over all clips; the second binds them
    // and renumbers the survivors densely. Example: A, B, C with B unbound give A index 0 and C
    // index 1.
    CurveIndexMap ids;
    ids.reserve(1024);
    std::vector<CurveID> ordered;
    Transform* root = QueryComponent<Transform>();

    ObserveBoundTargets(false);
    m_BoundCurves.clear();
    m_MaterialBindings.clear();
    m_AnimatedTransforms.clear();
    // The changed mask is rebuilt from scratch along with the bindings.
    m_TransformChangedMask = 0;

    if (root != nullptr)
    {
        for (AnimationState* state : m_AnimationStates)
        {
            if (state->GetClip() == nullptr)
                continue;
            ForEachClipCurve(*state->GetClip(), [&](const CurveID& id, void*, int) {
                if (ids.emplace(id, (int)ordered.size()).second)
                    ordered.push_back(id);
            });
        }

        // Bind in index order; targets that cannot be found drop out and the rest close up.
        GenericAnimationBindingCache& cache = GetGenericAnimationBindingCache();
        ClearTemporaryMarks(*root);
        std::vector<CurveID> kept;
        kept.reserve(ordered.size());
        for (const CurveID& id : ordered)
        {
            BoundCurve bound;
            if (!BindCurve(cache, id, *root, bound))
            {
                ids.erase(id);
                continue;
            }
            if (id.classID == kTransformClassID)
            {
                Transform* transform = static_cast<Transform*>(bound.targetObject);
                transform->SetTemporaryFlags(transform->GetTemporaryFlags() | 1);
                // Prefix comparisons on the attribute pick which transform channels this component
                // changes.
                if (std::strncmp(id.attribute, "m_LocalRotation", 15) == 0)
                    m_TransformChangedMask |= kRotationChanged;
                else if (std::strncmp(id.attribute, "m_LocalPosition", 15) == 0)
                    m_TransformChangedMask |= kPositionChanged;
                else if (std::strncmp(id.attribute, "m_LocalScale", 12) == 0)
                    m_TransformChangedMask |= kScaleChanged;
            }
            const int code = TargetTypeCode(bound.targetType);
            // Material curves are deduplicated by target value and object; bound.target is then
            // replaced by the pair's index in m_MaterialBindings, so two curves on the same pair
            // share one index.
            if (code >= kBindMaterialFloat && code <= kBindMaterialTextureScaleOffset)
            {
                const std::pair<int, Object*> key((int)(intptr_t)bound.target, bound.targetObject);
                auto found = std::find(m_MaterialBindings.begin(), m_MaterialBindings.end(), key);
                if (found == m_MaterialBindings.end())
                    found = m_MaterialBindings.insert(m_MaterialBindings.end(), key);
                bound.target = reinterpret_cast<void*>((intptr_t)(found - m_MaterialBindings.begin()));
            }
            // Overwrites the first-seen number with the bound-curve index that the second pass
            // looks up.
            ids[id] = (int)m_BoundCurves.size();
            m_BoundCurves.push_back(bound);
            kept.push_back(id);
        }
        // Runs after every bound transform is marked.
        CollectAnimatedTransforms(*root, m_AnimatedTransforms);
        ObserveBoundTargets(true);

        const int count = (int)m_BoundCurves.size();
        for (AnimationState* state : m_AnimationStates)
        {
            // Every state gets a slot per bound curve, even without a clip.
            state->AllocateCurves(count);
            if (state->GetClip() == nullptr)
                continue;
            AnimationState::CurvePointer* curves = state->GetCurves();
            ForEachClipCurve(*state->GetClip(), [&](const CurveID& id, void* curve, int keyCount) {
                // Curves with one key or none are not stored, and transform curves are skipped
                // where the state should not mix that transform.
                if (keyCount <= 1)
                    return;
                auto found = ids.find(id);
                if (found == ids.end())
                    return;
                const BoundCurve& bound = m_BoundCurves[(size_t)found->second];
                if (IsTransformCode(bound.targetType) &&
                    !state->ShouldMixTransform(*static_cast<Transform*>(bound.targetObject)))
                    return;
                curves[found->second] = curve;
            });
        }
    }
    else
    {
        // Without a Transform nothing binds and states get empty curve arrays.
        for (AnimationState* state : m_AnimationStates)
            state->AllocateCurves(0);
    }
    // The active set is recomputed against the new bindings and the rebind bit clears.
    m_ActiveStateCount = 0;
    m_DirtyMask &= ~kRebindDirtyMask;
}

// --- Culling.

void Animation::SetRendererVisibleQuery(RendererVisibleQuery query)
{
    gRendererVisibleQuery = query;
}

void Animation::SetVisible(bool visible)
{
    m_Visible = visible;
    const bool wasInList = m_AnimationManagerNode.IsInList();
    RegisterWithUpdateManagers();
    // Catch up with the time that passed while culled, at once.
    if (m_AnimationManagerNode.IsInList() && !wasInList)
        UpdateAnimation(GetAnimationGlobalTime());
}

void Animation::UpdateVisibilityFromRenderers()
{
    bool anyVisible = false;
    // A single visible renderer makes the component visible.
    for (Object* renderer : m_CullingRenderers)
        if (gRendererVisibleQuery && gRendererVisibleQuery(renderer))
            anyVisible = true;
    SetVisible(anyVisible);
}

void Animation::ClearCullingRenderers()
{
    auto& owners = CullingRendererOwners();
    for (Object* renderer : m_CullingRenderers)
    {
        auto found = owners.find(renderer);
        // Only entries this component owns are erased, so another animation's claim survives.
        if (found != owners.end() && found->second == this)
            owners.erase(found);
        if (Renderer* drawn = AsRenderer(renderer))
            drawn->SetVisibilityListener(nullptr);
    }
    m_CullingRenderers.clear();
}

void Animation::RemoveCullingRenderer(Object* renderer)
{
    auto found = std::find(m_CullingRenderers.begin(), m_CullingRenderers.end(), renderer);
    if (found == m_CullingRenderers.end())
        return;
    *found = m_CullingRenderers.back();
    m_CullingRenderers.pop_back();
    CullingRendererOwners().erase(renderer);
    if (Renderer* drawn = AsRenderer(renderer))
        drawn->SetVisibilityListener(nullptr);
}

void Animation::SetupCullingRenderers()
{
    ClearCullingRenderers();
    Transform* root = QueryComponent<Transform>();
    auto& owners = CullingRendererOwners();
    const bool renderers = IsRendererClassRegistered();
    std::vector<Transform*> pending;
    if (root)
        pending.push_back(root);
    // Depth-first walk in preorder. A renderer already owned by another animation switches this
    // one to always animate and skips that renderer's subtree.
    while (!pending.empty() && renderers)
    {
        Transform* transform = pending.back();
        pending.pop_back();
        GameObject* go = transform->GetGameObjectPtr();
        Object* renderer = go ? go->GetComponentByClassID(kRendererClassID) : nullptr;
        if (renderer)
        {
            auto found = owners.find(renderer);
            if (found != owners.end() && found->second != this)
            {
                m_CullingType = kCulling_AlwaysAnimate;
                continue;
            }
            owners[renderer] = this;
            m_CullingRenderers.push_back(renderer);
            if (Renderer* drawn = AsRenderer(renderer))
                drawn->SetVisibilityListener(m_CullingHooks.get());
        }
        // Children in order: pushed last first.
        for (int i = transform->GetChildrenCount() - 1; i >= 0; --i)
            pending.push_back(&transform->GetChild(i));
    }
    // Still renderer-based means no conflict, so visibility is read now. Without a renderer class
    // the list stays empty and the component counts as invisible.
    if (m_CullingType == kCulling_BasedOnRenderers)
    {
        UpdateVisibilityFromRenderers();
        return;
    }
    // On a conflict, every renderer claimed so far is released before logging.
    ClearCullingRenderers();
    LogMessageString(std::string("Multiple visibility culling animations in the same hierarchy, animation culling for "
                                 "animation component in ") +
                         GetName() + " will be turned off.",
                     0, kAnimationLogSource, 1758, kLogModeLog, GetInstanceID());
    RegisterWithUpdateManagers();
}

void Animation::JoinSceneCulling()
{
    // Joining twice is a no-op; without a scene the hooks stay unlinked.
    if (m_CullingHooks->link.IsInList())
        return;
    m_CullingHooks->seenThisFrame = false;
    if (Quarn::Scene* scene = GetScenePtr())
        scene->RegisterCulledAnimation(*m_CullingHooks);
}

void Animation::LeaveSceneCulling()
{
    m_CullingHooks->link.RemoveFromList();
}

void Animation::RecomputeClipBounds()
{
    MinMaxAABB box;
    bool any = false;
    for (PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = reference;
        if (clip == nullptr)
            continue;
        box.EncapsulateAABB(clip->GetBounds());
        any = true;
    }
    // Union of every non-null clip's bounds; a zero box when there are none.
    m_ClipBounds = any ? AABB(box) : AABB(Vector3f::zero, Vector3f::zero);
}

AABB Animation::GetCullingWorldAABB()
{
    AABB local(Vector3f::zero, Vector3f::zero);
    // Other culling types use a zero box, which reduces to the transform's position; without a
    // Transform the local box is returned unchanged.
    if (m_CullingType == kCulling_BasedOnClipBounds)
        local = m_ClipBounds;
    else if (m_CullingType == kCulling_BasedOnUserBounds)
        local = m_UserAABB;
    Transform* transform = QueryComponent<Transform>();
    if (transform == nullptr)
        return local;
    AABB world;
    TransformAABB(local, transform->GetLocalToWorldMatrix(), world);
    return world;
}
