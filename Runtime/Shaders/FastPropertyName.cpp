#include "Runtime/Shaders/FastPropertyName.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Built on first use, so static initialisers elsewhere can intern safely.
struct NameTable
{
    std::vector<std::string> names;
    std::unordered_map<std::string, int> indices;
};

NameTable& GetNameTable()
{
    static NameTable table;
    return table;
}
}

void FastPropertyName::Init(const char* name)
{
    NameTable& table = GetNameTable();
    const std::string key = name ? name : "";
    auto found = table.indices.find(key);
    if (found != table.indices.end())
    {
        index = found->second;
        return;
    }
    index = static_cast<int>(table.names.size());
    table.names.push_back(key);
    table.indices.emplace(key, index);
}

const char* FastPropertyName::GetName() const
{
    const NameTable& table = GetNameTable();
    return index >= 0 && index < static_cast<int>(table.names.size()) ? table.names[index].c_str() : "";
}
