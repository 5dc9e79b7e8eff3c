#pragma once
// The script side of remote calls and state: unpacking RPC arguments into managed values and
// invoking script methods, packing arguments from managed values, and the scripts'
// OnSerializeNetworkView and OnNetworkInstantiate.
#include <cstdint>

#include "Kits/Network/NetworkBitStream.h"
#include "Runtime/Network/NetworkViewID.h"

class MonoBehaviour;
class StatePacker;
namespace Quarn
{
class GameObject;
}
struct _MonoArray;

// The managed NetworkMessageInfo and NetworkPlayer, field for field.
struct NetworkMessageInfoRecord
{
    double timeStamp;
    int32_t sender;
    NetworkViewID viewID;
};
struct NetworkPlayerRecord
{
    int32_t index;
};

struct NetworkMessageInfoData
{
    double timeStamp;
    int sender;
    NetworkViewID viewID;
};

// Invokes the first script method `name` on the game object's behaviours that accepts the
// arguments; logs every failure the way the RPC receiver does. True when a method ran.
bool InvokeRPCOnGameObject(Quarn::GameObject& gameObject, const char* name, NetworkKit::BitStream& arguments,
                           const NetworkMessageInfoData& info);
// Calls OnNetworkInstantiate on every script of the hierarchy that has it.
void CallOnNetworkInstantiate(Quarn::GameObject& root, const NetworkMessageInfoData& info);
// Runs the behaviour's OnSerializeNetworkView with a managed stream over the packer; false when
// the behaviour cannot serve (inactive, no instance or no such method).
bool SerializeScriptState(MonoBehaviour& behaviour, StatePacker& packer, const NetworkMessageInfoData& info);
// Packs managed RPC arguments (bool, int, float, string, byte[], Vector3, Quaternion, NetworkViewID,
// NetworkPlayer); false with an error for any other kind.
bool PackRPCArguments(_MonoArray* arguments, NetworkKit::BitStream& out);
