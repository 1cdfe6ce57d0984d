#include "Runtime/Network/RemoteProcedureNames.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace
{
std::mutex gNamesMutex;
std::atomic<int> gNamesVersion{ 0 };
std::vector<std::string>& Names()
{
    // Never destroyed: an engine cleaned up from a static object's destructor
    // at exit still reaches it (ClassRegistration.h).
    static std::vector<std::string>* const names = new std::vector<std::string>();
    return *names;
}
} // namespace

void AddRemoteProcedureName(const char* name)
{
    if (name == nullptr)
        return;
    std::lock_guard<std::mutex> lock(gNamesMutex);
    std::vector<std::string>& names = Names();
    if (std::find(names.begin(), names.end(), name) == names.end())
    {
        names.push_back(name);
        gNamesVersion.fetch_add(1);
    }
}

int GetRemoteProcedureNamesVersion()
{
    return gNamesVersion.load();
}

std::vector<std::string> GetRemoteProcedureNames()
{
    std::lock_guard<std::mutex> lock(gNamesMutex);
    return Names();
}
