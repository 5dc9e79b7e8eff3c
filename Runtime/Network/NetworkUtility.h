#pragma once
// This device's IPv4 interface addresses, and the one-shot ICMP echo (ping) that runs on the
// network manager's worker thread.
#include <string>
#include <vector>

#include "Runtime/Threads/Mutex.h"

constexpr int kMaxLocalAddresses = 10;
constexpr int kLocalAddressLength = 16;

// One interface as the system lists it; tests hand in lists of their own.
struct NetworkInterfaceEntry
{
    std::string name;
    bool up = false;
    bool ipv4 = false;
    bool hasAddress = false;
    uint32_t address = 0;   // host byte order
};

// Fills up to 10 NUL-terminated dotted addresses of 16 bytes each (the buffer is cleared first),
// skipping 127.0.0.1; returns how many were written.
int CollectLocalAddresses(const std::vector<NetworkInterfaceEntry>& interfaces, char buffer[kMaxLocalAddresses][kLocalAddressLength]);
int GetLocalAddresses(char buffer[kMaxLocalAddresses][kLocalAddressLength]);

// A ping shared between its script-facing owner and the worker: every field under the mutex; the
// last release destroys it.
struct PingRecord
{
    Mutex mutex;
    std::string ip;
    int time = -1;
    bool done = false;
    int references = 1;
};

PingRecord* CreatePingRecord(const std::string& ip);
void RetainPingRecord(PingRecord* record);
void ReleasePingRecord(PingRecord* record);
int GetPingTime(PingRecord* record);
bool GetPingDone(PingRecord* record);
// The worker body: measures one echo round trip; every way out stores the time (-1 when none was
// measured), sets done and releases the worker's reference exactly once.
void* PingWorker(void* record);
