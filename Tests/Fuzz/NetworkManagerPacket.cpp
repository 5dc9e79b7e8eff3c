// NetworkManager::ProcessPacket on any bytes, as a server with a joined client and as a client set
// up by its server, with a synchronised view to reach state unpacking; and the master-server
// interface's replies (78, 200, 201, 202). Nothing may read past a packet or trust its counts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const NetworkKit::Address kServer(0x7F000001, 40000);
const NetworkKit::Address kClient(0x7F000001, 40001);

NetworkKit::Packet MakePacket(const NetworkKit::Address& from, const std::vector<uint8_t>& bytes)
{
    NetworkKit::Packet packet;
    packet.address = from;
    packet.bytes = bytes;
    return packet;
}

// A client record on the server: a 131 from kClient, as if it had connected.
void JoinClient(NetworkManager& manager)
{
    manager.ProcessPacket(MakePacket(kClient, {131, 0, 0, 0, 1}), 131);
}

// A client taken through the set-up its server sends (14, then 129 with two batches).
void BecomeClient(NetworkManager& manager)
{
    manager.Disconnect(0);
    manager.ProcessPacket(MakePacket(kServer, {14}), 14);
    manager.ProcessPacket(MakePacket(kServer, {129, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 50, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 3}), 129);
}
// A synchronised view (scene ID 1) for whichever manager is in the slot while it is made.
void AddSynchronisedView()
{
    Quarn::GameObject* go = CreateObject<Quarn::GameObject>();
    Transform* transform = CreateObject<Transform>();
    transform->Reset();
    go->AddComponentInternal(transform);
    go->Activate();
    auto* view = static_cast<NetworkView*>(AddComponent(*go, ClassID(NetworkView)));
    view->SetObserved(transform);
}

// Two managers set up once, a server with a joined client and a client set up by its server;
// each input runs against one of them in the manager slot, so no input pays for a set-up.
NetworkManager* MakeManager(bool server)
{
    NetworkManager* manager = CreateObject<NetworkManager>();
    SetManagerInTable(kNetworkManager, manager);
    manager->RegisterRPCName("F");
    if (server)
    {
        manager->InitializeServer(4, 0);
        JoinClient(*manager);
    }
    else
        BecomeClient(*manager);
    AddSynchronisedView();
    return manager;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NetworkManager* server = nullptr;
    static NetworkManager* client = nullptr;
    static MasterServerInterface* master = nullptr;
    static bool initialized = [] {
        RecordMainThread();
        InitializeEngineClasses();
        PostInitializeEngineClasses();
        SetConsoleOutputAvailable(false);
        master = CreateObject<MasterServerInterface>();
        SetManagerInTable(kMasterServerInterface, master);
        master->SetMasterServerAddress(NetworkKit::Address(0x7F000001, 23466));
        server = MakeManager(true);
        client = MakeManager(false);
        return true;
    }();
    (void)initialized;
    if (size < 1)
        return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    const NetworkKit::Packet packet = MakePacket(data[0] & 1 ? kServer : kClient, bytes);
    switch (data[0] % 3)
    {
    case 0:
    case 1:
    {
        NetworkManager* manager = data[0] % 3 == 0 ? server : client;
        SetManagerInTable(kNetworkManager, manager);
        // An earlier input may have ended the session (a disconnection notice): start it again.
        if (manager == server && !server->IsServer())
        {
            server->Disconnect(0);
            server->InitializeServer(4, 0);
            JoinClient(*server);
        }
        else if (manager == client && !client->IsClient())
            BecomeClient(*client);
        manager->ProcessPacket(packet, NetworkManager::PacketID(packet));
        break;
    }
    case 2:
    {
        static const uint8_t kReplies[4] = {78, 200, 201, 202};
        std::vector<uint8_t> reply = bytes;
        if (!reply.empty())
            reply[0] = kReplies[reply[0] % 4];
        master->ProcessPacket(MakePacket(master->GetMasterServerAddress(), reply));
        break;
    }
    }
    return 0;
}
