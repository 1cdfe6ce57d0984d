// A level whose Transform references are damaged, one reference at a time:
// loading it repairs or drops the damaged reference with an error, and the
// level change that destroys every game object afterwards, and the exit that
// deletes what is left, touch no object twice.

#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataBuilder/JsonObjectTransfer.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
std::vector<std::string>& LevelErrors()
{
    static std::vector<std::string> s_Errors;
    return s_Errors;
}

void RecordLevelError(const std::string& message, const std::string&, LogType type)
{
    if (type == kLogTypeError || type == kLogTypeAssert || type == kLogTypeException)
        LevelErrors().push_back(message);
}

// An object of the level: its class, local ID and fields, whose references
// name other entries by local ID ("#3"; "#99" names no object).
struct LevelEntry
{
    const char* className;
    int localID;
    std::string fields;
};

// Root with the children A and B, and Solo beside it.
std::vector<LevelEntry> SoundLevel()
{
    return {
        { "GameObject", 1, R"({"m_Name": "Root", "m_Component": [[4, "#2"]]})" },
        { "Transform", 2, R"({"m_GameObject": "#1", "m_Children": ["#4", "#6"]})" },
        { "GameObject", 3, R"({"m_Name": "A", "m_Component": [[4, "#4"]]})" },
        { "Transform", 4, R"({"m_GameObject": "#3", "m_Father": "#2"})" },
        { "GameObject", 5, R"({"m_Name": "B", "m_Component": [[4, "#6"]]})" },
        { "Transform", 6, R"({"m_GameObject": "#5", "m_Father": "#2"})" },
        { "GameObject", 7, R"({"m_Name": "Solo", "m_Component": [[4, "#8"]]})" },
        { "Transform", 8, R"({"m_GameObject": "#7"})" },
    };
}

struct DamageCase
{
    const char* name;
    int localID;        // the entry whose fields change
    const char* fields; // its fields then
    const char* error;  // a part of the error that names the damage
};

const DamageCase kDamage[] = {
    { "A lists B's transform", 3, R"({"m_Name": "A", "m_Component": [[4, "#6"]]})", "Removing it" },
    { "A lists its father's transform", 3, R"({"m_Name": "A", "m_Component": [[4, "#2"]]})", "Removing it" },
    { "A lists Solo's transform", 3, R"({"m_Name": "A", "m_Component": [[4, "#8"]]})", "Removing it" },
    { "A lists a game object as its transform", 3, R"({"m_Name": "A", "m_Component": [[4, "$GameObject"]]})", "Removing it" },
    { "A lists a transform that is not there", 3, R"({"m_Name": "A", "m_Component": [[4, "#99"]]})", "could not be loaded" },
    { "A lists its transform twice", 3, R"({"m_Name": "A", "m_Component": [[4, "#4"], [4, "#4"]]})", "listed twice" },
    { "A's transform names B as its game object", 4, R"({"m_GameObject": "#5", "m_Father": "#2"})", "" },
    { "A's transform names Root as its game object", 4, R"({"m_GameObject": "#1", "m_Father": "#2"})", "" },
    { "A's transform names Solo as its game object", 4, R"({"m_GameObject": "#7", "m_Father": "#2"})", "" },
    { "A's transform names a transform as its game object", 4, R"({"m_GameObject": "$Transform", "m_Father": "#2"})", "has no game object" },
    { "A's transform names no game object", 4, R"({"m_GameObject": "#99", "m_Father": "#2"})", "" },
    { "A's transform names B's as its father", 4, R"({"m_GameObject": "#3", "m_Father": "#6"})", "another parent" },
    { "A's transform names a game object as its father", 4, R"({"m_GameObject": "#3", "m_Father": "$GameObject"})", "" },
    { "A's transform names Root's as its child", 4, R"({"m_GameObject": "#3", "m_Father": "#2", "m_Children": ["#2"]})", "" },
    { "Root's transform lists Solo's", 2, R"({"m_GameObject": "#1", "m_Children": ["#4", "#6", "#8"]})", "another parent" },
    { "Root's transform lists a game object as its child", 2, R"({"m_GameObject": "#1", "m_Children": ["#4", "#6", "$GameObject"]})", "can't be loaded" },
    { "Root's transform lists A's twice", 2, R"({"m_GameObject": "#1", "m_Children": ["#4", "#6", "#4"]})", "listed twice" },
    { "Solo's transform names A as its game object", 8, R"({"m_GameObject": "#3"})", "" },
    { "Solo's transform names Root's as its father", 8, R"({"m_GameObject": "#7", "m_Father": "#2"})", "" },
};

const std::string kLevel = "level0";
const std::string kOther = "other.assets";

// Writes entries as the level file of folder. A reference "$Class" names the
// one object of another file, which is of Class when the level is read: the
// level is written while that object is of the class the field takes, and the
// other file then written again, as a file replaced since would have it.
void WriteLevel(const ScratchFolder& folder, const std::vector<LevelEntry>& entries)
{
    std::string decoyClass;
    for (const LevelEntry& entry : entries)
    {
        const size_t at = entry.fields.find("\"$");
        if (at != std::string::npos)
            decoyClass = entry.fields.substr(at + 2, entry.fields.find('"', at + 1) - at - 2);
    }
    PathNamePersistentManager writer(0, 2);
    writer.SetPathRemap(kLevel, folder / kLevel);
    writer.SetPathRemap(kOther, folder / kOther);
    std::map<int, Object*> made;
    for (const LevelEntry& entry : entries)
    {
        Object* object = Object::Produce(Object::StringToClassID(entry.className));
        ASSERT_NE(nullptr, object) << entry.className;
        object->SetDefaults();
        made[entry.localID] = object;
    }
    Object* decoy = nullptr;
    if (!decoyClass.empty())
    {
        decoy = Object::Produce(decoyClass == "GameObject" ? Transform::GetClassIDStatic() : Quarn::GameObject::GetClassIDStatic());
        decoy->SetDefaults();
        ASSERT_TRUE(writer.MakeObjectPersistent(decoy->GetInstanceID(), kOther, 1));
    }
    const int missingID = made.rbegin()->second->GetInstanceID() - 1000;
    ReferenceResolver byLocalID = [&](const std::string& name, int& instanceID, std::string&) {
        if (name[0] == '$')
        {
            instanceID = decoy->GetInstanceID();
            return true;
        }
        const int localID = std::stoi(name.substr(1));
        instanceID = made.count(localID) != 0 ? made[localID]->GetInstanceID() : missingID;
        return true;
    };
    for (const LevelEntry& entry : entries)
    {
        std::vector<FieldError> errors;
        EXPECT_TRUE(ApplyJsonToObject(*made[entry.localID], Json::parse(entry.fields), byLocalID, errors))
            << entry.localID << ": " << (errors.empty() ? "" : errors[0].field + ": " + errors[0].message);
        ASSERT_TRUE(writer.MakeObjectPersistent(made[entry.localID]->GetInstanceID(), kLevel, entry.localID));
    }
    ASSERT_TRUE(writer.WriteFile(kLevel));
    for (auto& [localID, object] : made)
        DeleteObjectLowLevel(object);
    if (decoy == nullptr)
        return;
    DeleteObjectLowLevel(decoy);
    PathNamePersistentManager otherWriter(0, 2);
    otherWriter.SetPathRemap(kOther, folder / kOther);
    Object* replaced = Object::Produce(Object::StringToClassID(decoyClass));
    replaced->SetDefaults();
    ASSERT_TRUE(otherWriter.MakeObjectPersistent(replaced->GetInstanceID(), kOther, 1));
    ASSERT_TRUE(otherWriter.WriteFile(kOther));
    DeleteObjectLowLevel(replaced);
}
} // namespace

TEST(DamagedLevel, ADamagedTransformReferenceIsRepairedAndTheLevelIsDestroyedOnce)
{
    EnsureDataBuilderTestEngine();
    std::vector<DamageCase> cases(std::begin(kDamage), std::end(kDamage));
    cases.insert(cases.begin(), DamageCase { "sound", 0, "", "" });
    for (const DamageCase& c : cases)
    {
        for (const bool threaded : { true, false })
        {
            SCOPED_TRACE(std::string(c.name) + (threaded ? ", read as a level" : ", loaded object by object"));
            ScratchFolder folder;
            std::vector<LevelEntry> entries = SoundLevel();
            for (LevelEntry& entry : entries)
            {
                if (entry.localID == c.localID)
                    entry.fields = c.fields;
            }
            WriteLevel(folder, entries);

            LevelErrors().clear();
            SetLogCallback(&RecordLevelError, false);
            {
                PathNamePersistentManager reader(0, 2);
                reader.SetPathRemap(kLevel, folder / kLevel);
                reader.SetPathRemap(kOther, folder / kOther);
                std::vector<int> ids;
                for (const LevelEntry& entry : entries)
                    ids.push_back(reader.InstanceIDFromPathAndLocalID(kLevel, entry.localID));
                if (threaded)
                {
                    std::vector<int> localIDs, loadedIDs(entries.size());
                    for (const LevelEntry& entry : entries)
                        localIDs.push_back(entry.localID);
                    ASSERT_EQ(0, reader.ReadFileThreaded(kLevel, localIDs.data(), loadedIDs.data(), static_cast<int>(localIDs.size()), true));
                    reader.IntegrateAllThreadedObjects();
                    ids = loadedIDs;
                }
                else
                {
                    for (int id : ids)
                        reader.LoadObject(id);
                }

                // The level change: every game object destroyed, by ID.
                for (int id : ids)
                {
                    Object* object = Object::IDToPointer(id);
                    if (object != nullptr && object->IsDerivedFrom(Quarn::GameObject::GetClassIDStatic()))
                        DestroyObjectImmediately(object);
                }
                for (int id : ids)
                {
                    Object* object = Object::IDToPointer(id);
                    EXPECT_TRUE(object == nullptr || !object->IsDerivedFrom(Quarn::GameObject::GetClassIDStatic()))
                        << "game object " << id << " outlived the level";
                }
                // The exit: whatever is left goes.
                ids.push_back(reader.InstanceIDFromPathAndLocalID(kOther, 1));
                for (int id : ids)
                {
                    if (Object* object = Object::IDToPointer(id))
                        DeleteObjectLowLevel(object);
                }
            }
            SetLogCallback(nullptr, false);
            std::string all;
            for (const std::string& error : LevelErrors())
                all += error + "\n";
            if (c.localID == 0)
                EXPECT_EQ("", all);
            else
                EXPECT_NE("", all) << "the damage is named";
            EXPECT_NE(std::string::npos, all.find(c.error)) << all;
        }
    }
}
