/*
 * Holds the shared particle random generators and drives the per-frame update:
 * UpdateAllParticleSystems walks the global emitter list and calls UpdateParticles on each active
 * emitter with the frame time.
 */
#include "Runtime/Graphics/Particles/ParticleEmitter.h"

#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
// Seeded 2 to 5 in enum order; ResetParticleRandomSeeds restores these same seeds so the sequences
// repeat.
RandomState gParticleRandom[kParticleRandomCount] = {RandomState(2), RandomState(3), RandomState(4), RandomState(5)};
}

IMPLEMENT_CLASS(ParticleEmitter)

ParticleEmitter::ParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_EmittersNode(this)
{
}

ParticleEmitter::~ParticleEmitter() = default;

template<class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(ParticleEmitter)

RandomState& GetParticleRandom(ParticleRandom which)
{
    return gParticleRandom[which];
}

void ResetParticleRandomSeeds()
{
    for (int i = 0; i < kParticleRandomCount; ++i)
        gParticleRandom[i].Seed(uint32_t(2 + i));
}

List<ListNode<ParticleEmitter>>& GetParticleEmitters()
{
    static List<ListNode<ParticleEmitter>> emitters;
    return emitters;
}

void UpdateAllParticleSystems()
{
    List<ListNode<ParticleEmitter>>& emitters = GetParticleEmitters();
    if (emitters.empty())
        return;
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager, emitters still run, with a step of zero.
    const float dt = time ? time->GetDeltaTime() : 0.0f;
    for (auto it = emitters.begin(); it != emitters.end();)
    {
        ParticleEmitter& emitter = **it;
        // The iterator moves on before the update, so an emitter that unlinks itself does not
        // invalidate it.
        ++it;
        if (emitter.IsActive())
            emitter.UpdateParticles(dt);
    }
}
