#pragma once
#include <atomic>
#include <chrono>
#include <thread>

namespace TestSupport
{
// How late this machine wakes a thread, watched while a test runs: a thread that sleeps 5 ms again
// and again keeps the most it overslept. Another process's timers and this one's reads wait on the
// same scheduler, so a bound on when they act is only fair as that bound plus a few such latenesses:
// on a loaded machine (CI's two cores, the software GL driver and the script runtime beside) a thread
// runnable for a second is not rare, while a fault (a server that never closes a slow client, a
// pacer that sleeps a whole second) stays far past any of it on a quiet one.
class SchedulingLateness
{
public:
    SchedulingLateness()
        : m_Watcher([this] {
              using Clock = std::chrono::steady_clock;
              while (!m_Stop)
              {
                  const Clock::time_point asked = Clock::now() + std::chrono::milliseconds(5);
                  std::this_thread::sleep_until(asked);
                  const double late = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
                  double seen = m_Worst.load();
                  while (late > seen && !m_Worst.compare_exchange_weak(seen, late))
                  {
                  }
              }
          })
    {
    }
    ~SchedulingLateness()
    {
        m_Stop = true;
        m_Watcher.join();
    }
    SchedulingLateness(const SchedulingLateness&) = delete;
    SchedulingLateness& operator=(const SchedulingLateness&) = delete;

    // The most a wake-up has come late so far, in ms.
    double WorstMs() const { return m_Worst.load(); }

private:
    std::atomic<bool> m_Stop{false};
    std::atomic<double> m_Worst{0};
    std::thread m_Watcher;
};
}
