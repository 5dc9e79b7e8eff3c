#pragma once
// IPv4 addresses of the networking kit. An address is an IPv4 value in host byte order and a port;
// the unassigned address (all ones) equals no address a peer can have.
//
// Text form: dotted IPv4, with ":port" when asked for. On the wire an address is the inverted 32-bit
// IPv4 value (network byte order) followed by the 16-bit port (network byte order): 6 bytes.
#include <cstdint>
#include <string>

namespace NetworkKit
{
struct Address
{
    uint32_t ip = 0xFFFFFFFFu;
    uint16_t port = 0xFFFF;

    Address() = default;
    Address(uint32_t ipValue, uint16_t portValue) : ip(ipValue), port(portValue) {}

    static Address Unassigned() { return Address(); }
    bool IsAssigned() const { return !(ip == 0xFFFFFFFFu && port == 0xFFFF); }

    // "a.b.c.d" or "a.b.c.d:port"; the unassigned address renders as "UNASSIGNED_SYSTEM_ADDRESS".
    std::string ToString(bool withPort = true) const;
    // Parses dotted IPv4 text (no host names); false leaves the address untouched.
    bool SetIP(const char* dotted);

    bool operator==(const Address& other) const { return ip == other.ip && port == other.port; }
    bool operator!=(const Address& other) const { return !(*this == other); }
    bool operator<(const Address& other) const { return ip != other.ip ? ip < other.ip : port < other.port; }
};

// Resolves a host name or dotted text to an IPv4 value (host byte order); false when it cannot.
bool ResolveHost(const char* host, uint32_t* outIP);

// The 6-byte wire form of an address, and its reverse (false when fewer than 6 bytes are given).
void WriteAddressBytes(const Address& address, uint8_t out[6]);
bool ReadAddressBytes(const uint8_t* bytes, size_t length, Address* out);
} // namespace NetworkKit
