/*
 * Wraps one pthread key so each thread reads and writes its own pointer; the conversion and
 * assignment operators are shorthand for GetValue and SetValue.
 */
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

    void* GetValue() const { return pthread_getspecific(m_Key); }
    void SetValue(void* value) { pthread_setspecific(m_Key, value); }
    void* Get() const { return GetValue(); }
    void Set(void* value) { SetValue(value); }

    // Lets the object stand wherever a void* is expected, yielding the calling thread's value.
    operator void*() const { return GetValue(); }
    ThreadSpecificValue& operator=(void* value)
    {
        SetValue(value);
        return *this;
    }

private:
    pthread_key_t m_Key;
};
