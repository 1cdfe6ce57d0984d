#pragma once

// The shader name map: the global manager that finds shaders by name for
// fallbacks, dependencies and use passes, for cameras that replace shaders
// and for scripts (Shader.Find). What files store is a map from each shader
// to its name; a reverse index from name to shaders is rebuilt after every
// read. Names that older content used for the built-in shaders are
// translated through a fixed table of old and new names.
//
// The map holds what its file held, minus shaders destroyed since; listing a
// shader here does not keep it loaded. Main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <map>
#include <string>

class Shader;

class NameToObjectMap
{
public:
    typedef std::map<PPtr<Shader>, std::string> ObjectToName;
    // Names may repeat; a name's shaders are in instance-ID order.
    typedef std::multimap<std::string, PPtr<Shader>> NameIndex;

    // Lists shader under name (a shader has one name: the first stays). For
    // the data-building tool, which writes the map; nothing adds names at run
    // time.
    void Add(Shader* shader, const std::string& name);
    // The shader listed under name (Algorithms of ScriptMapper::FindShader,
    // without the old names), or null.
    Shader* Find(const std::string& name) const;
    // Removes every entry of instanceID; true when the name index shrank.
    bool Remove(int instanceID);
    void RebuildNameIndex();

    const ObjectToName& GetObjectToName() const { return m_ObjectToName; }
    const NameIndex& GetNameIndex() const { return m_NameIndex; }

    DECLARE_SERIALIZE(NameToObjectMap)

private:
    ObjectToName m_ObjectToName;
    NameIndex m_NameIndex;
};

template<class TransferFunction>
void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ObjectToName, "m_ObjectToName");
    if (transfer.IsReading())
        RebuildNameIndex();
}

class ScriptMapper : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager, 94)
public:
    ScriptMapper(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    // The shader listed under name; else, when name is one of the old names
    // of the built-in shaders, the shader listed under its new name (looked
    // up once, never chained); else null. A listed shader that does not load
    // is skipped; of several, the last visible one wins, and one with the
    // hide flags 13 only when nothing else is listed.
    Shader* FindShader(const std::string& name) const;
    // Forgets shader (both directions); true when a name lost it.
    bool RemoveShader(Shader& shader);

    NameToObjectMap& GetShaders() { return m_Shaders; }
    const NameToObjectMap& GetShaders() const { return m_Shaders; }

    // The unused-asset collection keeps nothing loaded for being listed here.
    bool SkipsReferenceWalk() const override { return true; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    ~ScriptMapper() override = default;

private:
    NameToObjectMap m_Shaders;
};

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Shaders, "m_Shaders");
}

// The manager in its table slot; the Ptr form answers null when there is none.
ScriptMapper& GetScriptMapper();
ScriptMapper* GetScriptMapperPtr();
