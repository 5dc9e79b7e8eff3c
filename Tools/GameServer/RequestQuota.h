#pragma once
// A rate limit per client address: each address may make `burst` requests at once and earns one
// more every `interval`. Addresses are forgotten once they are back to a full allowance, so the
// memory it takes follows the addresses active lately, not every address ever seen.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace GameServer
{
class RequestQuota
{
public:
    using Clock = std::chrono::steady_clock;

    // burst 0 disables the limit.
    RequestQuota(size_t burst, Clock::duration interval) : m_Burst(burst), m_Interval(interval) {}

    // True when `address` may make a request now (and takes it from its allowance); otherwise the
    // whole seconds until it may, at least 1.
    bool Take(const std::string& address, Clock::time_point now, int& retryAfterSeconds);

private:
    struct Allowance
    {
        double tokens = 0;
        Clock::time_point updated;
    };
    void Forget(Clock::time_point now);

    size_t m_Burst;
    Clock::duration m_Interval;
    std::mutex m_Mutex;
    std::unordered_map<std::string, Allowance> m_Addresses;
};
}
