#pragma once
// The component that plays animation clips on its game object and the hierarchy below it: one
// state per clip, played alone, cross-faded or queued, blended into the bound targets, and
// optionally updated only while visible.
#include <memory>
#include <utility>
#include <vector>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/AABB.h"

class Transform;
class AnimationCullingHooks;

class Animation : public Behaviour
{
    REGISTER_DERIVED_CLASS(Animation, Behaviour)
    DECLARE_OBJECT_SERIALIZE(Animation)
public:
    enum { kMaxActiveStates = 32 };
    enum PlayMode
    {
        kStopSameLayer = 0,
        kPlayQueued = 1,
        kStopAll = 4,
    };
    enum CullingType
    {
        kCulling_AlwaysAnimate = 0,
        kCulling_BasedOnRenderers = 1,
        kCulling_BasedOnClipBounds = 2,
        kCulling_BasedOnUserBounds = 3,
    };
    enum DirtyFlags
    {
        kRebindDirtyMask = 1,
        kLayersDirtyMask = 2,
    };
    struct QueuedAnimation
    {
        int playMode;
        float fadeLength;
        AnimationState* state;
    };
    typedef std::vector<AnimationState*> AnimationStates;
    typedef std::vector<BoundCurve> BoundCurves;
    typedef std::vector<std::pair<int, Object*>> MaterialBindings;

    Animation(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Animation() override;

    void AwakeAfterLoad(int awakeMode) override;
    void Deactivate(int deactivateMode) override;
    void RegisterWithUpdateManagers() override;
    void UnregisterFromUpdateManagers() override;

    // --- States.
    void BuildAnimationStates();
    AnimationState* FindState(AnimationState* state);
    AnimationState* FindStateByClip(AnimationClip* clip);
    AnimationState* FindStateByName(const std::string& name);
    AnimationState* CloneState(AnimationState* state);
    void DestroyStates();
    AnimationStates& GetAnimationStates() { return m_AnimationStates; }
    int GetStateCount() { BuildAnimationStates(); return (int)m_AnimationStates.size(); }

    // --- Playing.
    void Play(AnimationState& state, int playMode);
    bool PlayDefault(int playMode);
    void CrossFade(AnimationState& state, float fadeLength, int playMode, bool stopQueued);
    AnimationState* QueueCrossFade(AnimationState& state, float fadeLength, bool playNow, int playMode);
    void StopAll();
    void SyncLayer(int layer);
    bool IsPlaying();
    bool IsLayerPlaying(int layer);

    // --- Per update and sampling.
    void UpdateAnimation(double time);
    void Sample();

    // --- Binding.
    void RebuildBoundCurves();
    void InvalidateBoundCurves();
    const BoundCurves& GetBoundCurves() const { return m_BoundCurves; }
    const std::vector<Transform*>& GetAnimatedTransforms() const { return m_AnimatedTransforms; }
    int GetTransformChangedMask() const { return m_TransformChangedMask; }
    const MaterialBindings& GetMaterialBindings() const { return m_MaterialBindings; }

    // --- Culling.
    void SetVisible(bool visible);
    void SetVisibleByScene(bool visible) { SetVisible(visible); }
    void SetVisibleByRenderers(bool visible) { SetVisible(visible); }
    void UpdateVisibilityFromRenderers();
    AABB GetCullingWorldAABB();
    void RemoveCullingRenderer(Object* renderer);
    void RecomputeClipBounds();
    // The rendering module answers whether a renderer is visible; without it none is.
    typedef bool (*RendererVisibleQuery)(Object* renderer);
    static void SetRendererVisibleQuery(RendererVisibleQuery query);

    // --- Settings (serialized).
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int wrapMode) { m_WrapMode = wrapMode; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool value) { m_PlayAutomatically = value; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool value);
    int GetCullingType() const { return m_CullingType; }
    void SetCullingType(int type);
    AnimationClip* GetClip() const { return m_Animation; }
    void SetClip(AnimationClip* clip) { m_Animation = clip; }
    std::vector<PPtr<AnimationClip>>& GetClips() { return m_Animations; }
    void AddClip(AnimationClip& clip);
    bool IsVisible() const { return m_Visible; }
    const AABB& GetUserAABB() const { return m_UserAABB; }
    void SetUserAABB(const AABB& box) { m_UserAABB = box; }
    const std::vector<QueuedAnimation>& GetQueue() const { return m_Queued; }
    ListNode<Animation>& GetManagerNode() { return m_AnimationManagerNode; }
    int GetDirtyMask() const { return m_DirtyMask; }

    // Blend weights of the states whose bit is set in the mask (higher layers first).
    static void CalculateBlendWeights(AnimationState* const* states, int count, float* outWeights, uint32_t stateMask);
    // The same over all states, for the states that animate the curve index.
    static void CalculateCurveBlendWeights(AnimationState* const* states, int count, int curveIndex, float* outWeights);

private:
    // Float targets that exactly one active state animates, four to a block, each with a copy of
    // the curve segment it used last: most targets are of this kind, and sampling them is one
    // pass over these blocks, four polynomials at a time. Unused lanes have no target and an empty
    // segment.
    struct SingleStateFloatBlock
    {
        enum { kLanes = 4 };
        alignas(16) float segmentStart[kLanes];
        float segmentEnd[kLanes];
        float coeff[4][kLanes];
        float* target[kLanes];
    };
    // A stretch of the targets sampled in bound-curve order. A stretch of single-state floats
    // (state >= 0: its index among the active states) covers whole blocks of one state and one
    // target object; a general stretch (state < 0) covers bound curves blended one by one.
    struct SampleRun
    {
        uint32_t begin;
        uint32_t end;
        int state;
        // Whether the stretch's targets are consecutive floats from its first one (neighbouring
        // fields of one component): whole blocks are then written as one.
        bool contiguous;
        Object* targetObject;
        float* firstTarget;
    };

    bool UpdateActiveStates();
    void BuildSamplePlan();
    static void KeepSegment(SingleStateFloatBlock& block, int lane, const AnimationCurve::Cache& segment);
    template<bool kContiguous>
    void SampleSingleStateFloats(const SampleRun& run, float time, float weight);
    float RefillSegment(uint32_t block, int lane, const AnimationState& state, float time);
    void SampleBlended();
    void SampleBlendedSlow();
    void SampleAdditive();
    void SendTransformChanged();
    void SortStates();
    bool UpdateQueuedAnimations();
    void ObserveBoundTargets(bool observe);
    void SetupCullingRenderers();
    void ClearCullingRenderers();
    void JoinSceneCulling();
    void LeaveSceneCulling();
    static void OnTargetDestroyed(Object* destroyed, Object* observer);

    int m_WrapMode;
    bool m_PlayAutomatically;
    bool m_AnimatePhysics;
    bool m_Visible;
    int m_CullingType;
    std::vector<Transform*> m_AnimatedTransforms;
    int m_TransformChangedMask;
    std::vector<Object*> m_CullingRenderers;
    BoundCurves m_BoundCurves;
    MaterialBindings m_MaterialBindings;
    AnimationStates m_AnimationStates;
    AnimationState* m_ActiveStates[kMaxActiveStates];
    int m_ActiveStateCount;
    // Made again whenever the active states change; sampling itself only reads them.
    std::vector<SampleRun> m_SampleRuns;
    std::vector<SingleStateFloatBlock> m_SingleStateFloats;
    // Per lane of the blocks, its bound-curve index: read only to refill a segment.
    std::vector<uint32_t> m_SingleStateFloatCurves;
    // The active states that have single-state float records.
    uint32_t m_SingleStateFloatStates;
    int m_DirtyMask;
    ListNode<Animation> m_AnimationManagerNode;
    std::vector<int> m_SyncedLayers;
    PPtr<AnimationClip> m_Animation;
    std::vector<PPtr<AnimationClip>> m_Animations;
    std::vector<QueuedAnimation> m_Queued;
    AABB m_ClipBounds;
    AABB m_UserAABB;
    bool m_ObservingTargets;
    // What the renderers of the hierarchy and the scene's bounds culling call back.
    std::unique_ptr<AnimationCullingHooks> m_CullingHooks;
};
