/*
 * Converts IPv4 addresses between host-order values, dotted text, resolved host names and a 6-byte
 * wire form. SetIP and ResolveHost produce the host-order value that ToString and
 * WriteAddressBytes consume, and ReadAddressBytes reverses WriteAddressBytes.
 */
#include "Kits/Network/NetworkAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

namespace NetworkKit
{
std::string Address::ToString(bool withPort) const
{
    if (!IsAssigned())
        return "UNASSIGNED_SYSTEM_ADDRESS";
    char text[32];
    if (withPort)
        std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255, port);
    else
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
    return text;
}

bool Address::SetIP(const char* dotted)
{
    in_addr parsed;
    if (!dotted || inet_pton(AF_INET, dotted, &parsed) != 1)
        return false;
    // inet_pton yields network byte order; ntohl turns it into the host-order value the kit
    // compares and prints.
    ip = ntohl(parsed.s_addr);
    return true;
}

bool ResolveHost(const char* host, uint32_t* outIP)
{
    if (!host || !*host)
        return false;
    Address parsed;
    // Dotted text is taken as it is, without a name lookup.
    if (parsed.SetIP(host))
    {
        *outIP = parsed.ip;
        return true;
    }
    addrinfo hints {};
    hints.ai_family = AF_INET;
    addrinfo* results = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &results) != 0 || !results)
        return false;
    *outIP = ntohl(reinterpret_cast<sockaddr_in*>(results->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(results);
    return true;
}

void WriteAddressBytes(const Address& address, uint8_t out[6])
{
    const uint32_t inverted = ~address.ip;
    out[0] = uint8_t(inverted >> 24);
    out[1] = uint8_t(inverted >> 16);
    out[2] = uint8_t(inverted >> 8);
    out[3] = uint8_t(inverted);
    out[4] = uint8_t(address.port >> 8);
    out[5] = uint8_t(address.port);
}

bool ReadAddressBytes(const uint8_t* bytes, size_t length, Address* out)
{
    if (!bytes || length < 6)
        return false;
    const uint32_t inverted = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    out->ip = ~inverted;
    out->port = uint16_t((bytes[4] << 8) | bytes[5]);
    return true;
}
} // namespace NetworkKit
