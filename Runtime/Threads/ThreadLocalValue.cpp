#include "Runtime/Threads/ThreadLocalValue.h"
#include "Runtime/Utilities/LogAssert.h"

// The failure lines keep the source name and line numbers the engine's logs have always shown
// for this class, so log readers and tests match them as before.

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
