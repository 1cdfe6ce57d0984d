/*
 * Wraps one pthread key per object, giving each thread its own pointer slot. The constructor
 * records in m_Created whether the key exists, and reads, writes and the destructor consult that
 * flag before touching the key.
 */
#include "Runtime/Threads/ThreadSpecificValue.h"

#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char kSpecificValueSourceFile[] = "Runtime/Threads/ThreadSpecificValue.cpp";
const int kKeyCreateFailedLine = 15;
const int kKeyDeleteFailedLine = 31;
}

ThreadSpecificValue::ThreadSpecificValue()
    : m_Key()
    , m_Created(false)
{
    // No clean-up function is registered, so what a value points to is not freed when its thread
    // ends.
    const int rc = pthread_key_create(&m_Key, nullptr);
    if (rc != 0)
    {
        LogDebugMessage("rc != 0", 0, kSpecificValueSourceFile, kKeyCreateFailedLine, kError);
        return;
    }
    m_Created = true;
}

ThreadSpecificValue::~ThreadSpecificValue()
{
    if (!m_Created)
        return;
    m_Created = false;
    const int rc = pthread_key_delete(m_Key);
    if (rc != 0)
        LogDebugMessage("rc != 0", 0, kSpecificValueSourceFile, kKeyDeleteFailedLine, kError);
}

void* ThreadSpecificValue::GetValue() const
{
    return m_Created ? pthread_getspecific(m_Key) : nullptr;
}

void ThreadSpecificValue::SetValue(void* value)
{
    if (m_Created)
        pthread_setspecific(m_Key, value);
}
