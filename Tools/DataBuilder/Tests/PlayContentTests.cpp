// The committed play content, read from its sources as the tool reads them
// ($ texts replaced): what the play scripts find by name, play by name or
// share between objects must be there, in the level and on the layer where
// they look for it. Each test is a way the game once broke quietly: a find
// that saw the other scene's copy, a ball that woke before its links, a
// face key no table knows, two cameras drawing each other's objects.

#include "Tools/DataBuilder/ContentProject.h"
#include "Tools/DataBuilder/FontSource.h"
#include "Tools/DataBuilder/LiteralTable.h"
#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include "Runtime/Graphics/Texture2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const std::string kPlayContent = QUARN_SOURCE_DIR "/Content";

// The committed content and its text table, loaded once.
struct PlaySources
{
    ContentProject project;
    LiteralTable literals;
    bool loaded = false;
    std::string errors;
};

const PlaySources& Sources()
{
    static PlaySources sources = [] {
        PlaySources s;
        BuildMessages messages;
        s.loaded = LoadContentProject(kPlayContent, s.project, messages);
        s.errors = AllErrors(messages);
        std::string error;
        if (!LoadLiteralTable(kPlayContent + "/Text/literals.json", s.literals, error))
        {
            s.loaded = false;
            s.errors += error;
        }
        return s;
    }();
    return sources;
}

std::string Text(const std::string& identifier)
{
    const auto it = Sources().literals.texts.find(identifier);
    EXPECT_TRUE(it != Sources().literals.texts.end()) << identifier;
    return it != Sources().literals.texts.end() ? it->second : "?" + identifier;
}

const ObjectSource& At(int index) { return Sources().project.objects[static_cast<size_t>(index)]; }

int FileIndex(const std::string& path)
{
    const auto& files = Sources().project.files;
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].path == path)
            return static_cast<int>(i);
    return -1;
}

// The object a reference names: a local name of the file, or "Assets/<Group>:<name>".
int Resolve(int file, const std::string& reference)
{
    const size_t colon = reference.find(':');
    if (colon != std::string::npos)
    {
        file = FileIndex(reference.substr(0, colon) + ".json");
        if (file < 0)
            return -1;
    }
    const auto& names = Sources().project.files[static_cast<size_t>(file)].names;
    const auto it = names.find(colon != std::string::npos ? reference.substr(colon + 1) : reference);
    return it != names.end() ? it->second : -1;
}

std::string Field(const ObjectSource& object, const char* name)
{
    const auto it = object.fields.find(name);
    return it != object.fields.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The class a script component runs ("" for other components).
std::string ScriptClass(const ObjectSource& component)
{
    if (component.className != "MonoBehaviour")
        return std::string();
    const int script = Resolve(component.file, Field(component, "m_Script"));
    return script >= 0 ? Field(At(script), "m_ClassName") : std::string();
}

std::string Name(const ObjectSource& gameObject) { return Field(gameObject, "m_Name"); }

// The component of a game object: an engine class or a script class.
const ObjectSource* Component(const ObjectSource& gameObject, const std::string& kind)
{
    for (int index : gameObject.components)
        if (At(index).className == kind || ScriptClass(At(index)) == kind)
            return &At(index);
    return nullptr;
}

// The game objects of a file, each with its hierarchy below it.
std::vector<const ObjectSource*> GameObjectsOf(const std::string& path)
{
    std::vector<const ObjectSource*> gameObjects;
    const int file = FileIndex(path);
    EXPECT_GE(file, 0) << path;
    if (file < 0)
        return gameObjects;
    for (int index : Sources().project.files[static_cast<size_t>(file)].objects)
        if (At(index).className == "GameObject")
            gameObjects.push_back(&At(index));
    return gameObjects;
}

std::vector<const ObjectSource*> Below(const ObjectSource& root)
{
    std::vector<const ObjectSource*> all{ &root };
    for (size_t i = 0; i < all.size(); ++i)
        for (int child : all[i]->children)
            all.push_back(&At(child));
    return all;
}

std::vector<std::string> AllScenes()
{
    std::vector<std::string> scenes;
    for (const SourceFile& file : Sources().project.files)
        if (file.kind == SourceKind::kScene || file.kind == SourceKind::kAssetGroup)
            scenes.push_back(file.path);
    return scenes;
}

const std::string kPlayScene = "Scenes/Play.json";
const std::string kStageScene = "Scenes/PlayStage.json";

// A sprite animator's clips by name: frame sprite names and frames per second.
struct SpriteClipSource
{
    std::vector<std::string> frames;
    double framesPerSecond = 10;
};

std::map<std::string, SpriteClipSource> SpriteClips(const ObjectSource& animator)
{
    std::map<std::string, SpriteClipSource> clips;
    for (const Json& clip : animator.fields.value("clips", Json::array()))
    {
        SpriteClipSource& entry = clips[clip.value("name", std::string())];
        entry.framesPerSecond = clip.value("framesPerSecond", 10.0);
        for (const Json& frame : clip.value("frames", Json::array()))
            entry.frames.push_back(frame.value("spriteName", std::string()));
    }
    return clips;
}

// The sprite set a sprite object draws from (its holder's), as a reference.
std::string SpriteSetOf(const ObjectSource& gameObject)
{
    const ObjectSource* holder = Component(gameObject, "SpriteSetHolder");
    return holder != nullptr ? Field(*holder, "m_SpriteSet") : std::string();
}

// The sprite entries of a set's list (packed or not); none when the set or
// its list cannot be read.
Json SpriteEntriesOf(int file, const std::string& setReference)
{
    const int set = Resolve(file, setReference);
    if (set < 0)
        return Json::array();
    // The layout checks ask for every sprite's size at every step of the
    // clips: each list is read once.
    static std::map<int, Json> lists;
    const auto known = lists.find(set);
    if (known != lists.end())
        return known->second;
    Json& entries = lists[set];
    entries = Json::array();
    std::ifstream in(kPlayContent + "/" + Field(At(set), "spriteList"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Json list;
    std::string error;
    if (!ParseJsonText(text, list, error))
        return entries;
    entries = list.contains("pack") ? list["pack"].value("sprites", Json::array()) : list.value("sprites", Json::array());
    return entries;
}

// The sprite names of a set's list.
std::set<std::string> SpriteNamesOf(int file, const std::string& setReference)
{
    std::set<std::string> names;
    for (const Json& sprite : SpriteEntriesOf(file, setReference))
        names.insert(sprite.value("key", sprite.value("name", std::string())));
    return names;
}

// The clips of an Animation component, by their m_Name.
std::vector<const ObjectSource*> AnimationClipsOf(const ObjectSource& animation)
{
    std::vector<const ObjectSource*> clips;
    for (const Json& reference : animation.fields.value("m_Animations", Json::array()))
    {
        const int clip = Resolve(animation.file, reference.get<std::string>());
        EXPECT_GE(clip, 0) << reference;
        if (clip >= 0)
            clips.push_back(&At(clip));
    }
    return clips;
}

std::set<std::string> ClipNames(const std::vector<const ObjectSource*>& clips)
{
    std::set<std::string> names;
    for (const ObjectSource* clip : clips)
        names.insert(Field(*clip, "m_Name"));
    return names;
}

class PlayContent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The layout checks render fonts into the engine's textures.
        EnsureDataBuilderTestEngine();
        ASSERT_TRUE(Sources().loaded) << Sources().errors;
    }
};

TEST_F(PlayContent, ScriptsFindTheirObjectsInTheirOwnLevelAndNoCopyInTheOther)
{
    // The level script, the session and the balls are the main level's; what
    // the level links the balls to lives in the stage, once.
    const std::vector<std::pair<std::string, std::string>> mainLevel = {
        { "ComboLevel", "" }, { "GameSession", "" }, { "Ball", Text("PlayerOneBallName") }, { "Ball", "SecondBall" } };
    const std::vector<std::string> stageNames = {
        "FirstBallMarkerName", "FirstBallShadowName", "FirstBallMarksName", "SecondBallMarkerName", "SecondBallShadowName",
        "SecondBallMarksName", "FirstLeftHintName", "FirstRightHintName", "SecondLeftHintName", "SecondRightHintName",
        "FirstJoinButtonName", "SecondJoinButtonName" };
    std::map<std::string, std::multiset<std::string>> namesIn, scriptsIn;
    for (const std::string& scene : { kPlayScene, kStageScene })
        for (const ObjectSource* root : GameObjectsOf(scene))
        {
            namesIn[scene].insert(Name(*root));
            for (int index : root->components)
                if (!ScriptClass(At(index)).empty())
                    scriptsIn[scene].insert(ScriptClass(At(index)) + ":" + Name(*root));
        }
    for (const auto& [script, object] : mainLevel)
    {
        const std::string key = script + ":" + (object.empty() ? "" : object);
        int inPlay = 0, inStage = 0;
        for (const std::string& entry : scriptsIn[kPlayScene])
            inPlay += entry.rfind(key, 0) == 0;
        for (const std::string& entry : scriptsIn[kStageScene])
            inStage += entry.rfind(script + ":", 0) == 0;
        EXPECT_EQ(1, inPlay) << key;
        EXPECT_EQ(0, inStage) << script;
    }
    for (const std::string& identifier : stageNames)
    {
        EXPECT_EQ(1u, namesIn[kStageScene].count(Text(identifier))) << identifier;
        EXPECT_EQ(0u, namesIn[kPlayScene].count(Text(identifier))) << identifier;
    }
    // A hint's sprite is its named child.
    for (const ObjectSource* root : GameObjectsOf(kStageScene))
        if (Name(*root).find("Hint") != std::string::npos && !root->children.empty())
        {
            ASSERT_EQ(1u, root->children.size()) << Name(*root);
            EXPECT_EQ(Text("HintSpriteChildName"), Name(At(root->children[0])));
            EXPECT_NE(nullptr, Component(At(root->children[0]), "SpriteAnimator"));
        }
}

TEST_F(PlayContent, BallsStartInactiveInTheirLanesWithKeysOfTheirOwn)
{
    std::map<int, const ObjectSource*> bySide;
    const ObjectSource* session = nullptr;
    for (const ObjectSource* object : GameObjectsOf(kPlayScene))
    {
        if (const ObjectSource* ball = Component(*object, "Ball"))
        {
            // A ball's wake clears its marks, which the level links later.
            EXPECT_FALSE(object->fields.value("m_IsActive", true)) << Name(*object);
            bySide[ball->fields.value("side", 0)] = ball;
        }
        if (const ObjectSource* found = Component(*object, "GameSession"))
            session = found;
    }
    ASSERT_NE(nullptr, session);
    EXPECT_EQ(-1.0, session->fields.value("leftLaneX", 0.0));
    ASSERT_EQ(2u, bySide.size());
    ASSERT_TRUE(bySide.count(-1) && bySide.count(1)) << "one ball per player side";

    // The first player keeps the letters (W A S D, E and Q high to the side);
    // the second takes the arrows, and pushes high to a side with up and an
    // arrow held together (no diagonal keys: 0 is no key).
    const char* keys[] = { "upKey", "leftKey", "downKey", "rightKey", "upRightKey", "upLeftKey" };
    const int firstDefaults[] = { 119, 97, 115, 100, 101, 113 };
    const int secondKeys[] = { 273, 276, 274, 275, 0, 0 };
    std::set<int> first, second;
    for (int i = 0; i < 6; ++i)
    {
        const int a = bySide[-1]->fields.value(keys[i], firstDefaults[i]);
        const int b = bySide[1]->fields.value(keys[i], -1);
        EXPECT_EQ(firstDefaults[i], a) << keys[i];
        EXPECT_EQ(secondKeys[i], b) << keys[i];
        first.insert(a);
        if (b != 0)
            second.insert(b);
    }
    for (int key : second)
        EXPECT_EQ(0u, first.count(key)) << key << " pushes both balls";
    // Return, Escape, space and left shift belong to the menus and the side override.
    for (int reserved : { 13, 27, 32, 304 })
        EXPECT_TRUE(first.count(reserved) == 0 && second.count(reserved) == 0) << reserved;
}

TEST_F(PlayContent, TheMascotOwnsItsFaceStripsAndItsClipsNameKnownFaces)
{
    std::set<std::string> faceKeys = { Text("MascotLostAnim") };
    for (int i = 1; i <= 15; ++i)
        faceKeys.insert(Text("FaceKey" + std::to_string(i)));
    int mascots = 0;
    for (const std::string& scene : AllScenes())
        for (const ObjectSource* root : GameObjectsOf(scene))
        {
            const ObjectSource* animator = Component(*root, "MascotAnimator");
            if (animator == nullptr)
                continue;
            ++mascots;
            // Its clips play on its own Animation, and their events reach it.
            const ObjectSource* animation = Component(*root, "Animation");
            ASSERT_NE(nullptr, animation) << scene;
            const std::vector<const ObjectSource*> clips = AnimationClipsOf(*animation);
            for (const char* state : { "MascotIdleAnim", "MascotBounceAnim", "MascotLostAnim" })
                EXPECT_EQ(1u, ClipNames(clips).count(Text(state))) << scene << ": " << state;
            int events = 0;
            for (const ObjectSource* clip : clips)
                for (const Json& event : clip->fields.value("m_Events", Json::array()))
                {
                    ++events;
                    const std::string function = event.value("functionName", std::string());
                    EXPECT_TRUE(function == "ShowExpression" || function == "ShowTalkFace") << Field(*clip, "m_Name") << ": " << function;
                    EXPECT_EQ(1u, faceKeys.count(event.value("data", std::string()))) << Field(*clip, "m_Name") << ": " << event.dump();
                }
            EXPECT_GE(events, 3);

            // The mouth and the expression: still strips (frames shown one at a
            // time) long enough for every frame the face table names.
            const struct { const char* field; size_t frames; } strips[] = { { "TalkSprite", 8 }, { "ExpressionSprite", 9 } };
            for (const auto& strip : strips)
            {
                const int sprite = Resolve(animator->file, Field(*animator, strip.field));
                ASSERT_GE(sprite, 0) << scene << ": " << strip.field;
                const auto spriteClips = SpriteClips(At(sprite));
                const auto faces = spriteClips.find(Text("MascotFaceStrip"));
                ASSERT_TRUE(faces != spriteClips.end()) << scene << ": " << strip.field;
                EXPECT_GE(faces->second.frames.size(), strip.frames) << strip.field;
                EXPECT_EQ(0.0, faces->second.framesPerSecond) << strip.field;
                if (std::string(strip.field) == "TalkSprite")
                {
                    for (const char* clip : { "MascotTalkClip", "MascotCheerClip" })
                        EXPECT_TRUE(spriteClips.count(Text(clip))) << clip;
                }
                // Every frame is a sprite of the object's set.
                const ObjectSource& spriteObject = At(At(sprite).gameObject);
                const std::set<std::string> names = SpriteNamesOf(spriteObject.file, SpriteSetOf(spriteObject));
                for (const auto& [name, clip] : spriteClips)
                    for (const std::string& frame : clip.frames)
                        EXPECT_TRUE(names.count(frame)) << strip.field << " " << name << ": " << frame;
            }
        }
    EXPECT_GE(mascots, 1);

    // The menu's notifier shows still faces 0, 1 and 3 and talks in two clips.
    int notifiers = 0;
    for (const std::string& scene : AllScenes())
        for (const ObjectSource* root : GameObjectsOf(scene))
            if (const ObjectSource* notifier = Component(*root, "Notifier"))
            {
                ++notifiers;
                const int face = Resolve(notifier->file, Field(*notifier, "Face"));
                ASSERT_GE(face, 0) << scene;
                const auto clips = SpriteClips(At(face));
                const auto faces = clips.find(Text("MascotFaceStrip"));
                ASSERT_TRUE(faces != clips.end()) << scene;
                EXPECT_GE(faces->second.frames.size(), 4u);
                EXPECT_EQ(0.0, faces->second.framesPerSecond);
                EXPECT_TRUE(clips.count(Text("NotifierTalkClip")) && clips.count(Text("MascotTalkClip"))) << scene;
            }
    EXPECT_GE(notifiers, 1);
}

TEST_F(PlayContent, TheLessonsAndTheTimelinesAreClipsTheirScriptsCanPlay)
{
    // The tutorial plays its lessons by name on the trigger's animation.
    int triggers = 0;
    for (const ObjectSource* object : GameObjectsOf(kPlayScene))
            if (const ObjectSource* trigger = Component(*object, "AnimationTrigger"))
            {
                ++triggers;
                const int animation = Resolve(trigger->file, Field(*trigger, "animation"));
                ASSERT_GE(animation, 0);
                const std::set<std::string> names = ClipNames(AnimationClipsOf(At(animation)));
                for (int lesson = 1; lesson <= 8; ++lesson)
                    EXPECT_TRUE(names.count(Text("TutorialLesson" + std::to_string(lesson) + "Anim"))) << lesson;
            }
    EXPECT_EQ(1, triggers);

    // A timeline's events call one-argument (or no-argument) methods of the
    // script beside its Animation: the intro's on its IntroSplash. The
    // delayed state takes the event itself, reading its number and float.
    const std::map<std::string, std::pair<std::string, std::set<std::string>>> methods = {
        { "SetState", { "IntroSplash", { "intParameter" } } }, { "Pulse", { "IntroSplash", { "floatParameter" } } },
        { "SetStateAfter", { "IntroSplash", { "intParameter", "floatParameter" } } }, { "Skip", { "IntroSplash", {} } },
        { "ShowExpression", { "MascotAnimator", { "data" } } }, { "ShowTalkFace", { "MascotAnimator", { "data" } } } };
    int timelines = 0;
    for (const std::string& scene : AllScenes())
        for (const ObjectSource* root : GameObjectsOf(scene))
        {
            const ObjectSource* animation = Component(*root, "Animation");
            if (animation == nullptr)
                continue;
            for (const ObjectSource* clip : AnimationClipsOf(*animation))
                for (const Json& event : clip->fields.value("m_Events", Json::array()))
                {
                    const std::string function = event.value("functionName", std::string());
                    const auto method = methods.find(function);
                    ASSERT_TRUE(method != methods.end()) << scene << " " << Field(*clip, "m_Name") << ": " << function;
                    EXPECT_NE(nullptr, Component(*root, method->second.first)) << scene << ": " << function << " reaches no " << method->second.first;
                    for (const char* argument : { "intParameter", "floatParameter", "data", "objectReferenceParameter" })
                    {
                        const bool takesIt = method->second.second.count(argument) > 0;
                        EXPECT_TRUE(takesIt || !event.contains(argument)) << scene << ": " << function << " takes no " << argument;
                    }
                    timelines += method->second.first == "IntroSplash";
                }
        }
    EXPECT_GE(timelines, 6) << "the intro's timeline";
}

TEST_F(PlayContent, ButtonsAndProviderIconsHaveAClipForEveryStateTheyShow)
{
    int buttons = 0, icons = 0;
    for (const std::string& scene : AllScenes())
        for (const ObjectSource* root : GameObjectsOf(scene))
        {
            if (Component(*root, "InputButton") != nullptr)
                if (const ObjectSource* animator = Component(*root, "SpriteAnimator"))
                {
                    ++buttons;
                    const auto clips = SpriteClips(*animator);
                    EXPECT_TRUE(clips.count(Text("ButtonOnClip")) && clips.count(Text("ButtonOffClip"))) << scene << ": " << root->label;
                }
            if (Component(*root, "HighscoreDisplay") != nullptr)
                for (int child : root->children)
                    if (Name(At(child)) == Text("HighscoreIconChildName"))
                    {
                        ++icons;
                        const ObjectSource* animator = Component(At(child), "SpriteAnimator");
                        ASSERT_NE(nullptr, animator) << scene;
                        const auto clips = SpriteClips(*animator);
                        for (const char* provider : { "FacebookProviderName", "GameCenterProviderName", "LocalProviderName", "NoProviderName" })
                            EXPECT_TRUE(clips.count(Text(provider))) << scene << ": " << provider;
                    }
        }
    EXPECT_GE(buttons, 10);
    EXPECT_GE(icons, 2) << "the menu's and the showcase's best score";
}

TEST_F(PlayContent, TheSoundManagersMusicLoopsWithoutAClipBesideTwoEffectSources)
{
    const int prefab = Resolve(FileIndex("Assets/Prefabs.json"), "Sound Manager");
    ASSERT_GE(prefab, 0);
    const ObjectSource* music = Component(At(prefab), "AudioSource");
    ASSERT_NE(nullptr, music);
    EXPECT_TRUE(music->fields.value("Loop", false));
    EXPECT_FALSE(music->fields.contains("m_audioClip"));
    EXPECT_FALSE(music->fields.value("m_PlayOnAwake", true));
    int effectSources = -1;
    for (int child : At(prefab).children)
        if (Name(At(child)) == Text("SfxSourceName"))
        {
            effectSources = 0;
            for (int component : At(child).components)
                effectSources += At(component).className == "AudioSource";
        }
    EXPECT_EQ(2, effectSources);
}

// Whether a shader source's Properties block declares the property.
bool DeclaresProperty(const std::string& shaderPath, const std::string& property)
{
    std::ifstream in(kPlayContent + "/" + shaderPath);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::regex_search(text, std::regex("(^|\\s)" + property + "\\s*\\("));
}

std::string ShaderPath(const std::string& reference)
{
    return reference.rfind("Builtin/", 0) == 0 || reference.rfind("Shaders/", 0) == 0 ? reference : std::string();
}

TEST_F(PlayContent, SpriteAndTextMeshShadersDeclareTheColoursScriptsSet)
{
    std::set<std::string> shaders;
    // The sprite sets' shader, and the one scripts give copied materials.
    for (const ObjectSource& object : Sources().project.objects)
        if (object.className == "MonoBehaviour" && object.fields.contains("spriteList") && object.fields.contains("shader"))
            shaders.insert(Field(object, "shader"));
    for (const SourceFile& file : Sources().project.files)
        if (file.kind == SourceKind::kShader)
        {
            std::ifstream in(kPlayContent + "/" + file.path);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (text.find("Shader \"" + Text("SpriteShaderName") + "\"") != std::string::npos)
                shaders.insert(file.path);
        }
    // The text meshes' materials in the play levels.
    for (const std::string& scene : { kPlayScene, kStageScene })
        for (const ObjectSource* object : GameObjectsOf(scene))
                if (Component(*object, "TextMesh") != nullptr)
                    if (const ObjectSource* renderer = Component(*object, "MeshRenderer"))
                        for (const Json& material : renderer->fields.value("m_Materials", Json::array()))
                        {
                            const int index = Resolve(renderer->file, material.get<std::string>());
                            ASSERT_GE(index, 0) << material;
                            shaders.insert(Field(At(index), "m_Shader"));
                        }
    ASSERT_GE(shaders.size(), 2u);
    for (const std::string& shader : shaders)
    {
        ASSERT_FALSE(ShaderPath(shader).empty()) << shader;
        EXPECT_TRUE(DeclaresProperty(shader, Text("MainColorProperty"))) << shader;
        EXPECT_TRUE(DeclaresProperty(shader, Text("TintColorProperty"))) << shader;
    }
}

// The culling mask of a camera (all layers when left out).
unsigned CullingMask(const ObjectSource& camera)
{
    return camera.fields.contains("m_CullingMask") ? camera.fields["m_CullingMask"].value("m_Bits", 0xFFFFFFFFu) : 0xFFFFFFFFu;
}

TEST_F(PlayContent, TheTwoSpriteCamerasDrawLayersOfTheirOwnInOneResolution)
{
    std::vector<std::pair<const ObjectSource*, unsigned>> overlays;
    const ObjectSource* mainCamera = nullptr;
    for (const std::string& scene : { kPlayScene, kStageScene })
        for (const ObjectSource* root : GameObjectsOf(scene))
        {
            const ObjectSource* camera = Component(*root, "Camera");
            if (camera == nullptr)
                continue;
            if (Component(*root, "SpriteCamera") != nullptr)
                overlays.emplace_back(root, CullingMask(*camera));
            else
                mainCamera = camera;
        }
    ASSERT_EQ(2u, overlays.size());
    ASSERT_NE(nullptr, mainCamera);
    const unsigned playMask = overlays[0].second, stageMask = overlays[1].second;
    EXPECT_NE(0u, playMask);
    EXPECT_NE(0u, stageMask);
    EXPECT_EQ(0u, playMask & stageMask);
    EXPECT_EQ(0u, CullingMask(*mainCamera) & (playMask | stageMask)) << "the world camera draws no overlay";
    // Everything below an overlay is on a layer that only its camera draws.
    for (size_t i = 0; i < 2; ++i)
        for (const ObjectSource* object : Below(*overlays[i].first))
        {
            const unsigned bit = 1u << object->fields.value("m_Layer", 0);
            EXPECT_TRUE((overlays[i].second & bit) != 0 && (overlays[1 - i].second & bit) == 0) << object->label;
        }
    // The trails hang below the stage's markers and are drawn with them.
    for (const char* trail : { "FirstBallTrailResource", "SecondBallTrailResource" })
    {
        std::string name = Text(trail);
        name = name.substr(name.find('/') + 1);
        const int prefab = Resolve(FileIndex("Assets/Prefabs.json"), name);
        ASSERT_GE(prefab, 0) << name;
        EXPECT_NE(0u, stageMask & (1u << At(prefab).fields.value("m_Layer", 0))) << name;
    }

    // The overlays are laid out in the units of the 480 x 320 screen the
    // player draws on every phone: a camera with a high-resolution flag
    // would halve them into a corner. Every sprite set loads its 2x atlas on
    // the high-density phone and the tablet (classes 2 and 4).
    for (const auto& [root, mask] : overlays)
        EXPECT_EQ(0, Component(*root, "SpriteCamera")->fields.value("highResDeviceMask", 0)) << root->label;
    std::set<int> masks;
    for (const ObjectSource& object : Sources().project.objects)
        if (object.className == "MonoBehaviour" && object.fields.contains("spriteList"))
            masks.insert(object.fields.value("highResDeviceMask", 0));
    EXPECT_EQ(std::set<int>{ (1 << 2) | (1 << 4) }, masks);
    // The player settings draw the phone's screen at its 1x size, turned
    // sideways (landscape left).
    int playerSettings = 0;
    for (const ObjectSource& object : Sources().project.objects)
    {
        if (object.className != "PlayerSettings")
            continue;
        ++playerSettings;
        EXPECT_EQ(3, object.fields.value("defaultScreenOrientation", 0));
        EXPECT_EQ(1, object.fields.value("targetResolution", 0));
    }
    EXPECT_EQ(1, playerSettings);
}

TEST_F(PlayContent, ObjectsThatShareAMaterialDrawFromOneAtlas)
{
    // The play level gives both hints of a ball one highlight material, both
    // shadows one shadow material; the intro gives its two images one
    // material: each group must draw from one sprite set.
    const auto setOf = [](const std::string& scene, const std::string& name) {
        for (const ObjectSource* object : GameObjectsOf(scene))
                if (Name(*object) == name && Component(*object, "SpriteAnimator") != nullptr)
                    return SpriteSetOf(*object);
        return std::string("(no " + name + ")");
    };
    std::set<std::string> hints, shadows;
    for (const ObjectSource* root : GameObjectsOf(kStageScene))
    {
        const std::string name = Name(*root);
        if (name.find("Hint") != std::string::npos && !root->children.empty())
            hints.insert(SpriteSetOf(At(root->children[0])));
    }
    shadows.insert(setOf(kStageScene, Text("FirstBallShadowName")));
    shadows.insert(setOf(kStageScene, Text("SecondBallShadowName")));
    EXPECT_EQ(1u, hints.size());
    EXPECT_EQ(1u, shadows.size());

    // A mark trail is one mesh: its marks and the push sprites drawn on them
    // come from its one set.
    std::set<std::string> markSets;
    for (const ObjectSource* object : GameObjectsOf(kStageScene))
            if (const ObjectSource* trail = Component(*object, "MarkTrail"))
                markSets.insert(Field(*trail, "spriteSet"));
    ASSERT_EQ(1u, markSets.size());
    const std::set<std::string> names = SpriteNamesOf(FileIndex(kStageScene), *markSets.begin());
    for (const char* sprite : { "MarkSpriteName", "MarkHighSideSprite", "MarkHighStraightSprite", "MarkLowSideSprite", "MarkLowStraightSprite" })
    {
        EXPECT_TRUE(names.count(Text(sprite))) << sprite;
        EXPECT_TRUE(names.count(Text(sprite) + Text("MarkOlderSuffix"))) << sprite;
    }

    int intros = 0;
    for (const std::string& scene : AllScenes())
        for (const ObjectSource* root : GameObjectsOf(scene))
            if (const ObjectSource* splash = Component(*root, "IntroSplash"))
            {
                ++intros;
                std::set<std::string> sets;
                for (const char* image : { "firstImage", "secondImage" })
                {
                    const int component = Resolve(splash->file, Field(*splash, image));
                    ASSERT_GE(component, 0) << image;
                    const ObjectSource& object = At(component).className == "GameObject" ? At(component) : At(At(component).gameObject);
                    sets.insert(SpriteSetOf(object));
                }
                EXPECT_EQ(1u, sets.size()) << scene;
            }
    EXPECT_GE(intros, 1);

    // Every sprite the play levels' animators show is in their set.
    for (const std::string& scene : { kPlayScene, kStageScene })
        for (const ObjectSource* object : GameObjectsOf(scene))
                if (const ObjectSource* animator = Component(*object, "SpriteAnimator"))
                {
                    const std::set<std::string> known = SpriteNamesOf(object->file, SpriteSetOf(*object));
                    for (const auto& [clip, entry] : SpriteClips(*animator))
                        for (const std::string& frame : entry.frames)
                            EXPECT_TRUE(known.count(frame)) << object->label << " " << clip << ": " << frame;
                }
}

TEST_F(PlayContent, PanelsSlideAllTheWayBetweenTheirPlaces)
{
    // A panel's curve runs from hidden (0 at 0) to shown (1 at 1): a curve
    // that ends elsewhere leaves the panel short of its place.
    int curves = 0;
    for (const std::string& scene : AllScenes())
        for (const ObjectSource* object : GameObjectsOf(scene))
                if (const ObjectSource* hideable = Component(*object, "Hideable"); hideable != nullptr && hideable->fields.contains("curve"))
                {
                    ++curves;
                    const Json& keys = hideable->fields["curve"]["m_Curve"];
                    ASSERT_GE(keys.size(), 2u) << object->label;
                    EXPECT_EQ(0.0, keys.front().value("time", -1.0)) << object->label;
                    EXPECT_EQ(0.0, keys.front().value("value", -1.0)) << object->label;
                    EXPECT_EQ(1.0, keys.back().value("time", -1.0)) << object->label;
                    EXPECT_EQ(1.0, keys.back().value("value", -1.0)) << object->label;
                }
    EXPECT_GE(curves, 6);
}

TEST_F(PlayContent, PopupsHaveTheEmittersTheyBurst)
{
    const std::map<std::string, std::vector<std::string>> emitters = {
        { "ComboTitlePopup", { "EffectEmitterChildName", "EffectSecondEmitterChildName" } },
        { "MessagePopup", { "EffectEmitterChildName" } } };
    int popups = 0;
    for (const std::string& scene : { kPlayScene, kStageScene })
        for (const ObjectSource* root : GameObjectsOf(scene))
            for (const auto& [script, children] : emitters)
                if (Component(*root, script) != nullptr)
                {
                    ++popups;
                    for (const std::string& identifier : children)
                    {
                        const ObjectSource* found = nullptr;
                        for (int child : root->children)
                            if (Name(At(child)) == Text(identifier))
                                found = &At(child);
                        ASSERT_NE(nullptr, found) << scene << " " << root->label << ": " << identifier;
                        const ObjectSource* emitter = Component(*found, "EllipsoidParticleEmitter");
                        ASSERT_NE(nullptr, emitter) << root->label;
                        EXPECT_FALSE(emitter->fields.value("m_Emit", true)) << root->label << ": bursts only when shown";
                        EXPECT_NE(nullptr, Component(*found, "ParticleAnimator"));
                        EXPECT_NE(nullptr, Component(*found, "ParticleRenderer"));
                    }
                }
    EXPECT_GE(popups, 2);
}
} // namespace

// The game's texts draw with the game's own fonts (the toolkit's stand-in
// label font and the engine's default font are the showcase's): a label's
// high-resolution font is its font's twin, and a text mesh's materials
// sample its own font's glyphs (a material over another font's glyph
// texture draws the wrong pieces of it).
TEST_F(PlayContent, GameTextsDrawWithTheGameFontsAndTheirOwnGlyphs)
{
    const std::string gameFonts = "Assets/GameFonts:";
    const auto isGameFont = [&](const std::string& reference) { return reference.rfind(gameFonts, 0) == 0 && Resolve(0, reference) >= 0; };
    int labels = 0, meshes = 0;
    for (const ObjectSource& component : Sources().project.objects)
    {
        const std::string& path = Sources().project.files[static_cast<size_t>(component.file)].path;
        if (path == "Scenes/Sandbox.json" || (path.rfind("Scenes/", 0) != 0 && path != "Assets/Menus.json") || component.gameObject < 0)
            continue;
        const ObjectSource& owner = At(component.gameObject);
        if (ScriptClass(component) == "TextLabel")
        {
            ++labels;
            const std::string font = Field(component, "m_Font"), highRes = Field(component, "m_HighResFont");
            EXPECT_TRUE(isGameFont(font)) << path << " " << owner.label << ": " << font;
            EXPECT_EQ(highRes, font + "@2x") << path << " " << owner.label;
        }
        else if (component.className == "TextMesh")
        {
            ++meshes;
            const std::string font = Field(component, "m_Font");
            EXPECT_TRUE(isGameFont(font)) << path << " " << owner.label << ": " << font;
            const int fontIndex = Resolve(component.file, font);
            const ObjectSource* renderer = Component(owner, "MeshRenderer");
            if (fontIndex < 0 || renderer == nullptr)
                continue;
            const int glyphs = Resolve(At(fontIndex).file, Field(At(fontIndex), "m_Texture"));
            for (const Json& reference : renderer->fields.value("m_Materials", Json::array()))
            {
                const int material = Resolve(renderer->file, reference.get<std::string>());
                ASSERT_GE(material, 0) << reference;
                const Json mainTexture = At(material).fields.value("m_SavedProperties", Json::object()).value("m_TexEnvs", Json::object()).value("_MainTex", Json::object());
                EXPECT_EQ(Resolve(At(material).file, mainTexture.value("m_Texture", std::string())), glyphs)
                    << path << " " << owner.label << ": " << reference << " samples no glyphs of " << font;
            }
        }
    }
    EXPECT_GE(labels, 50);
    EXPECT_GE(meshes, 4);
}

namespace
{
// ---- Where things are on the screen, from the sources ----
// The pixel overlays and stages lay their objects out in points of the
// 480 x 320 screen below a root at their bottom left corner.
constexpr double kScreenWidth = 480.0;
constexpr double kScreenHeight = 320.0;

struct ScreenRect
{
    double left, bottom, right, top;
    bool Overlaps(const ScreenRect& other) const
    {
        return left < other.right && other.left < right && bottom < other.top && other.bottom < top;
    }
};

std::vector<double> Vector3Of(const ObjectSource& transform, const char* field, double fallback)
{
    std::vector<double> value(3, fallback);
    const auto it = transform.fields.find(field);
    if (it == transform.fields.end())
        return value;
    for (size_t i = 0; i < 3; ++i)
        if (it->is_array() && i < it->size())
            value[i] = (*it)[i].get<double>();
        else if (it->is_object())
            value[i] = it->value(std::string(1, "xyz"[i]), fallback);
    return value;
}

// The layout checks climb every object's fathers many times: the fathers
// are found once.
const ObjectSource* FatherOf(const ObjectSource& gameObject)
{
    static const std::map<const ObjectSource*, const ObjectSource*> fathers = [] {
        std::map<const ObjectSource*, const ObjectSource*> found;
        for (const ObjectSource& candidate : Sources().project.objects)
            for (int child : candidate.children)
                found.emplace(&At(child), &candidate);
        return found;
    }();
    const auto it = fathers.find(&gameObject);
    return it != fathers.end() ? it->second : nullptr;
}

// A game object's position and scale in its root's space (no turns on the way).
void Placement(const ObjectSource& gameObject, double& x, double& y, double& scaleX, double& scaleY)
{
    const ObjectSource* transform = Component(gameObject, "Transform");
    const std::vector<double> position = transform ? Vector3Of(*transform, "m_LocalPosition", 0.0) : std::vector<double>(3, 0.0);
    const std::vector<double> scale = transform ? Vector3Of(*transform, "m_LocalScale", 1.0) : std::vector<double>(3, 1.0);
    const ObjectSource* father = FatherOf(gameObject);
    if (father == nullptr)
    {
        x = y = 0.0;
        scaleX = scale[0];
        scaleY = scale[1];
        return;
    }
    Placement(*father, x, y, scaleX, scaleY);
    x += scaleX * position[0];
    y += scaleY * position[1];
    scaleX *= scale[0];
    scaleY *= scale[1];
}

const ObjectSource* Named(const std::string& scene, const std::string& name)
{
    for (const ObjectSource* root : GameObjectsOf(scene))
        for (const ObjectSource* object : Below(*root))
            if (Name(*object) == name)
                return object;
    ADD_FAILURE() << scene << " has no " << name;
    return nullptr;
}

// A drawn sprite's size in points: its drawing's size (the set's packed list
// names the SVG of each sprite).
bool SpriteSize(const ObjectSource& gameObject, const std::string& sprite, double& width, double& height)
{
    for (const Json& entry : SpriteEntriesOf(gameObject.file, SpriteSetOf(gameObject)))
    {
        if (entry.value("name", std::string()) != sprite)
            continue;
        const std::string source = entry.value("source", std::string());
        if (source.empty())
            return false;
        // Each drawing's size read once.
        static std::map<std::string, std::pair<double, double>> sizes;
        auto known = sizes.find(source);
        if (known == sizes.end())
        {
            std::ifstream svg(kPlayContent + "/" + source);
            const std::string drawing((std::istreambuf_iterator<char>(svg)), std::istreambuf_iterator<char>());
            std::smatch size;
            std::pair<double, double> found(-1.0, -1.0);
            if (std::regex_search(drawing, size, std::regex("width=\"([0-9.]+)\" height=\"([0-9.]+)\"")))
                found = { std::stod(size[1]), std::stod(size[2]) };
            known = sizes.emplace(source, found).first;
        }
        if (known->second.first < 0.0)
            return false;
        width = known->second.first;
        height = known->second.second;
        return true;
    }
    return false;
}

// The rectangle a sprite object draws (its first clip's first frame, at its anchors).
ScreenRect SpriteRect(const ObjectSource& gameObject)
{
    double x = 0, y = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    Placement(gameObject, x, y, scaleX, scaleY);
    const ObjectSource* animator = Component(gameObject, "SpriteAnimator");
    EXPECT_NE(nullptr, animator) << gameObject.label;
    if (animator == nullptr)
        return { x, y, x, y };
    const Json clips = animator->fields.value("clips", Json::array());
    const std::string sprite = clips.empty() ? std::string() : clips[0]["frames"][0].value("spriteName", std::string());
    EXPECT_TRUE(SpriteSize(gameObject, sprite, width, height)) << gameObject.label << ": " << sprite;
    width *= scaleX;
    height *= scaleY;
    // Anchors 0 left (bottom), 1 middle, 2 right (top).
    const double left = x - width * animator->fields.value("m_HorizontalAnchor", 0) / 2.0;
    const double bottom = y - height * animator->fields.value("m_VerticalAnchor", 0) / 2.0;
    return { left, bottom, left + width, bottom + height };
}

// The glyph advances and line height of a bitmap font of the sources, as
// the tool renders it.
struct FontMetrics
{
    std::map<unsigned, int> advances;
    int lineHeight = 0;
    int Width(const std::string& text) const
    {
        int width = 0;
        for (unsigned char c : text)
        {
            const auto it = advances.find(c);
            width += it != advances.end() ? it->second : 0;
        }
        return width;
    }
};

// A bitmap font's glyphs as the tool renders them: each glyph's ink box
// from the pen (x right, y down from the line's top) and its advance.
struct InkGlyph
{
    int w = 0, h = 0, shiftX = 0, shiftY = 0, advance = 0;
};

struct InkFont
{
    std::map<unsigned, InkGlyph> glyphs;
    int lineHeight = 0;
};

const InkFont& InkFontOf(const std::string& fontReference)
{
    static std::map<std::string, InkFont> fonts;
    const auto known = fonts.find(fontReference);
    if (known != fonts.end())
        return known->second;
    InkFont& font = fonts[fontReference];
    const int index = Resolve(0, fontReference);
    if (index < 0)
    {
        ADD_FAILURE() << fontReference;
        return font;
    }
    FontSource source;
    bool present = false;
    std::string error;
    Json fields = At(index).fields.value("fontSource", Json::object());
    EXPECT_TRUE(ExtractFontSource(fields, source, present, error) && present) << error;
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic()));
    texture->SetDefaults();
    std::string definition;
    EXPECT_TRUE(MakeBitmapFontDefinition(source, kPlayContent, *texture, definition, error)) << error;
    DeleteObjectLowLevel(texture);
    std::istringstream lines(definition);
    std::string line;
    while (std::getline(lines, line))
    {
        unsigned code = 0;
        int x = 0, y = 0;
        InkGlyph g;
        if (std::sscanf(line.c_str(), "glyph _id=%u x=%d y=%d w=%d h=%d shift_x=%d shift_y=%d pen_advance=%d", &code, &x, &y, &g.w, &g.h, &g.shiftX,
                &g.shiftY, &g.advance) == 8)
            font.glyphs[code] = g;
        else
            std::sscanf(line.c_str(), "info size=%*d line_height=%d", &font.lineHeight);
    }
    return font;
}

FontMetrics MetricsOf(const std::string& fontReference)
{
    FontMetrics metrics;
    const InkFont& font = InkFontOf(fontReference);
    for (const auto& [code, glyph] : font.glyphs)
        metrics.advances[code] = glyph.advance;
    metrics.lineHeight = font.lineHeight;
    return metrics;
}
} // namespace

// The layout faults a player saw, each a pair of rectangles that must stay
// apart: the intro's two pictures below its title, and the twelve key
// indicators of the play screen side by side on the screen.
TEST_F(PlayContent, TheIntroPicturesAndTheKeyIndicatorsKeepClearOfEachOther)
{
    const ObjectSource* title = Named("Scenes/Intro.json", "Intro Title");
    ASSERT_NE(nullptr, title);
    const ObjectSource* label = Component(*title, "TextLabel");
    ASSERT_NE(nullptr, label);
    const FontMetrics titleFont = MetricsOf(Field(*label, "m_Font"));
    double x = 0, y = 0, scaleX = 1, scaleY = 1;
    Placement(*title, x, y, scaleX, scaleY);
    // Centred on its place (alignment and anchor 1) at its line's height.
    const std::string text = Field(*label, "m_Text");
    const double halfWidth = scaleX * titleFont.Width(text) / 2.0, halfHeight = scaleY * titleFont.lineHeight / 2.0;
    const ScreenRect titleRect { x - halfWidth, y - halfHeight, x + halfWidth, y + halfHeight };
    for (const char* picture : { "First Image", "Second Image" })
    {
        const ObjectSource* image = Named("Scenes/Intro.json", picture);
        ASSERT_NE(nullptr, image);
        const ScreenRect rect = SpriteRect(*image);
        EXPECT_FALSE(rect.Overlaps(titleRect)) << picture << " reaches up to " << rect.top << ", the title down to " << titleRect.bottom;
        EXPECT_TRUE(rect.left >= 0 && rect.right <= kScreenWidth && rect.bottom >= 0) << picture;
    }

    std::vector<std::pair<std::string, ScreenRect>> keys;
    for (const char* set : { "A", "B" })
        for (int i = 1; i <= 6; ++i)
        {
            const std::string name = Text(std::string("KeyIndicatorObject") + set + std::to_string(i));
            const ObjectSource* key = Named(kPlayScene, name);
            ASSERT_NE(nullptr, key);
            keys.push_back({ name, SpriteRect(*key) });
            EXPECT_TRUE(keys.back().second.left >= 0 && keys.back().second.right <= kScreenWidth) << name;
        }
    for (size_t i = 0; i < keys.size(); ++i)
        for (size_t j = i + 1; j < keys.size(); ++j)
            EXPECT_FALSE(keys[i].second.Overlaps(keys[j].second)) << keys[i].first << " and " << keys[j].first;
}

// A popup title grows to half as large again and turns by up to 25 degrees
// over its second of life (or a frame more): the longest text it shows,
// grown and turned, stays inside the screen with a margin at the top, and
// a stage's titles stay in its own part of the screen.
TEST_F(PlayContent, PopupTitlesGrownAndTurnedStayInsideTheScreen)
{
    const double kGrowth = 1.52;
    const double kTurn = 25.5 * 3.14159265358979 / 180.0;
    const double kTopMargin = 2.0;
    std::vector<std::string> comboTitles;
    for (int i = 1; i <= 21; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "Combo%02dTitle", i);
        if (Sources().literals.texts.count(name))
            comboTitles.push_back(Text(name));
    }
    ASSERT_GE(comboTitles.size(), 20u);
    struct Case
    {
        std::string scene;
        const char* popup;
        std::vector<std::string> texts;
        double left; // the stage's part of the screen starts here
    };
    const Case cases[] = {
        { kStageScene, "ComboTitle", comboTitles, 0.0 },
        { kStageScene, "Message", { Text("OneBallLeftMessage") }, 0.0 },
        { "Scenes/GalleryStage.json", "ComboTitle", comboTitles, 216.0 },
    };
    for (const Case& c : cases)
    {
        const ObjectSource* popup = Named(c.scene, c.popup);
        ASSERT_NE(nullptr, popup);
        const ObjectSource* labelObject = nullptr;
        for (int child : popup->children)
            if (Name(At(child)) == Text("LabelChildName"))
                labelObject = &At(child);
        ASSERT_NE(nullptr, labelObject) << c.scene << " " << c.popup;
        const ObjectSource* label = Component(*labelObject, "TextLabel");
        ASSERT_NE(nullptr, label);
        const FontMetrics font = MetricsOf(Field(*label, "m_Font"));
        double x = 0, y = 0, scaleX = 1, scaleY = 1;
        Placement(*labelObject, x, y, scaleX, scaleY);
        for (const std::string& text : c.texts)
        {
            const double halfWidth = kGrowth * scaleX * font.Width(text) / 2.0;
            const double halfHeight = kGrowth * scaleY * font.lineHeight / 2.0;
            const double reachX = halfWidth * std::cos(kTurn) + halfHeight * std::sin(kTurn);
            const double reachY = halfWidth * std::sin(kTurn) + halfHeight * std::cos(kTurn);
            EXPECT_LE(y + reachY, kScreenHeight - kTopMargin) << c.scene << " " << c.popup << " \"" << text << "\" reaches the top";
            EXPECT_GE(y - reachY, 0.0) << c.scene << " " << c.popup << " \"" << text << "\"";
            EXPECT_GE(x - reachX, c.left) << c.scene << " " << c.popup << " \"" << text << "\"";
            EXPECT_LE(x + reachX, kScreenWidth) << c.scene << " " << c.popup << " \"" << text << "\"";
        }
    }
}

namespace
{
double ChannelLight(double value)
{
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// WCAG 2 contrast of two colours of 0 to 1.
double ContrastOf(const std::vector<double>& a, const std::vector<double>& b)
{
    const auto luminance = [](const std::vector<double>& c) {
        return 0.2126 * ChannelLight(c[0]) + 0.7152 * ChannelLight(c[1]) + 0.0722 * ChannelLight(c[2]);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<double> ColourOf(const Json& value, std::vector<double> fallback)
{
    if (value.is_array() && value.size() >= 3)
        return { value[0].get<double>(), value[1].get<double>(), value[2].get<double>() };
    if (value.is_object())
        return { value.value("r", 0.0), value.value("g", 0.0), value.value("b", 0.0) };
    return fallback;
}

// The sky of a level: the background its first camera clears to.
std::vector<double> SkyOf(const std::string& scene)
{
    for (const ObjectSource* root : GameObjectsOf(scene))
        if (const ObjectSource* camera = Component(*root, "Camera"))
            return ColourOf(camera->fields.value("m_BackGroundColor", Json()), { 0.19, 0.3, 0.47 });
    ADD_FAILURE() << scene << " has no camera";
    return { 0, 0, 0 };
}

// A scene like another gives its own sky in its changes.
std::vector<double> SkyOfLike(const std::string& scene, const std::string& like)
{
    std::ifstream in(kPlayContent + "/" + scene);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Json source;
    std::string error;
    EXPECT_TRUE(ParseJsonText(text, source, error)) << error;
    for (const Json& change : source.value("changes", Json::array()))
        if (change.contains("m_BackGroundColor"))
            return ColourOf(change["m_BackGroundColor"], {});
    return SkyOf(like);
}

bool IsOutlined(const std::string& fontReference)
{
    const int font = Resolve(0, fontReference);
    return font >= 0 && At(font).fields.value("fontSource", Json::object()).value("outline", 0) > 0;
}

// Whether a game object or one of its fathers is drawn as a sprite (a
// button, a panel): a text there stands on that, not on the sky.
bool OnASprite(const ObjectSource& gameObject)
{
    for (const ObjectSource* at = &gameObject; at != nullptr; at = FatherOf(*at))
        if (Component(*at, "SpriteAnimator") != nullptr || Component(*at, "SlicedSprite") != nullptr)
            return true;
    return false;
}

// Each level with the skies a text on it may stand on.
std::vector<std::pair<std::string, std::vector<std::vector<double>>>> ScenesAndSkies()
{
    const std::vector<double> playSky = SkyOf(kPlayScene), eveningSky = SkyOfLike("Scenes/PlayAlt.json", kPlayScene);
    const std::vector<double> gallerySky = SkyOf("Scenes/Gallery.json");
    return {
        { "Scenes/Intro.json", { SkyOf("Scenes/Intro.json") } },
        { "Scenes/Menu.json", { SkyOf("Scenes/Menu.json") } },
        { kPlayScene, { playSky, eveningSky } },
        { kStageScene, { playSky, eveningSky } },
        { "Scenes/Friends.json", { SkyOf("Scenes/Friends.json") } },
        { "Scenes/Gallery.json", { gallerySky } },
        { "Scenes/GalleryStage.json", { gallerySky } },
    };
}
} // namespace

// Every text a player reads keeps a contrast of 4.5:1 or more with what is
// behind it: a label straight on a level's sky (outlined title fonts bring
// their own edge), and the score, drawn in red by the session, on its black
// plate, whichever sky the play level has.
TEST_F(PlayContent, TextsReadAtFourAndAHalfToOneAgainstWhatIsBehindThem)
{
    const auto scenes = ScenesAndSkies();
    int checked = 0;
    for (const auto& [scene, skies] : scenes)
        for (const ObjectSource* root : GameObjectsOf(scene))
            for (const ObjectSource* object : Below(*root))
            {
                const ObjectSource* label = Component(*object, "TextLabel");
                if (label == nullptr || OnASprite(*object) || IsOutlined(Field(*label, "m_Font")))
                    continue;
                const std::vector<double> colour = ColourOf(label->fields.value("m_Color", Json()), { 1, 1, 1 });
                for (const std::vector<double>& sky : skies)
                    EXPECT_GE(ContrastOf(colour, sky), 4.5) << scene << " " << object->label;
                ++checked;
            }
    EXPECT_GE(checked, 20);

    // The scores: red text on a plate drawn in one paint, behind the text
    // and round it.
    const std::vector<double> red = { 1, 0, 0 };
    for (const char* scene : { "Scenes/Play.json", "Scenes/Gallery.json" })
    {
        const ObjectSource* score = Named(scene, "Score");
        const ObjectSource* plate = Named(scene, "Score Plate");
        ASSERT_TRUE(score != nullptr && plate != nullptr) << scene;
        EXPECT_NE(nullptr, Component(*score, "TextMeshFitter")) << scene << ": the score stays centred on its plate";
        const ObjectSource* sliced = Component(*plate, "SlicedSprite");
        ASSERT_NE(nullptr, sliced) << scene;
        double x = 0, y = 0, sx = 1, sy = 1, px = 0, py = 0, psx = 1, psy = 1;
        Placement(*score, x, y, sx, sy);
        Placement(*plate, px, py, psx, psy);
        const double plateWidth = sliced->fields.value("m_Width", 0.0), plateHeight = sliced->fields.value("m_Height", 0.0);
        EXPECT_TRUE(x > px && x < px + plateWidth && y > py && y <= py + plateHeight) << scene << ": the score's place is on its plate";
        EXPECT_GT(Vector3Of(*Component(*plate, "Transform"), "m_LocalPosition", 0.0)[2],
            Vector3Of(*Component(*score, "Transform"), "m_LocalPosition", 0.0)[2]) << scene << ": the plate is behind the score";
        double width = 0, height = 0;
        ASSERT_TRUE(SpriteSize(*plate, Field(*sliced, "m_SpriteName"), width, height));
        std::ifstream svg(kPlayContent + "/Art/Ui/" + Field(*sliced, "m_SpriteName") + ".svg");
        const std::string drawing((std::istreambuf_iterator<char>(svg)), std::istreambuf_iterator<char>());
        std::set<std::string> paints;
        const std::regex fill("fill=\"#([0-9A-Fa-f]{6})\"");
        for (auto it = std::sregex_iterator(drawing.begin(), drawing.end(), fill); it != std::sregex_iterator(); ++it)
            paints.insert((*it)[1]);
        ASSERT_EQ(1u, paints.size()) << scene << ": one paint";
        const unsigned rgb = static_cast<unsigned>(std::stoul(*paints.begin(), nullptr, 16));
        const std::vector<double> paint = { ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0 };
        EXPECT_GE(ContrastOf(red, paint), 4.5) << scene;
    }
}

namespace
{
// ---- What a text stands on: the looks of the sprites behind it ----

// The paint of a drawing's face: the fill of the topmost rectangle that
// covers at least half the drawing each way (a button's face above its
// shadow, a panel's inside within its edge); none when the drawing has no
// such opaque face (an icon, a see-through key).
bool FacePaint(const std::string& drawing, std::vector<double>& paint)
{
    std::smatch size;
    if (!std::regex_search(drawing, size, std::regex("width=\"([0-9.]+)\" height=\"([0-9.]+)\"")))
        return false;
    const double width = std::stod(size[1]), height = std::stod(size[2]);
    bool found = false;
    const std::regex rect("<rect ([^>]*)/>");
    for (auto it = std::sregex_iterator(drawing.begin(), drawing.end(), rect); it != std::sregex_iterator(); ++it)
    {
        const std::string attributes = (*it)[1];
        std::smatch w, h, fill;
        if (!std::regex_search(attributes, w, std::regex("width=\"([0-9.]+)\"")) || !std::regex_search(attributes, h, std::regex("height=\"([0-9.]+)\"")))
            continue;
        if (std::stod(w[1]) < width / 2 || std::stod(h[1]) < height / 2)
            continue;
        if (attributes.find("opacity") != std::string::npos || !std::regex_search(attributes, fill, std::regex("fill=\"#([0-9A-Fa-f]{6})\"")))
        {
            found = false;
            continue;
        }
        const unsigned rgb = static_cast<unsigned>(std::stoul(fill[1], nullptr, 16));
        paint = { ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0 };
        found = true;
    }
    return found;
}

// A sprite's drawing, from the set's list, or from the planted drawings
// that stand in for some (by sprite name).
using PlantedDrawings = std::map<std::string, std::string>;

std::string DrawingOf(const ObjectSource& gameObject, const std::string& sprite, const PlantedDrawings& planted)
{
    const auto plantedIt = planted.find(sprite);
    if (plantedIt != planted.end())
        return plantedIt->second;
    for (const Json& entry : SpriteEntriesOf(gameObject.file, SpriteSetOf(gameObject)))
        if (entry.value("name", std::string()) == sprite && !entry.value("source", std::string()).empty())
        {
            std::ifstream svg(kPlayContent + "/" + entry.value("source", std::string()));
            return std::string((std::istreambuf_iterator<char>(svg)), std::istreambuf_iterator<char>());
        }
    return std::string();
}

// Every look a sprite object can show, by name: each frame of each clip of
// its animator (a button's Off and On, and On is also how a click button
// looks while pressed; a button that cannot be used is hidden, so there is
// no disabled look), or its sliced sprite. Only looks with an opaque face.
std::vector<std::pair<std::string, std::vector<double>>> LooksOf(const ObjectSource& gameObject, const PlantedDrawings& planted)
{
    std::vector<std::pair<std::string, std::vector<double>>> looks;
    std::set<std::string> sprites;
    if (const ObjectSource* animator = Component(gameObject, "SpriteAnimator"))
        for (const auto& [clip, entry] : SpriteClips(*animator))
            for (const std::string& frame : entry.frames)
                sprites.insert(frame);
    if (const ObjectSource* sliced = Component(gameObject, "SlicedSprite"))
        sprites.insert(Field(*sliced, "m_SpriteName"));
    for (const std::string& sprite : sprites)
    {
        std::vector<double> paint;
        if (FacePaint(DrawingOf(gameObject, sprite, planted), paint))
            looks.push_back({ sprite, paint });
    }
    return looks;
}

// The rectangle a sliced sprite draws, as the toolkit builds it: its size
// is its centre part's (the corners and edges of the sprite round it) or
// the whole, and its anchors place the whole (or its centre part) on its
// place, by even offsets.
ScreenRect SlicedRect(const ObjectSource& gameObject, const ObjectSource& sliced)
{
    double x = 0, y = 0, scaleX = 1, scaleY = 1;
    Placement(gameObject, x, y, scaleX, scaleY);
    double spriteWidth = 0, spriteHeight = 0;
    SpriteSize(gameObject, Field(sliced, "m_SpriteName"), spriteWidth, spriteHeight);
    const Json sliceMin = sliced.fields.value("m_SliceMin", Json::array({ 10, 20 }));
    const Json sliceMax = sliced.fields.value("m_SliceMax", Json::array({ 280, 70 }));
    const double lowX = sliceMin[0].get<double>(), lowY = sliceMin[1].get<double>();
    const double highX = spriteWidth - sliceMax[0].get<double>(), highY = spriteHeight - sliceMax[1].get<double>();
    const bool sizeIsCentre = sliced.fields.value("m_SizeIsCenterPart", true), anchorOnCentre = sliced.fields.value("m_AnchorOnCenterPart", false);
    double centreWidth = sliced.fields.value("m_Width", 100.0), centreHeight = sliced.fields.value("m_Height", 50.0);
    if (!sizeIsCentre)
    {
        centreWidth -= lowX + highX;
        centreHeight -= lowY + highY;
    }
    const double totalWidth = lowX + centreWidth + highX, totalHeight = lowY + centreHeight + highY;
    const auto snap = [](double value) { return std::floor(value / 2.0) * 2.0; };
    const double offsetX = snap(sliced.fields.value("m_HorizontalAnchor", 0) * 0.5 * (anchorOnCentre ? centreWidth : totalWidth));
    const double offsetY = snap(sliced.fields.value("m_VerticalAnchor", 0) * 0.5 * (anchorOnCentre ? centreHeight : totalHeight));
    const double left = (anchorOnCentre ? -lowX : 0.0) - offsetX, bottom = (anchorOnCentre ? -lowY : 0.0) - offsetY;
    return { x + scaleX * left, y + scaleY * bottom, x + scaleX * (left + totalWidth), y + scaleY * (bottom + totalHeight) };
}

// The rectangle of a sprite object's first look, when its drawing's size is
// known (a drawn sprite of the art's sets).
bool TrySpriteRect(const ObjectSource& gameObject, ScreenRect& rect)
{
    const ObjectSource* animator = Component(gameObject, "SpriteAnimator");
    if (animator == nullptr)
        return false;
    const Json clips = animator->fields.value("clips", Json::array());
    if (clips.empty() || clips[0].value("frames", Json::array()).empty())
        return false;
    double width = 0, height = 0;
    if (!SpriteSize(gameObject, clips[0]["frames"][0].value("spriteName", std::string()), width, height))
        return false;
    rect = SpriteRect(gameObject);
    return true;
}

// The texts of a scene that a player cannot read at 4.5:1: each label
// against the looks of every opaque sprite of its group whose rectangle
// holds the label's place (a button's caption against the button's every look, a
// text on a panel against the panel), else against each sky; labels in
// an outlined title font bring their own edge. `checked` counts the texts
// found on a sprite.
std::vector<std::string> UnreadableTexts(const std::string& scene, const std::vector<std::vector<double>>& skies, const PlantedDrawings& planted, int& checked)
{
    // Every game object of the scene once (the file lists children too).
    std::vector<const ObjectSource*> objects;
    std::set<const ObjectSource*> seen;
    for (const ObjectSource* root : GameObjectsOf(scene))
        for (const ObjectSource* object : Below(*root))
            if (seen.insert(object).second)
                objects.push_back(object);
    std::vector<std::pair<const ObjectSource*, ScreenRect>> sprites;
    for (const ObjectSource* object : objects)
    {
        if (const ObjectSource* sliced = Component(*object, "SlicedSprite"))
            sprites.push_back({ object, SlicedRect(*object, *sliced) });
        else
        {
            ScreenRect rect {};
            if (TrySpriteRect(*object, rect))
                sprites.push_back({ object, rect });
        }
    }
    std::vector<std::string> unreadable;
    for (const ObjectSource* object : objects)
    {
        const ObjectSource* label = Component(*object, "TextLabel");
        if (label == nullptr || IsOutlined(Field(*label, "m_Font")))
            continue;
        const std::vector<double> colour = ColourOf(label->fields.value("m_Color", Json()), { 1, 1, 1 });
        double x = 0, y = 0, scaleX = 1, scaleY = 1;
        Placement(*object, x, y, scaleX, scaleY);
        // What stands behind a text is of its own group: its fathers
        // (a button, a panel) and what its father holds beside it (a
        // row's panel); another group's button at the same place is
        // never shown with it.
        std::set<const ObjectSource*> group;
        const ObjectSource* father = FatherOf(*object);
        for (const ObjectSource* at = father; at != nullptr; at = FatherOf(*at))
            group.insert(at);
        if (father != nullptr)
            for (const ObjectSource* beside : Below(*father))
                group.insert(beside);
        bool onASprite = false;
        for (const auto& [sprite, rect] : sprites)
        {
            if (!group.count(sprite) || !(x > rect.left && x < rect.right && y > rect.bottom && y < rect.top))
                continue;
            for (const auto& [look, paint] : LooksOf(*sprite, planted))
            {
                onASprite = true;
                const double contrast = ContrastOf(colour, paint);
                if (contrast < 4.5)
                    unreadable.push_back(scene + " " + object->label + " on " + sprite->label + " (" + look + "): " + std::to_string(contrast));
            }
        }
        if (!onASprite)
            for (const std::vector<double>& sky : skies)
                if (ContrastOf(colour, sky) < 4.5)
                    unreadable.push_back(scene + " " + object->label + " on the sky: " + std::to_string(ContrastOf(colour, sky)));
        checked += onASprite ? 1 : 0;
    }
    return unreadable;
}

} // namespace

// Every text on a button or a panel reads against each look that button
// or panel can show: a caption in ink reads on the Off look and on the On
// look, which a toggle shows while on and a button while held down.
TEST_F(PlayContent, TextsOnButtonsAndPanelsReadAgainstEveryLookTheyShow)
{
    int checked = 0;
    for (const auto& [scene, skies] : ScenesAndSkies())
    {
        const std::vector<std::string> unreadable = UnreadableTexts(scene, skies, {}, checked);
        for (const std::string& text : unreadable)
            ADD_FAILURE() << text;
    }
    EXPECT_GE(checked, 25) << "texts on buttons and panels";

    // The check sees a dark caption on a dark green On look: the menu's
    // login toggles as they once were drawn.
    const PlantedDrawings planted = { { "ButtonOn",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"160\" height=\"48\" viewBox=\"0 0 160 48\">\n"
        "  <rect x=\"1\" y=\"3\" width=\"158\" height=\"44\" rx=\"16\" fill=\"#111A21\"/>\n"
        "  <rect x=\"1\" y=\"1\" width=\"158\" height=\"42\" rx=\"16\" fill=\"#258512\"/>\n</svg>\n" } };
    int plantedChecked = 0;
    const std::vector<std::string> unreadable = UnreadableTexts("Scenes/Menu.json", { SkyOf("Scenes/Menu.json") }, planted, plantedChecked);
    bool loginCaption = false;
    for (const std::string& text : unreadable)
        loginCaption = loginCaption || (text.find(Text("FacebookToggleButtonObject") + " Caption") != std::string::npos && text.find("(ButtonOn)") != std::string::npos);
    EXPECT_TRUE(loginCaption) << "the planted dark green look is not seen under the friends login's caption";
}

// The popup dialog opens over whatever level is showing: each of its texts
// stands on its own panel or button and reads there, never straight on
// what is behind (a white text over a white sky, as it once did over the
// showcase).
TEST_F(PlayContent, TheDialogsTextsStandOnItsOwnPanel)
{
    int checked = 0;
    const std::vector<std::string> unreadable = UnreadableTexts("Assets/Menus.json", { { 0, 0, 0 }, { 1, 1, 1 } }, {}, checked);
    EXPECT_EQ(std::vector<std::string>(), unreadable);
    EXPECT_GE(checked, 4) << "the title, the message and the two captions";
}

namespace
{
// The rectangle a one-line label draws with a text: centred on its place
// (alignment and anchor 1), else from its place, at its font's line height.
ScreenRect LabelRect(const ObjectSource& gameObject, const std::string& text)
{
    const ObjectSource* label = Component(gameObject, "TextLabel");
    EXPECT_NE(nullptr, label) << gameObject.label;
    if (label == nullptr)
        return {};
    const FontMetrics font = MetricsOf(Field(*label, "m_Font"));
    double x = 0, y = 0, scaleX = 1, scaleY = 1;
    Placement(gameObject, x, y, scaleX, scaleY);
    const double width = scaleX * font.Width(text), height = scaleY * font.lineHeight;
    const int alignment = label->fields.value("m_Alignment", 0), anchor = label->fields.value("m_VerticalAnchor", 0);
    const double left = x - width * alignment / 2.0, bottom = y - height * anchor / 2.0;
    return { left, bottom, left + width, bottom + height };
}
} // namespace

// What a player reads keeps clear of what moves or stands near it, and of
// the screen's edges: the pause menu's row beside the mascot; the
// tutorial's instruction above the highest ring a bounce draws (a high
// bounce's apex, in the lane's ring as the stage draws it); the screen
// titles, the instruction and the version label a few points inside the
// screen; every caption on its button; each login's status below it.
TEST_F(PlayContent, ThePauseRowTheTutorialBandAndTheTitlesKeepClear)
{
    const double kMargin = 4.0;
    // The pause row: its three buttons side by side, none over the mascot.
    const ObjectSource* body = Named(kPlayScene, "Body");
    ASSERT_NE(nullptr, body);
    const ScreenRect mascot = SpriteRect(*body);
    std::vector<std::pair<std::string, ScreenRect>> row;
    for (const char* button : { "ResumeButtonObject", "RestartButtonObject", "QuitButtonObject" })
    {
        const ObjectSource* object = Named(kPlayScene, Text(button));
        ASSERT_NE(nullptr, object) << button;
        row.push_back({ button, SpriteRect(*object) });
        EXPECT_FALSE(row.back().second.Overlaps(mascot)) << button << " reaches " << row.back().second.right << ", the mascot starts at " << mascot.left;
        EXPECT_GE(row.back().second.left, kMargin) << button;
    }
    for (size_t i = 0; i + 1 < row.size(); ++i)
        EXPECT_FALSE(row[i].second.Overlaps(row[i + 1].second)) << row[i].first << " and " << row[i + 1].first;

    // The tutorial's instruction, the whole width of the screen at its line,
    // above the ring of a ball at the top of a high bounce.
    const ObjectSource* instruction = Named(kPlayScene, "Instruction");
    ASSERT_NE(nullptr, instruction);
    const ScreenRect band = LabelRect(*instruction, "");
    const ObjectSource* camera = nullptr;
    const ObjectSource* session = nullptr;
    for (const ObjectSource* root : GameObjectsOf(kPlayScene))
        for (const ObjectSource* object : Below(*root))
        {
            if (camera == nullptr && Component(*object, "Camera") != nullptr)
                camera = object;
            if (session == nullptr && Component(*object, "GameSession") != nullptr)
                session = Component(*object, "GameSession");
        }
    ASSERT_TRUE(camera != nullptr && session != nullptr);
    const ObjectSource* lens = Component(*camera, "Camera");
    ASSERT_TRUE(lens->fields.value("orthographic", false)) << "the play camera looks straight on";
    const double halfHeight = lens->fields.value("orthographic size", 5.0);
    const double cameraY = Vector3Of(*Component(*camera, "Transform"), "m_LocalPosition", 0.0)[1];
    const double apex = session->fields.value("floorHeight", 0.0) + session->fields.value("jumpHeight", 7.0);
    const double apexY = (apex - (cameraY - halfHeight)) / (2.0 * halfHeight) * kScreenHeight;
    // The ring: the stage's ball marker, scaled as the ball scales it on a
    // screen of 3:2 (4/3 of the height over the width), centred on the ball.
    const ObjectSource* marker = Named(kStageScene, Text("FirstBallMarkerName"));
    ASSERT_NE(nullptr, marker);
    const ScreenRect markerRect = SpriteRect(*marker);
    const double ringHalf = (markerRect.top - markerRect.bottom) * (1.3333 * kScreenHeight / kScreenWidth) / 2.0;
    EXPECT_LT(apexY + ringHalf, band.bottom) << "a high bounce's ring reaches " << apexY + ringHalf << ", the instruction's line starts at " << band.bottom;
    // Each instruction clear of the pause button and the score's plate
    // beside it at the top.
    const ObjectSource* pause = Named(kPlayScene, Text("PauseButtonObject"));
    const ObjectSource* plate = Named(kPlayScene, "Score Plate");
    ASSERT_TRUE(pause != nullptr && plate != nullptr);
    const ScreenRect pauseRect = SpriteRect(*pause);
    const ScreenRect plateRect = SlicedRect(*plate, *Component(*plate, "SlicedSprite"));
    int instructions = 0;
    for (const auto& [identifier, text] : Sources().literals.texts)
        if (identifier.rfind("Tutorial", 0) == 0 && identifier.size() > 4 && identifier.compare(identifier.size() - 4, 4, "Text") == 0)
        {
            ++instructions;
            const ScreenRect line = LabelRect(*instruction, text);
            EXPECT_FALSE(line.Overlaps(pauseRect)) << "\"" << text << "\" runs " << line.left << ".." << line.right << ", the pause button from " << pauseRect.left;
            EXPECT_FALSE(line.Overlaps(plateRect)) << "\"" << text << "\" runs " << line.left << ".." << line.right << ", the score's plate to " << plateRect.right;
        }
    EXPECT_GE(instructions, 8);

    // The titles and the texts at the edges, with the texts they show.
    struct Placed
    {
        std::string scene;
        std::string name;
        std::string text; // empty: the label's own
    };
    const Placed texts[] = {
        { "Scenes/Menu.json", "Menu Title", "" },
        { "Scenes/Menu.json", Text("ResetLabelObject"), Text("FirstRunReportTag") },
        { "Scenes/Friends.json", "Friends Title", "" },
        { kPlayScene, "Paused", "" },
        { kPlayScene, "Tutorial Done", "" },
        { kPlayScene, "Instruction", Text("TutorialLesson6Text") },
        { "Scenes/Intro.json", "Intro Title", "" },
    };
    for (const Placed& placed : texts)
    {
        const ObjectSource* object = Named(placed.scene, placed.name);
        ASSERT_NE(nullptr, object) << placed.name;
        const std::string text = placed.text.empty() ? Field(*Component(*object, "TextLabel"), "m_Text") : placed.text;
        const ScreenRect rect = LabelRect(*object, text);
        EXPECT_TRUE(rect.left >= kMargin && rect.right <= kScreenWidth - kMargin && rect.bottom >= kMargin && rect.top <= kScreenHeight - kMargin)
            << placed.scene << " " << placed.name << " \"" << text << "\": " << rect.left << ".." << rect.right << " x " << rect.bottom << ".." << rect.top;
    }

    // Every caption fits on its button.
    int captions = 0;
    for (const char* scene : { "Scenes/Menu.json", "Scenes/Play.json", "Scenes/Friends.json", "Scenes/Gallery.json" })
        for (const ObjectSource* root : GameObjectsOf(scene))
        {
            if (Component(*root, "InputButton") == nullptr || Component(*root, "SpriteAnimator") == nullptr)
                continue;
            const ScreenRect button = SpriteRect(*root);
            for (int child : root->children)
                if (const ObjectSource* label = Component(At(child), "TextLabel"))
                {
                    ++captions;
                    const ScreenRect caption = LabelRect(At(child), Field(*label, "m_Text"));
                    // A switch's caption stands below it, not on it.
                    if ((caption.bottom + caption.top) / 2.0 < button.bottom)
                        continue;
                    EXPECT_TRUE(caption.left >= button.left && caption.right <= button.right)
                        << scene << " \"" << Field(*label, "m_Text") << "\" runs " << caption.left << ".." << caption.right << " on its button's "
                        << button.left << ".." << button.right;
                }
        }
    EXPECT_GE(captions, 20);

    // Each login's status line stands below its own toggle, nearer it than
    // the other's.
    for (const auto& [toggle, status] : { std::pair<const char*, const char*> { "FacebookToggleButtonObject", "FacebookStatusLabelObject" },
             { "TwitterToggleButtonObject", "TwitterStatusLabelObject" } })
    {
        const ObjectSource* button = Named("Scenes/Menu.json", Text(toggle));
        const ObjectSource* line = Named("Scenes/Menu.json", Text(status));
        ASSERT_TRUE(button != nullptr && line != nullptr) << toggle;
        const ScreenRect buttonRect = SpriteRect(*button);
        const ScreenRect lineRect = LabelRect(*line, Text("DisconnectedText"));
        const double middle = (lineRect.left + lineRect.right) / 2.0;
        EXPECT_TRUE(middle > buttonRect.left && middle < buttonRect.right && lineRect.top <= buttonRect.bottom && lineRect.top > buttonRect.bottom - 16.0)
            << status << " is not right below " << toggle;
        EXPECT_TRUE(lineRect.left >= kMargin && lineRect.right <= kScreenWidth - kMargin) << status;
    }
}

namespace
{
// ---- What a player sees: every text against the screen's edges, against
// its button, and against every sprite drawn with it as the animations
// move either ----

// The ink of one line of text drawn in a font by a label at (x, y) of the
// screen with its scale, laid out as the toolkit's bitmap font does: the
// line aligned by the pen's width (alignment 0 left, 1 centre, 2 right),
// its line box placed by the vertical anchor (0 above the place, 1 centred,
// 2 below), each glyph's ink from the pen.
ScreenRect InkOf(const std::string& fontReference, const std::string& text, int alignment, int anchor, double x, double y, double scaleX, double scaleY)
{
    const InkFont& font = InkFontOf(fontReference);
    int width = 0;
    for (unsigned char c : text)
    {
        const auto it = font.glyphs.find(c);
        width += it != font.glyphs.end() ? it->second.advance : 0;
    }
    const int shift = alignment == 1 ? -width / 2 : alignment == 2 ? -width : 0;
    const double offset = anchor == 0 ? font.lineHeight : anchor == 1 ? std::floor(font.lineHeight / 2.0 + 0.5) : 0.0;
    double left = 1e9, right = -1e9, bottom = 1e9, top = -1e9;
    int pen = shift;
    for (unsigned char c : text)
    {
        const auto it = font.glyphs.find(c);
        if (it == font.glyphs.end())
            continue;
        const InkGlyph& g = it->second;
        if (g.w > 0 && g.h > 0)
        {
            left = std::min(left, double(pen + g.shiftX));
            right = std::max(right, double(pen + g.shiftX + g.w));
            top = std::max(top, offset - g.shiftY);
            bottom = std::min(bottom, offset - g.shiftY - g.h);
        }
        pen += g.advance;
    }
    if (left > right)
        return { x, y, x, y };
    return { x + scaleX * left, y + scaleY * bottom, x + scaleX * right, y + scaleY * top };
}

// A text as a truncating label shows it: cut where it and three dots still
// fit its width, the dots added, once it is wider than that (as the
// toolkit's font cuts it).
std::string Truncated(const InkFont& font, const std::string& text, int maxWidth)
{
    const auto advance = [&font](unsigned char c) {
        const auto it = font.glyphs.find(c);
        return it != font.glyphs.end() ? it->second.advance : 0;
    };
    int width = 0;
    size_t cut = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        width += advance(static_cast<unsigned char>(text[i]));
        if (width + 3 * advance('.') <= maxWidth)
            cut = i;
        if (width > maxWidth)
            return text.substr(0, cut + 1) + "...";
    }
    return text;
}

// The ink a label object draws with a text, in its own font unless another is named.
ScreenRect LabelInk(const ObjectSource& gameObject, const std::string& text, const std::string& font = std::string())
{
    const ObjectSource* label = Component(gameObject, "TextLabel");
    if (label == nullptr)
        return {};
    double x = 0, y = 0, scaleX = 1, scaleY = 1;
    Placement(gameObject, x, y, scaleX, scaleY);
    const std::string fontReference = font.empty() ? Field(*label, "m_Font") : font;
    const std::string shown = label->fields.value("m_Truncate", false) ? Truncated(InkFontOf(fontReference), text, label->fields.value("m_MaxWidth", 200)) : text;
    return InkOf(fontReference, shown, label->fields.value("m_Alignment", 0), label->fields.value("m_VerticalAnchor", 0), x, y, scaleX, scaleY);
}

// The part of a drawing that is painted, as fractions of its size from
// its bottom left corner: the bounds of its circles, ellipses, rectangles
// and paths (a path by its points), strokes included, leaving out shapes
// a player sees through (opacity under a half). A drawing it cannot read
// (a transform, a relative path) counts as painted whole.
void PaintedFractions(const std::string& drawing, double& left, double& bottom, double& right, double& top)
{
    left = bottom = 0.0;
    right = top = 1.0;
    std::smatch size;
    if (!std::regex_search(drawing, size, std::regex("width=\"([0-9.]+)\" height=\"([0-9.]+)\"")) || drawing.find("transform") != std::string::npos)
        return;
    const double width = std::stod(size[1]), height = std::stod(size[2]);
    auto number = [](const std::string& attributes, const char* name, double fallback) {
        std::smatch m;
        return std::regex_search(attributes, m, std::regex(std::string("(^|\\s)") + name + "=\"([-0-9.]+)\"")) ? std::stod(m[2]) : fallback;
    };
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    const std::regex shape("<(circle|ellipse|rect|path) ([^>]*)/?>");
    for (auto it = std::sregex_iterator(drawing.begin(), drawing.end(), shape); it != std::sregex_iterator(); ++it)
    {
        const std::string kind = (*it)[1], attributes = (*it)[2];
        const bool stroked = attributes.find("stroke=\"") != std::string::npos && attributes.find("stroke=\"none\"") == std::string::npos;
        const bool filled = attributes.find("fill=\"none\"") == std::string::npos;
        if ((!stroked && !filled) || number(attributes, "opacity", 1.0) < 0.5 || (!stroked && number(attributes, "fill-opacity", 1.0) < 0.5))
            continue;
        const double grow = stroked ? number(attributes, "stroke-width", 1.0) / 2.0 : 0.0;
        double a = 0, b = 0, c = 0, d = 0;
        if (kind == "circle")
        {
            const double r = number(attributes, "r", 0.0);
            a = number(attributes, "cx", 0.0) - r, c = number(attributes, "cx", 0.0) + r;
            b = number(attributes, "cy", 0.0) - r, d = number(attributes, "cy", 0.0) + r;
        }
        else if (kind == "ellipse")
        {
            a = number(attributes, "cx", 0.0) - number(attributes, "rx", 0.0), c = number(attributes, "cx", 0.0) + number(attributes, "rx", 0.0);
            b = number(attributes, "cy", 0.0) - number(attributes, "ry", 0.0), d = number(attributes, "cy", 0.0) + number(attributes, "ry", 0.0);
        }
        else if (kind == "rect")
        {
            a = number(attributes, "x", 0.0), c = a + number(attributes, "width", width);
            b = number(attributes, "y", 0.0), d = b + number(attributes, "height", height);
        }
        else
        {
            std::smatch path;
            if (!std::regex_search(attributes, path, std::regex("d=\"([^\"]*)\"")) || std::regex_search(std::string(path[1]), std::regex("[a-zHVAS]")))
                return;
            std::vector<double> values;
            const std::string d2 = path[1];
            const std::regex value("-?[0-9.]+");
            for (auto v = std::sregex_iterator(d2.begin(), d2.end(), value); v != std::sregex_iterator(); ++v)
                values.push_back(std::stod((*v)[0]));
            if (values.size() < 2 || values.size() % 2 != 0)
                return;
            a = b = 1e9;
            c = d = -1e9;
            for (size_t i = 0; i + 1 < values.size(); i += 2)
            {
                a = std::min(a, values[i]), c = std::max(c, values[i]);
                b = std::min(b, values[i + 1]), d = std::max(d, values[i + 1]);
            }
        }
        x0 = std::min(x0, a - grow), x1 = std::max(x1, c + grow);
        y0 = std::min(y0, b - grow), y1 = std::max(y1, d + grow);
    }
    if (x0 > x1)
        return;
    // The drawing's y runs down; the screen's up.
    left = std::max(0.0, x0 / width), right = std::min(1.0, x1 / width);
    bottom = std::max(0.0, 1.0 - y1 / height), top = std::min(1.0, 1.0 - y0 / height);
}

// A sprite rectangle cut to the painted part of the object's first look.
ScreenRect Painted(const ObjectSource& gameObject, const ScreenRect& box)
{
    const ObjectSource* animator = Component(gameObject, "SpriteAnimator");
    if (animator == nullptr)
        return box;
    const Json clips = animator->fields.value("clips", Json::array());
    if (clips.empty() || clips[0].value("frames", Json::array()).empty())
        return box;
    // Each sprite's painted part is read once: the checks ask at every step of the clips.
    static std::map<std::string, std::vector<double>> known;
    const std::string sprite = clips[0]["frames"][0].value("spriteName", std::string());
    const std::string key = std::to_string(gameObject.file) + " " + SpriteSetOf(gameObject) + " " + sprite;
    auto it = known.find(key);
    if (it == known.end())
    {
        double l = 0, b = 0, r = 1, t = 1;
        PaintedFractions(DrawingOf(gameObject, sprite, {}), l, b, r, t);
        it = known.emplace(key, std::vector<double> { l, b, r, t }).first;
    }
    const double l = it->second[0], b = it->second[1], r = it->second[2], t = it->second[3];
    const double w = box.right - box.left, h = box.top - box.bottom;
    return { box.left + l * w, box.bottom + b * h, box.left + r * w, box.bottom + t * h };
}

// One text or sprite as a player may see it: what it is, where it draws,
// and the states of the play screen it is seen in, a letter each ("" for
// all). Two things that share no state are never seen together.
struct Seen
{
    std::string what;
    ScreenRect rect;
    std::string group;
    // The label that draws a text (its texts are shown one at a time).
    const ObjectSource* source = nullptr;
    // A popup's text bursts over the play field, where the balls pass; a
    // ball's ring passes through it.
    bool popup = false;
    bool passing = false;
};

struct Screenful
{
    std::vector<Seen> texts;
    std::vector<Seen> sprites;
};

std::string Describe(const ScreenRect& r)
{
    char text[96];
    std::snprintf(text, sizeof(text), "%.1f..%.1f x %.1f..%.1f", r.left, r.right, r.bottom, r.top);
    return text;
}

bool SeenTogether(const Seen& a, const Seen& b)
{
    return a.group.empty() || b.group.empty() || a.group.find_first_of(b.group) != std::string::npos;
}

// A rectangle grown by a margin on every side.
ScreenRect Around(const ScreenRect& r, double margin)
{
    return { r.left - margin, r.bottom - margin, r.right + margin, r.top + margin };
}

// What a player would see wrong: a text past the screen's edges (with a
// margin); a text that a sprite seen with it covers, runs into or comes
// within a margin of; and two texts seen together that cross or nearly
// touch. A sprite that holds a text whole is what the text stands on (a
// button, a panel, a plate), which the contrast checks judge; any other
// overlap hides part of the text, and a text that nearly touches its
// neighbour reads as one with it.
std::vector<std::string> LayoutFaults(const Screenful& screen)
{
    const double kEdge = 4.0;
    const double kNeighbour = 3.0;
    std::vector<std::string> faults;
    for (size_t i = 0; i < screen.texts.size(); ++i)
    {
        const Seen& text = screen.texts[i];
        const ScreenRect& t = text.rect;
        if (t.left < kEdge || t.right > kScreenWidth - kEdge || t.bottom < kEdge || t.top > kScreenHeight - kEdge)
            faults.push_back(text.what + " reaches past the screen's edge: " + Describe(t));
        std::set<std::string> named;
        for (const Seen& sprite : screen.sprites)
        {
            if (!SeenTogether(text, sprite) || (text.popup && sprite.passing))
                continue;
            const ScreenRect& s = sprite.rect;
            if (!s.Overlaps(Around(t, kNeighbour)))
                continue;
            if (s.left <= t.left && s.right >= t.right && s.bottom <= t.bottom && s.top >= t.top)
                continue;
            // An animated sprite once, at the first step that comes near
            // (and at the first that runs into it).
            if (named.insert(sprite.what.substr(0, sprite.what.find(" at ")) + (s.Overlaps(t) ? " over" : " near")).second)
                faults.push_back(text.what + " " + Describe(t) + (s.Overlaps(t) ? " runs into " : " nearly touches ") + sprite.what + " " + Describe(s));
        }
        for (size_t j = i + 1; j < screen.texts.size(); ++j)
        {
            const Seen& other = screen.texts[j];
            if ((text.source != nullptr && text.source == other.source) || !SeenTogether(text, other))
                continue;
            if (other.rect.Overlaps(Around(t, kNeighbour)))
                faults.push_back(text.what + " " + Describe(t) + (other.rect.Overlaps(t) ? " runs into " : " nearly touches ") + other.what + " " +
                                 Describe(other.rect));
        }
    }
    return faults;
}

// Curves of an animation clip: (time, value) keys with their slopes.
struct CurveKey
{
    double time = 0;
    std::vector<double> value, inSlope, outSlope;
};

std::vector<CurveKey> CurveKeys(const Json& curve)
{
    std::vector<CurveKey> keys;
    for (const Json& key : curve.value("m_Curve", Json::array()))
    {
        CurveKey k;
        k.time = key.value("time", 0.0);
        for (const Json& v : key.value("value", Json::array()))
            k.value.push_back(v.get<double>());
        k.inSlope = std::vector<double>(k.value.size(), 0.0);
        k.outSlope = k.inSlope;
        for (size_t i = 0; i < k.value.size() && key.contains("inSlope") && key["inSlope"].is_array(); ++i)
            k.inSlope[i] = key["inSlope"][i].get<double>();
        for (size_t i = 0; i < k.value.size() && key.contains("outSlope") && key["outSlope"].is_array(); ++i)
            k.outSlope[i] = key["outSlope"][i].get<double>();
        keys.push_back(k);
    }
    return keys;
}

// A curve's value at a time, as the player evaluates it between two keys
// (cubic Hermite by the keys' slopes), held before the first and after the last.
std::vector<double> CurveAt(const std::vector<CurveKey>& keys, double time)
{
    if (keys.empty())
        return {};
    if (time <= keys.front().time)
        return keys.front().value;
    if (time >= keys.back().time)
        return keys.back().value;
    size_t i = 0;
    while (keys[i + 1].time < time)
        ++i;
    const CurveKey& a = keys[i];
    const CurveKey& b = keys[i + 1];
    const double span = b.time - a.time, s = (time - a.time) / span;
    const double h00 = 2 * s * s * s - 3 * s * s + 1, h10 = s * s * s - 2 * s * s + s, h01 = -2 * s * s * s + 3 * s * s, h11 = s * s * s - s * s;
    std::vector<double> value(a.value.size());
    for (size_t c = 0; c < value.size(); ++c)
        value[c] = h00 * a.value[c] + h10 * span * a.outSlope[c] + h01 * b.value[c] + h11 * span * b.inSlope[c];
    return value;
}

// The object a clip's path names below the animated object.
const ObjectSource* AtPath(const ObjectSource& animated, const std::string& path)
{
    const ObjectSource* at = &animated;
    std::stringstream parts(path);
    std::string part;
    while (at != nullptr && std::getline(parts, part, '/'))
    {
        const ObjectSource* next = nullptr;
        for (int child : at->children)
            if (Name(At(child)) == part)
                next = &At(child);
        at = next;
    }
    return at;
}

// A sprite object's rectangle with one object of the way up to the root
// moved to a local position and scale (as a clip puts it), turns left out.
ScreenRect MovedSpriteRect(const ObjectSource& sprite, const ObjectSource* moved, const std::vector<double>& position, const std::vector<double>& scale)
{
    double x = 0, y = 0, scaleX = 1, scaleY = 1;
    std::vector<const ObjectSource*> chain;
    for (const ObjectSource* at = &sprite; at != nullptr; at = FatherOf(*at))
        chain.insert(chain.begin(), at);
    for (size_t i = 0; i < chain.size(); ++i)
    {
        const ObjectSource* transform = Component(*chain[i], "Transform");
        std::vector<double> p = transform ? Vector3Of(*transform, "m_LocalPosition", 0.0) : std::vector<double>(3, 0.0);
        std::vector<double> s = transform ? Vector3Of(*transform, "m_LocalScale", 1.0) : std::vector<double>(3, 1.0);
        if (chain[i] == moved)
        {
            if (position.size() >= 2)
                p = position;
            if (scale.size() >= 2)
                s = scale;
        }
        if (i == 0)
        {
            scaleX = s[0];
            scaleY = s[1];
            continue;
        }
        x += scaleX * p[0];
        y += scaleY * p[1];
        scaleX *= s[0];
        scaleY *= s[1];
    }
    const ScreenRect still = SpriteRect(sprite);
    double sx0 = 0, sy0 = 0, ssx = 1, ssy = 1;
    Placement(sprite, sx0, sy0, ssx, ssy);
    // The sprite's size and anchors as it stands, moved and scaled as the clip puts it.
    const double width = (still.right - still.left) / ssx * scaleX, height = (still.top - still.bottom) / ssy * scaleY;
    const double left = x + (still.left - sx0) / ssx * scaleX, bottom = y + (still.bottom - sy0) / ssy * scaleY;
    return { left, bottom, left + width, bottom + height };
}

// Every place each sprite below an animated object takes at every step
// (1/60 s) of every clip its Animation can play that moves an object on
// the sprite's way up. A sprite scaled to nothing is not drawn.
void AddAnimatedSprites(const ObjectSource& animated, const std::string& group, std::vector<Seen>& sprites)
{
    const ObjectSource* animation = Component(animated, "Animation");
    if (animation == nullptr)
        return;
    for (const ObjectSource* clip : AnimationClipsOf(*animation))
    {
        std::map<std::string, std::pair<std::vector<CurveKey>, std::vector<CurveKey>>> curves;
        double end = 0.0;
        for (const char* kind : { "m_PositionCurves", "m_ScaleCurves" })
            for (const Json& curve : clip->fields.value(kind, Json::array()))
            {
                std::vector<CurveKey> keys = CurveKeys(curve.value("curve", Json::object()));
                if (!keys.empty())
                    end = std::max(end, keys.back().time);
                auto& entry = curves[curve.value("path", std::string())];
                (std::string(kind) == "m_PositionCurves" ? entry.first : entry.second) = keys;
            }
        for (const auto& [path, pair] : curves)
        {
            const ObjectSource* moved = AtPath(animated, path);
            if (moved == nullptr)
                continue;
            for (const ObjectSource* object : Below(*moved))
            {
                ScreenRect probe;
                if (!TrySpriteRect(*object, probe))
                    continue;
                for (int step = 0; step <= static_cast<int>(std::ceil(end * 60.0)); ++step)
                {
                    const double time = std::min(end, step / 60.0);
                    const std::vector<double> position = CurveAt(pair.first, time);
                    const std::vector<double> scale = CurveAt(pair.second, time);
                    if (scale.size() >= 2 && (scale[0] == 0.0 || scale[1] == 0.0))
                        continue;
                    const ScreenRect rect = Painted(*object, MovedSpriteRect(*object, moved, position, scale));
                    char when[64];
                    std::snprintf(when, sizeof(when), " at %.2f s of ", time);
                    sprites.push_back({ Name(*object) + when + Field(*clip, "m_Name"), rect, group });
                }
            }
        }
    }
}
} // namespace

namespace
{
// The longest score a label is laid out for: five digits (a long game's
// combinations reach that), each the widest digit of the label's font.
constexpr int kScoreDigits = 5;

std::vector<std::string> Numbers(const ObjectSource& label, const std::string& prefix, int digits, const std::string& suffix = std::string())
{
    const InkFont& font = InkFontOf(Field(*Component(label, "TextLabel"), "m_Font"));
    char widest = '0';
    for (char digit = '0'; digit <= '9'; ++digit)
    {
        const auto it = font.glyphs.find(static_cast<unsigned char>(digit));
        const auto best = font.glyphs.find(static_cast<unsigned char>(widest));
        if (it != font.glyphs.end() && (best == font.glyphs.end() || it->second.advance > best->second.advance))
            widest = digit;
    }
    return { prefix + std::string(static_cast<size_t>(digits), widest) + suffix };
}

// A name from the friends service: any length (a label that shows one
// cuts it to its width).
const std::string kLongName = "Maximilian Wolfgang von Hohenberg-Lichtenstein";

bool Has(const std::string& scene, const char* script)
{
    for (const ObjectSource* root : GameObjectsOf(scene))
        for (const ObjectSource* object : Below(*root))
            if (Component(*object, script) != nullptr)
                return true;
    return false;
}

// The play level and the levels like it: the play screen's level.
bool IsPlayLevel(const std::string& scene)
{
    static std::map<std::string, bool> known;
    const auto it = known.find(scene);
    return it != known.end() ? it->second : (known[scene] = Has(scene, "PlayScreen"));
}

// The popup that shows a label (the label is its named child), if any.
const ObjectSource* PopupOf(const ObjectSource& label, std::string& script)
{
    const ObjectSource* father = FatherOf(label);
    for (const char* kind : { "ComboTitlePopup", "MessagePopup" })
        if (father != nullptr && Name(label) == Text("LabelChildName") && Component(*father, kind) != nullptr)
        {
            script = kind;
            return father;
        }
    return nullptr;
}

// The texts scripts write into labels whose own text is empty or only a
// start, by the label's object name, each as long as it can be: each is
// checked as it reads.
std::vector<std::string> ScriptTexts(const std::string& scene, const ObjectSource& label)
{
    const std::string object = Name(label);
    std::vector<std::string> texts;
    std::string popup;
    if (PopupOf(label, popup) != nullptr)
    {
        if (popup == "MessagePopup")
            return { Text("OneBallLeftMessage") };
        // Combination 4 shows its name as its title.
        for (int i = 1; i <= 21; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "Combo%02dTitle", i);
            if (!Sources().literals.texts.count(name))
                std::snprintf(name, sizeof(name), "Combo%02dName", i);
            texts.push_back(Text(name));
        }
        return texts;
    }
    if (Component(label, "PointsPopup") != nullptr)
        return Numbers(label, Text("PulsePositivePrefix"), 4);
    if (IsPlayLevel(scene))
    {
        if (object == "Instruction")
        {
            for (const auto& [identifier, text] : Sources().literals.texts)
                if (identifier.rfind("Tutorial", 0) == 0 && identifier.size() > 4 && identifier.compare(identifier.size() - 4, 4, "Text") == 0)
                    texts.push_back(text);
        }
        else if (object == Text("ScoreLabelObject"))
        {
            texts = Numbers(label, Text("NewBestScorePrefix"), kScoreDigits);
            texts.push_back(Numbers(label, Text("ScorePrefix"), kScoreDigits)[0]);
        }
        else if (object == Text("FacebookTextLabelObject"))
            texts = Numbers(label, Text("ShareTextPrefix"), kScoreDigits, Text("FacebookShareSuffix"));
        else if (object == Text("TwitterTextLabelObject"))
            texts = Numbers(label, Text("ShareTextPrefix"), kScoreDigits, Text("TwitterShareSuffix"));
    }
    else if (scene == "Scenes/Menu.json")
    {
        if (object == Text("FacebookStatusLabelObject") || object == Text("TwitterStatusLabelObject"))
            texts = { Text("ConnectedText"), Text("DisconnectedText"), Text("FetchingUserText") };
        else if (object == Text("SwitchLabelObject"))
            texts = { Text("SwitchOnText"), Text("SwitchOffText") };
        else if (object == Text("ResetLabelObject"))
            texts = { Text("FirstRunReportTag") };
        else if (object == Text("FriendRowScoreName") && FatherOf(label) != nullptr && Component(*FatherOf(label), "HighscoreDisplay") != nullptr)
        {
            texts = Numbers(label, "", kScoreDigits);
            texts.push_back(Text("HighscorePlaceholderText"));
        }
    }
    else if (scene == "Scenes/Friends.json")
    {
        if (object == Text("FriendsStatusLabelName"))
            texts = { Text("FriendsLoadingText") + Text("LoadingDotText") + Text("LoadingDotText") + Text("LoadingDotText"), Text("FriendsNotConnectedText") };
        else if (object == Text("FriendRowRankName"))
            texts = Numbers(label, "", 2);
        else if (object == Text("FriendRowNameName"))
            texts = { kLongName };
        else if (object == Text("FriendRowScoreName"))
            texts = Numbers(label, Text("FriendScorePrefix"), kScoreDigits);
    }
    return texts;
}

// A popup's text as it grows and turns about the popup's place while a
// player reads it: t seconds in, it is 1 + t/2 times as large, turned by
// up to 25 degrees a second either way, and 1 - t opaque; its first half
// second, until it is half faded (the popup check holds its whole second
// inside the screen). The box of every place its ink takes.
ScreenRect GrownAndTurned(const ScreenRect& ink, const ObjectSource& popup)
{
    double px = 0, py = 0, sx = 1, sy = 1;
    Placement(popup, px, py, sx, sy);
    ScreenRect reach { 1e9, 1e9, -1e9, -1e9 };
    for (int step = 0; step <= 30; ++step)
        for (const double way : { -1.0, 1.0 })
        {
            const double t = step / 60.0, growth = 1.0 + 0.5 * t;
            const double turn = way * 25.0 * t * 3.14159265358979 / 180.0;
            for (const double cx : { ink.left, ink.right })
                for (const double cy : { ink.bottom, ink.top })
                {
                    const double dx = growth * (cx - px), dy = growth * (cy - py);
                    const double x = px + dx * std::cos(turn) - dy * std::sin(turn), y = py + dx * std::sin(turn) + dy * std::cos(turn);
                    reach = { std::min(reach.left, x), std::min(reach.bottom, y), std::max(reach.right, x), std::max(reach.top, y) };
                }
        }
    return reach;
}

// The objects scripts put away for good as their level starts.
bool PutAway(const ObjectSource& object)
{
    for (const ObjectSource* at = &object; at != nullptr; at = FatherOf(*at))
        for (const char* name : { "HiddenPanelObject", "ExtraPanelObject", "MenuHiddenObject", "StartHiddenObject1", "StartHiddenObject2" })
            if (Name(*at) == Text(name))
                return true;
    return false;
}

// Whether a clip of an Animation on the object or above it moves it (by
// its position or scale).
bool MovedByAClip(const ObjectSource& object)
{
    for (const ObjectSource* animated = &object; animated != nullptr; animated = FatherOf(*animated))
        if (const ObjectSource* animation = Component(*animated, "Animation"))
            for (const ObjectSource* clip : AnimationClipsOf(*animation))
                for (const char* kind : { "m_PositionCurves", "m_ScaleCurves" })
                    for (const Json& curve : clip->fields.value(kind, Json::array()))
                        if (AtPath(*animated, curve.value("path", std::string())) == &object)
                            return true;
    return false;
}

// The states of the play screen an object is seen in, one letter each
// ("" for every state): a game's play with its HUD (P; M once one of two
// players' balls is lost, when both have joined), the tutorial's lessons
// with it (L), paused (Z), the result (R) with one of its share panels
// over it (F, C: they stand in one place, and one opens at a time) and the
// tutorial's end (T), each shown by its panel group. The tutorial's
// instruction shows in its lessons and their pause, its pointers in its
// lessons; the stage's join buttons go as their players join, at the game
// over and at the tutorial's end.
using StateRoots = std::map<const ObjectSource*, std::string>;

std::string StatesOf(const ObjectSource& object, const StateRoots& roots)
{
    for (const ObjectSource* at = &object; at != nullptr; at = FatherOf(*at))
    {
        const auto root = roots.find(at);
        if (root != roots.end())
            return root->second;
        if (Name(*at) == Text("FirstJoinButtonName") || Name(*at) == Text("SecondJoinButtonName"))
            return "PLZ";
    }
    return std::string();
}

// The roots of a scene's play screen groups and share panels, with the
// states they are seen in.
StateRoots GroupRoots(const std::string& scene)
{
    StateRoots roots;
    for (const ObjectSource* object : GameObjectsOf(scene))
        if (const ObjectSource* screen = Component(*object, "PlayScreen"))
        {
            for (const auto& [field, states] : { std::pair<const char*, const char*> { "hudRoot", "PLM" }, { "pauseRoot", "Z" }, { "resultRoot", "RFC" }, { "tutorialRoot", "T" }, { "extraRoot1", "RFC" } })
            {
                const int at = Resolve(screen->file, Field(*screen, field));
                EXPECT_GE(at, 0) << field;
                if (at >= 0)
                    roots[&At(at)] = states;
            }
            for (const auto& [name, states] : { std::pair<const char*, const char*> { "FacebookPanelObject", "F" }, { "TwitterPanelObject", "C" } })
                if (const ObjectSource* panel = Named(scene, Text(name)))
                    roots[panel] = states;
        }
    for (const ObjectSource* root : GameObjectsOf(scene))
        for (const ObjectSource* object : Below(*root))
            if (const ObjectSource* trigger = Component(*object, "AnimationTrigger"))
            {
                roots[object] = "LZ";
                const int animation = Resolve(trigger->file, Field(*trigger, "animation"));
                if (animation >= 0)
                    roots[&At(At(animation).gameObject)] = "L";
            }
    return roots;
}

// The ring the stage draws around a ball at the top of a high bounce, in
// each lane, in the play overlay's points.
std::vector<Seen> HighestRings(const std::string& scene)
{
    const ObjectSource* camera = nullptr;
    const ObjectSource* session = nullptr;
    for (const ObjectSource* root : GameObjectsOf(scene))
        for (const ObjectSource* object : Below(*root))
        {
            if (camera == nullptr && Component(*object, "Camera") != nullptr)
                camera = object;
            if (session == nullptr && Component(*object, "GameSession") != nullptr)
                session = Component(*object, "GameSession");
        }
    if (camera == nullptr || session == nullptr)
    {
        ADD_FAILURE() << "the play level has no camera or session";
        return {};
    }
    const double halfHeight = Component(*camera, "Camera")->fields.value("orthographic size", 5.0);
    const double halfWidth = halfHeight * kScreenWidth / kScreenHeight;
    const std::vector<double> eye = Vector3Of(*Component(*camera, "Transform"), "m_LocalPosition", 0.0);
    const double apex = session->fields.value("floorHeight", 0.0) + session->fields.value("jumpHeight", 7.0);
    const double apexY = (apex - (eye[1] - halfHeight)) / (2.0 * halfHeight) * kScreenHeight;
    const ObjectSource* marker = Named(kStageScene, Text("FirstBallMarkerName"));
    if (marker == nullptr)
        return {};
    const ScreenRect markerRect = SpriteRect(*marker);
    // Scaled as the ball scales its marker on a screen of 3:2.
    const double ringHalf = (markerRect.top - markerRect.bottom) * (1.3333 * kScreenHeight / kScreenWidth) / 2.0;
    const double left = session->fields.value("leftLaneX", -1.0), spacing = session->fields.value("laneSpacing", 2.0);
    std::vector<Seen> rings;
    for (const double lane : { left, left + spacing })
    {
        const double x = (lane - (eye[0] - halfWidth)) / (2.0 * halfWidth) * kScreenWidth;
        rings.push_back({ "a ball's ring at the top of a high bounce", { x - ringHalf, apexY - ringHalf, x + ringHalf, apexY + ringHalf }, "", nullptr, false, true });
    }
    return rings;
}

// The card the scoreboard's screens (its leaderboard, its achievements)
// draw over the menu, a fixed margin inside the screen's edges: a text of
// the menu stands under it whole or clear of it, never cut by its edge.
constexpr double kScoreboardCardMargin = 10.0;

// What a player can see of a level (and the stage loaded beside it): each
// label with every text it shows (a popup's as it grows and turns), each
// sprite where it stands, each sprite an animation moves at every step of
// its clips, for a play level the balls' highest rings, and for the menu
// the scoreboard's card.
Screenful ScreenfulOf(const std::vector<std::string>& scenes)
{
    Screenful screen;
    bool play = false;
    for (const std::string& scene : scenes)
        play = play || IsPlayLevel(scene);
    for (const std::string& scene : scenes)
    {
        const StateRoots roots = GroupRoots(scene);
        for (const ObjectSource* object : GameObjectsOf(scene))
            {
                if (PutAway(*object))
                    continue;
                std::string group = StatesOf(*object, roots);
                if (Component(*object, "Animation") != nullptr)
                    AddAnimatedSprites(*object, group, screen.sprites);
                // A sprite a clip moves is where its clips put it; the others
                // below an animated object stand still.
                bool animated = false;
                for (const ObjectSource* at = object; at != nullptr && !animated; at = FatherOf(*at))
                    animated = MovedByAClip(*at);
                ScreenRect rect;
                const std::string name = Name(*object);
                const bool placedByBalls = name == Text("FirstBallMarkerName") || name == Text("SecondBallMarkerName") ||
                                           name == Text("FirstBallShadowName") || name == Text("SecondBallShadowName");
                if (!animated && !placedByBalls && TrySpriteRect(*object, rect))
                    screen.sprites.push_back({ name, Painted(*object, rect), group });
                if (const ObjectSource* sliced = Component(*object, "SlicedSprite"))
                    screen.sprites.push_back({ name, SlicedRect(*object, *sliced), group });
                const ObjectSource* label = Component(*object, "TextLabel");
                if (label == nullptr)
                    continue;
                std::vector<std::string> texts = ScriptTexts(scene, *object);
                if (texts.empty() && !Field(*label, "m_Text").empty())
                    texts.push_back(Field(*label, "m_Text"));
                std::string kind;
                const ObjectSource* popup = PopupOf(*object, kind);
                // The session's messages are normal play's: the gallery shows none.
                if (kind == "MessagePopup" && !play)
                    continue;
                // The play stage's popups come with a game's play: a
                // combination scores while the HUD is up, a ball is lost of two.
                const bool bursts = popup != nullptr || Component(*object, "PointsPopup") != nullptr;
                if (bursts && play)
                    group = kind == "MessagePopup" ? "M" : "PM";
                for (const std::string& text : texts)
                {
                    const ScreenRect ink = LabelInk(*object, text);
                    screen.texts.push_back({ scene + " " + name + " \"" + text + "\"", popup != nullptr ? GrownAndTurned(ink, *popup) : ink, group,
                                             object, bursts });
                }
            }
            if (IsPlayLevel(scene))
                for (const Seen& ring : HighestRings(scene))
                    screen.sprites.push_back(ring);
            if (Has(scene, "MenuScreen"))
                screen.sprites.push_back({ "the scoreboard's card", { kScoreboardCardMargin, kScoreboardCardMargin, kScreenWidth - kScoreboardCardMargin, kScreenHeight - kScoreboardCardMargin }, "" });
    }
    return screen;
}

// The levels as a player sees them: the play levels (the meadow's and the
// evening's) and the gallery levels (the small screen's and the others')
// with the stages loaded beside them.
const std::vector<std::vector<std::string>> kSeenTogether = {
    { "Scenes/Intro.json" },
    { "Scenes/Menu.json" },
    { kPlayScene, kStageScene },
    { "Scenes/PlayAlt.json", kStageScene },
    { "Scenes/Friends.json" },
    { "Scenes/Gallery.json", "Scenes/GalleryStage.json" },
    { "Scenes/GallerySmall.json", "Scenes/GalleryStage.json" },
};

// Every caption on its button with a margin: the ink of the caption inside
// the button's drawing, kMargin points clear of each side (the pill's
// rounded ends and its shadow below take the rest).
std::vector<std::string> CaptionFaults(const std::string& scene, const ObjectSource& button, const ObjectSource& caption, const std::string& text,
    const std::string& font = std::string())
{
    const double kSideMargin = 6.0, kEdgeMargin = 2.0;
    std::vector<std::string> faults;
    ScreenRect pill;
    if (!TrySpriteRect(button, pill))
        return faults;
    const ScreenRect ink = LabelInk(caption, text, font);
    // A switch's caption stands below it, not on it.
    if ((ink.bottom + ink.top) / 2.0 < pill.bottom)
        return faults;
    // The pill's face: above its shadow, a twelfth of its height.
    const double shadow = (pill.top - pill.bottom) / 12.0;
    if (ink.left < pill.left + kSideMargin || ink.right > pill.right - kSideMargin || ink.bottom < pill.bottom + shadow + kEdgeMargin ||
        ink.top > pill.top - kEdgeMargin)
        faults.push_back(scene + " \"" + text + "\" " + Describe(ink) + " on its button " + Describe(pill));
    return faults;
}

// The caption of every button of a scene, with its button.
std::vector<std::pair<const ObjectSource*, const ObjectSource*>> CaptionsOf(const std::string& scene)
{
    std::vector<std::pair<const ObjectSource*, const ObjectSource*>> captions;
    for (const ObjectSource* object : GameObjectsOf(scene))
    {
        if (Component(*object, "InputButton") == nullptr || Component(*object, "SpriteAnimator") == nullptr)
            continue;
        for (int child : object->children)
            if (Component(At(child), "TextLabel") != nullptr)
                captions.push_back({ object, &At(child) });
    }
    return captions;
}
} // namespace

// No text a player reads runs past the screen's edges or into a sprite
// seen with it, at any step of the animations that move the lesson
// pointers and the mascot, nor into the balls' rings at the top of a high
// bounce; texts that stand on a sprite (a caption on its button, a text on
// a panel) stand on it whole.
TEST_F(PlayContent, EveryTextKeepsClearOfTheEdgesAndOfEverySpriteSeenWithIt)
{
    size_t texts = 0, sprites = 0;
    for (const std::vector<std::string>& scenes : kSeenTogether)
    {
        const Screenful screen = ScreenfulOf(scenes);
        texts += screen.texts.size();
        sprites += screen.sprites.size();
        EXPECT_EQ(std::vector<std::string>(), LayoutFaults(screen)) << scenes[0];
    }
    EXPECT_GE(texts, 60u);
    EXPECT_GE(sprites, 500u);
}

// The same check finds the faults a player met: the lesson pointer on its
// old path (from the middle of the screen up through the instruction,
// seen with every group), a text moved past the screen's edge, the
// "Well done" line across the mascot.
TEST_F(PlayContent, TheLayoutCheckNamesThePlantedFaults)
{
    const Screenful shipped = ScreenfulOf({ kPlayScene, kStageScene });
    auto holds = [](const std::vector<std::string>& faults, const std::string& start, const std::string& part) {
        for (const std::string& fault : faults)
            if (fault.rfind(start, 0) == 0 && fault.find(part) != std::string::npos)
                return true;
        return false;
    };

    // The pointer's old path: the lessons at (240, 250), under no group.
    const ObjectSource* lessons = Named(kPlayScene, "Lessons");
    ASSERT_NE(nullptr, lessons);
    double x = 0, y = 0, scaleX = 1, scaleY = 1;
    Placement(*lessons, x, y, scaleX, scaleY);
    Screenful old = shipped;
    std::vector<Seen> moved;
    AddAnimatedSprites(*lessons, "", moved);
    ASSERT_FALSE(moved.empty());
    for (Seen& sprite : moved)
    {
        sprite.rect = { sprite.rect.left + 240.0 - x, sprite.rect.bottom + 250.0 - y, sprite.rect.right + 240.0 - x, sprite.rect.top + 250.0 - y };
        old.sprites.push_back(sprite);
    }
    const std::vector<std::string> oldFaults = LayoutFaults(old);
    const std::string instruction = kPlayScene + " Instruction \"" + Text("TutorialLesson2Text") + "\"";
    EXPECT_TRUE(holds(oldFaults, instruction, "runs into Pointer at ")) << ::testing::PrintToString(oldFaults);
    EXPECT_TRUE(holds(oldFaults, instruction, Text("TutorialLesson2Anim"))) << ::testing::PrintToString(oldFaults);

    // A text past the edge, and the tutorial's last line where it stood.
    const ObjectSource* done = Named(kPlayScene, "Tutorial Done");
    ASSERT_NE(nullptr, done);
    const std::string doneText = Field(*Component(*done, "TextLabel"), "m_Text");
    Screenful planted = shipped;
    const ScreenRect ink = LabelInk(*done, doneText);
    const double dx = 240.0 - (ink.left + ink.right) / 2.0;
    planted.texts.push_back({ "the last line centred", { ink.left + dx, ink.bottom, ink.right + dx, ink.top }, "" });
    planted.texts.push_back({ "a line moved right", { ink.left + 200.0, ink.bottom, ink.right + 200.0, ink.top }, "" });
    const std::vector<std::string> faults = LayoutFaults(planted);
    EXPECT_TRUE(holds(faults, "the last line centred", "runs into Body at ")) << ::testing::PrintToString(faults);
    EXPECT_TRUE(holds(faults, "a line moved right", "reaches past the screen's edge")) << ::testing::PrintToString(faults);
}

namespace
{
// The ink a label draws with a text moved by (dx, dy) and scaled by
// `scale` about its place, uncut.
ScreenRect LabelInkMoved(const ObjectSource& gameObject, const std::string& text, double dx, double dy, double scale = 1.0)
{
    const ObjectSource* label = Component(gameObject, "TextLabel");
    double x = 0, y = 0, scaleX = 1, scaleY = 1;
    Placement(gameObject, x, y, scaleX, scaleY);
    return InkOf(Field(*label, "m_Font"), text, label->fields.value("m_Alignment", 0), label->fields.value("m_VerticalAnchor", 0), x + dx, y + dy,
                 scaleX * scale, scaleY * scale);
}
} // namespace

// The check reads every text as long as it gets, against the texts seen
// with it and with room to its neighbours: each planted fault, put where a
// player met it, is named. The result's score at its old place and size
// with five digits; the points of a combination moved onto its title in
// the gallery; lesson 5's line where it stood, a point from the Pause
// pill; the version line where it stood, across the edge of the
// scoreboard's card; a friend's long name on a label that does not cut it.
TEST_F(PlayContent, TheLayoutCheckNamesTheTextsAPlayerMet)
{
    auto holds = [](const std::vector<std::string>& faults, const std::string& one, const std::string& other) {
        for (const std::string& fault : faults)
            if (fault.find(one) != std::string::npos && fault.find(other) != std::string::npos)
                return true;
        return false;
    };
    struct Case
    {
        std::vector<std::string> scenes;
        std::string object;
        std::string text;
        double dx, dy, scale;
        std::string fault;
    };
    const ObjectSource* scoreLabel = Named(kPlayScene, Text("ScoreLabelObject"));
    ASSERT_NE(nullptr, scoreLabel);
    const double scoreScale = Vector3Of(*Component(*scoreLabel, "Transform"), "m_LocalScale", 1.0)[0];
    const Case cases[] = {
        { { kPlayScene, kStageScene }, Text("ScoreLabelObject"), Text("NewBestScorePrefix") + "10000", 170.0 - 176.0, 0.0, 1.0 / scoreScale, "reaches past the screen's edge" },
        { { kPlayScene, kStageScene }, "Instruction", Text("TutorialLesson5Text"), 4.0, -1.0, 1.0, "nearly touches " + Text("PauseButtonObject") },
        { { "Scenes/Menu.json" }, Text("ResetLabelObject"), Text("FirstRunReportTag"), 0.0, -4.0, 1.0, "runs into the scoreboard's card" },
        { { "Scenes/Friends.json" }, Text("FriendRowNameName"), "Maximilian Wolfgang von Hohenberg", 0.0, 0.0, 1.0, "Scenes/Friends.json Score" },
    };
    for (const Case& c : cases)
    {
        Screenful screen = ScreenfulOf(c.scenes);
        const ObjectSource* object = Named(c.scenes[0], c.object);
        ASSERT_NE(nullptr, object) << c.object;
        std::string group;
        for (const Seen& text : screen.texts)
            if (text.source == object)
                group = text.group;
        screen.texts.push_back({ "planted", LabelInkMoved(*object, c.text, c.dx, c.dy, c.scale), group, object });
        const std::vector<std::string> faults = LayoutFaults(screen);
        EXPECT_TRUE(holds(faults, "planted", c.fault)) << c.object << " \"" << c.text << "\": " << ::testing::PrintToString(faults);
    }

    // A combination's points moved onto its title, as they stood in the
    // gallery: "Left Hander!" over its "+10".
    Screenful gallery = ScreenfulOf({ "Scenes/GallerySmall.json", "Scenes/GalleryStage.json" });
    Seen title;
    for (const Seen& text : gallery.texts)
        if (text.what.find("\"" + Text("Combo02Title") + "\"") != std::string::npos)
            title = text;
    const ObjectSource* points = Named("Scenes/GalleryStage.json", "Points");
    ASSERT_TRUE(!title.what.empty() && points != nullptr);
    double x = 0, y = 0, scaleX = 1, scaleY = 1;
    Placement(*points, x, y, scaleX, scaleY);
    const double dx = (title.rect.left + title.rect.right) / 2.0 - x, dy = (title.rect.bottom + title.rect.top) / 2.0 - y;
    gallery.texts.push_back({ "planted points", LabelInkMoved(*points, Text("PulsePositivePrefix") + "10", dx, dy), title.group, points, true });
    const std::vector<std::string> faults = LayoutFaults(gallery);
    EXPECT_TRUE(holds(faults, title.what, "runs into planted points")) << ::testing::PrintToString(faults);
}

// Every caption stands on its button's face with room on each side: the
// ink of its text inside the pill, clear of its rounded ends, its top
// edge and its shadow.
TEST_F(PlayContent, EveryCaptionStandsOnItsButtonWithAMargin)
{
    size_t captions = 0;
    for (const char* scene : { "Scenes/Menu.json", "Scenes/Play.json", "Scenes/PlayStage.json", "Scenes/Friends.json", "Scenes/Gallery.json", "Assets/Menus.json" })
        for (const auto& [button, caption] : CaptionsOf(scene))
        {
            ++captions;
            EXPECT_EQ(std::vector<std::string>(), CaptionFaults(scene, *button, *caption, Field(*Component(*caption, "TextLabel"), "m_Text")));
        }
    EXPECT_GE(captions, 25u);

    // Planted: a caption longer than its pill, and a caption in the body
    // font whose descender crosses the pill's lower edge.
    const ObjectSource* restart = Named(kPlayScene, Text("RestartButtonObject"));
    const ObjectSource* evening = Named("Scenes/Menu.json", "Evening");
    ASSERT_TRUE(restart != nullptr && evening != nullptr);
    EXPECT_EQ(1u, CaptionFaults(kPlayScene, *restart, At(restart->children[0]), "Restart the game").size());
    EXPECT_EQ(1u, CaptionFaults("Scenes/Menu.json", *evening, At(evening->children[0]), "Evening", "Assets/GameFonts:BodyFont").size());
}

// The friends' high-score screen has one name: its title reads as the
// menu's button that opens it and the result panel's.
TEST_F(PlayContent, TheFriendsScoresScreenIsCalledAsTheButtonsThatOpenIt)
{
    std::vector<std::pair<std::string, std::string>> names;
    const ObjectSource* title = Named("Scenes/Friends.json", "Friends Title");
    ASSERT_NE(nullptr, title);
    names.push_back({ "the title", Field(*Component(*title, "TextLabel"), "m_Text") });
    for (const ObjectSource* object : GameObjectsOf("Scenes/Menu.json"))
        if (const ObjectSource* button = Component(*object, "InputButton"))
            if (Field(*button, "TargetSpec") == "MenuScreen.GoToHighscores")
                for (int child : object->children)
                    if (const ObjectSource* label = Component(At(child), "TextLabel"))
                        names.push_back({ "the menu's button", Field(*label, "m_Text") });
    const ObjectSource* leaderboard = Named(kPlayScene, Text("LeaderboardButtonObject"));
    ASSERT_NE(nullptr, leaderboard);
    for (int child : leaderboard->children)
        if (const ObjectSource* label = Component(At(child), "TextLabel"))
            names.push_back({ "the result panel's button", Field(*label, "m_Text") });
    ASSERT_EQ(3u, names.size()) << ::testing::PrintToString(names);
    for (const auto& [where, name] : names)
        EXPECT_EQ(names[0].second, name) << where;
}
