/*
 * Turns a loaded ContentProject into the player's data folder: engine objects are produced from
 * the source entries, linked, filled from JSON, checked, given a file and a local ID, and written
 * through a PathNamePersistentManager. DataBuild holds one build; its Run calls the steps in a
 * fixed order, and m_Built is the list that they share and that some of them grow. Work that needs
 * scripts waits in pending lists until StartScripting has put the built MonoManager into the
 * manager table. Errors gather in BuildMessages, and new files replace old ones only after the
 * whole set was written without an error. A build changes state of the whole process (manager
 * table, base path, tag tables, log callback), so InitializeDataBuilderEngine comes first and
 * builds run one at a time.
 */
#include "Tools/DataBuilder/DataBuilder.h"

#include "Platform/Base/WholeFile.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Mono/AssemblyDigest.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyTable.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/DataBuilder/AudioClipSource.h"
#include "Tools/DataBuilder/SoundGenerator.h"
#include "Tools/DataBuilder/FontSource.h"
#include "Tools/DataBuilder/GeneratedFileCache.h"
#include "Tools/DataBuilder/GridMapSource.h"
#include "Tools/DataBuilder/MeshSource.h"
#include "Tools/DataBuilder/PrecompiledCode.h"
#include "Tools/DataBuilder/ShaderSource.h"
#include "Tools/DataBuilder/SpritePacking.h"
#include "Tools/DataBuilder/SpriteSetSource.h"
#include "Tools/DataBuilder/TextureSource.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace
{

// The global managers are the manager-table slots 0 to 16; mainData's first
// level starts right after them.
const int kGlobalManagerSlots = kFirstLevelManager;
// A manager's local ID is its slot plus one, so slots 0 to 16 take the IDs 1 to 17 and the first
// object of level 0's scene gets 18. PlaceObjects starts mainData's counter here; a lower start
// would give a scene object the ID of a manager.
const int kFirstSceneLocalIDInMainData = kGlobalManagerSlots + 1;

const char* const kMainDataName = "mainData";
// Lies below the data folder itself, so that the final renames stay within one file system, where
// a rename replaces the old file without copying.
const char* const kTemporaryFolderName = ".databuild-tmp";
// Where generated sounds are kept between builds; a build's own temporary
// folder when no cache is set.
std::string g_SoundCacheFolder;
// The folder GenerateSound is given during the current build. BuildDataFolder sets it anew on each
// call, before Run, from g_SoundCacheFolder or from a temporary folder it makes and removes.
std::string g_BuildSoundFolder;
// The default resources, under the path the player registers them by.
const char* const kBuiltinResourcesName = "quarn default resources";
// The key of a grid builder's baked map.
const char* const kGridMapKey = "gridMap";
// The key of a scene game object that carries a scene object builder's
// record, imported below it by the builder's own Import while building.
const char* const kSceneObjectDataKey = "sceneObjectData";
// The key of a bitmap font script asset that names its TrueType source.
const char* const kBitmapFontSourceKey = "fontSource";

// The file's bytes as the asset's text, kept as they are: what scripts may
// see of them is the text binding's to decide.
bool FillTextAssetFromFile(TextAsset& asset, const std::string& path, std::string& error)
{
    std::string text;
    const FileReadResult read = ReadRegularFile(path, text);
    if (!read)
    {
        error = read.Describe(path);
        return false;
    }
    asset.AssignScript(text);
    return true;
}
// The key of a default resource that names its row when its "name" cannot.
const char* const kResourceKey = "resource";

// Level 0 shares mainData with the global managers, so the numbered files lag one behind the level
// index: level 1 is "level0" and level 3 is "level2".
std::string LevelFileName(int level)
{
    return level == 0 ? std::string(kMainDataName) : "level" + std::to_string(level - 1);
}

// Unlike the scene files, these carry the level index unshifted: level 1's scene is in "level0"
// while the assets it is the first to reach are in "sharedassets1.assets".
std::string SharedAssetsFileName(int level)
{
    return "sharedassets" + std::to_string(level) + ".assets";
}



// The form for links the tool makes itself. It carries the instance ID of an object that exists
// already, so the link works for objects that have no local name or an ambiguous one.
Json Reference(int instanceID)
{
    return Json{ { "$instanceID", instanceID } };
}

// Engine errors (and asserts) logged while a build runs fail the build.
std::atomic<int> gEngineErrorCount{ 0 };
// Errors, asserts and exceptions count; other log types, warnings among them, pass without failing
// the build.
void CountEngineErrors(const std::string&, const std::string&, LogType type)
{
    if (type == kLogTypeError || type == kLogTypeAssert || type == kLogTypeException)
        ++gEngineErrorCount;
}

// Counts engine errors for as long as it lives. The count and the log callback belong to the
// process: a second counter made meanwhile would set the first one's count back to zero, and its
// end would remove the callback for both, so no two may overlap.
class EngineErrorCounter
{
public:
    EngineErrorCounter()
    {
        gEngineErrorCount = 0;
        SetLogCallback(&CountEngineErrors, true);
    }
    ~EngineErrorCounter() { SetLogCallback(nullptr, false); }
    int Count() const { return gEngineErrorCount; }
};

// A remap functor that changes nothing: it hands back each ID as it came, so running an object's
// reference transfer through it lists the references and leaves the object as it was.
class ReferenceCollector : public GenerateIDFunctor
{
public:
    explicit ReferenceCollector(std::vector<int>& ids) : m_IDs(ids) {}
    int ProcessInstanceID(int instanceID, int) override
    {
        // Zero is the null reference; leaving it out spares the callers a lookup that could find
        // nothing.
        if (instanceID != 0)
            m_IDs.push_back(instanceID);
        return instanceID;
    }

private:
    std::vector<int>& m_IDs;
};

// The instance IDs object refers to, in its transfer's order.
std::vector<int> ReferencesOf(Object& object)
{
    // A target that the object refers to twice appears twice here. PlaceObjects copes with that,
    // because an asset that has its level already is not queued again.
    std::vector<int> references;
    ReferenceCollector collector(references);
    PPtrRemapTransfer transfer(collector, false);
    object.TransferPPtrRemap(transfer, 0);
    return references;
}

// One object the build makes.
struct BuiltObject
{
    // Owned by the DataBuild that lists it: AddBuilt produces it, DeleteObjects deletes it and
    // sets this back to null.
    Object* object = nullptr;
    int source = -1;          // index into ContentProject::objects; -1 for made-up ones
    std::string sourcePath;   // the file messages name
    std::string label;
    SourceKind kind = SourceKind::kSettings;
    // For an asset, PlaceObjects also uses the level count itself, one past the last level, as the
    // mark of the resources file. An asset still at -1 after that step is left out of the build.
    int level = -1;           // scenes: their level; assets: the first level that reaches them
    int slot = -1;            // global managers: their manager-table slot
    bool builtin = false;     // one of the default resources
    bool library = false;     // of a library group: left out quietly when nothing reaches it
    std::string resourceName; // the built-in table row it fills, when not its name
    std::string name;         // its local name
    // The author's values plus the links that AddSceneStructure adds. FillObject takes the tool's
    // own keys out of a copy, so the values here stay complete for later steps such as
    // StartScripting.
    Json fields = Json::object();
    // The data file the object goes into, under its final name. Empty means that no file takes it,
    // and WriteFiles passes it over.
    std::string output;
    int localID = 0;
};

// One build over a project and a message list that must both outlive it. An instance serves for
// one call of Run or DescribeScript: both begin with ProduceObjects, which appends to m_Built
// without emptying it, and Run deletes the objects when it writes.
class DataBuild
{
public:
    DataBuild(ContentProject& project, BuildMessages& messages) : m_Project(project), m_Messages(messages) {}
    // After a build that got as far as writing, the objects are gone already: DeleteObjects finds
    // null pointers then and does nothing more. For a build that stopped earlier, this is where
    // they are deleted and the manager table gets its own MonoManager back.
    ~DataBuild() { DeleteObjects(); }

    bool Run(const std::string& dataFolder);
    // The JSON of a new script behaviour of the script asset that reference
    // names, as a scene entry would give it.
    bool DescribeScript(const std::string& dataFolder, const std::string& reference, Json& out);

private:
    void Error(const BuiltObject& built, const std::string& message)
    {
        m_Messages.Error(built.sourcePath + ": " + built.label + ": " + message);
    }
    bool ProduceObjects();
    bool CheckClassForKind(const BuiltObject& built, int classID, const ObjectSource* source);
    int AddBuilt(int classID, BuiltObject built);
    void AddSettingsManagers();
    bool AddSceneStructure();
    // An m_Father chain that comes back to where it started would send every
    // walk up the hierarchy round for ever; each transform on it is named.
    bool CheckTransformCycles();
    // Every scene's network views get their scene IDs, numbered per level in
    // source order, as the views themselves give them outside play.
    bool AssignSceneViewIDs();
    bool BuildShaders();
    bool CheckMaterials();
    const SourceFile* FindSourceFile(SourceKind kind, const std::string& path) const;
    bool FillObjects(const std::string& dataFolder);
    // A line of the build's progress, with the seconds since the build began:
    // a cold build takes some twenty seconds, most of them filling objects.
    void Progress(const std::string& line) const;
    // Set when the DataBuild is made, which is after LoadContentProject has returned, so the times
    // shown do not include reading the sources.
    const std::chrono::steady_clock::time_point m_Started = std::chrono::steady_clock::now();
    // Rasterises the drawings that textures and packed sprite lists name,
    // several at once, before the objects ask for them one by one.
    void PrefetchDrawings();
    bool FillObject(BuiltObject& built);
    // Starts the managed runtime with the assemblies that the built
    // MonoManager names, from dataFolder's Managed folder, when some script
    // behaviour names a script; the MonoManager and the data folder stand in
    // for the player's until the objects are deleted.
    bool StartScripting(const std::string& dataFolder);
    void StopScripting();
    // Before the runtime starts, every script behaviour whose script resolves
    // takes that script (its instance comes once the runtime is up): starting
    // the runtime rebuilds each behaviour's instance and warns about any
    // behaviour without a script. Unresolvable ones are reported later, by
    // AssignScript.
    void ReferenceScripts();
    // A script behaviour's script alone, so that its instance exists and the
    // script's fields are known before the behaviour is filled. False (with
    // the error) when the script's class cannot be made.
    bool AssignScript(BuiltObject& built);
    ReferenceResolver ResolverFor(const BuiltObject& built);
    // The content path of the PNG that fields' "atlas" texture is made from; empty when none.
    std::string AtlasSourceOf(const BuiltObject& built, const Json& fields);
    bool ResolveReference(const SourceFile& from, const std::string& name, int& instanceID, std::string& message);
    bool PlaceObjects();
    bool WriteFiles(const std::string& dataFolder);
    bool RecordAssemblyDigests(const fs::path& data);
    void DeleteObjects();

    ContentProject& m_Project;
    BuildMessages& m_Messages;
    // Appended to and never shortened, so an index stays good for the whole build, while a
    // push_back may move the elements and end pointers and references to them. Whoever appends
    // must also enter the new instance ID in m_BuiltOfInstanceID.
    std::vector<BuiltObject> m_Built;
    // Set to -1 as well for an entry whose class was unknown, abstract or out of place, so a
    // reference to such an entry can be told apart from one to a name that does not exist.
    std::vector<int> m_BuiltOfSource; // per source object: its index in m_Built, or -1
    std::vector<std::pair<BuiltObject*, FontSource>> m_Fonts; // fonts to rasterise, after the other objects
    struct PendingBitmapFont
    {
        BuiltObject* built = nullptr;
        FontSource source;
        std::string textureName;
    };
    std::vector<PendingBitmapFont> m_BitmapFonts; // bitmap fonts to load, after the script behaviours
    struct PendingPackedTexture
    {
        BuiltObject* built;
        std::string listPath;
        int scale;
    };
    std::vector<PendingPackedTexture> m_PackedTextures; // atlases to pack, once the scripts are loaded
    // A map, not a vector, because PackedList hands out pointers to the values: map nodes stay
    // where they are when further lists are added.
    std::map<std::string, PackedSpriteList> m_PackedLists; // by list path, packed once
    // Sprite and tile lists by path, each read and parsed once (with the
    // error, when that failed) however many objects name it.
    std::map<std::string, std::pair<Json, std::string>> m_ContentLists;
    // Null with error set when the list could not be read or parsed. A pointer it returns stays
    // good for the whole build, since entries are neither removed nor replaced.
    const Json* ContentList(const std::string& path, std::string& error);
    const PackedSpriteList* PackedList(const std::string& listPath, const Json* list, std::string& error);
    bool FillPackedTexture(PendingPackedTexture& pending);
    bool FillBitmapFont(PendingBitmapFont& font);
    // Meshes the tool makes for the sprites of a set (their alpha regions),
    // named "#mesh:<set>/<name>" for the set's references; placed with the set.
    std::map<std::string, int> m_MadeMeshes; // reference name -> instance ID
    std::vector<BuiltObject> m_MadeBuilt;     // those meshes, until the fill is done
    std::string MakeSpriteMesh(const BuiltObject& owner, const std::string& name, const Json& source, std::string& error);
    // Grid builders that give "gridMap": built by their own operations once
    // every script behaviour is filled, a level at a time.
    struct PendingGridBake
    {
        // An index and not a pointer, because BakeGrids appends what one level's bake made before
        // it goes on to the next level.
        int built = -1; // index into m_Built (which the bake grows)
        GridMapSource map;
        int seed = 0;
        bool placeObjects = false;
    };
    std::vector<PendingGridBake> m_GridBakes;
    bool TakeGridMap(BuiltObject& built, Json& fields);
    bool BakeGrids();
    bool BakeGrid(PendingGridBake& bake);
    struct PendingSceneImport
    {
        int built = -1; // the carrying game object, an index into m_Built
        Json record;
        int spriteSet = 0; // the record's sprite set, by instance ID
    };
    std::vector<PendingSceneImport> m_SceneImports;
    bool TakeSceneObjectData(BuiltObject& built, Json& fields);
    bool ImportSceneObjects(PendingSceneImport& pending);
    int LevelOfObject(int instanceID) const;
    // Instance ID to index in m_Built. PlaceObjects follows references through it, so an object
    // missing here would never be found as the target of one and its references would not be
    // followed.
    std::map<int, int> m_BuiltOfInstanceID;
    std::map<int, std::string> m_BuiltinOutput; // local ID -> label
    // The files WriteFiles writes and moves into place, by final name. PlaceObjects fills the
    // list. The default resources are not in it, as they have a path and a condition of their own.
    std::vector<std::string> m_Outputs;
    // While the built MonoManager is the table's: the manager and base path it replaced.
    bool m_ScriptingStarted = false;
    GameManager* m_PreviousMonoManager = nullptr;
    std::string m_PreviousBasePath;
};

// The steps are chained through ok, so the first that fails keeps the later ones from running.
// Their order matters: references can be resolved only once the objects exist, materials are
// checked against shaders that have been parsed, and placing follows the references that filling
// and baking have set.
bool DataBuild::Run(const std::string& dataFolder)
{
    if (m_Project.levels.empty())
    {
        m_Messages.Error("BuildSettings.json: levels: lists no scene; the build needs at least level 0");
        return false;
    }
    EngineErrorCounter engineErrors;
    // Each step says what it builds.
    auto progress = [this](const std::string& line) { Progress(line); };
    // "3 scenes, 12 asset groups": counts of each kind, in the order first met.
    auto counted = [](const std::vector<std::pair<std::string, int>>& counts) {
        std::string text;
        for (const auto& [kind, count] : counts)
        {
            if (count != 0)
                text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
        }
        return text;
    };
    // Adds one to kind's count, or starts it at the end of the list, which keeps the order in
    // which kinds were met: scene, shader, scene gives "2 scenes, 1 shaders".
    auto add = [](std::vector<std::pair<std::string, int>>& counts, const std::string& kind) {
        auto it = std::find_if(counts.begin(), counts.end(), [&kind](const auto& entry) { return entry.first == kind; });
        if (it == counts.end())
            counts.emplace_back(kind, 1);
        else
            ++it->second;
    };
    {
        std::vector<std::pair<std::string, int>> sources;
        for (const SourceFile& file : m_Project.files)
            add(sources, file.kind == SourceKind::kScene         ? "scenes"
                         : file.kind == SourceKind::kAssetGroup  ? "asset groups"
                         : file.kind == SourceKind::kShader      ? "shaders"
                                                                 : "settings files");
        progress("reading " + counted(sources) + ", " + std::to_string(m_Project.objects.size()) + " objects");
    }
    bool ok = ProduceObjects() && AddSceneStructure();
    if (ok)
    {
        // The kinds whose filling runs outside programs or the managed runtime.
        std::vector<std::pair<std::string, int>> kinds;
        // Starting all five at zero fixes their order in the progress line; counted then leaves
        // out those that stay at zero.
        for (const char* kind : { "Texture2D", "AudioClip", "Font", "Mesh", "MonoScript" })
            kinds.emplace_back(kind, 0);
        for (const BuiltObject& built : m_Built)
        {
            const std::string& name = built.object->GetClassName();
            for (auto& [kind, count] : kinds)
                count += kind == name ? 1 : 0;
        }
        const std::string filled = counted(kinds);
        progress("filling " + std::to_string(m_Built.size()) + " objects" + (filled.empty() ? std::string() : ": " + filled));
        PrefetchDrawings();
    }
    ok = ok && FillObjects(dataFolder);
    ok = ok && CheckTransformCycles();
    ok = ok && AssignSceneViewIDs();
    if (ok)
        progress("compiling shaders");
    ok = ok && BuildShaders();
    ok = ok && CheckMaterials();
    ok = ok && PlaceObjects();
    // An engine error while the objects were made (a grid bake's missing
    // tile, say) leaves the data folder as it was: nothing is written.
    const int errorsBeforeWriting = engineErrors.Count();
    if (ok && errorsBeforeWriting == 0)
        progress("writing " + std::to_string(m_Project.levels.size()) + " levels and the shared files to " + dataFolder);
    ok = ok && errorsBeforeWriting == 0 && WriteFiles(dataFolder);
    if (ok)
        progress("done");
    // Asked once more, because writing may log errors too. Such a build counts as failed even when
    // WriteFiles itself returned true.
    if (engineErrors.Count() != 0)
    {
        m_Messages.Error("the engine reported " + std::to_string(engineErrors.Count()) + " error(s) while building (printed above)");
        ok = false;
    }
    return ok && m_Messages.errors.empty();
}

// Makes a single probe behaviour that has the script, lets AssignScript create its managed
// instance, and reads the instance's field values back as JSON. No scene behaviour is filled and
// nothing is written; dataFolder serves to find the assemblies.
bool DataBuild::DescribeScript(const std::string& dataFolder, const std::string& reference, Json& out)
{
    EngineErrorCounter engineErrors;
    if (!ProduceObjects())
        return false;
    // The script assets and the Mono manager; the scenes' script behaviours
    // play no part.
    for (BuiltObject& built : m_Built)
    {
        // The result is not looked at here, since failures are in m_Messages, which is checked
        // once the probe has been added.
        if (AsMonoBehaviour(built.object) == nullptr)
            FillObject(built);
    }
    // The probe comes from no source file, so ResolverFor gives it an empty one to look in. A
    // plain local name therefore finds nothing: the reference must name its group, as in
    // "Assets/Scripts:Ball".
    BuiltObject probe;
    probe.sourcePath = "--defaults";
    probe.label = reference;
    probe.kind = SourceKind::kScene;
    probe.fields = Json{ { "m_Script", reference } };
    // The index is kept, not a reference to the element, because adding the probe may move
    // m_Built.
    const int index = AddBuilt(MonoBehaviour::GetClassIDStatic(), std::move(probe));
    if (index < 0 || !m_Messages.errors.empty())
        return false;
    ReferenceScripts();
    if (!StartScripting(dataFolder))
        return false;
    AssignScript(m_Built[static_cast<size_t>(index)]);
    Json fields;
    std::string error;
    if (!m_Messages.errors.empty() || !ObjectToJson(*m_Built[static_cast<size_t>(index)].object, fields, error))
    {
        if (!error.empty())
            m_Messages.Error(error);
        return false;
    }
    out = Json::object();
    out["class"] = "MonoBehaviour";
    out["m_Script"] = reference;
    // The tool makes the game object link; the script stays named as given.
    for (auto it = fields.begin(); it != fields.end(); ++it)
    {
        if (it.key() != "m_GameObject" && it.key() != "m_Script")
            out[it.key()] = it.value();
    }
    if (engineErrors.Count() != 0)
    {
        m_Messages.Error("the engine reported " + std::to_string(engineErrors.Count()) + " error(s) (printed above)");
        return false;
    }
    return true;
}

// Decides whether a class may stand where its source puts it, and reports the reason when it may
// not. For settings sources it reads built.slot, so the slot must be set before the call. The
// kinds of source differ in what they take: settings files global managers, scenes everything but
// those, asset groups assets, data scripts and prefab hierarchies.
bool DataBuild::CheckClassForKind(const BuiltObject& built, int classID, const ObjectSource* source)
{
    const std::string& className = Object::ClassIDToString(classID);
    if (classID == ScriptMapper::GetClassIDStatic() && built.kind != SourceKind::kShader)
    {
        Error(built, "the ScriptMapper is made by the tool: it lists every shader of the build under its name");
        return false;
    }
    if (classID == Shader::GetClassIDStatic() && built.kind != SourceKind::kShader)
    {
        Error(built, "a shader comes from its .shader source, which names it by its path (\"Shaders/Name.shader\")");
        return false;
    }
    const bool isGlobalManager = Object::IsDerivedFromClassID(classID, GlobalGameManager::GetClassIDStatic());
    const bool isGameManager = Object::IsDerivedFromClassID(classID, GameManager::GetClassIDStatic());
    switch (built.kind)
    {
    case SourceKind::kBuildSettings:
    case SourceKind::kSettings:
        if (built.slot < 0)
        {
            Error(built, className + " is not a global settings manager (one of the manager table's slots 0 to 16); "
                                     "other objects belong in scenes and asset groups");
            return false;
        }
        return true;
    case SourceKind::kScene:
        if (isGlobalManager)
        {
            Error(built, className + " is a global settings manager; it belongs in Settings/" + className + ".json");
            return false;
        }
        // A source with a gameObject index came from a "components" list, and AddSceneStructure
        // will put it into m_Component, where a class that is no component has no place.
        if (source != nullptr && source->gameObject >= 0 && !Object::IsDerivedFromClassID(classID, Quarn::Component::GetClassIDStatic()))
        {
            Error(built, className + " is not a component; only components go in \"components\"");
            return false;
        }
        return true;
    case SourceKind::kShader:
        return true;
    case SourceKind::kAssetGroup:
    {
        const bool isGameObject = Object::IsDerivedFromClassID(classID, Quarn::GameObject::GetClassIDStatic());
        const bool isComponent = Object::IsDerivedFromClassID(classID, Quarn::Component::GetClassIDStatic());
        // A prefab: the game objects of the group's "gameObjects" and their components.
        if (source != nullptr && source->inHierarchy && !isGameManager)
        {
            if (source->gameObject >= 0 && !isComponent)
            {
                Error(built, className + " is not a component; only components go in \"components\"");
                return false;
            }
            return isGameObject || isComponent;
        }
        // A script behaviour stands alone as a data script (its script's
        // class must be a ScriptableObject; AssignScript checks).
        if (classID == MonoBehaviour::GetClassIDStatic())
            return true;
        if (isGameManager || isGameObject || isComponent)
        {
            Error(built, className + " is not an asset; game objects, components and managers belong in scenes and settings, "
                                     "a prefab's in the group's \"gameObjects\"");
            return false;
        }
        return true;
    }
    }
    return true;
}

// Makes the engine object and appends it, returning its index, or -1 with an error when the
// registry produces nothing. The defaults are set here, so a field that the source leaves out
// keeps its default. Appending may move m_Built, so the caller must not hold references to its
// elements across the call.
int DataBuild::AddBuilt(int classID, BuiltObject built)
{
    built.object = Object::Produce(classID);
    if (built.object == nullptr)
    {
        Error(built, "the class registry could not produce a " + Object::ClassIDToString(classID));
        return -1;
    }
    built.object->SetDefaults();
    // The size before the push_back is the index the new element gets: with 12 objects listed, the
    // new one is number 12.
    m_BuiltOfInstanceID[built.object->GetInstanceID()] = static_cast<int>(m_Built.size());
    m_Built.push_back(std::move(built));
    return static_cast<int>(m_Built.size()) - 1;
}

// The manager-table slot of exactly this class, or -1 when it has none. An empty slot holds -1 as
// its class ID and is skipped, so it cannot match. The table's class IDs are set by
// InitializeDataBuilderEngine, without which no slot would be found.
int SlotOfClass(int classID)
{
    const ManagerTable& table = GetManagerTable();
    for (int slot = 0; slot < kGlobalManagerSlots; ++slot)
    {
        if (table.classIDs[slot] != -1 && table.classIDs[slot] == classID)
            return slot;
    }
    return -1;
}

// Makes every object before any is filled, so that references may point forward in a file, across
// files or round in a circle. An entry that fails is reported and skipped, and the loop goes on,
// so one run reports the faults of many entries.
bool DataBuild::ProduceObjects()
{
    m_BuiltOfSource.assign(m_Project.objects.size(), -1);
    for (size_t i = 0; i < m_Project.objects.size(); ++i)
    {
        const ObjectSource& source = m_Project.objects[i];
        const SourceFile& file = m_Project.files[source.file];
        BuiltObject built;
        built.source = static_cast<int>(i);
        built.sourcePath = file.path;
        built.label = source.label;
        built.kind = file.kind;
        built.level = file.level;
        built.fields = source.fields;
        built.builtin = file.builtin;
        built.library = file.library;
        built.name = source.name;
        // Rows that share a name (a font, its texture and material) are told
        // apart by their "name" and fill the row that "resource" names.
        if (built.builtin && built.fields.is_object() && built.fields.contains(kResourceKey))
        {
            if (built.fields[kResourceKey].is_string())
                built.resourceName = built.fields[kResourceKey].get<std::string>();
            else
                Error(built, std::string(kResourceKey) + ": expected the name of a row of the engine's built-in table");
            // The key belongs to the tool; left in, it would be applied to the object as if it
            // were one of its serialized fields.
            built.fields.erase(kResourceKey);
        }

        const int classID = Object::StringToClassID(source.className);
        const RTTI* rtti = classID >= 0 ? Object::ClassIDToRTTI(classID) : nullptr;
        if (rtti == nullptr)
        {
            Error(built, "unknown class \"" + source.className + "\" (quarn-databuild --list-classes names the registered ones)");
            continue;
        }
        // Looked up before producing anything, so the author gets a hint about which class to name
        // and not a failure from the registry.
        if (rtti->isAbstract || rtti->factory == nullptr)
        {
            Error(built, source.className + " is abstract; name a class derived from it");
            continue;
        }
        // Comes before CheckClassForKind, which refuses a settings source whose slot is still -1.
        built.slot = SlotOfClass(classID);
        if (!CheckClassForKind(built, classID, &source))
            continue;
        m_BuiltOfSource[i] = AddBuilt(classID, std::move(built));
    }
    AddSettingsManagers();
    return m_Messages.errors.empty();
}

// BuildSettings.json, and a default manager for every registered global
// manager that no source describes: the player finds every slot in mainData.
void DataBuild::AddSettingsManagers()
{
    std::map<int, int> bySlot;
    for (size_t i = 0; i < m_Built.size(); ++i)
    {
        const BuiltObject& built = m_Built[i];
        if (built.slot < 0 || built.kind != SourceKind::kSettings)
            continue;
        // emplace keeps the first entry for a slot, so a second source of the same manager is the
        // one reported, with the path of the first.
        auto [it, inserted] = bySlot.emplace(built.slot, static_cast<int>(i));
        if (!inserted)
            Error(built, built.object->GetClassName() + " is already described by " + m_Built[it->second].sourcePath);
    }

    const int buildSettingsID = Object::StringToClassID("BuildSettings");
    const int buildSettingsSlot = buildSettingsID >= 0 ? SlotOfClass(buildSettingsID) : -1;
    // Without the class there is no object to take further fields, so each one that was given is
    // an error. The level list alone still works, because PlaceObjects and DataFileNames take the
    // levels from the project.
    if (buildSettingsSlot < 0)
    {
        // The level list stays the tool's own until the class exists.
        for (auto it = m_Project.buildSettingsFields.begin(); it != m_Project.buildSettingsFields.end(); ++it)
            m_Messages.Error("BuildSettings.json: " + it.key() + ": the BuildSettings class is not registered yet; only \"levels\" can be given");
    }
    else if (bySlot.count(buildSettingsSlot) != 0)
        Error(m_Built[bySlot[buildSettingsSlot]], "BuildSettings is described by BuildSettings.json, not here");
    else
    {
        BuiltObject built;
        built.sourcePath = "BuildSettings.json";
        built.label = "BuildSettings";
        built.kind = SourceKind::kBuildSettings;
        built.slot = buildSettingsSlot;
        built.fields = m_Project.buildSettingsFields;
        // The loader keeps "levels" apart from the other fields; it is put in here so that the
        // manager holds the scene paths in level order.
        built.fields["levels"] = m_Project.levelPaths;
        const int index = AddBuilt(buildSettingsID, std::move(built));
        if (index >= 0)
            bySlot[buildSettingsSlot] = index;
    }

    // By now bySlot holds what the sources describe, BuildSettings included. The remaining slots
    // that have a class get an object with that class's defaults and no fields.
    const ManagerTable& table = GetManagerTable();
    for (int slot = 0; slot < kGlobalManagerSlots; ++slot)
    {
        const int classID = table.classIDs[slot];
        if (classID == -1 || bySlot.count(slot) != 0)
            continue;
        BuiltObject built;
        built.sourcePath = "Settings/" + Object::ClassIDToString(classID) + ".json";
        built.label = Object::ClassIDToString(classID) + " (defaults: no source)";
        built.kind = SourceKind::kSettings;
        built.slot = slot;
        AddBuilt(classID, std::move(built));
    }
}

// The fields that nesting implies: components and their game object, and the
// transform hierarchy of "children".
bool DataBuild::AddSceneStructure()
{
    // Looked up by name, so that a build without the class still runs as long as no game object
    // has children. An ID below zero makes transformOf find nothing.
    const int transformClassID = Object::StringToClassID("Transform");
    // The first component that is a Transform or derives from it, or null. The pointer leads into
    // m_Built, which does not grow during this step.
    auto transformOf = [&](const ObjectSource& gameObject) -> BuiltObject* {
        for (int component : gameObject.components)
        {
            const int built = m_BuiltOfSource[component];
            if (transformClassID >= 0 && built >= 0 && m_Built[built].object->IsDerivedFrom(transformClassID))
                return &m_Built[built];
        }
        return nullptr;
    };

    for (size_t i = 0; i < m_Project.objects.size(); ++i)
    {
        const ObjectSource& source = m_Project.objects[i];
        const int builtIndex = m_BuiltOfSource[i];
        if (builtIndex < 0 || source.className != "GameObject")
            continue;
        BuiltObject& gameObject = m_Built[builtIndex];
        if (!source.components.empty())
        {
            Json components = Json::array();
            for (int component : source.components)
            {
                // Indexing without a test for -1 relies on ProduceObjects: a component that could
                // not be made leaves an error there, and Run then does not get this far.
                BuiltObject& built = m_Built[m_BuiltOfSource[component]];
                // One entry of m_Component is a pair, the component's class ID and the reference
                // to it. The order follows the source's "components", and the component gets its
                // link back in the same pass, so the two sides agree.
                components.push_back(Json::array({ built.object->GetClassIDVirtual(), Reference(built.object->GetInstanceID()) }));
                built.fields["m_GameObject"] = Reference(gameObject.object->GetInstanceID());
            }
            gameObject.fields["m_Component"] = std::move(components);
        }
        if (source.children.empty())
            continue;
        // The hierarchy is made of transforms, not of game objects: children's transforms get this
        // one as m_Father, and it lists them in m_Children. Both ends are written here, which is
        // why the author may give neither for nested entries.
        BuiltObject* father = transformOf(source);
        if (father == nullptr)
        {
            Error(gameObject, "has \"children\" but no Transform component to hold them" +
                                  std::string(transformClassID < 0 ? " (the Transform class is not registered)" : ""));
            continue;
        }
        if (father->fields.contains("m_Children"))
            Error(*father, "m_Children is made from the game object's \"children\"; leave it out");
        Json children = Json::array();
        for (int child : source.children)
        {
            BuiltObject* childTransform = transformOf(m_Project.objects[child]);
            if (childTransform == nullptr)
            {
                // Reported and passed over, so the remaining children are still checked in the
                // same run.
                Error(m_Built[m_BuiltOfSource[child]], "is a child but has no Transform component");
                continue;
            }
            if (childTransform->fields.contains("m_Father"))
                Error(*childTransform, "m_Father is the Transform of the game object this one is a child of; leave it out");
            childTransform->fields["m_Father"] = Reference(father->object->GetInstanceID());
            children.push_back(Reference(childTransform->object->GetInstanceID()));
        }
        father->fields["m_Children"] = std::move(children);
    }
    return m_Messages.errors.empty();
}

// Nesting by "children" cannot form a circle, but a transform outside of it may name its m_Father
// itself. The check runs after FillObjects, because GetParent follows m_Father, which is set when
// the fields are applied.
bool DataBuild::CheckTransformCycles()
{
    bool ok = true;
    for (const BuiltObject& built : m_Built)
    {
        if (built.object == nullptr || !built.object->IsDerivedFrom(Transform::GetClassIDStatic()))
            continue;
        Transform* transform = static_cast<Transform*>(built.object);
        // A chain without a cycle through this transform ends within as many
        // steps as there are objects.
        Transform* up = transform->GetParent();
        // With A below B and B below A, the walk from A goes to B and then meets A, which is
        // reported. A transform C that merely hangs below that circle never meets itself: the step
        // limit ends its walk, and the error names A and B alone.
        for (size_t steps = 0; up != nullptr && up != transform && steps <= m_Built.size(); ++steps)
            up = up->GetParent();
        if (up == transform)
        {
            Error(built, "m_Father leads back to this Transform: a transform cannot be its own parent or ancestor");
            ok = false;
        }
    }
    return ok;
}

const SourceFile* DataBuild::FindSourceFile(SourceKind kind, const std::string& path) const
{
    for (const SourceFile& file : m_Project.files)
    {
        if (file.kind == kind && file.path == path)
            return &file;
    }
    return nullptr;
}

// Hands each level's network views to the engine's own numbering. That code finds the network
// manager through the manager table and acts on whether the world is playing, so both are set for
// the duration of the calls and put back afterwards.
bool DataBuild::AssignSceneViewIDs()
{
    GameManager* networkManager = nullptr;
    for (BuiltObject& built : m_Built)
        if (built.slot == kNetworkManager && built.kind == SourceKind::kSettings)
            networkManager = static_cast<GameManager*>(built.object);
    // Views are collected by walking m_Built, so within a level they keep the order of the source
    // entries and the same sources give the same IDs.
    std::map<int, std::vector<NetworkView*>> viewsOfLevel;
    for (BuiltObject& built : m_Built)
        if (built.kind == SourceKind::kScene && built.object->IsDerivedFrom(NetworkView::GetClassIDStatic()))
            viewsOfLevel[built.level].push_back(static_cast<NetworkView*>(built.object));
    if (viewsOfLevel.empty() || networkManager == nullptr)
        return true;
    ManagerTable& table = GetManagerTable();
    GameManager* previous = table.managers[kNetworkManager];
    const bool wasPlaying = IsWorldPlaying();
    table.managers[kNetworkManager] = networkManager;
    SetIsWorldPlaying(false);
    for (auto& [level, views] : viewsOfLevel)
        NetworkView::SetupSceneViewIDs(views);
    SetIsWorldPlaying(wasPlaying);
    // The built manager is deleted at the end of the build; the table must not go on pointing to
    // it.
    table.managers[kNetworkManager] = previous;
    return true;
}

// Turns a reference text into the instance ID of a produced object, or returns false with a
// message and leaves instanceID alone. It tries, in turn, a mesh the tool made, a shader path,
// "Group:Name", and last a name local to the file the reference stands in.
bool DataBuild::ResolveReference(const SourceFile& from, const std::string& name, int& instanceID, std::string& message)
{
    // Has to come first: a made mesh's name, "#mesh:Set/Name", contains a colon and would
    // otherwise be taken for an object of an asset group.
    auto made = m_MadeMeshes.find(name);
    if (made != m_MadeMeshes.end())
    {
        instanceID = made->second;
        return true;
    }
    const SourceFile* file = &from;
    std::string localName = name;
    const size_t colon = name.find(':');
    const std::string shaderSuffix = ".shader";
    // For "Shaders/Sprite.shader", 21 characters, the last 7 are compared from position 14. The
    // test for a longer name keeps that subtraction from going below zero and leaves a bare
    // ".shader" to be looked up as a local name.
    if (colon == std::string::npos && name.size() > shaderSuffix.size() && name.compare(name.size() - shaderSuffix.size(), shaderSuffix.size(), shaderSuffix) == 0)
    {
        file = FindSourceFile(SourceKind::kShader, name);
        if (file == nullptr)
        {
            message = "refers to \"" + name + "\", but there is no shader source " + name;
            return false;
        }
    }
    else if (colon != std::string::npos)
    {
        // "Assets/Paddles:Ball" splits at its first colon into the file "Assets/Paddles.json" and
        // the local name "Ball"; a second colon would stay in the local name.
        const std::string group = name.substr(0, colon) + ".json";
        localName = name.substr(colon + 1);
        file = FindSourceFile(SourceKind::kAssetGroup, group);
        if (file == nullptr)
        {
            message = "refers to \"" + name + "\", but there is no asset group " + group;
            return false;
        }
    }
    // For a shader localName is still the whole path, which is the name a shader source gives its
    // one object.
    auto it = file->names.find(localName);
    if (it == file->names.end())
    {
        if (file->ambiguousNames.count(localName) != 0)
            message = "refers to \"" + name + "\", which names more than one object in " + file->path + "; give one of them a \"name\"";
        else
            message = "refers to \"" + name + "\", which names no object in " + file->path;
        return false;
    }
    // The name exists but its entry could not be made into an object; that has an error of its
    // own, and the message here tells the two cases apart.
    const int built = m_BuiltOfSource[it->second];
    if (built < 0)
    {
        message = "refers to \"" + name + "\", which could not be made";
        return false;
    }
    instanceID = m_Built[built].object->GetInstanceID();
    return true;
}

// Follows the "atlas" reference to its texture and reads that texture's source entry, since the
// engine object does not keep where its pixels came from. For a texture packed by the tool the
// result is the path of its sprite list. Whatever cannot be followed gives an empty string and no
// error.
std::string DataBuild::AtlasSourceOf(const BuiltObject& built, const Json& fields)
{
    if (!fields.contains("atlas") || !fields["atlas"].is_string() || built.source < 0)
        return std::string();
    int instanceID = 0;
    std::string message;
    if (!ResolveReference(m_Project.files[m_Project.objects[built.source].file], fields["atlas"].get<std::string>(), instanceID, message))
        return std::string();
    auto it = m_BuiltOfInstanceID.find(instanceID);
    if (it == m_BuiltOfInstanceID.end() || m_Built[it->second].source < 0)
        return std::string();
    const Json& texture = m_Project.objects[m_Built[it->second].source].fields;
    if (texture.is_object() && texture.contains(kPackedAtlasKey) && texture[kPackedAtlasKey].is_string())
        return texture[kPackedAtlasKey].get<std::string>();
    if (!texture.is_object() || !texture.contains(kTextureSourceKey) || !texture[kTextureSourceKey].is_string())
        return std::string();
    return texture[kTextureSourceKey].get<std::string>();
}

// The resolver captures this build and a pointer to the source file, so it may be kept for as long
// as both live. Objects without a source share one empty file, static so that the pointer outlasts
// the call; they can still refer to shader paths and to "Group:Name".
ReferenceResolver DataBuild::ResolverFor(const BuiltObject& built)
{
    static const SourceFile kNoFile;
    const SourceFile* file = built.source >= 0 ? &m_Project.files[m_Project.objects[built.source].file] : &kNoFile;
    return [this, file](const std::string& name, int& instanceID, std::string& message) { return ResolveReference(*file, name, instanceID, message); };
}

// Only gathers work for PrefetchImageSources. Entries of the wrong shape are passed over without a
// message, because FillObject reads the same keys later and does the reporting.
void DataBuild::PrefetchDrawings()
{
    std::vector<std::pair<std::string, int>> drawings;
    std::set<std::string> lists;
    for (const BuiltObject& built : m_Built)
    {
        const Json& fields = built.fields;
        if (!fields.is_object())
            continue;
        if (fields.contains(kTextureSourceKey) && fields[kTextureSourceKey].is_string())
        {
            const Json scale = fields.contains(kTextureSourceScaleKey) ? fields[kTextureSourceScaleKey] : Json(1);
            drawings.emplace_back(fields[kTextureSourceKey].get<std::string>(), scale.is_number_integer() ? scale.get<int>() : 1);
        }
        // A set, so a list that several textures and sprite sets name is gone through once.
        // ContentList keeps what it parsed, and the later fill uses the same copy.
        for (const char* key : { kPackedAtlasKey, kSpriteListKey })
        {
            if (fields.contains(key) && fields[key].is_string())
                lists.insert(fields[key].get<std::string>());
        }
    }
    for (const std::string& listPath : lists)
    {
        std::string error;
        const Json* list = ContentList(listPath, error);
        if (list == nullptr || !list->is_object() || !list->contains("pack") || !(*list)["pack"].is_object() || !(*list)["pack"].contains("sprites") ||
            !(*list)["pack"]["sprites"].is_array())
            continue;
        for (const Json& sprite : (*list)["pack"]["sprites"])
        {
            if (!sprite.is_object() || !sprite.contains("source") || !sprite["source"].is_string())
                continue;
            drawings.emplace_back(sprite["source"].get<std::string>(), 1);
            // A sprite without a "source2x" has its one drawing prefetched at both scales: a lone
            // "source" of "ball.svg" adds ("ball.svg", 1) and ("ball.svg", 2).
            if (!sprite.contains("source2x"))
                drawings.emplace_back(sprite["source"].get<std::string>(), 2);
        }
    }
    PrefetchImageSources(m_Project.root, drawings);
}

void DataBuild::Progress(const std::string& line) const
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Started).count();
    std::printf("quarn-databuild: %s (%.1f s elapsed)\n", line.c_str(), seconds);
    // Output to a pipe or file is buffered in blocks; without the flush a line could appear long
    // after the slow step it announces has begun.
    std::fflush(stdout);
}

// Fills in stages, each needing the one before: plain objects and script assets, then font glyphs,
// then the managed runtime, packed atlases, an instance for each script behaviour, the behaviours'
// fields, the sprite meshes, bitmap fonts and last the grid bakes. Single fills put their errors
// into m_Messages, which is tested between stages.
bool DataBuild::FillObjects(const std::string& dataFolder)
{
    // The kinds whose filling runs outside programs or the managed runtime
    // each get a line once their last object is filled: what a cold build
    // waits for.
    const std::pair<const char*, const char*> slowKinds[] = {
        { "Texture2D", "textures (drawings rasterised unless cached)" },
        { "AudioClip", "sounds (generated unless cached)" },
        { "Mesh", "meshes" },
        { "Font", "fonts" },
        { "MonoScript", "script assets" },
    };
    std::map<std::string, int> unfilled;
    for (const BuiltObject& built : m_Built)
    {
        if (AsMonoBehaviour(built.object) == nullptr)
            ++unfilled[built.object->GetClassName()];
    }
    // A copy of the totals taken before the loop below counts unfilled down to zero; the progress
    // lines need the full numbers.
    const std::map<std::string, int> counts = unfilled;
    // Script behaviours come last: their scripts, the script assets and the
    // Mono manager's assembly list must be filled first.
    for (BuiltObject& built : m_Built)
    {
        if (AsMonoBehaviour(built.object) != nullptr)
            continue;
        const std::string kind = built.object->GetClassName();
        FillObject(built);
        // Reaches zero at the last object of its class, wherever that one stands in m_Built, so a
        // kind gets its line once.
        if (--unfilled[kind] != 0)
            continue;
        for (const auto& [slowKind, what] : slowKinds)
        {
            if (kind == slowKind)
                Progress("filled " + std::to_string(counts.at(kind)) + " " + what);
        }
    }
    // Fonts are rasterised once every other object's stored fields are in (their textures' too).
    for (auto& [built, source] : m_Fonts)
    {
        std::string message;
        if (m_Messages.errors.empty() && !FillFontFromTrueType(*static_cast<Font*>(built->object), source, m_Project.root, message))
            Error(*built, message);
    }
    if (!m_Fonts.empty() && m_Messages.errors.empty())
        Progress("rasterised the glyphs of " + std::to_string(m_Fonts.size()) + " fonts");
    // Starting the runtime depends on the MonoManager and the script assets that were just filled,
    // so an error among them ends the step here.
    if (!m_Messages.errors.empty())
        return false;
    ReferenceScripts();
    if (!StartScripting(dataFolder))
        return false;
    if (m_ScriptingStarted)
        Progress("started the managed runtime with the scripts' assemblies");
    for (PendingPackedTexture& pending : m_PackedTextures)
        FillPackedTexture(pending);
    if (!m_PackedTextures.empty() && m_Messages.errors.empty())
        Progress("packed " + std::to_string(m_PackedTextures.size()) + " sprite atlases");
    if (!m_Messages.errors.empty())
        return false;
    // Every script behaviour gets its instance before any is filled: a
    // reference to a script resolves to its instance.
    std::vector<BuiltObject*> behaviours;
    for (BuiltObject& built : m_Built)
    {
        // A behaviour whose script cannot be assigned is not filled: its script's fields are
        // unknown, and filling it would add follow-up errors to the real one. One that names no
        // script passes and is filled with its plain fields.
        if (AsMonoBehaviour(built.object) != nullptr && AssignScript(built))
            behaviours.push_back(&built);
    }
    for (BuiltObject* built : behaviours)
        FillObject(*built);
    if (!behaviours.empty())
        Progress("filled " + std::to_string(behaviours.size()) + " script behaviours");
    // The sprites' meshes join the build only now: the fill above holds
    // pointers into m_Built.
    for (BuiltObject& made : m_MadeBuilt)
    {
        m_BuiltOfInstanceID[made.object->GetInstanceID()] = static_cast<int>(m_Built.size());
        m_Built.push_back(std::move(made));
    }
    m_MadeBuilt.clear();
    for (PendingBitmapFont& font : m_BitmapFonts)
    {
        if (m_Messages.errors.empty())
            FillBitmapFont(font);
    }
    if (!m_Messages.errors.empty() || !BakeGrids())
        return false;
    if (!m_GridBakes.empty())
        Progress("baked " + std::to_string(m_GridBakes.size()) + " grid scenes");
    return true;
}

// "gridMap" names a text map under Content/Grids; "seed" (>= 0: a negative
// one takes the clock) and "placeObjects" go with it and are no fields.
bool DataBuild::TakeGridMap(BuiltObject& built, Json& fields)
{
    // Copies, not references: erasing the keys just below would leave references to destroyed
    // values. The keys are taken out before any check, so a refused map does not also show up as
    // an unknown field.
    const Json map = fields[kGridMapKey];
    const Json seed = fields.contains("seed") ? fields["seed"] : Json(0);
    const Json place = fields.contains("placeObjects") ? fields["placeObjects"] : Json(false);
    fields.erase(kGridMapKey);
    fields.erase("seed");
    fields.erase("placeObjects");
    PendingGridBake bake;
    // The position of built within m_Built, so the caller must pass an element of that vector and
    // not a copy of one.
    bake.built = static_cast<int>(&built - m_Built.data());
    if (!map.is_string())
    {
        Error(built, std::string(kGridMapKey) + ": expected the path of a grid map under Content, got " + DescribeJsonType(map));
        return false;
    }
    // Read as a 64-bit number, so that a value too large for an int is seen as such: 2147483648 is
    // refused here and not turned into a negative seed by the later get<int>.
    if (!seed.is_number_integer() || seed.get<long long>() < 0 || seed.get<long long>() > 2147483647)
    {
        Error(built, "seed: expected a whole number from 0 to 2147483647 (a negative seed takes the clock, and a build must give the same bytes every time)");
        return false;
    }
    if (!place.is_boolean())
    {
        Error(built, "placeObjects: expected true or false, got " + DescribeJsonType(place));
        return false;
    }
    const std::string path = map.get<std::string>();
    std::string text;
    if (path.find("..") != std::string::npos)
    {
        Error(built, std::string(kGridMapKey) + ": \"" + path + "\" is no path inside the content folder");
        return false;
    }
    const FileReadResult read = ReadRegularFile(m_Project.root + "/" + path, text);
    if (!read)
    {
        Error(built, std::string(kGridMapKey) + ": " + read.Describe("\"" + path + "\"") + " (in the content folder)");
        return false;
    }
    std::string message;
    if (!ParseGridMap(path, text, bake.map, message))
    {
        m_Messages.Error(message + " (baked for " + built.sourcePath + ": " + built.label + ")");
        return false;
    }
    bake.seed = seed.get<int>();
    bake.placeObjects = place.get<bool>();
    m_GridBakes.push_back(std::move(bake));
    return true;
}

// Gives -1 for objects of assets and settings, and for those a running bake has just made, which
// enter the map only when their level is finished.
int DataBuild::LevelOfObject(int instanceID) const
{
    auto it = m_BuiltOfInstanceID.find(instanceID);
    return it != m_BuiltOfInstanceID.end() && m_Built[it->second].kind == SourceKind::kScene ? m_Built[it->second].level : -1;
}

// Works through the levels one at a time. For each it hides the other levels' roots, makes sure
// that the level has a root, runs its bakes and imports, and then adds the objects that exist now
// but did not before to m_Built as objects of that level.
bool DataBuild::BakeGrids()
{
    if (m_GridBakes.empty() && m_SceneImports.empty())
        return true;
    // Scripts the builders add (their hidden root) are found among the
    // script assets, as the player finds them once they are loaded.
    MonoScript* hiddenRootScript = nullptr;
    MonoManager* manager = GetMonoManagerPtr();
    for (BuiltObject& built : m_Built)
    {
        if (!built.object->IsDerivedFrom(MonoScript::GetClassIDStatic()))
            continue;
        MonoScript* script = static_cast<MonoScript*>(built.object);
        if (manager != nullptr)
            manager->RegisterScript(script);
        if (script->GetScriptClassName() == "HelperRoot")
            hiddenRootScript = script;
    }
    const int levelCount = static_cast<int>(m_Project.levels.size());
    for (int level = 0; level < levelCount && m_Messages.errors.empty(); ++level)
    {
        // Each level keeps its own hidden root: the builders find the one
        // active root, so the other levels' roots sit inactive meanwhile.
        std::vector<Quarn::GameObject*> hidden;
        // Takes in the live behaviours from any source, also the roots that earlier levels were
        // given here, since those are still loaded.
        std::vector<Object*> behaviours;
        Object::FindAllDerivedObjects(MonoBehaviour::GetClassIDStatic(), &behaviours);
        for (Object* object : behaviours)
        {
            MonoBehaviour* behaviour = AsMonoBehaviour(object);
            Quarn::GameObject* owner = behaviour != nullptr ? behaviour->GetGameObjectPtr() : nullptr;
            // Roots that were inactive already are not put into hidden, so the loops that switch
            // the hidden ones back on do not wake a root that its source keeps inactive. Level 0's
            // root, for instance, is switched off while level 1 is baked.
            if (owner != nullptr && owner->IsActive() && behaviour->GetScriptClassName() == "HelperRoot" && LevelOfObject(owner->GetInstanceID()) != level)
            {
                owner->SetActiveFlagInternal(false);
                hidden.push_back(owner);
            }
        }
        std::vector<PendingGridBake*> bakes;
        for (PendingGridBake& bake : m_GridBakes)
        {
            if (m_Built[bake.built].level == level && m_Built[bake.built].kind == SourceKind::kScene)
                bakes.push_back(&bake);
        }
        std::vector<PendingSceneImport*> imports;
        for (PendingSceneImport& pending : m_SceneImports)
        {
            if (m_Built[pending.built].level == level && m_Built[pending.built].kind == SourceKind::kScene)
                imports.push_back(&pending);
        }
        // Nothing to build for this level, so the roots switched off above are switched on again
        // before the loop moves on.
        if (bakes.empty() && imports.empty())
        {
            for (Quarn::GameObject* owner : hidden)
                owner->SetActiveFlagInternal(true);
            continue;
        }
        // The list of what exists is taken before the root is made, so a root made by the tool
        // counts as new and is added to the level together with what the builders make.
        std::vector<int> before;
        Object::FindAllDerivedObjectIDs(Object::GetClassIDStatic(), &before);
        const std::set<int> existing(before.begin(), before.end());
        // The level's hidden root is the tool's to make, from its script asset.
        if (hiddenRootScript == nullptr)
        {
            m_Messages.Error("level " + std::to_string(level) + ": baking a grid or importing scene objects needs the script asset of HelperRoot (its hidden root)");
            return false;
        }
        bool hasRoot = false;
        for (Object* object : behaviours)
        {
            MonoBehaviour* behaviour = AsMonoBehaviour(object);
            Quarn::GameObject* owner = behaviour != nullptr ? behaviour->GetGameObjectPtr() : nullptr;
            // A root that the scene itself describes is kept and used. Its active state plays no
            // part in this test, only its script class and its level.
            hasRoot = hasRoot || (owner != nullptr && behaviour->GetScriptClassName() == "HelperRoot" && LevelOfObject(owner->GetInstanceID()) == level);
        }
        if (!hasRoot)
        {
            Quarn::GameObject* root = CreateGameObjectWithComponents("Generated", { "Transform" });
            std::string error;
            if (root == nullptr || AddComponent(*root, MonoBehaviour::GetClassIDStatic(), hiddenRootScript, error) == nullptr)
            {
                m_Messages.Error("level " + std::to_string(level) + ": the grid bake could not make its hidden root: " + error);
                return false;
            }
        }
        for (PendingGridBake* bake : bakes)
            BakeGrid(*bake);
        for (PendingSceneImport* pending : imports)
            ImportSceneObjects(*pending);
        for (Quarn::GameObject* owner : hidden)
            owner->SetActiveFlagInternal(true);
        std::vector<int> after;
        Object::FindAllDerivedObjectIDs(Object::GetClassIDStatic(), &after);
        // Run-time IDs count down: descending is the order the bake made them in.
        std::sort(after.begin(), after.end(), std::greater<int>());
        for (int instanceID : after)
        {
            Object* made = existing.count(instanceID) == 0 ? Object::IDToPointer(instanceID) : nullptr;
            if (made == nullptr || made->IsPersistent())
                continue;
            // Has no source entry and no fields. As an object of kind kScene it is placed in the
            // level's own file, after the described objects because it is appended behind them,
            // and PlaceObjects follows its references to assets like theirs.
            BuiltObject built;
            built.object = made;
            built.kind = SourceKind::kScene;
            built.level = level;
            built.sourcePath = "level " + std::to_string(level);
            built.label = "baked " + made->GetClassName();
            // Needed for the next levels too: LevelOfObject finds through this entry which level a
            // root made here belongs to.
            m_BuiltOfInstanceID[instanceID] = static_cast<int>(m_Built.size());
            m_Built.push_back(std::move(built));
        }
    }
    return m_Messages.errors.empty();
}

// Calls the builder script's BuildFromMap with the map's size, its two cell arrays, the seed and
// the flag. The method is looked up by name and by its count of six parameters, so a change to its
// signature must be followed in the argument list below.
bool DataBuild::BakeGrid(PendingGridBake& bake)
{
    BuiltObject& built = m_Built[bake.built];
    MonoBehaviour* behaviour = AsMonoBehaviour(built.object);
    MonoObject* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    MonoMethod* method = instance != nullptr ? mono_class_get_method_from_name(mono_object_get_class(instance), "BuildFromMap", 6) : nullptr;
    if (method == nullptr)
    {
        Error(built, std::string(kGridMapKey) + ": only a GridSceneBuilder bakes a grid map");
        return false;
    }
    // One count serves both arrays, so the map must hold as many values as kinds; the second
    // memcpy would otherwise read past its end.
    const size_t count = bake.map.kinds.size();
    MonoArray* kinds = mono_array_new(mono_domain_get(), mono_get_int32_class(), count);
    MonoArray* values = mono_array_new(mono_domain_get(), mono_get_int32_class(), count);
    // An array without elements has no first element whose address could be taken.
    if (count > 0)
    {
        std::memcpy(mono_array_addr_with_size(kinds, sizeof(int), 0), bake.map.kinds.data(), count * sizeof(int));
        std::memcpy(mono_array_addr_with_size(values, sizeof(int), 0), bake.map.values.data(), count * sizeof(int));
    }
    MonoBoolean placeObjects = bake.placeObjects ? 1 : 0;
    // Follows the invoke convention of Mono: a value such as an int is passed as the address of
    // its bytes, an array as the object itself.
    void* arguments[6] = { &bake.map.width, &bake.map.height, kinds, values, &bake.seed, &placeObjects };
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, instance, arguments, &exception);
    if (exception != nullptr)
    {
        MonoObject* inner = nullptr;
        // The exception's own ToString may throw as well. That second exception lands in inner,
        // and the message then falls back on the class name.
        MonoString* text = mono_object_to_string(exception, &inner);
        char* utf8 = text != nullptr && inner == nullptr ? mono_string_to_utf8(text) : nullptr;
        Error(built, std::string(kGridMapKey) + ": the grid builder failed while baking: " +
                         (utf8 != nullptr ? std::string(utf8) : std::string(mono_class_get_name(mono_object_get_class(exception)))));
        // mono_string_to_utf8 returns memory that the caller has to free; a null pointer, from the
        // fallback case, is accepted.
        mono_free(utf8);
        return false;
    }
    return true;
}

namespace
{
// Exactly two numbers: [1, 2.5] passes, while [1], [1, 2, 3] and ["1", "2"] do not.
bool IsJsonPair(const Json& value)
{
    return value.is_array() && value.size() == 2 && value[0].is_number() && value[1].is_number();
}

// Searches the assemblies in the order the manager lists them and returns the first match. An
// assembly without a loaded image is skipped, and without a manager the result is null.
MonoClass* FindGameClass(const char* name)
{
    MonoManager* manager = GetMonoManagerPtr();
    for (size_t i = 0; manager != nullptr && i < manager->GetAssemblyNames().size(); ++i)
    {
        MonoImage* image = manager->GetAssemblyImage(static_cast<int>(i));
        if (MonoClass* klass = image != nullptr ? mono_class_from_name(image, "", name) : nullptr)
            return klass;
    }
    return nullptr;
}

// A new instance of klass with its field initialisers run.
MonoObject* NewInitialisedObject(MonoClass* klass)
{
    // mono_object_new only allocates and zeroes the object; its constructor runs in
    // mono_runtime_object_init. ImportSceneObjects depends on that, because the entry list it adds
    // to is the one it finds in the new record.
    MonoObject* object = mono_object_new(mono_domain_get(), klass);
    if (object != nullptr)
        mono_runtime_object_init(object);
    return object;
}

// value: the object itself for a reference field, a pointer to the bytes for a value field.
bool SetManagedField(MonoObject* object, const char* name, void* value)
{
    // A missing field gives false and leaves the object as it is, so the caller can report a game
    // class that does not match the record.
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), name);
    if (field == nullptr)
        return false;
    mono_field_set_value(object, field, value);
    return true;
}
} // namespace

// "sceneObjectData" on a scene's game object: a record of the scene object
// builder (its "name", "spriteSet", "depth" and "entries", each entry a
// sprite "name", "position", "rotation" in degrees and "scale"), imported
// below the object by the builder's own Import, a level at a time with the grids.
bool DataBuild::TakeSceneObjectData(BuiltObject& built, Json& fields)
{
    // A copy taken before the key is erased from fields, in which the record would otherwise be
    // applied as a field of the game object.
    Json record = fields[kSceneObjectDataKey];
    fields.erase(kSceneObjectDataKey);
    const std::string key = kSceneObjectDataKey;
    if (built.kind != SourceKind::kScene)
    {
        Error(built, key + ": only a scene's game objects carry a record to import");
        return false;
    }
    if (!record.is_object() || !record.contains("name") || !record["name"].is_string() || !record.contains("spriteSet") || !record["spriteSet"].is_string())
    {
        Error(built, key + ": expected a record with a \"name\" and the \"spriteSet\" its entries name sprites of");
        return false;
    }
    if (record.contains("depth") && !record["depth"].is_number())
    {
        Error(built, key + ".depth: expected a number, got " + DescribeJsonType(record["depth"]));
        return false;
    }
    const Json entries = record.contains("entries") ? record["entries"] : Json::array();
    if (!entries.is_array())
    {
        Error(built, key + ".entries: expected a list of entries, got " + DescribeJsonType(entries));
        return false;
    }
    // Checks the whole record now, so that ImportSceneObjects can read names, positions, rotations
    // and scales without testing their types again.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const Json& entry = entries[i];
        // Names the entry in messages, counting from zero: the third one is
        // "sceneObjectData.entries[2]".
        const std::string at = key + ".entries[" + std::to_string(i) + "]";
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() || !entry.contains("position") || !IsJsonPair(entry["position"]))
        {
            Error(built, at + ": expected a sprite \"name\" and a \"position\" [x, y]");
            return false;
        }
        if ((entry.contains("rotation") && !entry["rotation"].is_number()) || (entry.contains("scale") && !IsJsonPair(entry["scale"])))
        {
            Error(built, at + ": \"rotation\" is a number of degrees and \"scale\" a pair [x, y]");
            return false;
        }
    }
    PendingSceneImport pending;
    pending.built = static_cast<int>(&built - m_Built.data());
    std::string message;
    // Only the instance ID is taken here. Game objects are filled before the runtime starts, so
    // the sprite set has no managed instance yet; ImportSceneObjects asks for that later.
    if (!ResolverFor(built)(record["spriteSet"].get<std::string>(), pending.spriteSet, message))
    {
        Error(built, key + ".spriteSet: " + message);
        return false;
    }
    pending.record = std::move(record);
    m_SceneImports.push_back(std::move(pending));
    return true;
}

// Builds the managed record by reflection: a SceneObjectData, its fields, and one SceneObjectEntry
// for each JSON entry, appended through the list's own Add. It then passes the record and the
// carrying object's Transform to SceneObjectBuilder's Import. The objects this makes are picked up
// by BakeGrids, not here.
bool DataBuild::ImportSceneObjects(PendingSceneImport& pending)
{
    BuiltObject& built = m_Built[pending.built];
    const std::string key = kSceneObjectDataKey;
    auto* owner = static_cast<Quarn::GameObject*>(built.object);
    Transform* parent = owner->QueryComponent<Transform>();
    MonoClass* builderClass = FindGameClass("SceneObjectBuilder");
    MonoClass* dataClass = FindGameClass("SceneObjectData");
    MonoClass* entryClass = FindGameClass("SceneObjectEntry");
    MonoMethod* import = builderClass != nullptr ? mono_class_get_method_from_name(builderClass, "Import", 2) : nullptr;
    if (import == nullptr || dataClass == nullptr || entryClass == nullptr || parent == nullptr)
    {
        Error(built, key + ": importing needs the game's SceneObjectBuilder, SceneObjectData and SceneObjectEntry, and a Transform on the object");
        return false;
    }
    // The managed side of the sprite set, which exists by now because every behaviour had its
    // script assigned before the bakes began.
    MonoObject* spriteSet = ObjectToScriptObject(Object::IDToPointer(pending.spriteSet));
    if (spriteSet == nullptr)
    {
        Error(built, key + ".spriteSet: \"" + pending.record["spriteSet"].get<std::string>() + "\" is no script object");
        return false;
    }
    const Json& record = pending.record;
    MonoObject* data = NewInitialisedObject(dataClass);
    float depth = record.contains("depth") ? record["depth"].get<float>() : 0.0f;
    MonoClassField* entriesField = mono_class_get_field_from_name(dataClass, "entries");
    MonoObject* list = nullptr;
    if (entriesField != nullptr)
        mono_field_get_value(data, entriesField, &list);
    // Looked up on the class of the list object itself, so the element type of the list does not
    // have to be known here.
    MonoMethod* add = list != nullptr ? mono_class_get_method_from_name(mono_object_get_class(list), "Add", 1) : nullptr;
    bool set = data != nullptr && add != nullptr && SetManagedField(data, "name", StdStringToScriptString(record["name"].get<std::string>())) &&
               SetManagedField(data, "spriteSet", spriteSet) && SetManagedField(data, "depth", &depth);
    const Json entries = record.contains("entries") ? record["entries"] : Json::array();
    for (size_t i = 0; set && i < entries.size(); ++i)
    {
        const Json& source = entries[i];
        MonoObject* entry = NewInitialisedObject(entryClass);
        // SetManagedField passes the address of this array and Mono copies as many bytes as the
        // field has, so the managed field must be a struct of two floats, x first. The same goes
        // for scale.
        float position[2] = { source["position"][0].get<float>(), source["position"][1].get<float>() };
        float rotation = source.contains("rotation") ? source["rotation"].get<float>() : 0.0f;
        float scale[2] = { 1.0f, 1.0f };
        // Without a "scale" the entry keeps 1 in both directions, and without a "rotation" it
        // keeps 0 degrees.
        if (source.contains("scale"))
        {
            scale[0] = source["scale"][0].get<float>();
            scale[1] = source["scale"][1].get<float>();
        }
        set = entry != nullptr && SetManagedField(entry, "name", StdStringToScriptString(source["name"].get<std::string>())) &&
              SetManagedField(entry, "position", position) && SetManagedField(entry, "rotation", &rotation) && SetManagedField(entry, "scale", scale);
        void* arguments[1] = { entry };
        MonoObject* exception = nullptr;
        // A failed field ends the loop through set, and the half-filled entry is not appended.
        if (set)
            mono_runtime_invoke(add, list, arguments, &exception);
        set = set && exception == nullptr;
    }
    if (!set)
    {
        Error(built, key + ": the game's SceneObjectData or SceneObjectEntry lacks a field the record fills");
        return false;
    }
    void* arguments[2] = { data, ObjectToScriptObject(parent) };
    MonoObject* exception = nullptr;
    // The instance is null because Import is called as a static method. Both arguments are
    // objects, so they are passed directly and not by address.
    mono_runtime_invoke(import, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        Error(built, key + ": the scene object builder failed while importing");
        return false;
    }
    return true;
}

// The toolkit's bitmap fonts load their glyphs through their own
// LoadDefinition, from the definition and atlas rasterised here.
bool DataBuild::FillBitmapFont(PendingBitmapFont& font)
{
    BuiltObject& built = *font.built;
    int textureID = 0;
    std::string message;
    Texture2D* texture = nullptr;
    if (ResolverFor(built)(font.textureName, textureID, message))
        texture = dynamic_cast<Texture2D*>(Object::IDToPointer(textureID));
    else
    {
        Error(built, std::string(kBitmapFontSourceKey) + ": texture: " + message);
        return false;
    }
    // Reached when the name resolved but to something else: the dynamic_cast gives null for any
    // object that is no Texture2D.
    if (texture == nullptr)
    {
        Error(built, std::string(kBitmapFontSourceKey) + ": texture: \"" + font.textureName + "\" is no Texture2D");
        return false;
    }
    std::string definition;
    // Rasterises the font into texture and describes the glyphs in definition. The script's
    // LoadDefinition takes the two together, so it can be called only afterwards.
    if (!MakeBitmapFontDefinition(font.source, m_Project.root, *texture, definition, message))
    {
        Error(built, std::string(kBitmapFontSourceKey) + ": " + message);
        return false;
    }
    MonoBehaviour* behaviour = AsMonoBehaviour(built.object);
    MonoObject* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    MonoMethod* method = behaviour != nullptr ? behaviour->FindMethod("LoadDefinition") : nullptr;
    if (instance == nullptr || method == nullptr)
    {
        Error(built, std::string(kBitmapFontSourceKey) + ": the script has no LoadDefinition (string, Texture) to load it");
        return false;
    }
    void* arguments[2] = { StdStringToScriptString(definition), ObjectToScriptObject(texture) };
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, instance, arguments, &exception);
    if (exception != nullptr)
    {
        Error(built, std::string(kBitmapFontSourceKey) + ": LoadDefinition failed");
        return false;
    }
    return true;
}

// Reads a list once and remembers the outcome, failure included: an empty error text in the entry
// means that its Json is good. Each object that names a broken list gets the same message without
// the file being read again.
const Json* DataBuild::ContentList(const std::string& path, std::string& error)
{
    auto found = m_ContentLists.find(path);
    if (found == m_ContentLists.end())
    {
        std::pair<Json, std::string> entry;
        std::string text;
        const FileReadResult read = ReadRegularFile(m_Project.root + "/" + path, text);
        if (!read)
            entry.second = read.Describe(path);
        else if (!ParseJsonText(text, entry.first, entry.second))
            entry.second = path + ": " + entry.second;
        found = m_ContentLists.emplace(path, std::move(entry)).first;
    }
    if (!found->second.second.empty())
    {
        error = found->second.second;
        return nullptr;
    }
    return &found->second.first;
}

// Returns the packed atlas of a sprite list, packing it at the first request. With list null the
// file is read through ContentList; with a list given, that one is used, though only when the path
// has not been packed yet. Failures are not remembered, so a later request tries again.
const PackedSpriteList* DataBuild::PackedList(const std::string& listPath, const Json* list, std::string& error)
{
    auto found = m_PackedLists.find(listPath);
    if (found != m_PackedLists.end())
        return &found->second;
    if (list == nullptr && (list = ContentList(listPath, error)) == nullptr)
        return nullptr;
    if (!list->is_object() || !list->contains("pack"))
    {
        error = listPath + ": gives no \"pack\"";
        return nullptr;
    }
    // The packer is the scripts' own, so it can run only between StartScripting and StopScripting.
    if (!m_ScriptingStarted)
    {
        error = listPath + ": packing needs the scripts' assemblies (Settings/MonoManager.json)";
        return nullptr;
    }
    PackedSpriteList packed;
    if (!PackSpriteList(m_Project.root, listPath, *list, packed, error))
        return nullptr;
    return &m_PackedLists.emplace(listPath, std::move(packed)).first->second;
}

// Makes a mesh object from a sprite's geometry and returns the name by which the set's fields can
// refer to it, or an empty string with error set. A set named "Bricks" with a sprite "Red" gives
// "#mesh:Bricks/Red", which ResolveReference finds when the set's fields are applied.
std::string DataBuild::MakeSpriteMesh(const BuiltObject& owner, const std::string& name, const Json& source, std::string& error)
{
    const std::string reference = "#mesh:" + owner.name + "/" + name;
    BuiltObject built;
    built.kind = SourceKind::kAssetGroup;
    built.sourcePath = owner.sourcePath;
    built.library = owner.library;
    built.label = owner.label + " mesh " + name;
    built.name = owner.name + "/" + name;
    built.object = Object::Produce(Mesh::GetClassIDStatic());
    if (built.object == nullptr)
    {
        error = "the mesh " + name + " cannot be made";
        return std::string();
    }
    built.object->SetDefaults();
    Mesh& mesh = *static_cast<Mesh*>(built.object);
    // Handed over before the mesh is filled, so one whose fields fail still has an owner that will
    // delete it. It goes into a separate list because the caller is holding a reference into
    // m_Built. The mesh reference above is to the engine object, which does not move.
    m_MadeBuilt.push_back(std::move(built));
    Json fields = source;
    fields["m_Name"] = name;
    Json meshSource;
    ExtractMeshSource(fields, meshSource);
    std::vector<FieldError> errors;
    // A resolver that refuses every name, so a reference in the mesh's fields becomes a field
    // error.
    const ReferenceResolver none = [](const std::string&, int&, std::string& message) {
        message = "a made mesh refers to nothing";
        return false;
    };
    if (!ApplyJsonToObject(mesh, fields, none, errors) || !BuildMeshFromSource(mesh, meshSource, fields, errors) || !errors.empty())
    {
        error = "the mesh " + name + ": " + (errors.empty() ? std::string("cannot be filled") : errors.front().message);
        return std::string();
    }
    // Entered only after everything succeeded; a mesh that failed cannot be referred to.
    m_MadeMeshes[reference] = mesh.GetInstanceID();
    return reference;
}

// The atlas's pixels into the texture, in the texture's own format.
bool DataBuild::FillPackedTexture(PendingPackedTexture& pending)
{
    // Runs after the texture's stored fields are in, because the format and the mip setting of the
    // atlas are read from the texture itself.
    BuiltObject& built = *pending.built;
    Texture2D& texture = *static_cast<Texture2D*>(built.object);
    std::string error;
    const PackedSpriteList* packed = PackedList(pending.listPath, nullptr, error);
    // The 2x pixels are optional in a packed list, so a texture asking for scale 2 must be refused
    // when there are none; the blit below would otherwise read from an empty buffer.
    if (packed != nullptr && pending.scale == 2 && packed->atlas2x.empty())
        error = pending.listPath + ": its packed sprites give no \"source2x\" for a 2x atlas";
    if (!error.empty() || packed == nullptr)
    {
        Error(built, std::string(kPackedAtlasKey) + ": " + error);
        return false;
    }
    // The list records its size at scale 1: an atlas of 512 x 256 makes a texture of 1024 x 512 at
    // scale 2.
    const int width = packed->width * pending.scale, height = packed->height * pending.scale;
    // A copy, because the packed list is const here and may be shared by several textures.
    std::vector<std::uint8_t> pixels = pending.scale == 2 ? packed->atlas2x : packed->atlas;
    const int format = texture.GetTextureFormat();
    const unsigned flags = texture.HasMipMap() ? Texture2D::kMipmapMask : 0;
    ImageReference target;
    // The conditions are tested from left to right, so a compressed format is refused before
    // InitTexture is tried, and the write reference is asked for only once the texture has its
    // storage.
    if (IsCompressedTextureFormat(format) || !texture.InitTexture(width, height, format, flags, 1) || !texture.GetWriteImageReference(&target, 0, 0))
    {
        Error(built, std::string(kPackedAtlasKey) + ": a texture of " + std::to_string(width) + " x " + std::to_string(height) +
                         " and m_TextureFormat " + std::to_string(format) + " cannot be made");
        return false;
    }
    // The source is four bytes a pixel, so a row of 512 pixels is 2048 bytes. The blit also
    // converts into the format the texture has.
    BlitImage(target, ImageReference(width, height, width * 4, kTexFormatRGBA32, pixels.data()), kImageBlitCopy);
    // The smaller levels are computed from level 0, so they have to wait until the blit has filled
    // it.
    if (texture.HasMipMap())
        CreateMipMaps(texture.GetRawImageData(), width, height, 1, GetTextureBytesPerPixel(format), format);
    return true;
}

// Reads the name and other facts from each shader source first, then parses all shaders in one
// call, which also gets the build's ScriptMapper. It needs the shaders' text, so it comes after
// FillObjects, and CheckMaterials needs the parsed result. shaders and infos run in parallel, one
// entry each per shader.
bool DataBuild::BuildShaders()
{
    std::vector<Shader*> shaders;
    std::vector<ShaderSourceInfo> infos;
    std::map<std::string, std::string> pathOfName;
    std::vector<std::string> errors;
    for (BuiltObject& built : m_Built)
    {
        if (built.kind != SourceKind::kShader)
            continue;
        Shader* shader = static_cast<Shader*>(built.object);
        ShaderSourceInfo info;
        ReadShaderSource(built.sourcePath, shader->GetScript(), info, errors);
        // Two sources may declare the same name. That is a warning and not an error; the map keeps
        // the first path, so the message can name both files.
        auto [it, inserted] = pathOfName.emplace(info.name, built.sourcePath);
        if (!inserted)
            m_Messages.Warning(built.sourcePath + ": the shader name \"" + info.name + "\" is also the name of " + it->second +
                               "; found by that name, the one loaded last wins");
        shaders.push_back(shader);
        infos.push_back(std::move(info));
    }
    // Leaves before the check device is created when there is nothing to parse or when a source
    // could not be read. A build without shaders succeeds here.
    if (shaders.empty() || !errors.empty())
    {
        for (const std::string& error : errors)
            m_Messages.Error(error);
        return errors.empty();
    }

    std::string deviceError;
    if (!EnsureShaderCheckDevice(deviceError))
    {
        m_Messages.Error(deviceError);
        return false;
    }
    ScriptMapper* mapper = nullptr;
    for (BuiltObject& built : m_Built)
    {
        // The built manager and not one the process may already use: it is this object that goes
        // into mainData.
        if (built.slot == kScriptMapperManager && built.kind == SourceKind::kSettings)
            mapper = dynamic_cast<ScriptMapper*>(built.object);
    }
    if (mapper == nullptr)
    {
        m_Messages.Error("the ScriptMapper class is not registered: shaders cannot be found by name");
        return false;
    }
    ParseShaders(shaders, infos, *mapper, errors);
    // The name a shader goes by is the one its source declares; until now the object is known by
    // its file path.
    for (size_t i = 0; i < shaders.size(); ++i)
        shaders[i]->SetName(infos[i].name.c_str());
    for (const std::string& error : errors)
        m_Messages.Error(error);
    return errors.empty();
}

// A material keeps only values its shader declares, each of the kind declared;
// what it leaves out it takes from the shader's defaults.
bool DataBuild::CheckMaterials()
{
    // Goes through all the materials before it returns, so several faulty ones are reported
    // together. The shaders must have been parsed, since the declared properties come from there.
    for (BuiltObject& built : m_Built)
    {
        auto* material = dynamic_cast<Quarn::Material*>(built.object);
        if (material == nullptr)
            continue;
        Shader* shader = material->GetShaderPPtr().Resolve();
        if (shader == nullptr)
        {
            Error(built, "m_Shader: names no shader (a shader source's path, \"Shaders/Name.shader\")");
            continue;
        }
        const Matscript::PropertyTable& defaults = shader->GetParsedShader().GetDefaultProperties();
        const QuarnPropertySheet& sheet = material->GetSavedProperties();
        auto check = [&](const char* map, FastPropertyName name, bool declared, const char* kind) {
            if (!declared)
                Error(built, std::string("m_SavedProperties.") + map + "." + name.GetName() + ": the shader \"" + shader->GetName() +
                                 "\" declares no " + kind + " of that name");
        };
        for (const auto& entry : sheet.m_Floats)
            check("m_Floats", entry.first, defaults.GetFloats().count(entry.first) != 0, "float or range");
        // A shader's colours and vectors share one table, so a colour in the material is accepted
        // for either.
        for (const auto& entry : sheet.m_Colors)
            check("m_Colors", entry.first, defaults.GetVectors().count(entry.first) != 0, "colour or vector");
        for (const auto& entry : sheet.m_TexEnvs)
            check("m_TexEnvs", entry.first, defaults.GetTextures().count(entry.first) != 0, "texture");
        material->SetShader(shader);
    }
    return m_Messages.errors.empty();
}

// Applies one object's JSON to it. Keys that are instructions to the tool are first taken out of a
// copy of the fields and either handled or queued for a later stage; the rest goes through
// ApplyJsonToObject; pixels, text or sound from a source file come last. Some failures are
// recorded without changing the result, so callers have to look at m_Messages and not rely on the
// returned value.
bool DataBuild::FillObject(BuiltObject& built)
{
    ReferenceResolver resolve = ResolverFor(built);
    // A texture may take its pixels from a PNG, a clip its sound from a
    // sound file: the fields first, then the source.
    Json fields = built.fields;
    std::string sourcePath;
    Texture2D* texture = dynamic_cast<Texture2D*>(built.object);
    AudioClip* audioClip = dynamic_cast<AudioClip*>(built.object);
    // Only a plain text asset: scripts and shaders have sources of their own.
    TextAsset* textAsset = built.object != nullptr && built.object->GetClassIDVirtual() == TextAsset::GetClassIDStatic()
                               ? static_cast<TextAsset*>(built.object)
                               : nullptr;
    if ((texture != nullptr || audioClip != nullptr || textAsset != nullptr) && fields.is_object() && fields.contains(kTextureSourceKey))
    {
        if (!fields[kTextureSourceKey].is_string())
            Error(built, std::string(kTextureSourceKey) + ": expected the path of a " +
                             (texture != nullptr ? "PNG" : audioClip != nullptr ? "sound file" : "text file") + " in the content folder");
        else
            sourcePath = fields[kTextureSourceKey].get<std::string>();
        // Erased also when its value was refused, so that one mistake does not lead to a second
        // message about an unknown field.
        fields.erase(kTextureSourceKey);
    }
    int sourceScale = 1;
    if (texture != nullptr && fields.is_object() && fields.contains(kTextureSourceScaleKey))
    {
        const Json& scale = fields[kTextureSourceScaleKey];
        // A scale is accepted only together with a drawing: even 1 is refused when the source is a
        // PNG or is missing, since a bitmap has no other size to be rasterised at.
        if (!scale.is_number_integer() || (scale.get<int>() != 1 && scale.get<int>() != 2) || !IsSvgPath(sourcePath))
            Error(built, std::string(kTextureSourceScaleKey) + ": 1 or 2, for a \"" + kTextureSourceKey + "\" that is an SVG drawing");
        else
            sourceScale = scale.get<int>();
        fields.erase(kTextureSourceScaleKey);
    }
    // Or a clip its sound from a recipe the tool runs.
    const char* recipeKey = nullptr;
    Json recipe;
    if (audioClip != nullptr)
    {
        std::string message;
        // Reports through two channels: a message means that the recipe keys are unusable, a null
        // key without a message that the clip has no recipe at all.
        recipeKey = FindSoundRecipeKey(fields, message);
        if (!message.empty())
            Error(built, message);
        else if (recipeKey != nullptr)
        {
            if (!sourcePath.empty())
                Error(built, std::string("give a \"") + kTextureSourceKey + "\" file or the recipe \"" + recipeKey + "\", not both");
            // Copied out before the key is erased. The sound itself is generated at the end, when
            // the clip's stored fields are in.
            recipe = fields[recipeKey];
            fields.erase(recipeKey);
        }
    }
    // A texture may be the atlas the tool packs from a sprite list, once
    // the scripts (whose packer packs it) are loaded.
    if (texture != nullptr && fields.is_object() && fields.contains(kPackedAtlasKey))
    {
        const Json& list = fields[kPackedAtlasKey];
        // Packed atlases default to scale 1, as drawings do.
        const Json scale = fields.contains(kPackedScaleKey) ? fields[kPackedScaleKey] : Json(1);
        if (!list.is_string() || !scale.is_number_integer() || (scale.get<int>() != 1 && scale.get<int>() != 2) || !sourcePath.empty())
            Error(built, std::string(kPackedAtlasKey) + ": expected the path of a sprite list that packs, a \"" + kPackedScaleKey +
                             "\" of 1 or 2, and no \"" + kTextureSourceKey + "\"");
        else
            m_PackedTextures.push_back({ &built, list.get<std::string>(), scale.get<int>() });
        fields.erase(kPackedAtlasKey);
        fields.erase(kPackedScaleKey);
    }
    // A sprite set's sprites come from its sprite list.
    if (AsMonoBehaviour(built.object) != nullptr && fields.is_object() && fields.contains(kSpriteListKey))
    {
        std::string message;
        // The lookup's Json is null when the caller knows the path alone; PackedList then reads
        // the list itself.
        PackedListLookup lookup = [this](const std::string& listPath, const Json& list, std::string& packError) {
            return PackedList(listPath, list.is_null() ? nullptr : &list, packError);
        };
        // Called back while the sprites are being expanded, so the meshes exist under their
        // "#mesh:" names by the time ApplyJsonToObject resolves the references.
        SpriteMeshMaker meshMaker = [this, &built](const std::string& name, const Json& source, std::string& meshError) {
            return MakeSpriteMesh(built, name, source, meshError);
        };
        ContentJsonReader read = [this](const std::string& path, std::string& readError) { return ContentList(path, readError); };
        if (!ExpandSpriteList(m_Project.root, fields, message, lookup, meshMaker, read))
        {
            Error(built, std::string(kSpriteListKey) + ": " + message);
            return false;
        }
    }
    // A tile set's entries come from its tile list, whose atlas must be the
    // PNG of the set's own atlas texture.
    if (AsMonoBehaviour(built.object) != nullptr && fields.is_object() && fields.contains(kTileListKey))
    {
        std::string message;
        PackedListLookup lookup = [this](const std::string& listPath, const Json& list, std::string& packError) {
            return PackedList(listPath, list.is_null() ? nullptr : &list, packError);
        };
        ContentJsonReader read = [this](const std::string& path, std::string& readError) { return ContentList(path, readError); };
        if (!ExpandTileList(m_Project.root, fields, AtlasSourceOf(built, fields), message, lookup, read))
        {
            Error(built, std::string(kTileListKey) + ": " + message);
            return false;
        }
    }
    if (built.kind == SourceKind::kShader)
    {
        // For a shader m_Script holds the source text itself, whereas for a behaviour it names a
        // script asset. get_ref throws unless the value is a string, so the entry must have been
        // given its text when the project was loaded.
        const std::string& text = fields["m_Script"].get_ref<const std::string&>();
        if (!IsValidUTF8(text.data(), text.size()))
        {
            m_Messages.Error(built.sourcePath + ": is not UTF-8 text");
            return false;
        }
    }
    std::vector<FieldError> errors;
    // A clip authored compressed is filled with its rotation keys in the
    // plain list, which a compressed stored form would not read, and
    // compresses them when it is written.
    AnimationClip* compressedClip = nullptr;
    if (built.object->IsDerivedFrom(AnimationClip::GetClassIDStatic()) && fields.is_object() && fields.contains("m_Compressed") &&
        fields["m_Compressed"].is_boolean() && fields["m_Compressed"].get<bool>())
    {
        compressedClip = static_cast<AnimationClip*>(built.object);
        // Switched off for the read only; SetCompressed restores the author's choice once the
        // fields have been applied.
        fields["m_Compressed"] = false;
    }
    if (AsMonoBehaviour(built.object) != nullptr && fields.is_object() && fields.contains(kBitmapFontSourceKey))
    {
        Json nested = fields[kBitmapFontSourceKey];
        fields.erase(kBitmapFontSourceKey);
        PendingBitmapFont font;
        font.built = &built;
        bool present = false;
        std::string message;
        if (!nested.is_object() || !nested.contains("texture") || !nested["texture"].is_string())
            Error(built, std::string(kBitmapFontSourceKey) + ": expected the font's \"source\", \"pixelSize\", \"characters\" and the \"texture\" its atlas goes into");
        else if (!ExtractFontSource(nested, font.source, present, message) || !present)
            Error(built, std::string(kBitmapFontSourceKey) + ": " + (present ? message : std::string("source: expected the path of a TrueType font file")));
        else
        {
            font.textureName = nested["texture"].get<std::string>();
            m_BitmapFonts.push_back(std::move(font));
        }
    }
    if (AsMonoBehaviour(built.object) != nullptr && fields.is_object() && fields.contains(kGridMapKey))
        TakeGridMap(built, fields);
    if (dynamic_cast<Quarn::GameObject*>(built.object) != nullptr && fields.is_object() && fields.contains(kSceneObjectDataKey))
        TakeSceneObjectData(built, fields);
    if (dynamic_cast<Font*>(built.object) != nullptr)
    {
        // A font without a source keeps just its stored fields. One with a source is queued,
        // because its glyphs go into a texture that may be filled later in the same pass.
        FontSource fontSource;
        bool present = false;
        std::string message;
        if (!ExtractFontSource(fields, fontSource, present, message))
            Error(built, message);
        else if (present)
            m_Fonts.emplace_back(&built, std::move(fontSource));
    }
    // A mesh's geometry keys go through its setters once its stored fields are in.
    Mesh* mesh = built.object->IsDerivedFrom(Mesh::GetClassIDStatic()) ? static_cast<Mesh*>(built.object) : nullptr;
    // Takes the geometry keys apart from the stored fields; sprite meshes go through the same two
    // calls in MakeSpriteMesh.
    Json meshSource;
    if (mesh != nullptr)
        ExtractMeshSource(fields, meshSource);
    if (ApplyJsonToObject(*built.object, fields, resolve, errors))
    {
        if (compressedClip != nullptr)
            compressedClip->SetCompressed(true);
        if (mesh != nullptr)
            BuildMeshFromSource(*mesh, meshSource, fields, errors);
    }
    // An error that belongs to no single field has an empty name and is printed without the
    // "field: " in front.
    for (const FieldError& error : errors)
        Error(built, (error.field.empty() ? std::string() : error.field + ": ") + error.message);
    std::string message;
    // Skipped after a field error: the source is decoded according to stored settings, and a
    // second failure would only hide the first.
    if (!sourcePath.empty() && errors.empty())
    {
        // The plain path holds for sounds, texts and ordinary images. ResolveImageSource may put
        // another path in its place, as for a drawing whose rasterised image lies elsewhere.
        std::string path = m_Project.root + "/" + sourcePath;
        bool filled = texture == nullptr || ResolveImageSource(m_Project.root, sourcePath, sourceScale, path, message);
        filled = filled && (texture != nullptr     ? FillTextureFromPNG(*texture, path, message)
                            : audioClip != nullptr ? FillAudioClipFromFile(*audioClip, path, message)
                                                   : FillTextAssetFromFile(*textAsset, path, message));
        if (!filled)
            Error(built, std::string(kTextureSourceKey) + ": " + message);
    }
    if (recipeKey != nullptr && errors.empty())
    {
        std::string wavPath;
        // The message may begin with the recipe key already; rfind with position 0 tests just
        // that, so the key is not printed twice.
        if (!GenerateSound(recipeKey, recipe, m_Project.root, g_BuildSoundFolder, wavPath, message))
            Error(built, (message.rfind(recipeKey, 0) == 0 ? std::string() : std::string(recipeKey) + ": ") + message);
        else if (!FillAudioClipFromFile(*audioClip, wavPath, message))
            Error(built, std::string(recipeKey) + ": " + message);
    }
    return errors.empty();
}

// Returns true without doing anything when no behaviour names a script and no atlas is to be
// packed, or when there is no built MonoManager. AssignScript and PackedList then see
// m_ScriptingStarted still false and report what they miss.
bool DataBuild::StartScripting(const std::string& dataFolder)
{
    bool needed = !m_PackedTextures.empty();
    for (const BuiltObject& built : m_Built)
        needed = needed || (built.fields.is_object() && built.fields.contains("m_Script") && !built.fields["m_Script"].is_null() &&
                            AsMonoBehaviour(built.object) != nullptr);
    MonoManager* manager = nullptr;
    for (const BuiltObject& built : m_Built)
    {
        if (built.slot == kMonoManager)
            manager = static_cast<MonoManager*>(built.object);
    }
    if (!needed || manager == nullptr)
        return true;

    // Made absolute while the old base path still holds, because the base path is moved into this
    // very folder a few lines below.
    const std::string data = fs::absolute(dataFolder).lexically_normal().string();
    const std::string managed = AppendPathName(data, "Managed");
    if (!InitializeMonoRuntime({ managed }, managed))
    {
        m_Messages.Error("the managed runtime could not be started, so script fields cannot be filled");
        return false;
    }
    // Set before the table and the base path are changed, so that StopScripting puts both back
    // even when loading the assemblies fails.
    m_ScriptingStarted = true;
    m_PreviousMonoManager = GetManagerTable().managers[kMonoManager];
    m_PreviousBasePath = GetBasePath();
    GetManagerTable().managers[kMonoManager] = manager;
    SetBasePath(data);
    // The engine assembly lacks managed classes that later parts of the
    // engine bring; the runtime's complaints about them are no build errors.
    const int errorsBefore = gEngineErrorCount;
    const int result = manager->ReloadAssemblies(manager->GetAvailableAssemblyMask());
    // Sets the count back to what it was before the reload, so errors logged earlier in the build
    // still count. Whether the reload itself worked is judged by its result.
    gEngineErrorCount = errorsBefore;
    if (result == MonoManager::kAssembliesLoaded)
        return true;
    const std::vector<std::string>& names = manager->GetAssemblyNames();
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (i != 1 && manager->GetAssemblyImage(static_cast<int>(i)) == nullptr)
            m_Messages.Error("Settings/MonoManager.json: m_AssemblyNames: \"" + names[i] + "\" could not be loaded from " + managed +
                             " (script behaviours need their assemblies built before the data)");
    }
    if (names.empty())
        m_Messages.Error("Settings/MonoManager.json: m_AssemblyNames: lists no assembly, but script behaviours name scripts");
    return false;
}

void DataBuild::ReferenceScripts()
{
    // With a runtime up already, taking a script would make its instance now.
    if (GetMonoManagerPtr() != nullptr)
        return;
    for (BuiltObject& built : m_Built)
    {
        MonoBehaviour* behaviour = AsMonoBehaviour(built.object);
        if (behaviour == nullptr || !built.fields.is_object() || !built.fields.contains("m_Script") || !built.fields["m_Script"].is_string())
            continue;
        int instanceID = 0;
        std::string message;
        if (!ResolverFor(built)(built.fields["m_Script"].get<std::string>(), instanceID, message))
            continue;
        Object* target = Object::IDToPointer(instanceID);
        // A reference to something other than a script is passed over without a word; AssignScript
        // makes the same test later and reports it.
        if (target != nullptr && target->IsDerivedFrom(MonoScript::GetClassIDStatic()))
            behaviour->SetScript(PPtr<MonoScript>::FromInstanceID(instanceID));
    }
}

// Puts back the manager and the base path that StartScripting replaced. The managed runtime itself
// stays up. Clearing the flag makes a second call harmless, which matters because DeleteObjects
// calls this each time.
void DataBuild::StopScripting()
{
    if (!m_ScriptingStarted)
        return;
    GetManagerTable().managers[kMonoManager] = m_PreviousMonoManager;
    SetBasePath(m_PreviousBasePath);
    m_ScriptingStarted = false;
}

// Resolves m_Script, checks that it names a script fit for the place the behaviour is in, and
// assigns it, which creates the managed instance while the runtime is up. A behaviour that has no
// script, or null for it, is accepted.
bool DataBuild::AssignScript(BuiltObject& built)
{
    MonoBehaviour& behaviour = *AsMonoBehaviour(built.object);
    if (!built.fields.is_object() || !built.fields.contains("m_Script") || built.fields["m_Script"].is_null())
        return true;
    // Assigned directly, not through a read: the stored form of a behaviour
    // with an instance differs from one without.
    const Json& reference = built.fields["m_Script"];
    int instanceID = 0;
    std::string message;
    if (!reference.is_string())
        message = "expected the name of a script asset, got " + DescribeJsonType(reference);
    else if (ResolverFor(built)(reference.get<std::string>(), instanceID, message))
    {
        Object* target = Object::IDToPointer(instanceID);
        if (target == nullptr || !target->IsDerivedFrom(MonoScript::GetClassIDStatic()))
            message = "refers to \"" + reference.get<std::string>() + "\" (a " + (target != nullptr ? target->GetClassName() : std::string("missing object")) +
                      "), but the field holds a reference to a MonoScript";
    }
    if (!message.empty())
    {
        Error(built, "m_Script: " + message);
        return false;
    }
    // An empty message means that the reference resolved to an existing MonoScript, so the pointer
    // needs no further test.
    MonoScript* assigned = static_cast<MonoScript*>(Object::IDToPointer(instanceID));
    const bool dataScript = assigned->GetScriptKind() == kScriptIsScriptableObject;
    const bool prefabComponent = built.source >= 0 && m_Project.objects[built.source].gameObject >= 0;
    // The two flags must differ in an asset group. A ScriptableObject on a prefab's game object
    // (true, true) and an ordinary behaviour standing alone (false, false) are refused. A script
    // whose class was not found is left to the check at the end, which can say why.
    if (built.kind == SourceKind::kAssetGroup && m_ScriptingStarted && assigned->GetClass() != nullptr && dataScript == prefabComponent)
    {
        Error(built, "m_Script: \"" + assigned->GetFullClassName() + "\" " +
                         (prefabComponent ? "is a ScriptableObject, which stands alone in \"objects\", not on a game object"
                                          : "is no ScriptableObject; script components belong in scenes and prefabs"));
        return false;
    }
    behaviour.SetScript(PPtr<MonoScript>::FromInstanceID(instanceID));
    MonoScript* script = behaviour.GetScriptPtr();
    // Having the script but no instance means that its class could not be made; the reasons are
    // tried from the most general to the most particular.
    if (script != nullptr && behaviour.GetInstance() == nullptr)
    {
        const std::string className = script->GetFullClassName();
        std::string reason;
        if (!m_ScriptingStarted)
            reason = "Settings/MonoManager.json names no assemblies to find it in";
        else if (script->GetClass() == nullptr)
            reason = "no class of that name is in assembly \"" + script->GetAssemblyName() + "\" (Settings/MonoManager.json lists the assemblies)";
        else
            reason = "the class is abstract or not derived from MonoBehaviour";
        Error(built, "m_Script: the script's class \"" + className + "\" cannot be made: " + reason);
        return false;
    }
    return true;
}

// Decides for each object which file it goes into and under which local ID. Assets first get a
// level by following references, then IDs are handed out in the order of m_Built, so the same
// sources give the same numbering. It must follow the bakes, whose objects refer to assets too.
bool DataBuild::PlaceObjects()
{
    const int levelCount = static_cast<int>(m_Project.levels.size());
    // Assets go with the first level that reaches them, through any chain of
    // references. What only the resource container reaches (paths that
    // scripts name in code, and the atlases and glyph textures that sprite
    // sets and fonts load by the paths their text fields give) goes into the
    // resources file, which no level load reads whole: the player reads each
    // such object when a script loads it, from any level. So of a set's two
    // atlases only the one the phone draws is ever read and uploaded.
    int resourceManager = -1;
    for (size_t i = 0; i < m_Built.size(); ++i)
    {
        if (m_Built[i].kind == SourceKind::kSettings && m_Built[i].object->IsDerivedFrom(ResourceManager::GetClassIDStatic()))
            resourceManager = static_cast<int>(i);
    }
    // Spreads a level along the references, breadth first. A level below zero marks an asset as
    // not reached yet, so each is queued at most once and circles of references come to an end.
    // Default resources are passed over, since they have a file of their own.
    auto reach = [&](std::deque<int>& pending, int level) {
        while (!pending.empty())
        {
            BuiltObject& built = m_Built[pending.front()];
            pending.pop_front();
            for (int instanceID : ReferencesOf(*built.object))
            {
                auto it = m_BuiltOfInstanceID.find(instanceID);
                if (it == m_BuiltOfInstanceID.end())
                    continue;
                BuiltObject& target = m_Built[it->second];
                const bool asset = target.kind == SourceKind::kAssetGroup || target.kind == SourceKind::kShader;
                if (asset && !target.builtin && target.level < 0)
                {
                    target.level = level;
                    pending.push_back(it->second);
                }
            }
        }
    };
    // Levels are taken in ascending order, so a texture that levels 1 and 2 both use is claimed by
    // level 1 and goes into sharedassets1.assets. The global managers count as part of level 0,
    // because they are in mainData.
    for (int level = 0; level < levelCount; ++level)
    {
        std::deque<int> pending;
        for (size_t i = 0; i < m_Built.size(); ++i)
        {
            const BuiltObject& built = m_Built[i];
            const bool isSettings = built.kind == SourceKind::kSettings || built.kind == SourceKind::kBuildSettings;
            if ((built.kind == SourceKind::kScene && built.level == level) || (level == 0 && isSettings && static_cast<int>(i) != resourceManager))
                pending.push_back(static_cast<int>(i));
        }
        reach(pending, level);
    }
    // Comes after the levels: the container's references take only what is still unclaimed. With 3
    // levels such an asset gets level 3, which is no real level and is turned into the resources
    // file below.
    if (resourceManager >= 0)
    {
        std::deque<int> pending { resourceManager };
        reach(pending, levelCount);
    }

    m_Outputs = DataFileNames(levelCount);
    std::map<std::string, int> nextLocalID;
    nextLocalID[kMainDataName] = kFirstSceneLocalIDInMainData;
    // Level managers lead their level's objects, as the level loader expects.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (BuiltObject& built : m_Built)
        {
            // Pass 0 takes the level managers and pass 1 the rest, so that within a level's file
            // the managers have the lowest local IDs.
            const bool isLevelManager = built.object->IsDerivedFrom(LevelGameManager::GetClassIDStatic());
            if (built.kind == SourceKind::kScene && isLevelManager == (pass == 0))
            {
                built.output = LevelFileName(built.level);
                // emplace starts a file's counter at 1 and leaves an existing one alone. The first
                // object of "level0" thus gets 1, while mainData goes on from the number set
                // above, after the global managers.
                built.localID = nextLocalID.emplace(built.output, 1).first->second++;
            }
        }
    }
    for (BuiltObject& built : m_Built)
    {
        // Shaders are looked up by their file name, "Builtin/Sprite.shader" as "Sprite.shader".
        // Other objects go by the "resource" key, or by their local name when that key is not
        // given.
        if (built.builtin)
        {
            // The engine finds its resources by name and class at fixed local IDs.
            const std::string resourceName = built.kind == SourceKind::kShader ? built.sourcePath.substr(built.sourcePath.rfind('/') + 1)
                                             : !built.resourceName.empty()         ? built.resourceName
                                                                                   : built.name;
            built.output = kResourcesLibraryPath;
            built.localID = GetBuiltinResourceLocalID(resourceName, built.object->GetClassName());
            // Zero means that the table has no such row, so it never becomes the ID of a stored
            // object.
            if (built.localID == 0)
                Error(built, "\"" + resourceName + "\" (" + built.object->GetClassName() +
                                 ") is no resource of the engine's built-in table; name it as a row of that table names it");
            else if (!m_BuiltinOutput.emplace(built.localID, built.label).second)
                Error(built, "is the same resource as " + m_BuiltinOutput[built.localID]);
            // The default resources are a file that stands alone, so they may refer only to one
            // another. IDs that this build did not make are left unchecked.
            for (int instanceID : ReferencesOf(*built.object))
            {
                auto it = m_BuiltOfInstanceID.find(instanceID);
                if (it != m_BuiltOfInstanceID.end() && !m_Built[it->second].builtin)
                    Error(built, "refers to " + m_Built[it->second].label + ", which is not one of the default resources");
            }
        }
        else if (built.kind == SourceKind::kSettings || built.kind == SourceKind::kBuildSettings)
        {
            built.output = kMainDataName;
            // Slot 0 becomes local ID 1, slot 16 becomes 17: the fixed places at the head of
            // mainData.
            built.localID = built.slot + 1;
        }
        else if (built.kind == SourceKind::kAssetGroup || built.kind == SourceKind::kShader)
        {
            // Keeps an empty output, by which WriteFiles knows to pass it over. For a library's
            // object this is expected and goes without a warning.
            if (built.level < 0)
            {
                if (!built.library)
                    m_Messages.Warning(built.sourcePath + ": " + built.label + ": no level refers to it; left out of the build");
                continue;
            }
            built.output = built.level == levelCount ? std::string(kResourcesFileName) : SharedAssetsFileName(built.level);
            // The resources file is added once, with the first object that goes into it; a build
            // without such objects has no resources file.
            if (built.level == levelCount && std::find(m_Outputs.begin(), m_Outputs.end(), built.output) == m_Outputs.end())
                m_Outputs.push_back(built.output);
            built.localID = nextLocalID.emplace(built.output, 1).first->second++;
        }
    }
    return m_Messages.errors.empty();
}

// Writes everything into a temporary folder first and then renames file by file into the data
// folder, so an error while writing leaves the earlier data as it was. The objects are deleted on
// the way, which means that afterwards only the file names and labels may be used.
bool DataBuild::WriteFiles(const std::string& dataFolder)
{
    const fs::path data(dataFolder);
    const fs::path temporary = data / kTemporaryFolderName;
    std::error_code error;
    fs::create_directories(data, error);
    // Clears what an interrupted build may have left behind. create_directories returns false for
    // a folder that is still there, so leftovers that cannot be removed stop the build.
    fs::remove_all(temporary, error);
    if (!fs::create_directories(temporary, error))
    {
        m_Messages.Error(temporary.string() + ": cannot be created (" + error.message() + ")");
        return false;
    }

    bool written = true;
    {
        // The manager's life ends with this block, before the files are moved, so none of them is
        // still held by it when it is renamed.
        PathNamePersistentManager manager(0, 2);
        // Objects are registered under the final file names, while the remap sends the bytes to
        // the temporary folder.
        for (const std::string& name : m_Outputs)
            manager.SetPathRemap(name, (temporary / name).string());
        manager.SetPathRemap(kResourcesLibraryPath, (temporary / kBuiltinResourcesName).string());
        // Every object gets its file and local ID before the first file is written, because a
        // reference into another file is stored by those two.
        for (BuiltObject& built : m_Built)
        {
            if (!built.output.empty() && !manager.MakeObjectPersistent(built.object->GetInstanceID(), built.output, built.localID))
            {
                Error(built, "could not be stored as object " + std::to_string(built.localID) + " of " + built.output);
                written = false;
            }
        }
        for (const std::string& name : m_Outputs)
        {
            if (written && !manager.WriteFile(name))
            {
                m_Messages.Error(name + ": could not be written (the engine's message is above)");
                written = false;
            }
        }
        // The default resources are written only when the project has some; otherwise a content
        // folder without Builtin would produce an empty file.
        if (written && !m_BuiltinOutput.empty() && !manager.WriteFile(kResourcesLibraryPath))
        {
            m_Messages.Error(std::string(kBuiltinResourcesName) + ": could not be written (the engine's message is above)");
            written = false;
        }
        // Persistent objects leave their files while the manager still lives.
        DeleteObjects();
    }

    std::vector<std::string> files = m_Outputs;
    if (!m_BuiltinOutput.empty())
        files.push_back(kBuiltinResourcesName);
    if (written && m_Messages.errors.empty())
    {
        for (const std::string& name : files)
        {
            fs::rename(temporary / name, data / name, error);
            if (error)
            {
                m_Messages.Error((data / name).string() + ": cannot be replaced (" + error.message() + ")");
                written = false;
                break;
            }
            // A file's streamed clips lie in its streaming resource image; a
            // file without any has none, also when an earlier build left one.
            const std::string image = name + "." + kResourceImageNames[kStreamingResourceImage];
            if (fs::exists(temporary / image))
                fs::rename(temporary / image, data / image, error);
            else
                fs::remove(data / image, error);
            if (error)
            {
                m_Messages.Error((data / image).string() + ": cannot be replaced (" + error.message() + ")");
                written = false;
                break;
            }
        }
    }
    if (written && m_Messages.errors.empty())
    {
        // Level files of a longer earlier build would be loaded as stale levels,
        // and default resources the sources no longer have as current ones.
        static const std::regex kDataFileName("(level[0-9]+|sharedassets[0-9]+\\.assets|resources\\.assets|quarn default resources)(\\.streamingResourceImage)?");
        // The pattern's first group is the file name without the image's ending, so
        // "level3.streamingResourceImage" is judged as "level3" and goes when there is no such
        // level now. mainData is not in the pattern, as every build writes it.
        const std::set<std::string> current(files.begin(), files.end());
        for (const fs::directory_entry& entry : fs::directory_iterator(data, error))
        {
            const std::string name = entry.path().filename().string();
            std::smatch match;
            // An image goes with its file.
            if (entry.is_regular_file() && std::regex_match(name, match, kDataFileName) && current.count(match[1].str()) == 0)
                fs::remove(entry.path(), error);
        }
    }
    // Comes last, after the data files are in place; its failure fails the build but does not take
    // them back.
    if (written && m_Messages.errors.empty())
        written = RecordAssemblyDigests(data);
    fs::remove_all(temporary, error);
    return written;
}

// Works on the Managed folder below the data folder and returns true when there is none. A failure
// with one assembly is reported and the others are still recorded.
bool DataBuild::RecordAssemblyDigests(const fs::path& data)
{
    // The player refuses an assembly that differs from its record, so every
    // assembly in the folder gets one, as do the code precompiled from it and
    // its debug symbols (the runtime reads both as trustingly); a record or
    // precompiled code without its file goes.
    const fs::path managed = data / "Managed";
    std::error_code error;
    if (!fs::is_directory(managed, error))
        return true;
    std::vector<std::string> assemblies;
    // Listed before any record is written, so the removals at the end work from a fixed list and
    // do not change a folder that is being read.
    std::vector<fs::path> others;
    for (const fs::directory_entry& entry : fs::directory_iterator(managed, error))
    {
        if (entry.is_regular_file() && entry.path().extension() == ".dll")
            assemblies.push_back(entry.path().string());
        else
            others.push_back(entry.path());
    }
    // The folder lists its files in no fixed order; sorted, the assemblies are handled and passed
    // to WritePrecompiledCode the same way each time.
    std::sort(assemblies.begin(), assemblies.end());
    bool recorded = true;
    for (const std::string& assembly : assemblies)
    {
        std::string message;
        if (!WriteAssemblyDigest(assembly, message))
        {
            m_Messages.Error(message);
            recorded = false;
            continue;
        }
        // The symbols' ending is added to the whole file name: "Game.dll" has "Game.dll.mdb".
        const std::string symbols = assembly + ".mdb";
        if (fs::is_regular_file(symbols, error) && !WriteAssemblyDigest(symbols, message))
        {
            m_Messages.Error(message);
            recorded = false;
        }
        // The player runs without it, only slower to start.
        if (!WritePrecompiledCode(assembly, assemblies, message))
            m_Messages.Warning("no precompiled code for " + assembly + " (its methods are compiled as the player runs them): " + message);
        else if (!WriteAssemblyDigest(PrecompiledCodePath(assembly), message))
        {
            m_Messages.Error(message);
            recorded = false;
        }
    }
    if (!assemblies.empty())
        Progress("precompiled the code of " + std::to_string(assemblies.size()) + " assemblies (unless cached)");
    for (const fs::path& path : others)
    {
        std::error_code removeError;
        // Only what this tool writes: other libraries may sit here too.
        const bool ours = path.extension() == ".digest" || (path.extension() == ".so" && path.stem().extension() == ".dll");
        // The stem is the name of the file that the entry belongs to: "Game.dll.digest" and
        // "Game.dll.so" both lead to "Game.dll". A library such as "libfoo.so" has no ".dll"
        // before its ending and is left alone.
        const bool orphan = ours && !fs::exists(path.parent_path() / path.stem(), removeError);
        if (orphan)
            fs::remove(path, removeError);
    }
    return recorded;
}

void DataBuild::DeleteObjects()
{
    // The table gets its own manager back before the built one goes.
    StopScripting();
    for (BuiltObject& built : m_Built)
    {
        if (built.object != nullptr)
            DeleteObjectLowLevel(built.object);
        built.object = nullptr;
    }
    m_BuiltOfInstanceID.clear();
}

} // namespace

// Sets up the engine once for the process; later calls return at once, and the callback given to
// them is not run. The calling thread becomes the engine's main thread, so builds belong on the
// same one.
void InitializeDataBuilderEngine(void (*registerExtraClasses)())
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    SetMainThreadID(CurrentThreadID());
    InstallRuntimeHooks();
    RegisterAllClasses();
    // The audio filters and reverb zones stay out of the player's start-up
    // list, but a level may still hold them for a player that registers them.
    RegisterAudioEffectClasses();
    // The caller's own classes have to be registered before InitializeAllClasses, which prepares
    // what is registered by then.
    if (registerExtraClasses != nullptr)
        registerExtraClasses();
    Object::InitializeAllClasses();
    Quarn::GameObject::InitializeMessageIdentifiers();
    // After the classes are registered, so that the slots can be matched to them. SlotOfClass
    // reads the result, and every check for global managers depends on it.
    InitManagerTableClassIDs(GetManagerTable());
    TagManager::RegisterDefaultTagsAndLayers();
    // The physics settings keep their kit-wide values in the physics kit: a
    // settings manager reads them into the kit and writes them back from it.
    InitializePhysics();
    // Grid bakes add script behaviours, which goes through the script
    // hooks; they need no graphics device, unlike the other post-initialize
    // callbacks the tool leaves out. A record's import adds behaviours with
    // update methods from script, which join the behaviour managers (that
    // never run here).
    MonoBehaviour::InitializeClass();
    Behaviour::InitializeClass();
}

// Falls back on the folder as given when the current directory cannot be determined. The root
// folder "/" keeps its slash, because the loop stops at one character.
static std::string AbsoluteFolder(const std::string& folder)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(folder, error);
    std::string path = error ? folder : absolute.lexically_normal().string();
    // "Content/" names the folder as "Content" does; paths are joined with '/'.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// For two levels: mainData, level0, sharedassets0.assets, sharedassets1.assets. A shared file is
// listed, and so written, even when no asset falls to its level.
std::vector<std::string> DataFileNames(int levelCount)
{
    std::vector<std::string> names;
    for (int level = 0; level < levelCount; ++level)
        names.push_back(LevelFileName(level));
    for (int level = 0; level < levelCount; ++level)
        names.push_back(SharedAssetsFileName(level));
    return names;
}

// Loads the sources, runs one build and returns whether it succeeded; the reasons for a failure
// are in messages. Besides the data folder it touches only the sound folder, which it removes
// again when it was made for this call.
bool BuildDataFolder(const std::string& contentFolder, const std::string& dataFolder, BuildMessages& messages)
{
    // Reading a tag manager changes the process's tag tables, which a default
    // tag manager is written from: every build starts from the engine's own.
    TagManager::RegisterDefaultTagsAndLayers();
    // Both roots are absolute from here on: the engine resolves a relative
    // path against its base path, which the build moves into the data folder
    // while scripts load (a relative content folder would then be looked for
    // inside the data folder, a relative data folder written inside itself).
    ContentProject project;
    if (!LoadContentProject(AbsoluteFolder(contentFolder), project, messages))
        return false;
    DataBuild build(project, messages);
    std::error_code error;
    fs::path ownSounds;
    g_BuildSoundFolder = g_SoundCacheFolder.empty() ? std::string() : fs::absolute(g_SoundCacheFolder).string();
    if (g_BuildSoundFolder.empty())
    {
        // mkdtemp replaces the six X in place with a unique ending, so it needs the string's own
        // writable buffer. If it fails, ownSounds stays empty and nothing is removed afterwards.
        std::string folder = (fs::temp_directory_path(error) / "quarn-sounds-XXXXXX").string();
        if (!error && mkdtemp(folder.data()) != nullptr)
            ownSounds = folder;
        g_BuildSoundFolder = ownSounds.string();
    }
    const bool built = build.Run(AbsoluteFolder(dataFolder));
    // Only after Run, which reads the generated sounds while filling the clips. A folder set by
    // SetSoundCacheFolder is not removed, as ownSounds is empty then.
    if (!ownSounds.empty())
        fs::remove_all(ownSounds, error);
    return built;
}

// Takes effect with the next BuildDataFolder. A relative folder is resolved there, against the
// working directory of that moment; an empty one brings back the temporary folder.
void SetSoundCacheFolder(const std::string& folder)
{
    g_SoundCacheFolder = folder;
}

// Shows a class's fields as a source entry would give them, with the values that SetDefaults
// leaves. It makes one object and deletes it again, with no project and no runtime, so for a
// script's own fields DescribeScriptDefaults is needed.
bool DescribeClassDefaults(const std::string& className, Json& out, std::string& error)
{
    const int classID = Object::StringToClassID(className);
    const RTTI* rtti = classID >= 0 ? Object::ClassIDToRTTI(classID) : nullptr;
    if (rtti == nullptr || rtti->factory == nullptr)
    {
        error = rtti == nullptr ? "unknown class \"" + className + "\"" : className + " is abstract";
        return false;
    }
    Object* object = Object::Produce(classID);
    if (object == nullptr)
    {
        error = "the class registry could not produce a " + className;
        return false;
    }
    object->SetDefaults();
    Json fields;
    const bool ok = ObjectToJson(*object, fields, error);
    // Deleted before the result is looked at, so a failed conversion does not leave the object
    // behind; the JSON holds copies of its values.
    DeleteObjectLowLevel(object);
    if (ok)
    {
        out = Json::object();
        out["class"] = className;
        for (auto it = fields.begin(); it != fields.end(); ++it)
            out[it.key()] = it.value();
    }
    return ok;
}

// The counterpart of DescribeClassDefaults for a script asset. It needs the content folder to find
// the asset and the data folder for the built assemblies below Managed. out is set only on
// success. The tag tables are reset first for the same reason as in BuildDataFolder.
bool DescribeScriptDefaults(const std::string& scriptReference, const std::string& contentFolder, const std::string& dataFolder, Json& out,
                            BuildMessages& messages)
{
    TagManager::RegisterDefaultTagsAndLayers();
    ContentProject project;
    if (!LoadContentProject(AbsoluteFolder(contentFolder), project, messages))
        return false;
    DataBuild build(project, messages);
    return build.DescribeScript(AbsoluteFolder(dataFolder), scriptReference, out);
}

std::vector<std::string> ListProducibleClasses()
{
    std::vector<int> classIDs;
    Object::FindAllDerivedClasses(Object::GetClassIDStatic(), &classIDs, true);
    std::vector<std::string> names;
    for (int classID : classIDs)
        names.push_back(Object::ClassIDToString(classID));
    // Sorted by name, so the list does not depend on the order in which the classes were
    // registered.
    std::sort(names.begin(), names.end());
    return names;
}
