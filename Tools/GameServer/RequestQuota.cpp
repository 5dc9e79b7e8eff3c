/*
 * Rations requests per client address as a token bucket. An address holds up to m_Burst tokens,
 * earns one per m_Interval and spends one per request. A burst of zero turns the quota off.
 */
#include "Tools/GameServer/RequestQuota.h"

#include <algorithm>
#include <cmath>

namespace GameServer
{
bool RequestQuota::Take(const std::string& address, Clock::time_point now, int& retryAfterSeconds)
{
    if (m_Burst == 0)
        return true;
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Addresses.size() >= 100000)
        Forget(now);
    const auto [entry, added] = m_Addresses.try_emplace(address, Allowance{(double)m_Burst, now});
    Allowance& allowance = entry->second;
    const double interval = std::chrono::duration<double>(m_Interval).count();
    const double earned = std::chrono::duration<double>(now - allowance.updated).count() / interval;
    allowance.tokens = std::min((double)m_Burst, allowance.tokens + std::max(0.0, earned));
    allowance.updated = std::max(now, allowance.updated);
    if (allowance.tokens >= 1.0)
    {
        allowance.tokens -= 1.0;
        return true;
    }
    // The wait is the time the missing part of a token takes to earn: 0.25 tokens with a 2-second
    // interval gives ceil(1.5) = 2 seconds, and never less than 1.
    retryAfterSeconds = std::max(1, (int)std::ceil((1.0 - allowance.tokens) * interval));
    return false;
}

void RequestQuota::Forget(Clock::time_point now)
{
    const double interval = std::chrono::duration<double>(m_Interval).count();
    for (auto entry = m_Addresses.begin(); entry != m_Addresses.end();)
    {
        const double earned = std::chrono::duration<double>(now - entry->second.updated).count() / interval;
        // An entry that would be full by now is the same as a new one, so dropping it changes no
        // answer.
        if (entry->second.tokens + earned >= (double)m_Burst)
            entry = m_Addresses.erase(entry);
        else
            ++entry;
    }
}
}
