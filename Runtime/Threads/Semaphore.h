#pragma once

// A counting semaphore: one thread blocks in WaitForSignal until another
// Signals. The loading thread hands work to the main thread this way and waits
// until it has run. POSIX's unnamed semaphore stands in for the platform's
// own (the Mach semaphore on the phone).
//
// Create before use and Destroy after the last waiter left; the constructor
// and destructor do both. Any thread may Signal and WaitForSignal. A failing
// call is logged as "Failed to %s a semaphore (errno:%d)" and the caller goes on.

#include <semaphore.h>

class Semaphore
{
public:
    // Created with count 0.
    Semaphore() { Create(); }
    ~Semaphore() { Destroy(); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Count 0. Does nothing when already created.
    void Create();
    // Nothing when not created.
    void Destroy();
    // Adds one to the count, waking one waiter.
    void Signal();
    // Blocks until the count is above 0 and takes one. A wait interrupted by a
    // signal handler is resumed.
    void WaitForSignal();
    // The same, giving up after seconds; true when a signal was taken.
    bool WaitForSignal(double seconds);

private:
    sem_t m_Semaphore;
    bool m_Created = false;
};
