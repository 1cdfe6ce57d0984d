// A level whose Transform references are damaged, one reference at a time:
// loading it repairs or drops the damaged reference with an error, and the
// level change that destroys every game object afterwards, and the exit that
// deletes what is left, touch no object twice.

#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace
{
// Root with the children A and B, and Solo beside it.
std::vector<StoredEntry> SoundLevel()
{
    // The hierarchy is stated from both ends: entry 2 lists 4 and 6 as children and both name 2 as
    // father, and each game object and its Transform name each other. A damage row breaks one end
    // of such a pair, so this table has to stay consistent. Solo stands outside the hierarchy, as
    // a target for references that stray.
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

// A row replaces the whole field text of one entry, so it must repeat the fields that stay sound.
// A field it leaves out keeps the default the object was given before the JSON was applied.
struct DamageCase
{
    const char* name;
    // The entries of SoundLevel run from 1 to 8, so 0 matches none of them; the test uses it for
    // the undamaged control case.
    int localID;        // the entry whose fields change
    const char* fields; // its fields then
    const char* error;  // a part of an error that names the damage
};

// "#99" names no entry, so the level stores a reference to an object that is not there.
// "$GameObject" and "$Transform" are turned by WriteLevel into references to the other file. The
// error text is looked for among the errors of the whole run, so a row passes when more errors
// come with it.
const DamageCase kDamage[] = {
    { "A lists B's transform", 3, R"({"m_Name": "A", "m_Component": [[4, "#6"]]})", "not among the components of its game object A" },
    { "A lists its father's transform", 3, R"({"m_Name": "A", "m_Component": [[4, "#2"]]})", "Removing it" },
    { "A lists Solo's transform", 3, R"({"m_Name": "A", "m_Component": [[4, "#8"]]})", "Removing it" },
    { "A lists a game object as its transform", 3, R"({"m_Name": "A", "m_Component": [[4, "$GameObject"]]})", "Removing it" },
    { "A lists a transform that is not there", 3, R"({"m_Name": "A", "m_Component": [[4, "#99"]]})", "could not be loaded" },
    { "A lists its transform twice", 3, R"({"m_Name": "A", "m_Component": [[4, "#4"], [4, "#4"]]})", "listed twice" },
    { "A's transform names B as its game object", 4, R"({"m_GameObject": "#5", "m_Father": "#2"})", "not among the components of its game object B" },
    { "A's transform names Root as its game object", 4, R"({"m_GameObject": "#1", "m_Father": "#2"})", "not among the components of its game object Root" },
    { "A's transform names Solo as its game object", 4, R"({"m_GameObject": "#7", "m_Father": "#2"})", "not among the components of its game object Solo" },
    { "A's transform names a transform as its game object", 4, R"({"m_GameObject": "$Transform", "m_Father": "#2"})", "has no game object" },
    { "A's transform names no game object", 4, R"({"m_GameObject": "#99", "m_Father": "#2"})", "has no game object" },
    { "A's transform names B's as its father", 4, R"({"m_GameObject": "#3", "m_Father": "#6"})", "another parent" },
    { "A's transform names a game object as its father", 4, R"({"m_GameObject": "#3", "m_Father": "$GameObject"})", "another parent" },
    { "A's transform names Root's as its child", 4, R"({"m_GameObject": "#3", "m_Father": "#2", "m_Children": ["#2"]})", "another parent" },
    { "Root's transform lists Solo's", 2, R"({"m_GameObject": "#1", "m_Children": ["#4", "#6", "#8"]})", "another parent" },
    { "Root's transform lists a game object as its child", 2, R"({"m_GameObject": "#1", "m_Children": ["#4", "#6", "$GameObject"]})", "can't be loaded" },
    { "Root's transform lists A's twice", 2, R"({"m_GameObject": "#1", "m_Children": ["#4", "#6", "#4"]})", "listed twice" },
    { "Solo's transform names A as its game object", 8, R"({"m_GameObject": "#3"})", "not among the components of its game object A" },
    { "Solo's transform names Root's as its father", 8, R"({"m_GameObject": "#7", "m_Father": "#2"})", "missing from its father's children" },
};

// Writer and reader both use these strings as path names and as file names in the scratch folder,
// so the two sides must agree on them.
const std::string kLevel = "level0";
const std::string kOther = "other.assets";

// Writes the level, and beside it the file a reference "$Class" reaches: its
// one object is of Class when the level is read. The level is written while
// that object is of the class the field takes, and the other file then
// written again, as a file replaced since would have it.
void WriteLevel(const ScratchFolder& folder, std::vector<StoredEntry> entries)
{
    // One class serves the whole level, since the other file holds a single object.
    std::string damagedClass;
    for (StoredEntry& entry : entries)
    {
        const size_t at = entry.fields.find("\"$");
        if (at == std::string::npos)
            continue;
        // For "$GameObject" with its quotes, at is the opening quote and end the closing one, 12
        // further on. The class name is the 10 characters from at + 2, and the 11 from at + 1
        // become other.assets#1, with both quotes left in place.
        const size_t end = entry.fields.find('"', at + 1);
        damagedClass = entry.fields.substr(at + 2, end - at - 2);
        entry.fields.replace(at + 1, end - at - 1, kOther + "#1");
    }
    if (damagedClass.empty())
    {
        WriteStoredFiles(folder.Path(), { { kLevel, entries } });
        return;
    }
    // In the table "$GameObject" stands where a Transform belongs and "$Transform" where a game
    // object does, so the opposite class is the one the field accepts.
    const char* writtenClass = damagedClass == "GameObject" ? "Transform" : "GameObject";
    // Both files go through one call because WriteStoredFiles resolves references among the
    // entries of that call alone.
    WriteStoredFiles(folder.Path(), { { kLevel, entries }, { kOther, { { writtenClass, 1, "{}" } } } });
    std::filesystem::remove(folder / kOther);
    // The level is not written again: it keeps its reference to local ID 1 of the other file while
    // the object behind that ID changes class.
    WriteStoredFiles(folder.Path(), { { kOther, { { damagedClass, 1, "{}" } } } });
}
} // namespace

TEST(DamagedLevel, ADamagedTransformReferenceIsRepairedAndTheLevelIsDestroyedOnce)
{
    EnsureDataBuilderTestEngine();
    std::vector<DamageCase> cases(std::begin(kDamage), std::end(kDamage));
    // The sound level runs first and must log no error at all, which shows that the errors of the
    // other rows come from their damage.
    cases.insert(cases.begin(), DamageCase { "sound", 0, "", "" });
    for (const DamageCase& c : cases)
    {
        // Both ways into the manager are tried, the threaded read of a whole file and LoadObject
        // one at a time, each with a fresh folder and a fresh manager.
        for (const bool threaded : { true, false })
        {
            SCOPED_TRACE(std::string(c.name) + (threaded ? ", read as a level" : ", loaded object by object"));
            ScratchFolder folder;
            std::vector<StoredEntry> entries = SoundLevel();
            for (StoredEntry& entry : entries)
            {
                if (entry.localID == c.localID)
                    entry.fields = c.fields;
            }
            WriteLevel(folder, entries);

            // Declared outside the block below, so that it also hears what is logged while the
            // manager goes away.
            LogCapture log;
            {
                PathNamePersistentManager reader(0, 2);
                reader.SetPathRemap(kLevel, folder / kLevel);
                reader.SetPathRemap(kOther, folder / kOther);
                std::vector<int> ids;
                for (const StoredEntry& entry : entries)
                    ids.push_back(reader.InstanceIDFromPathAndLocalID(kLevel, entry.localID));
                if (threaded)
                {
                    std::vector<int> localIDs, loadedIDs(entries.size());
                    for (const StoredEntry& entry : entries)
                        localIDs.push_back(entry.localID);
                    ASSERT_EQ(0, reader.ReadFileThreaded(kLevel, localIDs.data(), loadedIDs.data(), static_cast<int>(localIDs.size()), true));
                    reader.IntegrateAllThreadedObjects();
                    // From here on the test goes by the IDs the threaded read handed back, not by
                    // those it asked for above.
                    ids = loadedIDs;
                }
                else
                {
                    // The pointers are not kept: a repair may drop an object, so the loops below
                    // look each one up again by its ID.
                    for (int id : ids)
                        reader.LoadObject(id);
                }

                // The level change: every game object destroyed, by ID.
                for (int id : ids)
                {
                    // Destroying one game object can take others with it. Those then give null
                    // here and are passed over.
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
                // This sweep takes what the level change left, such as a Transform that lost its
                // game object. The other file's object is added to it because a damaged reference
                // may have loaded it; where nothing did, its lookup gives null.
                for (int id : ids)
                {
                    if (Object* object = Object::IDToPointer(id))
                        DeleteObjectLowLevel(object);
                }
            }
            std::string all;
            for (const auto& [type, message] : log.TakeTyped())
            {
                if (type == kLogTypeError)
                    all += message + "\n";
            }
            // The sound row demands an empty list of errors, while a damaged row needs its own
            // text somewhere in the list.
            if (c.localID == 0)
                EXPECT_EQ("", all);
            else
                EXPECT_NE(std::string::npos, all.find(c.error)) << "the damage is named:\n" << all;
        }
    }
}
