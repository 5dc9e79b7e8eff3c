/*
 * Turns this device's interface list into dotted IPv4 strings, and runs one ICMP echo on behalf of
 * a reference-counted ping record. GetLocalAddresses copies what getifaddrs reports into plain
 * entries and hands them to CollectLocalAddresses, which does all the filtering, so the filter can
 * also be fed hand-made lists. A PingRecord starts with one reference, and the worker drops
 * exactly one, so whoever keeps a pointer must retain it first. Every shared field is touched
 * under the record's mutex. The worker copies the IP under the lock, measures without it, then
 * stores time and done under it and releases.
 */
#include "Runtime/Network/NetworkUtility.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Kits/Network/NetworkPeer.h"
#include "Runtime/Utilities/LogAssert.h"

int CollectLocalAddresses(const std::vector<NetworkInterfaceEntry>& interfaces, char buffer[kMaxLocalAddresses][kLocalAddressLength])
{
    // Clearing first leaves every unused slot an empty string and every written slot
    // NUL-terminated.
    std::memset(buffer, 0, kMaxLocalAddresses * kLocalAddressLength);
    int count = 0;
    for (const NetworkInterfaceEntry& entry : interfaces)
    {
        // Interfaces after the tenth accepted address are ignored.
        if (count >= kMaxLocalAddresses)
            break;
        // Down interfaces, entries without an address and non-IPv4 families are all skipped.
        if (!entry.hasAddress || !entry.up || !entry.ipv4)
            continue;
        in_addr address;
        // entry.address is in host order, so 0xC0A80001 becomes network order here and prints as
        // 192.168.0.1.
        address.s_addr = htonl(entry.address);
        if (!inet_ntop(AF_INET, &address, buffer[count], kLocalAddressLength))
        {
            std::printf("%s: inet_ntop failed!\n", entry.name.c_str());
            continue;
        }
        // Loopback is no address anybody else can reach: the next one overwrites it.
        if (std::strcmp(buffer[count], "127.0.0.1") == 0)
        {
            // Wiped so that the slot reads empty if no later address takes it.
            std::memset(buffer[count], 0, kLocalAddressLength);
            continue;
        }
        ++count;
    }
    return count;
}

int GetLocalAddresses(char buffer[kMaxLocalAddresses][kLocalAddressLength])
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        std::perror("Error getting interface addresses");
        // On failure the buffer is cleared as well, so the caller sees the same thing as a device
        // with no addresses.
        std::memset(buffer, 0, kMaxLocalAddresses * kLocalAddressLength);
        return 0;
    }
    std::vector<NetworkInterfaceEntry> entries;
    for (ifaddrs* it = list; it; it = it->ifa_next)
    {
        NetworkInterfaceEntry entry;
        // ifa_name may be null, and a std::string cannot be built from null.
        entry.name = it->ifa_name ? it->ifa_name : "";
        entry.hasAddress = it->ifa_addr != nullptr;
        entry.up = (it->ifa_flags & IFF_UP) != 0;
        // The family is read only when ifa_addr exists, because it is dereferenced.
        entry.ipv4 = entry.hasAddress && it->ifa_addr->sa_family == AF_INET;
        if (entry.ipv4)
            entry.address = ntohl(reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr);
        entries.push_back(entry);
    }
    // The entries own copies of the names, so the system list can be freed before filtering.
    freeifaddrs(list);
    return CollectLocalAddresses(entries, buffer);
}

PingRecord* CreatePingRecord(const std::string& ip)
{
    // The creator holds the record's first reference, from the field's initial value of 1.
    auto* record = new PingRecord;
    record->ip = ip;
    return record;
}

void RetainPingRecord(PingRecord* record)
{
    Mutex::AutoLock lock(record->mutex);
    ++record->references;
}

void ReleasePingRecord(PingRecord* record)
{
    bool last;
    {
        Mutex::AutoLock lock(record->mutex);
        // The count is decremented and tested under the lock, but the delete waits until the
        // lock's scope ends, because the mutex belongs to the record being destroyed.
        last = --record->references == 0;
    }
    if (last)
        delete record;
}

int GetPingTime(PingRecord* record)
{
    Mutex::AutoLock lock(record->mutex);
    // Stays -1 until the worker finishes, and also when no reply came; GetPingDone tells the two
    // apart.
    return record->time;
}

bool GetPingDone(PingRecord* record)
{
    Mutex::AutoLock lock(record->mutex);
    return record->done;
}

namespace
{
// Ones' complement sum of big-endian 16-bit words; an odd final byte counts as the high half of a
// word with a zero low byte.
uint16_t InternetChecksum(const uint8_t* data, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += uint32_t(data[i] << 8 | data[i + 1]);
    if (length & 1)
        sum += uint32_t(data[length - 1] << 8);
    // Folds carries back in, for example 0x1FFFE becomes 0xFFFE + 1 = 0xFFFF.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

// Measures one round trip; -1 when nothing came back.
int MeasureEcho(const std::string& ip)
{
    // A datagram ICMP socket: the system fills in the IP header and delivers only the ICMP part.
    const int s = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (s < 0)
    {
        std::perror("Ping: Error creating socket");
        return -1;
    }
    // One-second receive timeout: without a reply, recv fails and the result is -1.
    timeval timeout {1, 0};
    sockaddr_in target {};
    target.sin_family = AF_INET;
    if (setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0)
    {
        std::perror("Ping: Error setting socket options");
        close(s);
        return -1;
    }
    // inet_pton accepts only dotted IPv4. Connecting fixes the peer, so send and recv need no
    // address.
    if (inet_pton(AF_INET, ip.c_str(), &target.sin_addr) != 1 || connect(s, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0)
    {
        std::perror("Ping: Error during connect");
        close(s);
        return -1;
    }
    // Type 8 is an echo request. Code, identifier and sequence stay zero, and the checksum field
    // is zero while the sum is taken. Bytes 8 to 62 are filler and byte 63 stays 0.
    uint8_t packet[64] = {};
    packet[0] = 8;
    std::memset(packet + 8, 'X', 55);
    const uint16_t checksum = InternetChecksum(packet, sizeof packet);
    // The checksum goes in big-endian at bytes 2 and 3.
    packet[2] = uint8_t(checksum >> 8);
    packet[3] = uint8_t(checksum);
    const uint64_t start = NetworkKit::GetTimeMs();
    // A partial send counts as failure, like an error.
    if (send(s, packet, sizeof packet, 0) < ssize_t(sizeof packet))
    {
        std::perror("Ping: Error sending ICMP packet");
        close(s);
        return -1;
    }
    uint8_t reply[64];
    // The reply's contents are not inspected: any datagram within the timeout ends the
    // measurement.
    const ssize_t received = recv(s, reply, sizeof reply, 0);
    int time = -1;
    if (received < 0)
        std::perror("Ping: Error receiving ICMP packet response. Possibly a timeout.");
    else if (received == 0)
        std::printf("Ping: Nothing to receive\n");
    else
        time = int(NetworkKit::GetTimeMs() - start);
    // A close failure is only logged; the measured time is still returned.
    if (close(s) != 0)
        std::perror("Ping: Error closing socket");
    return time;
}
} // namespace

void* PingWorker(void* argument)
{
    auto* record = static_cast<PingRecord*>(argument);
    std::string ip;
    {
        Mutex::AutoLock lock(record->mutex);
        // Reset so readers see "not done" during the measurement. The IP is copied so the lock is
        // not held while recv blocks.
        record->time = -1;
        record->done = false;
        ip = record->ip;
    }
    int time = -1;
    // An empty IP still ends with time -1 and done set, like a failed echo.
    if (ip.empty())
        ErrorString("No IP present in PingTime structure.");
    else
        time = MeasureEcho(ip);
    {
        Mutex::AutoLock lock(record->mutex);
        record->time = time;
        record->done = true;
    }
    // The record may be deleted here, so nothing touches it afterwards.
    ReleasePingRecord(record);
    return nullptr;
}
