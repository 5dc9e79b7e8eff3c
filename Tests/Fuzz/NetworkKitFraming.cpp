// The networking kit's framing read from any bytes: the handshake's HELLO, a remote call, strings,
// view IDs and table replies. Every reader must stay inside the bytes it was given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Kits/Network/NetworkPeer.h"
#include "Kits/Network/NetworkTableClient.h"
#include "Runtime/Network/NetworkViewID.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NetworkKit::Peer peer;
    static bool registered = [] {
        peer.RegisterRemoteCall("F", [](const NetworkKit::RemoteCall& call) {
            // A handler may read every argument bit it was promised.
            volatile uint8_t sum = 0;
            for (uint32_t i = 0; i < (call.bitCount + 7) / 8; ++i)
                sum = uint8_t(sum + call.argumentBits[i]);
        });
        return true;
    }();
    (void)registered;
    if (size == 0)
        return 0;
    // Copies of exactly the given size, so a read one past the end is caught.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    switch (data[0] % 5)
    {
    case 0:
    {
        uint64_t identifier = 0;
        std::string password;
        NetworkKit::ParseHello(bytes.data(), bytes.size(), &identifier, &password);
        break;
    }
    case 1:
        peer.ProcessRemoteCallPacket(bytes.data(), bytes.size(), NetworkKit::Address(0x7F000001, 1));
        break;
    case 2:
    {
        NetworkKit::BitStream stream(bytes.data(), bytes.size(), false);
        std::string text;
        while (stream.ReadString(&text))
        {
        }
        break;
    }
    case 3:
    {
        NetworkKit::BitStream stream(bytes.data(), bytes.size(), false);
        NetworkViewID id;
        while (id.Read(stream))
        {
        }
        break;
    }
    case 4:
    {
        std::vector<NetworkKit::TableRow> rows;
        NetworkKit::DecodeTableQueryResult(bytes.data(), bytes.size(), &rows);
        break;
    }
    }
    return 0;
}
