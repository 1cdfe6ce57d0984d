#pragma once

#include <pthread.h>

// The engine's one lock type: a recursive POSIX mutex, so the thread that holds
// it may lock it again (each Lock needs its Unlock).
//
// The constructor is constexpr: a Mutex at namespace scope is ready before any
// static initialiser runs, so code that locks during start-up never meets an
// unconstructed lock.
class Mutex
{
public:
    constexpr Mutex() : m_Mutex(PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP) {}
    ~Mutex();

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Blocks until the calling thread holds the mutex.
    void Lock();
    void Unlock();
    // True when the mutex was taken now (the caller then owns it and must unlock);
    // false when another thread holds it.
    bool TryLock();
    // True only when another thread holds the mutex. A thread that holds it
    // itself gets false (the recursive try succeeds and is undone at once).
    bool IsLocked();

    // Holds the mutex for the lifetime of the guard.
    class AutoLock
    {
    public:
        explicit AutoLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
        ~AutoLock() { m_Mutex.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        Mutex& m_Mutex;
    };

private:
    pthread_mutex_t m_Mutex;
};
