/*
 * Tests the particle random generators. Draw collects count values from one generator. The first
 * test registers the rendering pipeline and resets the seeds. It then checks that a second reset
 * replays the same values, that the force and emission streams differ, and that they start like
 * RandomState seeded 2 and 5. The second test checks that updating with no emitters leaves the
 * force generator's state untouched.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Graphics/Particles/ParticleEmitter.h"
#include "Runtime/Misc/SubsystemInterfaces/RenderingInterface.h"
#include "Runtime/Camera/RenderingPipeline.h"
#include "Tests/Support/EngineClassesEnvironment.h"

namespace
{
std::vector<uint32_t> Draw(ParticleRandom which, int count)
{
    std::vector<uint32_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(GetParticleRandom(which).Next());
    return values;
}
} // namespace

TEST(ParticleRandom, AfterALevelLoadTheGeneratorsRepeatTheirStartUpValues)
{
    RegisterRenderingPipeline();
    GetRendering().ResetParticleRandomSeeds();
    std::vector<std::vector<uint32_t>> first;
    for (int which = 0; which < kParticleRandomCount; ++which)
        first.push_back(Draw(ParticleRandom(which), 4));
    EXPECT_NE(first[kParticleRandomForce], first[kParticleRandomEmission]);
    GetRendering().ResetParticleRandomSeeds();
    for (int which = 0; which < kParticleRandomCount; ++which)
        EXPECT_EQ(Draw(ParticleRandom(which), 4), first[size_t(which)]) << which;
    // The seeds 2 and 5 are what a reset must reproduce for the force and emission generators.
    RandomState force(2), emission(5);
    GetRendering().ResetParticleRandomSeeds();
    EXPECT_EQ(GetParticleRandom(kParticleRandomForce).Next(), force.Next());
    EXPECT_EQ(GetParticleRandom(kParticleRandomEmission).Next(), emission.Next());
    // Removes the pipeline registered at the start, so later tests run without it.
    SetRendering(nullptr);
}

// Compares only the w and x words of the state before and after the empty update.
TEST(ParticleRandom, TheEmptyEmitterWalkChangesNothing)
{
    ASSERT_TRUE(GetParticleEmitters().empty());
    const RandomState before = GetParticleRandom(kParticleRandomForce);
    UpdateAllParticleSystems();
    EXPECT_TRUE(GetParticleEmitters().empty());
    EXPECT_EQ(GetParticleRandom(kParticleRandomForce).w, before.w);
    EXPECT_EQ(GetParticleRandom(kParticleRandomForce).x, before.x);
}
