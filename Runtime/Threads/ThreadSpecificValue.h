#pragma once

#include <pthread.h>

// One pointer-sized value per thread, null in every thread until that thread
// sets it. Needs no lock: each thread only ever sees its own value.
class ThreadSpecificValue
{
public:
    // Creates the key; a failure is logged ("rc != 0") and leaves a key on
    // which every value reads as null and SetValue does nothing.
    ThreadSpecificValue();
    ~ThreadSpecificValue();

    ThreadSpecificValue(const ThreadSpecificValue&) = delete;
    ThreadSpecificValue& operator=(const ThreadSpecificValue&) = delete;

    // The calling thread's value.
    void* GetValue() const;
    void SetValue(void* value);

private:
    pthread_key_t m_Key;
    // False until the key exists. A value with static storage duration reads as
    // false before its constructor has run (static storage starts zeroed), so
    // code that runs in an earlier static initialiser simply sees no value.
    bool m_Created;
};
