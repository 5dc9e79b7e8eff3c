/*
 * Creates the per-thread key on construction and deletes it on destruction, logging an error when
 * either call fails; the key has no destructor for stored values.
 */
#include "Runtime/Threads/ThreadSpecificValue.h"
#include "Runtime/Utilities/LogAssert.h"

ThreadSpecificValue::ThreadSpecificValue()
{
    int rc = pthread_key_create(&m_Key, nullptr);
    if (rc != 0)
        LogMessage("rc != 0", 0, "Runtime/Threads/ThreadSpecificValue", 15, kLogModeError);
}

ThreadSpecificValue::~ThreadSpecificValue()
{
    int rc = pthread_key_delete(m_Key);
    if (rc != 0)
        LogMessage("rc != 0", 0, "Runtime/Threads/ThreadSpecificValue", 33, kLogModeError);
}
