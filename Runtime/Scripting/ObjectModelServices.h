#pragma once
// What the object-model calls of scripts need from subsystems that are installed by the player:
// primitive creation (meshes, colliders, materials) and clip sampling (animation). Without an
// installed service the call logs that it is unavailable and changes nothing.
class Object;
namespace Quarn { class GameObject; }

// Types 0..4 only; the result is the new game object.
typedef Quarn::GameObject* (*CreatePrimitiveFunction)(int type);
// Samples the clip at the time onto the game object's hierarchy with the clip's own wrap mode.
typedef void (*SampleAnimationFunction)(Quarn::GameObject& gameObject, Object& clip, float time);

void SetCreatePrimitiveFunction(CreatePrimitiveFunction function);
void SetSampleAnimationFunction(SampleAnimationFunction function);
