#pragma once
// Counting semaphore, initial count 0. Failures of the system calls are logged and the program goes on.
#include <semaphore.h>

class Semaphore
{
public:
    Semaphore() { Create(); }
    ~Semaphore() { Destroy(); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Create();
    void Destroy();
    void WaitForSignal();
    // Waits for a signal at most `seconds`; true when one was taken.
    bool WaitForSignal(double seconds);
    void Signal();

private:
    sem_t m_Semaphore;
    bool m_Created = false;
};
