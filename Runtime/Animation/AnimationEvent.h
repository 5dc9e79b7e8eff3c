#pragma once
// A clip's event: a script function called with at most one argument when a playing state's time
// passes the event's time.
#include <string>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/SerializeUtility.h"

class AnimationState;
class Animation;

struct AnimationEvent
{
    DECLARE_SERIALIZE(AnimationEvent)
public:
    float time = 0.0f;
    std::string functionName;
    std::string data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int intParameter = 0;
    int messageOptions = 0;
    // The state firing the event while its function runs; null otherwise. Never stored.
    AnimationState* firingState = nullptr;

    // Calls functionName on every script component of the owner's game object. False (nothing
    // called) when that game object is inactive.
    static bool Fire(AnimationEvent& event, AnimationState& state, Animation& owner);
};

template<class TransferFunction>
void AnimationEvent::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(time, "time", 0);
    transfer.Transfer(functionName, "functionName", 0);
    transfer.Transfer(data, "data", 0);
    transfer.Transfer(objectReferenceParameter, "objectReferenceParameter", 0);
    transfer.Transfer(floatParameter, "floatParameter", 0);
    transfer.Transfer(intParameter, "intParameter", 0);
    transfer.Transfer(messageOptions, "messageOptions", 0);
}
