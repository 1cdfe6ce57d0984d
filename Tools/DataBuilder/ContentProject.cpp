/*
 * Reads a content folder's JSON and shader sources into a ContentProject: a flat list of files and
 * a flat list of objects, which refer to each other by index. LoadContentProject runs one Loader,
 * which first fills the literal table, since ReadJsonAt replaces names from it, and then goes
 * through the build settings with their level scenes, the settings, the asset groups and the
 * shaders. Entries become objects through AddObject, which registers their names through
 * NameObject. Problems are collected as messages and loading goes on where it can, so one run can
 * report many.
 */
#include "Tools/DataBuilder/ContentProject.h"

#include "Platform/Base/WholeFile.h"
#include "Tools/DataBuilder/LiteralTable.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{

// These keys shape an entry rather than set a field of its object. LoadEntry and LoadGameObject
// read them by name and leave them out when they copy the rest into the object's fields.
const char* const kReservedKeys[] = { "class", "name", "components", "children" };

// Whether anything, even a link that leads nowhere, has the name: a source
// the folder names is read, so that whatever stands there in its place (a
// folder, say) is named rather than passed over.
bool IsNameTaken(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

const char* const kBuiltinFolder = "Builtin";
const char* const kLiteralTable = "Text/literals.json";
const char* const kServiceSettings = "Services.json";
const char* const kBuiltinResources = "Builtin/Resources.json";

// The .shader files anywhere below root, sorted, relative to root.
std::vector<std::string> ListShaderFiles(const fs::path& root)
{
    std::vector<std::string> files;
    // The iterator's paths are root as spelled followed by the entries' names:
    // cut as text, a link keeps its own name (resolving it would name its
    // target, or fail on a link in a circle).
    std::string prefix = root.generic_string();
    // With the slash added, root "Content" gives the prefix "Content/", and "Content/Fx/a.shader"
    // is cut to "Fx/a.shader". Without it the cut path would begin with a slash.
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    {
        // A folder named like a shader is one to say, not to pass over.
        const std::string path = it->path().generic_string();
        if (it->path().extension() == ".shader" && path.compare(0, prefix.size(), prefix) == 0)
            files.push_back(path.substr(prefix.size()));
    }
    // Directory iteration has no promised order. Sorting makes the file and object indices, which
    // follow the order of loading, come out the same for the same content.
    std::sort(files.begin(), files.end());
    return files;
}

// The .json files directly inside folder, sorted, relative to root.
std::vector<std::string> ListJsonFiles(const fs::path& root, const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    const fs::path dir = root / folder;
    // A folder that is not there gives an empty list and no error, so a project may do without
    // Settings, Assets or Scenes.
    if (!fs::is_directory(dir, error))
        return files;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error))
    {
        if (entry.path().extension() == ".json")
            files.push_back(folder + "/" + entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Carries one load from start to end. It fills the caller's project and messages through
// references, so both must outlive it, and its own members hold only what is needed while loading.
// Files and objects are passed between its methods as indices, because the vectors that hold them
// grow and may move their elements.
class Loader
{
public:
    Loader(ContentProject& project, BuildMessages& messages) : m_Project(project), m_Messages(messages) {}

    bool Load();

private:
    // Builds messages of the form "Scenes/a.json: objects[2].name: ...", with the middle part left
    // out when where is empty. The file must already have been added, as its path is looked up by
    // index.
    void Error(int file, const std::string& where, const std::string& message)
    {
        std::string text = m_Project.files[file].path + ": ";
        if (!where.empty())
            text += where + ": ";
        m_Messages.Error(text + message);
    }
    int AddFile(const std::string& path, SourceKind kind);
    bool ReadJsonFile(int file, Json& out);
    // The JSON of the content file at path, with its "$" names replaced;
    // errors are file's, at where.
    bool ReadJsonAt(int file, const std::string& path, const std::string& where, Json& out);
    // A scene "like" another: the other scene's document with the changes
    // made and the scene's own game objects and objects added.
    bool ExpandLikeScene(int file, Json& document);
    void LoadBuildSettings();
    void LoadSettings(int file);
    void LoadScene(int file);
    void LoadAssetGroup(int file);
    void LoadShader(int file);
    void LoadEntries(int file, const Json& document, const char* key);
    void LoadGameObjects(int file, const Json& document);
    // An entry with a "class"; returns its index or -1.
    int LoadEntry(int file, const Json& entry, const std::string& where, const std::string& generatedName);
    int LoadGameObject(int file, const Json& entry, const std::string& where, const std::string& fatherName);
    int AddObject(int file, const std::string& className, const std::string& name, bool explicitName, Json fields, const std::string& where);
    void NameObject(int file, const std::string& name, int index, bool explicitName, const std::string& where);
    // The entry's "name" when it gives a valid one.
    bool GetExplicitName(int file, const Json& entry, const std::string& where, std::string& name);

    ContentProject& m_Project;
    BuildMessages& m_Messages;
    // By file index, the names given by a "name" key or, for a shader, by its path. They are kept
    // apart from SourceFile::names, which also holds generated names, so that NameObject can tell
    // a real clash from a generated name that must give way.
    std::map<int, std::set<std::string>> m_ExplicitNames;
    // Filled at the start of Load and only read after that. Content read before it is filled would
    // have its "$" names reported as unknown.
    LiteralTable m_Literals;
};

bool Loader::Load()
{
    // Success is judged by the errors added from here on, so errors the caller had already
    // collected do not make this load fail, and the steps below need not pass a result back.
    const size_t errorsBefore = m_Messages.errors.size();
    std::error_code folderError;
    if (!fs::is_directory(m_Project.root, folderError))
    {
        m_Messages.Error("the content folder " + m_Project.root + (IsNameTaken(m_Project.root) ? " is not a folder" : " is missing"));
        return false;
    }
    // The texts that sources name as "$Identifier"; without a table every such name is unknown.
    if (IsNameTaken(fs::path(m_Project.root) / kLiteralTable))
    {
        std::string error;
        if (!LoadLiteralTable((fs::path(m_Project.root) / kLiteralTable).string(), m_Literals, error))
            m_Messages.Error(kLiteralTable + std::string(": ") + error.substr(error.find(": ") + 2));
    }
    // And the service settings, for the values data shares with the services.
    std::string services;
    // This file is optional: when it is missing nothing is said, but one that is there and cannot
    // be read or parsed is an error. Its values join the same table as the texts, so this too has
    // to come before the first content file is read.
    const FileReadResult servicesRead = ReadRegularFile((fs::path(m_Project.root) / kServiceSettings).string(), services);
    if (servicesRead)
    {
        Json settings;
        std::string problem;
        if (!ParseJsonText(services, settings, problem))
            m_Messages.Error(kServiceSettings + std::string(": ") + problem);
        else
            AddServiceSettings(settings, m_Literals);
    }
    else if (servicesRead.outcome != FileReadResult::kMissing)
        m_Messages.Error(kServiceSettings + std::string(": ") + servicesRead.problem);
    // Goes first because it fills levelPaths, which the check of the Scenes folder at the end
    // compares against. It also loads every level scene on the way, so those scenes stand in the
    // file list ahead of settings, assets and shaders.
    LoadBuildSettings();
    for (const std::string& path : ListJsonFiles(m_Project.root, "Settings"))
        LoadSettings(AddFile(path, SourceKind::kSettings));
    for (const std::string& path : ListJsonFiles(m_Project.root, "Assets"))
        LoadAssetGroup(AddFile(path, SourceKind::kAssetGroup));
    for (const std::string& path : ListShaderFiles(m_Project.root))
        LoadShader(AddFile(path, SourceKind::kShader));
    if (IsNameTaken(fs::path(m_Project.root) / kBuiltinResources))
        LoadAssetGroup(AddFile(kBuiltinResources, SourceKind::kAssetGroup));
    // Done once all files are added, so that it covers each kind alike: "Builtin/Resources.json"
    // and a shader such as "Builtin/Fx/a.shader" are both marked. The slash in the compared prefix
    // keeps a folder like "BuiltinExtra" out.
    for (SourceFile& file : m_Project.files)
        file.builtin = file.path.rfind(std::string(kBuiltinFolder) + "/", 0) == 0;
    // A scene outside the level list is only a warning and does not fail the load. Its content is
    // not read here, so mistakes inside it stay unreported.
    for (const std::string& path : ListJsonFiles(m_Project.root, "Scenes"))
    {
        if (std::find(m_Project.levelPaths.begin(), m_Project.levelPaths.end(), path) == m_Project.levelPaths.end())
            m_Messages.Warning(path + ": not in the levels of BuildSettings.json; not built");
    }
    return m_Messages.errors.size() == errorsBefore;
}

// The file is added before it is read, since Error needs its path to report a failed read. It
// therefore stays in the list even when its content turns out to be unusable. The returned index
// stays valid because files are only ever appended.
int Loader::AddFile(const std::string& path, SourceKind kind)
{
    SourceFile file;
    file.path = path;
    file.kind = kind;
    m_Project.files.push_back(std::move(file));
    return static_cast<int>(m_Project.files.size()) - 1;
}

bool Loader::ReadJsonFile(int file, Json& out)
{
    return ReadJsonAt(file, m_Project.files[file].path, "", out);
}

// Reads either the file's own document or, for a scene like another, a second file on its behalf.
// An empty where means the first case. Otherwise the message names both files, as in
// "Scenes/b.json: like: Scenes/a.json ...", so that the reader sees which one asked and which one
// failed.
bool Loader::ReadJsonAt(int file, const std::string& path, const std::string& where, Json& out)
{
    const std::string prefix = where.empty() ? std::string() : path + " ";
    std::string text;
    const FileReadResult read = ReadRegularFile((fs::path(m_Project.root) / path).string(), text);
    if (!read)
    {
        if (where.empty())
            m_Messages.Error(read.Describe(path));
        else
            Error(file, where, prefix + read.problem);
        return false;
    }
    std::string error;
    if (!ParseJsonText(text, out, error))
    {
        Error(file, where, prefix + error);
        return false;
    }
    // The callers look up, erase and iterate keys without testing the type again, so a top-level
    // array or number has to stop here.
    if (!out.is_object())
    {
        Error(file, where, prefix + "expected a JSON object at the top, got " + DescribeJsonType(out));
        return false;
    }
    // Each unknown name gets its own error before the read fails, so all of them show in one run.
    // The prefix "$Services." only decides which of the two source files the message points to.
    std::vector<std::string> unknown;
    SubstituteLiterals(out, m_Literals, unknown);
    for (const std::string& name : unknown)
        Error(file, where, prefix + "\"" + name + "\" names no text of " +
                               (name.rfind("$Services.", 0) == 0 ? std::string(kServiceSettings) : std::string(kLiteralTable)));
    return unknown.empty();
}

namespace
{
// The game object at a slash path ("Play Overlay/Mascot") among a scene's
// game objects and their children; null when there is none.
Json* FindSceneGameObject(Json& gameObjects, const std::string& path)
{
    Json* list = &gameObjects;
    Json* found = nullptr;
    size_t start = 0;
    // For "Play Overlay/Mascot" the first round takes characters 0 to 11 and goes on at 13; the
    // second finds no further slash, so end becomes the length, 19, and start becomes 20, which
    // ends the loop.
    while (start <= path.size())
    {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, end - start);
        found = nullptr;
        if (list == nullptr || !list->is_array())
            return nullptr;
        // Matches the engine's "m_Name", not the "name" key. Among siblings with the same m_Name
        // the first one wins, and the search does not come back to try the others when a later
        // part of the path is not found below it.
        for (Json& entry : *list)
        {
            if (entry.is_object() && entry.value("m_Name", Json()) == name)
            {
                found = &entry;
                break;
            }
        }
        if (found == nullptr)
            return nullptr;
        auto children = found->find("children");
        list = children == found->end() ? nullptr : &*children;
        start = end + 1;
    }
    return found;
}
} // namespace

// Works on the base scene's document and puts it in the place of this scene's own at the end, so
// LoadScene goes on as if the whole scene had been written out. Changes are applied before this
// scene's additions are appended, so a change can only reach game objects of the base. False means
// something was reported, and LoadScene then drops the scene.
bool Loader::ExpandLikeScene(int file, Json& document)
{
    const Json like = document["like"];
    if (!like.is_string())
    {
        Error(file, "like", "expected the path of another scene file, got " + DescribeJsonType(like));
        return false;
    }
    const std::string basePath = like.get<std::string>();
    bool outside = fs::path(basePath).is_absolute() || basePath.empty();
    // Any ".." part is refused, even in a path like "Scenes/../Scenes/a.json" that would end up
    // inside the folder again.
    for (const fs::path& part : fs::path(basePath))
        outside = outside || part == "..";
    if (outside)
    {
        Error(file, "like", "\"" + basePath + "\" is not a path inside the content folder");
        return false;
    }
    Json base;
    if (!ReadJsonAt(file, basePath, "like", base))
        return false;
    // Likeness goes one step deep. This also ends a scene that names itself, or two that name each
    // other, since the base read here then has a "like" of its own.
    if (base.contains("like"))
    {
        Error(file, "like", "\"" + basePath + "\" is itself like another scene; name that one");
        return false;
    }
    bool good = true;
    auto changes = document.find("changes");
    if (changes != document.end() && !changes->is_array())
    {
        Error(file, "changes", "expected an array of changes, got " + DescribeJsonType(*changes));
        good = false;
    }
    else if (changes != document.end())
    {
        for (size_t i = 0; i < changes->size(); ++i)
        {
            const Json& change = (*changes)[i];
            const std::string where = "changes[" + std::to_string(i) + "]";
            // The object test has to come first, because value() throws when it is called on
            // anything but an object.
            if (!change.is_object() || !change.value("gameObject", Json()).is_string() || !change.value("class", Json()).is_string())
            {
                Error(file, where, "expected {\"gameObject\": path, \"class\": component class, fields...}");
                good = false;
                continue;
            }
            const std::string path = change["gameObject"].get<std::string>();
            const std::string className = change["class"].get<std::string>();
            Json* gameObject = base.contains("gameObjects") ? FindSceneGameObject(base["gameObjects"], path) : nullptr;
            if (gameObject == nullptr)
            {
                Error(file, where, "\"" + path + "\" is no game object of " + basePath);
                good = false;
                continue;
            }
            // A script component is told apart from the others by its script.
            Json* component = nullptr;
            // Stands in for a missing or malformed component list, so that the search below finds
            // nothing and the change is reported like any other that has no component to go to.
            Json noComponents = Json::array();
            auto components = gameObject->find("components");
            for (Json& candidate : components != gameObject->end() && components->is_array() ? *components : noComponents)
            {
                // Without "m_Script" in the change, the first component of the class is taken.
                // With it, the script reference must be equal as well, which picks out one of
                // several components that share a class.
                if (candidate.is_object() && candidate.value("class", Json()) == className &&
                    (!change.contains("m_Script") || candidate.value("m_Script", Json()) == change["m_Script"]))
                {
                    component = &candidate;
                    break;
                }
            }
            if (component == nullptr)
            {
                Error(file, where, "\"" + path + "\" of " + basePath + " has no " + className + " to change");
                good = false;
                continue;
            }
            // Each field is replaced whole: if the change gives an object or an array, the base's
            // value is dropped and not merged, so a change has to spell out all of it. Fields it
            // does not mention keep the base's values.
            for (auto it = change.begin(); it != change.end(); ++it)
            {
                if (it.key() != "gameObject" && it.key() != "class")
                    (*component)[it.key()] = it.value();
            }
        }
    }
    for (const char* key : { "gameObjects", "objects" })
    {
        auto own = document.find(key);
        if (own == document.end())
            continue;
        if (!own->is_array())
            continue; // LoadScene reports it on the expanded document
        Json& list = base[key];
        if (!list.is_array())
            list = Json::array();
        for (const Json& entry : *own)
            list.push_back(entry);
    }
    // Only the four known keys have been used by now. Any other would be lost when the document is
    // replaced below, so it is reported instead.
    for (auto it = document.begin(); it != document.end(); ++it)
    {
        if (it.key() != "like" && it.key() != "changes" && it.key() != "gameObjects" && it.key() != "objects")
        {
            Error(file, it.key(), "is not a key of a scene like another (it has \"like\", \"changes\", \"gameObjects\" and \"objects\")");
            good = false;
        }
    }
    document = std::move(base);
    return good;
}

// Reads the level list and loads each scene as it comes to it, then keeps the remaining keys as
// the manager's fields. A bad level entry is reported and skipped, so the others are still
// checked.
void Loader::LoadBuildSettings()
{
    const int file = AddFile("BuildSettings.json", SourceKind::kBuildSettings);
    Json document;
    if (!ReadJsonFile(file, document))
        return;
    auto levels = document.find("levels");
    if (levels == document.end() || !levels->is_array())
    {
        Error(file, "levels", levels == document.end() ? "is missing: list the scene files of the build in level order"
                                                        : "expected an array of scene files, got " + DescribeJsonType(*levels));
        return;
    }
    for (size_t i = 0; i < levels->size(); ++i)
    {
        const Json& entry = (*levels)[i];
        const std::string where = "levels[" + std::to_string(i) + "]";
        if (!entry.is_string())
        {
            Error(file, where, "expected the path of a scene file, got " + DescribeJsonType(entry));
            continue;
        }
        const std::string path = entry.get<std::string>();
        const fs::path relative(path);
        // The empty path is tested by itself: it is not absolute and has no parts, so the other
        // tests would let it pass.
        bool outside = relative.is_absolute() || path.empty();
        for (const fs::path& part : relative)
            outside = outside || part == "..";
        if (outside)
        {
            Error(file, where, "\"" + path + "\" is not a path inside the content folder");
            continue;
        }
        if (std::find(m_Project.levelPaths.begin(), m_Project.levelPaths.end(), path) != m_Project.levelPaths.end())
        {
            Error(file, where, "\"" + path + "\" is listed twice");
            continue;
        }
        m_Project.levelPaths.push_back(path);
        const int scene = AddFile(path, SourceKind::kScene);
        // The level number is the count of levels accepted so far, taken before this scene is
        // added: the first gets 0, the second 1. It is also the scene's position in levels, so
        // these two lines must keep their order.
        m_Project.files[scene].level = static_cast<int>(m_Project.levels.size());
        m_Project.levels.push_back(scene);
        LoadScene(scene);
    }
    // What is left after "levels" and "class" are taken out becomes the fields of the manager, so
    // neither key may remain. They are not turned into an object here but are handed on in
    // buildSettingsFields.
    document.erase("levels");
    auto className = document.find("class");
    if (className != document.end())
    {
        if (*className != "BuildSettings")
            Error(file, "class", "this file describes the BuildSettings manager; leave \"class\" out");
        document.erase(className);
    }
    m_Project.buildSettingsFields = std::move(document);
}

// The whole document is one entry, with the class as its generated name. A missing or wrong
// "class" leaves that name empty here and is reported by LoadEntry.
void Loader::LoadSettings(int file)
{
    Json document;
    if (!ReadJsonFile(file, document))
        return;
    if (document.contains("name"))
        Error(file, "name", "a settings manager is named by its class; leave \"name\" out");
    const std::string className = document.value("class", Json()).is_string() ? document["class"].get<std::string>() : std::string();
    Json entry = std::move(document);
    // The "name" has already been reported, and taking it out keeps LoadEntry from using it in
    // place of the class.
    entry.erase("name");
    LoadEntry(file, entry, "", className);
}

void Loader::LoadScene(int file)
{
    Json document;
    if (!ReadJsonFile(file, document))
        return;
    // Has to run before the key check below, which knows only the two keys of a plain scene and
    // would report "like" and "changes".
    if (document.contains("like") && !ExpandLikeScene(file, document))
        return;
    for (auto it = document.begin(); it != document.end(); ++it)
    {
        if (it.key() != "gameObjects" && it.key() != "objects")
            Error(file, it.key(), "is not a key of a scene (it has \"gameObjects\" and \"objects\")");
    }
    // Every level carries its render and lightmap settings: one without its
    // own gets the defaults, so that it does not draw with the fog, ambient
    // and lightmaps of the level loaded before it.
    auto objects = document.find("objects");
    if (objects == document.end())
        objects = document.emplace("objects", Json::array()).first;
    // Anything but an array is left as it is for LoadEntries to report. For a scene like another,
    // the settings of the base are already in the list and count as present.
    if (objects->is_array())
    {
        for (const char* settings : { "RenderSettings", "LightmapSettings" })
        {
            const bool present = std::any_of(objects->begin(), objects->end(), [&](const Json& entry) {
                return entry.is_object() && entry.value("class", Json()) == settings;
            });
            // The added entry has a class and no fields. It goes at the end, so that places such
            // as "objects[2]" in messages still match the source file.
            if (!present)
                objects->push_back(Json { { "class", settings } });
        }
    }
    LoadGameObjects(file, document);
    LoadEntries(file, document, "objects");
}

void Loader::LoadGameObjects(int file, const Json& document)
{
    auto gameObjects = document.find("gameObjects");
    if (gameObjects == document.end())
        return;
    if (!gameObjects->is_array())
    {
        Error(file, "gameObjects", "expected an array of game objects, got " + DescribeJsonType(*gameObjects));
        return;
    }
    for (size_t i = 0; i < gameObjects->size(); ++i)
        LoadGameObject(file, (*gameObjects)[i], "gameObjects[" + std::to_string(i) + "]", "");
}

// Asset groups may hold plain objects and game objects. The latter are treated as prefabs by
// LoadGameObject, which goes by the kind the file was added with.
void Loader::LoadAssetGroup(int file)
{
    Json document;
    if (!ReadJsonFile(file, document))
        return;
    for (auto it = document.begin(); it != document.end(); ++it)
    {
        if (it.key() == "library")
        {
            if (!it.value().is_boolean())
                Error(file, "library", "expected true or false, got " + DescribeJsonType(it.value()));
            else
                m_Project.files[file].library = it.value().get<bool>();
        }
        else if (it.key() != "objects" && it.key() != "gameObjects")
            Error(file, it.key(), "is not a key of an asset group (it has \"objects\", \"gameObjects\" and \"library\")");
    }
    document.erase("library");
    LoadGameObjects(file, document);
    LoadEntries(file, document, "objects");
}

void Loader::LoadShader(int file)
{
    // This reference into the file list stays good through AddObject, which appends to the objects
    // and not to the files. Adding a file in this method could leave it dangling.
    const std::string& path = m_Project.files[file].path;
    std::string text;
    const FileReadResult read = ReadRegularFile((fs::path(m_Project.root) / path).string(), text);
    if (!read)
    {
        m_Messages.Error(read.Describe(path));
        return;
    }
    // The source text is stored unparsed and its "$" names are not replaced, as it does not pass
    // through ReadJsonAt. The path relative to the content folder serves as an explicit name, and
    // being unique among the files it cannot clash with another shader.
    Json fields = Json::object();
    fields["m_Script"] = text;
    fields["m_PathName"] = path;
    AddObject(file, "Shader", path, true, std::move(fields), "");
}

void Loader::LoadEntries(int file, const Json& document, const char* key)
{
    auto entries = document.find(key);
    if (entries == document.end())
        return;
    if (!entries->is_array())
    {
        Error(file, key, "expected an array of objects, got " + DescribeJsonType(*entries));
        return;
    }
    for (size_t i = 0; i < entries->size(); ++i)
        LoadEntry(file, (*entries)[i], std::string(key) + "[" + std::to_string(i) + "]", "");
}

// False means either that there is no "name" or that it was refused, and only the second adds an
// error. The callers treat both as an entry without an explicit name and go on, so a bad name does
// not hide other mistakes in the same entry.
bool Loader::GetExplicitName(int file, const Json& entry, const std::string& where, std::string& name)
{
    auto it = entry.find("name");
    if (it == entry.end())
        return false;
    const std::string at = where.empty() ? "name" : where + ".name";
    if (!it->is_string() || it->get<std::string>().empty())
    {
        Error(file, at, "expected a non-empty string, got " + DescribeJsonType(*it));
        return false;
    }
    name = it->get<std::string>();
    if (name.find(':') != std::string::npos)
    {
        Error(file, at, "\"" + name + "\": ':' is kept for references into asset groups");
        return false;
    }
    return true;
}

// Makes an object of a plain entry or a component. It gives -1 only when there is no usable class,
// as no object can be made then. Misplaced "components" or "children" are reported, but the object
// is still added and later checks go on.
int Loader::LoadEntry(int file, const Json& entry, const std::string& where, const std::string& generatedName)
{
    if (!entry.is_object())
    {
        Error(file, where, "expected an object entry, got " + DescribeJsonType(entry));
        return -1;
    }
    auto className = entry.find("class");
    if (className == entry.end() || !className->is_string())
    {
        Error(file, where, className == entry.end() ? "has no \"class\": name the engine class of the object"
                                                     : "\"class\" must be a class name, got " + DescribeJsonType(*className));
        return -1;
    }
    for (const char* key : { "components", "children" })
    {
        if (entry.contains(key))
            Error(file, where, std::string("only game objects in \"gameObjects\" have \"") + key + "\"");
    }
    std::string name;
    const bool explicitName = GetExplicitName(file, entry, where, name);
    if (!explicitName)
        name = generatedName;
    Json fields = Json::object();
    for (auto it = entry.begin(); it != entry.end(); ++it)
    {
        if (!IsReservedKey(it.key()))
            fields[it.key()] = it.value();
    }
    return AddObject(file, className->get<std::string>(), name, explicitName, std::move(fields), where);
}

// Adds the game object first, then its components, then its children by recursion, so a parent's
// index is lower than those of everything below it. Names build up on the way: under a parent
// named "Play Overlay", an m_Name of "Mascot" gives "Play Overlay/Mascot", and its component of
// class "Camera" gets "Play Overlay/Mascot.Camera".
int Loader::LoadGameObject(int file, const Json& entry, const std::string& where, const std::string& fatherName)
{
    if (!entry.is_object())
    {
        Error(file, where, "expected a game object entry (an object), got " + DescribeJsonType(entry));
        return -1;
    }
    // The lookup with brackets is only allowed once the key is known to be there, because on a
    // const document it does not add a missing key and its behaviour is undefined.
    if (entry.contains("class") && entry["class"] != "GameObject")
        Error(file, where, "entries in \"gameObjects\" are game objects; put other objects in \"objects\"");
    if (entry.contains("m_Component"))
        Error(file, where, "m_Component is made from \"components\"; list the components there");

    std::string name;
    const bool explicitName = GetExplicitName(file, entry, where, name);
    if (!explicitName)
    {
        auto objectName = entry.find("m_Name");
        if (objectName != entry.end() && objectName->is_string() && !objectName->get<std::string>().empty())
            name = fatherName.empty() ? objectName->get<std::string>() : fatherName + "/" + objectName->get<std::string>();
    }
    // Game objects of a scene are active unless they say otherwise. A prefab's
    // are stored inactive, so that loading its group wakes none of its
    // behaviours; its copies are active whatever it says.
    const bool prefab = m_Project.files[file].kind == SourceKind::kAssetGroup;
    if (prefab && entry.contains("m_IsActive"))
        Error(file, where, "m_IsActive: a prefab's game objects are stored inactive and their copies are active; leave it out");
    // The default goes in before the entry's own fields are copied, so that a scene's "m_IsActive"
    // replaces it. For a prefab the value is set again after the copy, which keeps it false
    // whatever the entry says.
    Json fields = Json::object();
    fields["m_IsActive"] = !prefab;
    for (auto it = entry.begin(); it != entry.end(); ++it)
    {
        if (!IsReservedKey(it.key()))
            fields[it.key()] = it.value();
    }
    if (prefab)
        fields["m_IsActive"] = false;
    const int index = AddObject(file, "GameObject", name, explicitName, std::move(fields), where);
    if (index >= 0)
        m_Project.objects[index].inHierarchy = true;

    auto components = entry.find("components");
    if (components != entry.end() && !components->is_array())
        Error(file, where + ".components", "expected an array of components, got " + DescribeJsonType(*components));
    else if (components != entry.end())
    {
        for (size_t i = 0; i < components->size(); ++i)
        {
            const Json& component = (*components)[i];
            const std::string at = where + ".components[" + std::to_string(i) + "]";
            if (component.is_object() && component.contains("m_GameObject"))
                Error(file, at, "m_GameObject is the game object the component is listed in; leave it out");
            const std::string className = component.is_object() && component.value("class", Json()).is_string()
                                              ? component["class"].get<std::string>()
                                              : std::string();
            // A component gets a generated name only when both its game object's name and its
            // class are known. Otherwise it stays unnamed and its label is made from its place in
            // the file.
            const int componentIndex = LoadEntry(file, component, at, name.empty() || className.empty() ? "" : name + "." + className);
            if (componentIndex >= 0 && index >= 0)
            {
                // The link is kept on both sides, as indices. The objects are looked up anew each
                // time, since loading the component has just grown the vector and a reference
                // taken earlier could dangle.
                m_Project.objects[componentIndex].gameObject = index;
                m_Project.objects[componentIndex].inHierarchy = true;
                m_Project.objects[index].components.push_back(componentIndex);
            }
        }
    }

    auto children = entry.find("children");
    if (children != entry.end() && !children->is_array())
        Error(file, where + ".children", "expected an array of game objects, got " + DescribeJsonType(*children));
    else if (children != entry.end())
    {
        for (size_t i = 0; i < children->size(); ++i)
        {
            // The name passed down is the one this game object ended up with, so an explicit
            // "name" also starts the paths of its children. If it is empty, a child's path starts
            // at its own m_Name.
            const int child = LoadGameObject(file, (*children)[i], where + ".children[" + std::to_string(i) + "]", name);
            if (child >= 0 && index >= 0)
                m_Project.objects[index].children.push_back(child);
        }
    }
    return index;
}

// Each object enters the project here and is listed in its file as well. The label is for
// messages: "\"Coin\" (GameObject)" for a named object, "objects[2] (Material)" for one without a
// name, and the class alone when there is no place either.
int Loader::AddObject(int file, const std::string& className, const std::string& name, bool explicitName, Json fields, const std::string& where)
{
    ObjectSource object;
    object.file = file;
    object.className = className;
    object.fields = std::move(fields);
    object.label = !name.empty() ? "\"" + name + "\" (" + className + ")" : (where.empty() ? className : where + " (" + className + ")");
    const int index = static_cast<int>(m_Project.objects.size());
    m_Project.objects.push_back(std::move(object));
    m_Project.files[file].objects.push_back(index);
    // Comes after the object is appended, because NameObject writes the name into the object at
    // that index.
    if (!name.empty())
        NameObject(file, name, index, explicitName, where);
    return index;
}

// Keeps names so that each leads to one object of the file. Two generated "Coin" names cancel out:
// the first is removed from names and the word is marked ambiguous, so a third changes nothing. An
// explicit "Coin" takes the name over and clears the mark, whether it comes before or after them.
// Two explicit ones are an error, and the first keeps the name.
void Loader::NameObject(int file, const std::string& name, int index, bool explicitName, const std::string& where)
{
    SourceFile& source = m_Project.files[file];
    std::set<std::string>& explicitNames = m_ExplicitNames[file];
    if (explicitName)
    {
        if (!explicitNames.insert(name).second)
        {
            Error(file, where, "the name \"" + name + "\" is given to two objects");
            return;
        }
        source.names[name] = index;
        source.ambiguousNames.erase(name);
    }
    else if (explicitNames.count(name) == 0)
    {
        if (source.names.count(name) != 0)
        {
            source.names.erase(name);
            source.ambiguousNames.insert(name);
        }
        else if (source.ambiguousNames.count(name) == 0)
            source.names[name] = index;
    }
    // Reached for ambiguous names too: the object still carries its name, although the file's
    // table does not lead to it. Only a repeated explicit name returns earlier and leaves the
    // object's name empty.
    m_Project.objects[index].name = name;
}

} // namespace

bool IsReservedKey(const std::string& key)
{
    for (const char* reserved : kReservedKeys)
    {
        if (key == reserved)
            return true;
    }
    return false;
}

bool ParseJsonText(const std::string& text, Json& out, std::string& error)
{
    // Sees each parse event through the callback and can find a problem in text that the library
    // itself accepts. That is why success is decided by Problem() after the parse and not by the
    // parse alone.
    JsonSourceChecks checks(kMaxSourceNesting);
    // The JSON library reports what it cannot read by exception, a syntax
    // error or a number past the largest double (which is no parse error):
    // every one stops here.
    try
    {
        // Of the last two arguments, the first lets the library throw, which the handler below
        // relies on, and the second makes it skip comments in the source.
        out = Json::parse(text, [&checks](int depth, Json::parse_event_t event, Json& parsed) { return checks.See(depth, event, parsed); }, true, true);
    }
    catch (const Json::exception& exception)
    {
        error = exception.what();
        // The library starts its messages with a tag such as "[json.exception.parse_error.101] ".
        // Only the text after it is kept, and a message without the tag is left whole.
        const size_t start = error.find("] ");
        if (error.compare(0, 1, "[") == 0 && start != std::string::npos)
            error = error.substr(start + 2);
        return false;
    }
    error = checks.Problem();
    return error.empty();
}

// The project is emptied first, so nothing of an earlier load remains, while messages are added to
// those already there. After false the project holds whatever could be loaded and is not complete.
bool LoadContentProject(const std::string& root, ContentProject& project, BuildMessages& messages)
{
    project = ContentProject();
    project.root = root;
    Loader loader(project, messages);
    return loader.Load();
}
