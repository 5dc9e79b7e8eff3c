#pragma once
// What remains of the particle system: the abstract emitter class, the per-frame update over the
// emitter list (which no class of this engine fills) and the particle random generators, which
// restart from their seeds at start-up and on every level load so a level plays the same way.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/IntrusiveList.h"
#include "Runtime/Math/Random.h"

class ParticleEmitter : public Quarn::Component
{
    REGISTER_DERIVED_ABSTRACT_CLASS(ParticleEmitter, Quarn::Component)
    DECLARE_OBJECT_SERIALIZE(ParticleEmitter)
public:
    ParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode);
    ~ParticleEmitter() override;

    // Emission, ageing and collision of a concrete emitter; dt is the frame's time step.
    virtual void UpdateParticles(float dt) = 0;

    ListNode<ParticleEmitter> m_EmittersNode;

    // Most particles one emitter holds.
    static constexpr int kMaxParticles = 16250;
};

// The four particle generators and their seeds: random forces 2, 3 and 4 for the other emitter
// parts, emission rates 5.
enum ParticleRandom
{
    kParticleRandomForce = 0,
    kParticleRandomAnimation,
    kParticleRandomShape,
    kParticleRandomEmission,
    kParticleRandomCount
};
RandomState& GetParticleRandom(ParticleRandom which);
void ResetParticleRandomSeeds();

List<ListNode<ParticleEmitter>>& GetParticleEmitters();
// Updates every emitter in the list; an emitter may leave the list during its own update.
void UpdateAllParticleSystems();
