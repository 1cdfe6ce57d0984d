/*
 * Lists the machine's IPv4 addresses and times one ICMP echo. A PingTime record links the
 * requester to the ping thread: PingThread reads the IP from it, stores the time and then the done
 * flag, and gives up its reference on each way out. The record's methods lock its mutex, so both
 * sides may call them at once.
 */
#include "Runtime/Network/NetworkUtility.h"

#include "External/NetworkKit/NetworkKit.h"
#include "Runtime/Utilities/LogAssert.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

PingTime::PingTime(const std::string& ip) : m_IP(ip) {}

void PingTime::Retain()
{
    m_Mutex.Lock();
    ++m_RefCount;
    m_Mutex.Unlock();
}

void PingTime::Release()
{
    m_Mutex.Lock();
    // The outcome is kept in a local because another holder may free the record as soon as the
    // lock is dropped. The delete waits until after Unlock, as the mutex is itself a member of the
    // record.
    const bool last = --m_RefCount == 0;
    m_Mutex.Unlock();
    if (last)
        delete this;
}

int PingTime::GetTime()
{
    m_Mutex.Lock();
    const int t = m_Time;
    m_Mutex.Unlock();
    return t;
}

void PingTime::SetTime(int ms)
{
    m_Mutex.Lock();
    m_Time = ms;
    m_Mutex.Unlock();
}

bool PingTime::GetIsDone()
{
    m_Mutex.Lock();
    const bool d = m_Done;
    m_Mutex.Unlock();
    return d;
}

void PingTime::SetIsDone(bool done)
{
    m_Mutex.Lock();
    m_Done = done;
    m_Mutex.Unlock();
}

std::string PingTime::GetIP()
{
    m_Mutex.Lock();
    std::string ip = m_IP;
    m_Mutex.Unlock();
    return ip;
}

int GetLocalIPAddresses(char (&addresses)[kMaxLocalIPAddresses][kLocalIPAddressLength])
{
    std::memset(addresses, 0, sizeof(addresses));
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        perror("Error getting interface addresses");
        return 0;
    }
    int count = 0;
    for (ifaddrs* i = list; i != nullptr && count < kMaxLocalIPAddresses; i = i->ifa_next)
    {
        // An interface may have no address at all, so the null test has to come before the family
        // is read.
        if (i->ifa_addr == nullptr || (i->ifa_flags & IFF_UP) == 0 || i->ifa_addr->sa_family != AF_INET)
            continue;
        const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, addresses[count], kLocalIPAddressLength) == nullptr)
        {
            ConsolePrintf("%s: inet_ntop failed!\n", i->ifa_name);
            std::memset(addresses[count], 0, kLocalIPAddressLength);
            continue;
        }
        // A rejected address is wiped and count stays put, so the next interface reuses the slot:
        // loopback followed by one other address gives count 1, with that address in slot 0.
        if (std::strcmp(addresses[count], "127.0.0.1") == 0)
        {
            std::memset(addresses[count], 0, kLocalIPAddressLength);
            continue;
        }
        ++count;
    }
    freeifaddrs(list);
    return count;
}

unsigned short IcmpChecksum(const void* bytes, std::size_t length)
{
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    unsigned long sum = 0;
    while (length > 1)
    {
        unsigned short word;
        std::memcpy(&word, p, 2);
        sum += word;
        p += 2;
        length -= 2;
    }
    // An odd last byte counts as a word whose second byte in memory is 0.
    if (length == 1)
    {
        unsigned short word = 0;
        std::memcpy(&word, p, 1);
        sum += word;
    }
    // Carries above 16 bits are added back in until none remain: 0x1FFFE becomes 0xFFFE + 1 =
    // 0xFFFF, whose complement is 0.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<unsigned short>(~sum);
}

void* PingThread(void* userData)
{
    PingTime* ping = static_cast<PingTime*>(userData);
    ping->SetTime(-1);
    ping->SetIsDone(false);
    const std::string ip = ping->GetIP();
    if (ip.empty())
    {
        ErrorString("No IP present in PingTime structure.");
        ping->Release();
        return nullptr;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (fd < 0)
    {
        perror("Ping: Error creating socket");
        ping->Release();
        return nullptr;
    }
    timeval timeout = { 1, 0 };
    // Without this limit recv could block the thread for good when no answer comes.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0)
    {
        perror("Ping: Error setting socket options");
        close(fd);
        ping->Release();
        return nullptr;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = 0;
    to.sin_addr.s_addr = inet_addr(ip.c_str());
    // Connecting fixes the peer, so send and recv below need no address.
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0)
    {
        perror("Ping: Error during connect");
        close(fd);
        ping->Release();
        return nullptr;
    }
    unsigned char request[64];
    std::memset(request, 0, sizeof(request));
    request[0] = 8;
    std::memset(request + 8, 'X', 55);
    // Bytes 2 and 3, the checksum field, must still be 0 while the sum is taken.
    const unsigned short checksum = IcmpChecksum(request, sizeof(request));
    std::memcpy(request + 2, &checksum, 2);
    const std::uint64_t sentAt = NetKit::GetTimeMS();
    if (send(fd, request, sizeof(request), 0) != static_cast<ssize_t>(sizeof(request)))
    {
        perror("Ping: Error sending ICMP packet");
        close(fd);
        ping->Release();
        return nullptr;
    }
    unsigned char reply[64];
    const ssize_t received = recv(fd, reply, sizeof(reply), 0);
    int time = -1;
    if (received < 0)
        perror("Ping: Error receiving ICMP packet response. Possibly a timeout.");
    else if (received == 0)
    {
        ConsolePrintf("Ping: Nothing to receive");
        close(fd);
        ping->Release();
        return nullptr;
    }
    else
        time = static_cast<int>(NetKit::GetTimeMS() - sentAt);
    if (close(fd) != 0)
        perror("Ping: Error closing socket");
    // The time goes in before the flag, so whoever sees done set reads the final time; after a
    // timeout that is -1.
    ping->SetTime(time);
    ping->SetIsDone(true);
    ping->Release();
    return nullptr;
}
