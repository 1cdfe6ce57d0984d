#pragma once

// The game's content sources, read from the content folder into one flat list
// of objects to build. Nothing here touches the engine: class names and field
// values stay text until DataBuilder produces and fills the objects.
//
// The folder (see Content/README.md for the author's view):
//   BuildSettings.json   {"levels": ["Scenes/Sandbox.json", ...]}: the scenes of
//                        the build in level order, and, once the class is
//                        registered, the BuildSettings manager's other fields
//   Settings/*.json      one global settings manager each: {"class": "TagManager", fields...}
//   Scenes/*.json        one scene each: {"gameObjects": [...], "objects": [...]}
//   Assets/*.json        one asset group each: {"objects": [...], "gameObjects": [...]};
//                        its game objects are prefabs: hierarchies that scripts
//                        load by path and copy, stored inactive so that loading
//                        wakes none of their behaviours (copies are active)
//   **/*.shader          Matscript source anywhere below the folder: one Shader
//                        each, whose local name is its path ("Shaders/Sprite.shader")
//   Builtin/             the engine's default resources: Builtin/*.shader and
//                        the asset group Builtin/Resources.json, each object
//                        named as a row of the engine's built-in table
//
// An object entry is a JSON object: "class" (the engine class name), "name"
// (its local name, optional) and its serialized fields by name. A game object
// entry in "gameObjects" has no "class"; it may hold "components" (component
// entries, which get their m_GameObject and make up the game object's
// m_Component) and "children" (game object entries whose Transform becomes a
// child of this one's). Sources may carry // and /* */ comments.
//
// Local names: an entry's "name", else a game object's m_Name (a child's is
// prefixed by its father's name and '/': "Board/Ball"), a component's is its
// game object's name, '.' and its class ("Board/Ball.Transform"). A reference
// is a local name of the same file, or "Assets/Group:Name" for an object of an
// asset group. A name that two entries would take can only be used when one of
// them gave it explicitly (two explicit ones are an error). A reference that
// ends in ".shader" is the path of a shader source.

#include "Tools/DataBuilder/JsonObjectTransfer.h"

#include <map>
#include <set>
#include <string>
#include <vector>

enum class SourceKind
{
    kBuildSettings,
    kSettings,
    kScene,
    kAssetGroup,
    kShader, // one .shader source: its one object
};

// One object to build, as the sources describe it.
struct ObjectSource
{
    int file = -1;            // index into ContentProject::files
    std::string name;         // local name; empty when it has none
    std::string className;
    Json fields;              // the author's field values (an object)
    std::string label;        // how messages name it: "\"Ball\" (GameObject)"

    // The scene structure of nested entries (indices into ContentProject::objects).
    int gameObject = -1;      // a component: its game object
    bool inHierarchy = false; // a game object of "gameObjects" (or a child), or one of its components
    std::vector<int> components; // a game object: its components, in order
    std::vector<int> children;   // a game object: its child game objects, in order
};

struct SourceFile
{
    std::string path;         // relative to the content folder: "Scenes/Sandbox.json"
    SourceKind kind = SourceKind::kScene;
    int level = -1;           // a scene's level index
    bool builtin = false;     // below Builtin/: its objects go to the default resources
    // An asset group that says "library": true offers its objects to the
    // levels and the scripts' loads: one that nothing reaches is left out of
    // the build quietly, where any other group's would be warned about.
    bool library = false;
    std::vector<int> objects; // its objects, in source order
    // Local names: explicit ones, and generated ones that only one entry took.
    std::map<std::string, int> names;
    std::set<std::string> ambiguousNames;
};

struct ContentProject
{
    std::string root;
    std::vector<SourceFile> files;
    std::vector<ObjectSource> objects;
    // Level i's scene file index.
    std::vector<int> levels;
    // The paths listed in BuildSettings.json, in level order.
    std::vector<std::string> levelPaths;
    // BuildSettings.json without "levels" (fields of the BuildSettings manager).
    Json buildSettingsFields;
};

// Messages are collected, each naming the file (and object, field) it is about.
struct BuildMessages
{
    std::vector<std::string> errors;
    std::vector<std::string> warnings;

    void Error(const std::string& message) { errors.push_back(message); }
    void Warning(const std::string& message) { warnings.push_back(message); }
};

// Reads every source below root into project. False when any source is
// missing, is not valid JSON, or breaks the rules above (errors appended).
bool LoadContentProject(const std::string& root, ContentProject& project, BuildMessages& messages);

// How deep a source's objects and lists may nest: the deepest scene nests 17
// levels, and the tool walks a source recursively, so a deeper one is refused
// rather than run into the end of the stack.
const int kMaxSourceNesting = 256;

// Parses text as JSON with comments; a key given twice in one object, or
// nesting deeper than kMaxSourceNesting, is an error. False with error set
// (line and column included for a syntax error).
bool ParseJsonText(const std::string& text, Json& out, std::string& error);

// The keys of an entry that are the tool's, not the class's fields.
bool IsReservedKey(const std::string& key);
