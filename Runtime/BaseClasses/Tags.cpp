/*
 * Keeps the process-wide tag and layer tables and answers lookups in both directions. Registration
 * fills a name-to-number and a number-to-name table side by side, and the first entry wins in
 * each. A reload therefore has to empty the tables through RegisterDefaultTagsAndLayers before it
 * registers stored names. Lookups do not insert: an unknown name gives -1 and an unknown number an
 * empty string.
 */
#include "Runtime/BaseClasses/Tags.h"

#include "Runtime/Utilities/LogAssert.h"

#include <map>

namespace
{
struct TagAndLayerTables
{
    std::map<std::string, int> tagNameToNumber;
    std::map<UInt32, std::string> tagNumberToName;
    std::map<std::string, int> layerNameToIndex;
    std::string layerNames[kNumLayers];
};

TagAndLayerTables& GetTables()
{
    // Never destroyed: an engine cleaned up from a static object's destructor
    // at exit still reaches it (ClassRegistration.h).
    static TagAndLayerTables* const tables = new TagAndLayerTables();
    return *tables;
}

const std::string& EmptyString()
{
    static const std::string empty;
    return empty;
}

void Report(const std::string& message)
{
    // Registration can run before the manager object exists; the message then carries instance ID
    // 0.
    GameManager* tagManager = GetManagerFromTableOrNull(kTagManager);
    LogDebugMessageString(message, 0, __FILE__, __LINE__, kLog, tagManager != nullptr ? tagManager->GetInstanceID() : 0);
}
} // namespace

void TagManager::RegisterTag(UInt32 number, const std::string& name)
{
    TagAndLayerTables& tables = GetTables();
    // Empty names may repeat without a message, since unused positions of the stored list are
    // registered too. The two tables are checked separately: registering 20000 as "Player" after
    // the defaults leaves the name at 6, yet 20000 still reads back as "Player".
    if (!tables.tagNameToNumber.emplace(name, static_cast<int>(number)).second && !name.empty())
        Report("Default GameObject Tag: " + name + " already registered");
    if (!tables.tagNumberToName.emplace(number, name).second)
        Report("Default GameObject Tag for name: " + name + " already registered");
}

void TagManager::RegisterLayer(int index, const std::string& name)
{
    if (index < 0 || index >= kNumLayers)
        return;
    TagAndLayerTables& tables = GetTables();
    if (!tables.layerNameToIndex.emplace(name, index).second && !name.empty())
        Report("Default GameObject BitMask: " + name + " already registered");
    // An empty slot counts as unnamed, so a layer registered with an empty name can still be named
    // later.
    if (!tables.layerNames[index].empty())
        Report("Default GameObject BitMask for name: " + name + " already registered");
    else
        tables.layerNames[index] = name;
}

void TagManager::RegisterDefaultTagsAndLayers()
{
    // Without this clearing, names from the previous load would win over the new ones. It also
    // changes or frees strings that TagToString and LayerToString returned by reference.
    TagAndLayerTables& tables = GetTables();
    tables.tagNameToNumber.clear();
    tables.tagNumberToName.clear();
    tables.layerNameToIndex.clear();
    for (std::string& name : tables.layerNames)
        name.clear();

    RegisterTag(0, "Untagged");
    RegisterTag(1, "Respawn");
    RegisterTag(2, "Finish");
    RegisterTag(3, "EditorOnly");
    RegisterTag(5, "MainCamera");
    RegisterTag(7, "GameController");
    RegisterTag(6, "Player");

    RegisterLayer(0, "Default");
    RegisterLayer(1, "TransparentFX");
    RegisterLayer(2, "Ignore Raycast");
    RegisterLayer(4, "Water");
}

const std::string& TagToString(UInt32 number)
{
    const std::map<UInt32, std::string>& tags = GetTables().tagNumberToName;
    std::map<UInt32, std::string>::const_iterator found = tags.find(number);
    return found != tags.end() ? found->second : EmptyString();
}

int StringToTag(const std::string& name)
{
    const std::map<std::string, int>& tags = GetTables().tagNameToNumber;
    std::map<std::string, int>::const_iterator found = tags.find(name);
    return found != tags.end() ? found->second : -1;
}

int LayerNameToIndex(const std::string& name)
{
    const std::map<std::string, int>& layers = GetTables().layerNameToIndex;
    std::map<std::string, int>::const_iterator found = layers.find(name);
    return found != layers.end() ? found->second : -1;
}

const std::string& LayerToString(int index)
{
    if (index < 0 || index >= kNumLayers)
        return EmptyString();
    return GetTables().layerNames[index];
}

std::vector<std::string> GetUserTagsForWriting()
{
    std::vector<std::string> tags;
    const std::map<UInt32, std::string>& numbers = GetTables().tagNumberToName;
    // Starts at the first number not below 20000, so default tags are left out. Only the position
    // is stored, so numbers survive a round trip only when they run without gaps, as reading
    // assigns them.
    for (std::map<UInt32, std::string>::const_iterator it = numbers.lower_bound(kFirstUserTag); it != numbers.end() && it->first <= kLastUserTag; ++it)
        tags.push_back(it->second);
    // Testing the last name keeps the list from growing: one tag "Enemy" is written as "Enemy" and
    // "", read back as 20000 and 20001, and written again as the same two.
    if (tags.empty() || !tags.back().empty())
        tags.push_back(std::string());
    return tags;
}

IMPLEMENT_OBJECT_CLASS(TagManager)
