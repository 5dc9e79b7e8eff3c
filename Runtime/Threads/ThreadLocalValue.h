#pragma once
// One pointer-sized value per thread, null until the thread sets it.
#include <pthread.h>

class ThreadSpecificValue
{
public:
    ThreadSpecificValue();
    ~ThreadSpecificValue();
    ThreadSpecificValue(const ThreadSpecificValue&) = delete;
    ThreadSpecificValue& operator=(const ThreadSpecificValue&) = delete;

    // The calling thread's value.
    void* Get() const { return pthread_getspecific(m_Key); }
    void Set(void* value) { pthread_setspecific(m_Key, value); }

private:
    pthread_key_t m_Key;
};
