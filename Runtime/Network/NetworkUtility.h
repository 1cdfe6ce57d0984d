#pragma once

// Two platform helpers of the networking layer: the machine's own IPv4
// addresses, and the round-trip time to an address by one ICMP echo, measured
// on the network manager's ping thread.

#include "Runtime/Threads/Mutex.h"

#include <cstddef>
#include <string>

// One ping request, shared by the requester and the ping thread. Each holder
// keeps a reference; the last Release frees the record.
class PingTime
{
public:
    // One reference, the creator's.
    explicit PingTime(const std::string& ip);

    void Retain();
    void Release();

    // Milliseconds; -1 while unknown or after an error.
    int GetTime();
    void SetTime(int ms);
    bool GetIsDone();
    void SetIsDone(bool done);
    std::string GetIP();

private:
    ~PingTime() = default;
    Mutex m_Mutex;
    int m_RefCount = 1;
    int m_Time = -1;
    bool m_Done = false;
    std::string m_IP;
};

// The caller's buffer of 10 slots of 16 bytes, each a zero-terminated dotted
// address; the number written (0 to 10). 127.0.0.1 is left out.
const int kMaxLocalIPAddresses = 10;
const int kLocalIPAddressLength = 16;
int GetLocalIPAddresses(char (&addresses)[kMaxLocalIPAddresses][kLocalIPAddressLength]);

// The ping thread's entry: measures one round trip for the PingTime (passed
// as the user data) and consumes one of its references. Waits at most 1 s
// for the answer.
void* PingThread(void* pingTime);

// The RFC 1071 Internet checksum over length bytes, summed as 16-bit words in
// memory order (so it can be stored back as computed).
unsigned short IcmpChecksum(const void* bytes, std::size_t length);
