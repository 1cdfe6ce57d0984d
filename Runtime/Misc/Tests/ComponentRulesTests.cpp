/*
 * Checks how components are added, removed, destroyed and described, by running the functions of
 * GameObjectUtility against the recording classes and a fake scripting layer. Many of the tests
 * are tables: a case builds a fresh game object, performs one operation and compares the returned
 * error, the component list and the log, then clears the game objects for the next case. Two
 * separate records are read: Logged catches engine messages, while TakeRuleEvents returns the
 * lifecycle calls of the components. Script assets last for the whole test and go in TearDown.
 */
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Tests/ComponentRulesTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Quarn::Component;
using Quarn::GameObject;

namespace
{
typedef std::vector<std::string> Names;

class ComponentRulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureRulesTestsInitialized();
        // The hooks dereference this pointer when they look up scripts, so it is set before a test
        // body can add anything.
        CurrentFakeScripting() = &m_Scripting;
        TakeRuleEvents();
    }
    void TearDown() override
    {
        // The objects go while the scripting layer is still installed, so hooks called during
        // deletion have something to answer from. The pointer is cleared next because m_Scripting
        // dies with the fixture.
        DestroyAllRulesObjects();
        CurrentFakeScripting() = nullptr;
    }

    // Adds by class name through the checked path; the error string is returned.
    std::string Add(GameObject& go, const char* className, Object* script = nullptr)
    {
        std::string error;
        const int classID = Object::StringToClassID(className);
        Component* added = AddComponent(go, classID, script, error);
        // Checks the contract on every add: a null component comes with a message, and a
        // successful add leaves the message empty.
        EXPECT_EQ(added == nullptr, !error.empty()) << className << ": " << error;
        return error;
    }

    // The first component of the class, as stored.
    Component* Find(GameObject& go, const char* className)
    {
        return go.QueryComponentByClassID(Object::StringToClassID(className));
    }

    // Googletest builds a new fixture for each test, so each one starts with no registered
    // scripts.
    FakeScripting m_Scripting;
};

// The messages logged while it lives, each cut at the first line break.
class Logged
{
public:
    Names Take()
    {
        Names lines;
        // When a message has no line break, find returns npos and substr keeps the whole text.
        for (const std::string& message : m_Capture.Take())
            lines.push_back(message.substr(0, message.find('\n')));
        return lines;
    }

private:
    // Capturing starts when the Logged object is constructed, so tests create it after their
    // set-up and just before the step they check.
    LogCapture m_Capture;
};
} // namespace

// The lists hold direct requirements only. HingeJoint reports { 54 } and not the Transform that
// Rigidbody needs in turn; following the chain is left to the add itself, which the next test
// covers.
TEST_F(ComponentRulesTest, RequirementTableCoversDerivedClasses)
{
    struct Case
    {
        const char* className;
        std::vector<int> required;
        bool allowsMultiple;
    };
    const Case cases[] = {
        { "MeshRenderer", { 4 }, false },   // through "Renderer"
        { "Renderer", { 4 }, false },
        { "BoxCollider", { 4 }, false },    // through "Collider"
        { "CharacterController", { 4 }, false },
        { "HingeJoint", { 54 }, true },     // through "Joint"
        { "Rigidbody", { 4 }, false },
        { "ConstantForce", { 54 }, false },
        { "Camera", { 4 }, false },
        { "AudioSource", { 4 }, true },
        { "Transform", {}, false },
        { "MonoBehaviour", {}, true },
        { "NetworkView", {}, true },
        { "Mesh", {}, false },
    };
    for (const Case& c : cases)
    {
        const int classID = Object::StringToClassID(c.className);
        // StringToClassID gives -1 for an unknown name. The assert stops there so the rules are
        // not asked about an invalid ID.
        ASSERT_NE(classID, -1) << c.className;
        EXPECT_EQ(GetRequiredComponents(classID), c.required) << c.className;
        EXPECT_EQ(ComponentAllowsMultiple(classID), c.allowsMultiple) << c.className;
    }
    // A row naming a class that is not registered adds nothing.
    EXPECT_EQ(Object::StringToClassID("AudioLowPassFilter"), -1);
    // 180 is AudioBehaviour. Requirements pass from a base to its derived classes but not back up,
    // so the { 4 } expected for AudioSource must not appear on its base.
    EXPECT_TRUE(GetRequiredComponents(180).empty());
}

TEST_F(ComponentRulesTest, AddingFollowsRequirementsAndRefusesWithExactMessages)
{
    struct Case
    {
        const char* name;
        // Put in place with the unchecked add, so each list spells out its own Transform and
        // Rigidbody where they are wanted.
        Names before;
        const char* add;
        // Empty means the add must succeed.
        std::string error;
        // The full list in order, including components brought in as requirements, which stand
        // before the one that needed them.
        Names after;
        // Empty in every case here: a refusal is handed back as the error string and is not logged
        // as well.
        Names logged;
    };
    // For HingeJoint on an empty object, the joint needs 54 and Rigidbody needs 4, so the result
    // is Transform, Rigidbody, HingeJoint. With a Transform already there, only the last two are
    // added. The Collider case shows the order of the checks: requirements are added before the
    // abstract class is refused, so the Transform stays behind. Mesh and TextAsset are refused
    // before anything is added.
    const Case cases[] = {
        { "a renderer brings its transform", {}, "MeshRenderer", "", { "Transform", "MeshRenderer" }, {} },
        { "a requirement already met", { "Transform" }, "BoxCollider", "", { "Transform", "BoxCollider" }, {} },
        { "a chain of requirements", {}, "HingeJoint", "", { "Transform", "Rigidbody", "HingeJoint" }, {} },
        { "the middle of a chain present", { "Transform" }, "HingeJoint", "", { "Transform", "Rigidbody", "HingeJoint" }, {} },
        { "a behaviour's chain", {}, "ConstantForce", "", { "Transform", "Rigidbody", "ConstantForce" }, {} },
        { "a second camera", { "Transform", "Camera" }, "Camera",
          "Can't add component 'Camera' to Hero because such a component is already added to the game object!",
          { "Transform", "Camera" }, {} },
        { "a second audio source", { "Transform", "AudioSource" }, "AudioSource", "", { "Transform", "AudioSource", "AudioSource" }, {} },
        { "a second hinge joint", { "Transform", "Rigidbody", "HingeJoint" }, "HingeJoint", "",
          { "Transform", "Rigidbody", "HingeJoint", "HingeJoint" }, {} },
        // Only a component derived from the added class counts as the same kind.
        { "a second collider of another kind", { "Transform", "BoxCollider" }, "CharacterController", "",
          { "Transform", "BoxCollider", "CharacterController" }, {} },
        { "an abstract class keeps the requirements it added", {}, "Collider",
          "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from 'Collider' instead.",
          { "Transform" }, {} },
        { "not a component", {}, "Mesh", "Can't add component because 'Mesh' is not derived from Component.", {}, {} },
        { "not a component either", {}, "TextAsset", "Can't add component because 'TextAsset' is not derived from Component.", {}, {} },
    };
    for (const Case& c : cases)
    {
        GameObject* go = NewRunTimeGameObject("Hero");
        std::string ignored;
        // A failed set-up ends the test here, so a later mismatch is not blamed on the rule being
        // checked.
        for (const std::string& name : c.before)
            ASSERT_NE(AddComponentUnchecked(*go, Object::StringToClassID(name), nullptr, ignored), nullptr);
        Logged logged;
        EXPECT_EQ(Add(*go, c.add), c.error) << c.name;
        EXPECT_EQ(ComponentNames(*go), c.after) << c.name;
        EXPECT_EQ(logged.Take(), c.logged) << c.name;
        DestroyRulesGameObjects();
    }
}

// The number after Awake is the mode passed to it. The first Awake gets 8 on an active game object
// and 0 on an inactive one; the second gets 4 on both. SetDefaults runs before each of the two,
// and FitDefaults only before the second.
TEST_F(ComponentRulesTest, AnAddedComponentIsSetUpInOrder)
{
    GameObject* active = NewRunTimeGameObject("Active");
    Add(*active, "Transform");
    EXPECT_EQ(TakeRuleEvents(), (Names{ "Transform SetDefaults", "Transform Awake 8", "Transform SetDefaults", "Transform FitDefaults", "Transform Awake 4" }));

    GameObject* inactive = NewRunTimeGameObject("Inactive", false);
    // Rigidbody brings its Transform along, and the Transform finishes all five steps before the
    // first Rigidbody event.
    Add(*inactive, "Rigidbody");
    EXPECT_EQ(TakeRuleEvents(), (Names{
        "Transform SetDefaults", "Transform Awake 0", "Transform SetDefaults", "Transform FitDefaults", "Transform Awake 4",
        "Rigidbody SetDefaults", "Rigidbody Awake 0", "Rigidbody SetDefaults", "Rigidbody FitDefaults", "Rigidbody Awake 4" }));
}

TEST_F(ComponentRulesTest, ScriptBehavioursNeedAUsableScript)
{
    // These records are locals whose addresses the scripts keep, so they must outlive the adds
    // made below.
    FakeClass player{ "Game", "PlayerController", &m_Scripting.monoBehaviour };
    FakeClass helper{ "", "Helper", &m_Scripting.monoBehaviour };
    struct Case
    {
        const char* name;
        Object* script;
        std::string error;
    };
    // Most of the scripts share the player class, which is itself valid, so the kind and the flags
    // decide which message appears.
    Rules::MonoScript* editor = m_Scripting.AddScript(&player, "EditorTool", kScriptIsOtherClass);
    editor->m_Description.isEditorScript = true;
    // The kind is the same as for BaseEnemy below. Only the isInterface flag separates the two,
    // and it must win over the message about abstract classes.
    Rules::MonoScript* iface = m_Scripting.AddScript(&player, "IControl", kScriptIsAbstract);
    iface->m_Description.isInterface = true;
    // The case without a class has an acceptable kind but a null scriptClass. Its message puts the
    // name in quotes, 'Empty', while the scriptable object message does not, so the two refusals
    // can be told apart.
    const Case cases[] = {
        { "no script", nullptr, "Can't add script behaviour because the script couldn't be found." },
        { "file name mismatch", m_Scripting.AddScript(&player, "Mismatch", kScriptClassNotFound),
          "Can't add script behaviour Mismatch. The scripts file name does not match the name of the class defined in the script!" },
        { "editor script", editor,
          "Can't add script behaviour EditorTool because it is an editor script. To attach a script it needs to be outside the 'Editor' folder." },
        { "not compiled", m_Scripting.AddScript(&player, "Fresh", kScriptNotCompiledYet),
          "Script Fresh has not finished compilation yet. Please wait until compilation of the script has finished and try again." },
        { "abstract class", m_Scripting.AddScript(&player, "BaseEnemy", kScriptIsAbstract),
          "Can't add script behaviour BaseEnemy. The script class can't be abstract!" },
        { "interface", iface, "Can't add script behaviour IControl. The script can't be an interface!" },
        { "scriptable object", m_Scripting.AddScript(&player, "Settings", kScriptIsScriptableObject),
          "Can't add script behaviour Settings. The script needs to derive from MonoBehaviour!" },
        { "usable kind without a class", m_Scripting.AddScript(nullptr, "Empty", kScriptIsBehaviour),
          "Can't add script behaviour 'Empty'. The script needs to derive from MonoBehaviour!" },
        { "usable", m_Scripting.AddScript(&helper, "Helper"), "" },
    };
    for (const Case& c : cases)
    {
        GameObject* go = NewRunTimeGameObject("Hero");
        EXPECT_EQ(Add(*go, "MonoBehaviour", c.script), c.error) << c.name;
        // MonoBehaviour requires nothing by itself, so a successful add leaves exactly one
        // component and no Transform; a refusal leaves the object empty.
        EXPECT_EQ(go->GetComponentCount(), c.error.empty() ? 1 : 0) << c.name;
        if (c.error.empty())
        {
            // The list was empty before the add, so index 0 is the new behaviour.
            EXPECT_EQ(static_cast<Rules::MonoBehaviour*>(go->GetComponentPtrAtIndex(0))->m_Script, c.script);
        }
        DestroyRulesGameObjects();
    }
}

TEST_F(ComponentRulesTest, ScriptRequirementsAreAddedAndFailuresLogged)
{
    FakeClass helper{ "", "Helper", &m_Scripting.monoBehaviour };
    FakeClass needsHelper{ "Game", "NeedsHelper", &m_Scripting.monoBehaviour };
    // The null entry imitates an attribute that names no class; it must neither fail the add nor
    // log anything.
    needsHelper.required = { &helper, nullptr };
    FakeClass needsBody{ "Game", "NeedsBody", &m_Scripting.monoBehaviour };
    needsBody.required = { &m_Scripting.rigidbody };
    FakeClass needsCollider{ "Game", "NeedsCollider", &m_Scripting.monoBehaviour };
    needsCollider.required = { &m_Scripting.collider };
    // A separate record from m_Scripting.rigidbody, so an address comparison cannot find the
    // engine class. Only matching "quarnengine" to "QuarnEngine" and then the name leads to
    // Rigidbody.
    FakeClass lowerCase{ "quarnengine", "Rigidbody", &m_Scripting.component };
    FakeClass needsLowerCase{ "Game", "NeedsLowerCase", &m_Scripting.monoBehaviour };
    needsLowerCase.required = { &lowerCase };
    // No AddScript call is made for this class, so looking up its script by class gives null.
    FakeClass unregistered{ "Game", "NoScriptForMe", &m_Scripting.monoBehaviour };
    FakeClass needsUnregistered{ "Game", "NeedsUnregistered", &m_Scripting.monoBehaviour };
    needsUnregistered.required = { &unregistered };
    // Registering the asset is what lets the requirement on helper be resolved from a class to a
    // script that can be attached.
    Rules::MonoScript* helperScript = m_Scripting.AddScript(&helper, "Helper");

    struct Case
    {
        const char* name;
        FakeClass* script;
        Names before;
        Names after;
        Names logged;
    };
    // A requirement brings its own requirements: NeedsBody asks for Rigidbody, which asks for
    // Transform, giving Transform, Rigidbody, MonoBehaviour. NeedsCollider names an abstract
    // class, so nothing can be created for it; a message names the concrete choices instead. With
    // a BoxCollider already present the same script logs nothing, because a derived component
    // meets the requirement.
    const Case cases[] = {
        { "another script", &needsHelper, {}, { "MonoBehaviour", "MonoBehaviour" }, {} },
        { "an engine class with its own requirements", &needsBody, {}, { "Transform", "Rigidbody", "MonoBehaviour" }, {} },
        { "the namespace compares without case", &needsLowerCase, {}, { "Transform", "Rigidbody", "MonoBehaviour" }, {} },
        { "an abstract class is logged, the script added", &needsCollider, {}, { "MonoBehaviour" },
          { "Adding component failed. Add required component of type 'BoxCollider' or 'CharacterController' to the game object 'Hero' first." } },
        { "met by a derived component", &needsCollider, { "Transform", "BoxCollider" }, { "Transform", "BoxCollider", "MonoBehaviour" }, {} },
        { "a class with no script is skipped", &needsUnregistered, {}, { "MonoBehaviour" }, {} },
    };
    for (const Case& c : cases)
    {
        // NeedsCollider appears in two cases and so gets two script assets. The check below
        // compares with the one passed in, not with the first found by class.
        Rules::MonoScript* script = m_Scripting.AddScript(c.script, c.script->name.c_str());
        GameObject* go = NewRunTimeGameObject("Hero");
        for (const std::string& name : c.before)
            Add(*go, name.c_str());
        Logged logged;
        // A script requirement that cannot be met does not fail the add: the error stays empty
        // even in the case that logs a message.
        EXPECT_EQ(Add(*go, "MonoBehaviour", script), "") << c.name;
        EXPECT_EQ(ComponentNames(*go), c.after) << c.name;
        EXPECT_EQ(logged.Take(), c.logged) << c.name;
        // Requirements are added first, so the requested behaviour is the last in the list.
        Rules::MonoBehaviour* last = static_cast<Rules::MonoBehaviour*>(go->GetComponentPtrAtIndex(go->GetComponentCount() - 1));
        EXPECT_EQ(last->m_Script, script) << c.name;
        if (c.script == &needsHelper)
        {
            // Both components are MonoBehaviours, so the class names cannot show which is which.
            // The script pointer proves that the first one is the helper.
            EXPECT_EQ(static_cast<Rules::MonoBehaviour*>(go->GetComponentPtrAtIndex(0))->m_Script, helperScript);
        }
        DestroyRulesGameObjects();
    }
}

// A leading "QuarnEngine." is removed before the lookup, as the messages show: "QuarnEngine.Nope"
// is reported as 'Nope' and "QuarnEngine." as ''. A name that is no engine class is then tried as
// a script name, so "PlayerController" gives a MonoBehaviour with or without the prefix. Mesh is a
// known class, so it fails as a non-component and not as a missing class.
TEST_F(ComponentRulesTest, AddingByNameTakesClassesThenScripts)
{
    FakeClass player{ "Game", "PlayerController", &m_Scripting.monoBehaviour };
    Rules::MonoScript* script = m_Scripting.AddScript(&player, "PlayerController");
    struct Case
    {
        const char* name;
        std::string error;
        // The engine class expected, which is MonoBehaviour for scripts; null means the add must
        // fail.
        const char* added;
    };
    const Case cases[] = {
        { "QuarnEngine.BoxCollider", "", "BoxCollider" },
        { "Rigidbody", "", "Rigidbody" },
        { "PlayerController", "", "MonoBehaviour" },
        { "QuarnEngine.PlayerController", "", "MonoBehaviour" },
        { "Nonexistent", "Can't add component because class 'Nonexistent' doesn't exist!", nullptr },
        { "QuarnEngine.Nope", "Can't add component because class 'Nope' doesn't exist!", nullptr },
        { "Mesh", "Can't add component because 'Mesh' is not derived from Component.", nullptr },
        { "QuarnEngine.", "Can't add component because class '' doesn't exist!", nullptr },
    };
    for (const Case& c : cases)
    {
        GameObject* go = NewRunTimeGameObject("Hero");
        std::string error;
        Component* added = AddComponentByName(*go, c.name, error);
        EXPECT_EQ(error, c.error) << c.name;
        if (c.added == nullptr)
        {
            EXPECT_EQ(added, nullptr) << c.name;
        }
        else
        {
            ASSERT_NE(added, nullptr) << c.name;
            EXPECT_EQ(added->GetClassName(), c.added) << c.name;
            // 114 is the class ID of MonoBehaviour. The cast below is valid only for that class,
            // and only these cases have a script to compare.
            if (added->IsDerivedFrom(114))
            {
                EXPECT_EQ(static_cast<Rules::MonoBehaviour*>(added)->m_Script, script) << c.name;
            }
        }
        DestroyRulesGameObjects();
    }

    Logged logged;
    // A bad name does not stop the names after it. Transform is added, Bogus is logged and
    // skipped, MeshRenderer finds its Transform present, and the second Transform is refused as a
    // duplicate. There is no error string to return here, so both failures go to the log in the
    // order of the names.
    GameObject* created = CreateGameObjectWithComponents("New Game Object", { "Transform", "Bogus", "QuarnEngine.MeshRenderer", "Transform" });
    ASSERT_NE(created, nullptr);
    EXPECT_STREQ(created->GetName(), "New Game Object");
    EXPECT_TRUE(created->IsActive());
    EXPECT_EQ(ComponentNames(*created), (Names{ "Transform", "MeshRenderer" }));
    EXPECT_EQ(logged.Take(), (Names{
        "Can't add component because class 'Bogus' doesn't exist!",
        "Can't add component 'Transform' to New Game Object because such a component is already added to the game object!" }));
}

// A removal is refused when another component would lose the last one that meets its requirement.
// The requirement may come from an engine class or from a script's required classes, and each case
// checks both the query and the actual destruction.
TEST_F(ComponentRulesTest, RemovalIsRefusedWhileOthersDependOnTheComponent)
{
    FakeClass needsBody{ "Game", "NeedsBody", &m_Scripting.monoBehaviour };
    needsBody.required = { &m_Scripting.rigidbody };
    FakeClass helper{ "", "Helper", &m_Scripting.monoBehaviour };
    FakeClass needsHelper{ "Game", "NeedsHelper", &m_Scripting.monoBehaviour };
    needsHelper.required = { &helper };
    Rules::MonoScript* bodyScript = m_Scripting.AddScript(&needsBody, "NeedsBody");
    Rules::MonoScript* helperScript = m_Scripting.AddScript(&helper, "Helper");
    Rules::MonoScript* needsHelperScript = m_Scripting.AddScript(&needsHelper, "NeedsHelper");

    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, Object*>> components; // added unchecked, in order
        int remove;                                              // index of the component to remove
        // Expected from CanRemoveComponent and again, word for word, in the log of the refused
        // destruction. Empty means removal is allowed.
        std::string error;
        bool removable;
    };
    // Removing the Rigidbody at index 1 fails while HingeJoint is present, unless a second
    // Rigidbody remains at index 3. That state needs the unchecked add, since Rigidbody does not
    // allow multiples. Several dependents are joined with commas in list order: "HingeJoint,
    // ConstantForce". The Transform has a message of its own, not one naming BoxCollider, and
    // scripts are named by their class, as in "NeedsBody (Script)".
    const Case cases[] = {
        { "the transform", { { "Transform", nullptr }, { "BoxCollider", nullptr } }, 0,
          "Can't destroy Transform component. If you want to destroy the game object please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.", false },
        { "a rigid body a joint needs", { { "Transform", nullptr }, { "Rigidbody", nullptr }, { "HingeJoint", nullptr } }, 1,
          "Can't remove Rigidbody because HingeJoint depends on it", false },
        { "a rigid body two need", { { "Transform", nullptr }, { "Rigidbody", nullptr }, { "HingeJoint", nullptr }, { "ConstantForce", nullptr } }, 1,
          "Can't remove Rigidbody because HingeJoint, ConstantForce depends on it", false },
        { "a second rigid body stays", { { "Transform", nullptr }, { "Rigidbody", nullptr }, { "HingeJoint", nullptr }, { "Rigidbody", nullptr } }, 1,
          "", true },
        { "a rigid body a script needs", { { "Transform", nullptr }, { "Rigidbody", nullptr }, { "MonoBehaviour", bodyScript } }, 1,
          "Can't remove Rigidbody because NeedsBody (Script) depends on it", false },
        { "a script another script needs", { { "MonoBehaviour", helperScript }, { "MonoBehaviour", needsHelperScript } }, 0,
          "Can't remove Helper (Script) because NeedsHelper (Script) depends on it", false },
        { "a second script of the class stays", { { "MonoBehaviour", helperScript }, { "MonoBehaviour", needsHelperScript }, { "MonoBehaviour", helperScript } }, 0,
          "", true },
        { "nobody depends on it", { { "Transform", nullptr }, { "BoxCollider", nullptr } }, 1, "", true },
        { "the dependent itself", { { "Transform", nullptr }, { "Rigidbody", nullptr }, { "HingeJoint", nullptr } }, 2, "", true },
    };
    for (const Case& c : cases)
    {
        GameObject* go = NewRunTimeGameObject("Hero");
        std::string ignored;
        for (const auto& [className, script] : c.components)
            ASSERT_NE(AddComponentUnchecked(*go, Object::StringToClassID(className), script, ignored), nullptr) << c.name;
        Component* target = go->GetComponentPtrAtIndex(c.remove);
        // Starting from a non-empty string shows that a successful check clears the error instead
        // of leaving old text in it.
        std::string error = "stale";
        EXPECT_EQ(CanRemoveComponent(*target, error), c.removable) << c.name;
        EXPECT_EQ(error, c.error) << c.name;

        // The destroy entry point logs the same refusal and keeps the component,
        // unless the check is skipped.
        Logged logged;
        DestroyObjectImmediately(target);
        // The unchecked adds put in exactly the listed components, so the size of the list is the
        // count before removal.
        const int count = static_cast<int>(c.components.size());
        EXPECT_EQ(go->GetComponentCount(), c.removable ? count - 1 : count) << c.name;
        EXPECT_EQ(logged.Take(), c.removable ? Names{} : Names{ c.error }) << c.name;
        if (!c.removable)
        {
            // The target may be used again only because the first call refused and kept it; after
            // a successful destruction the pointer would dangle.
            DestroyObjectImmediately(target, true);
            EXPECT_EQ(go->GetComponentCount(), count - 1) << c.name;
        }
        DestroyRulesGameObjects();
    }

    // A component that is not in its game object's list cannot be removed, and says nothing.
    GameObject* go = NewRunTimeGameObject("Hero");
    std::string ignored;
    Component* body = AddComponent(*go, 54, nullptr, ignored);
    // The Rigidbody was added after the Transform it required, so it is last and pop_back detaches
    // just that one from the list.
    go->GetComponentContainerInternal().pop_back();
    std::string error = "untouched";
    EXPECT_FALSE(CanRemoveComponent(*body, error));
    // On this path the error string is not written at all, unlike a successful check, which clears
    // it.
    EXPECT_EQ(error, "untouched");
}

// An active component is deactivated, told of its destruction and then deleted. On an inactive
// game object, or without a game object, the deactivation step is missing.
TEST_F(ComponentRulesTest, DestroyingComponentsTellsThemInOrder)
{
    struct Case
    {
        const char* name;
        bool active;
        Names events;
    };
    const Case cases[] = {
        { "on an active game object", true, { "BoxCollider Deactivate 2", "BoxCollider WillDestroy", "BoxCollider Delete" } },
        { "on an inactive game object", false, { "BoxCollider WillDestroy", "BoxCollider Delete" } },
    };
    for (const Case& c : cases)
    {
        GameObject* go = NewRunTimeGameObject("Hero", c.active);
        Add(*go, "BoxCollider");
        Component* box = Find(*go, "BoxCollider");
        // Adding the box logged the set-up of both it and its Transform. Those events are dropped
        // so that the comparison sees only the destruction.
        TakeRuleEvents();
        DestroyObjectImmediately(box);
        EXPECT_EQ(TakeRuleEvents(), c.events) << c.name;
        // The Transform that was added for the box stays when the box goes.
        EXPECT_EQ(ComponentNames(*go), Names{ "Transform" }) << c.name;
        DestroyRulesGameObjects();
    }

    // Detached: told and deleted.
    Component* loose = static_cast<Component*>(Object::Produce(65));
    TakeRuleEvents();
    DestroyObjectImmediately(loose);
    EXPECT_EQ(TakeRuleEvents(), (Names{ "BoxCollider WillDestroy", "BoxCollider Delete" }));

    // A component whose own deactivation destroys it is not destroyed twice.
    GameObject* go = NewRunTimeGameObject("Hero");
    Add(*go, "BoxCollider");
    Rules::BoxCollider* box = static_cast<Rules::BoxCollider*>(Find(*go, "BoxCollider"));
    box->m_OnDeactivate = [](Rules::BoxCollider& self) {
        // Cleared before the nested call. The inner destroy deactivates the component again, and a
        // callback still in place would start another destroy each time without end.
        self.m_OnDeactivate = nullptr;
        DestroyObjectImmediately(&self);
    };
    TakeRuleEvents();
    // The pointer must not be used after this call, because the component has been deleted during
    // its own deactivation.
    DestroyObjectImmediately(box);
    // The inner destroy deactivates it once more and deletes it; the outer one stops.
    EXPECT_EQ(TakeRuleEvents(), (Names{ "BoxCollider Deactivate 2", "BoxCollider Deactivate 2", "BoxCollider WillDestroy", "BoxCollider Delete" }));
    EXPECT_EQ(ComponentNames(*go), Names{ "Transform" });
}

TEST_F(ComponentRulesTest, DestroyRefusalsAndOtherObjects)
{
    // One text serves the three refusals below: a component of a dying game object, that game
    // object itself, and a script behaviour already being destroyed.
    const std::string twice = "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
    GameObject* go = NewRunTimeGameObject("Hero");
    Add(*go, "BoxCollider");
    Component* box = Find(*go, "BoxCollider");

    {
        Logged logged;
        // The switch stays set until it is turned off, so it is reset before the rest of the test,
        // which has to destroy objects. While set, it refuses components and game objects alike,
        // hence the two identical messages.
        SetDisallowDestroyImmediate(true);
        DestroyObjectImmediately(box);
        DestroyObjectImmediately(go);
        SetDisallowDestroyImmediate(false);
        EXPECT_EQ(logged.Take(), Names(2, "Destroying object immediately is not permitted during physics trigger and contact callbacks. You must use Destroy instead."));
        // Two components: the BoxCollider and the Transform it required.
        EXPECT_EQ(go->GetComponentCount(), 2);
    }

    // During the game object's own destruction, neither it nor its components go twice.
    Rules::Transform* transform = static_cast<Rules::Transform*>(Find(*go, "Transform"));
    // Static, so the callback can reach both without capturing them; the captured messages are
    // read after the Transform that ran the callback is gone.
    static Names s_Logged;
    static GameObject* s_GameObject;
    s_GameObject = go;
    // Runs in the WillDestroy step of the Transform, while the outer call is still destroying the
    // game object. Both nested calls must be refused and logged, or the same objects would be
    // deleted twice.
    transform->m_OnWillDestroy = [](Rules::Transform& self) {
        Logged logged;
        DestroyObjectImmediately(&self);
        DestroyObjectImmediately(s_GameObject);
        s_Logged = logged.Take();
    };
    // Read before the destruction, since the pointer dangles afterwards. Looking the ID up and
    // getting null proves that the object is gone.
    const int id = go->GetInstanceID();
    TakeRuleEvents();
    DestroyObjectImmediately(go);
    EXPECT_EQ(s_Logged, Names(2, twice));
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // Destroying a game object goes through its components in phases: each is deactivated, then
    // each is told, then each is deleted, in list order. The deactivate mode is 3 here, against 2
    // when a single component is destroyed. The refused nested calls add no events.
    EXPECT_EQ(TakeRuleEvents(), (Names{ "Transform Deactivate 3", "BoxCollider Deactivate 3", "Transform WillDestroy", "BoxCollider WillDestroy", "Transform Delete", "BoxCollider Delete" }));

    // A script behaviour whose destruction has begun.
    FakeClass helper{ "", "Helper", &m_Scripting.monoBehaviour };
    GameObject* scripted = NewRunTimeGameObject("Scripted");
    std::string ignored;
    Rules::MonoBehaviour* behaviour = static_cast<Rules::MonoBehaviour*>(AddComponent(*scripted, 114, m_Scripting.AddScript(&helper, "Helper"), ignored));
    // Set by hand, because the recording MonoBehaviour does not raise this flag itself. The hook
    // reports it, and the destroy call must then refuse and keep the component.
    behaviour->m_WillDestroyBegun = true;
    {
        Logged logged;
        DestroyObjectImmediately(behaviour);
        EXPECT_EQ(logged.Take(), Names{ twice });
        EXPECT_EQ(scripted->GetComponentCount(), 1);
    }

    // Any other object is simply deleted; null does nothing.
    Object* mesh = Object::Produce(Rules::Mesh::GetClassIDStatic());
    const int meshID = mesh->GetInstanceID();
    DestroyObjectImmediately(mesh);
    EXPECT_EQ(Object::IDToPointer(meshID), nullptr);
    // Passes simply by returning without a crash.
    DestroyObjectImmediately(nullptr);
}

TEST_F(ComponentRulesTest, DescriptionsAndScriptQueries)
{
    FakeClass player{ "Game", "PlayerController", &m_Scripting.monoBehaviour };
    // Boss derives from PlayerController, so a query for the player script can be met by a
    // behaviour that carries the boss script.
    FakeClass boss{ "Game", "Boss", &player };
    FakeClass helper{ "", "Helper", &m_Scripting.monoBehaviour };
    Rules::MonoScript* playerScript = m_Scripting.AddScript(&player, "PlayerController");
    Rules::MonoScript* bossScript = m_Scripting.AddScript(&boss, "Boss");
    Rules::MonoScript* helperScript = m_Scripting.AddScript(&helper, "Helper");

    GameObject* go = NewRunTimeGameObject("Root");
    std::string error;
    Component* transform = AddComponent(*go, 4, nullptr, error);
    Component* helperBehaviour = AddComponent(*go, 114, helperScript, error);
    Component* bossBehaviour = AddComponent(*go, 114, bossScript, error);
    // The checked add refuses a behaviour without a script, so the unchecked one is used to get
    // it.
    Component* bare = AddComponentUnchecked(*go, 114, nullptr, error);

    // A description is the game object's name followed by the namespace and class in parentheses.
    // An empty namespace leaves no dot, as in "Root (Helper)", and a behaviour without a script
    // leaves the parentheses empty. Display names omit the namespace and mark scripts with
    // "(Script)"; without a script, the engine class name is used.
    EXPECT_EQ(GetObjectDescription(transform), "Root (QuarnEngine.Transform)");
    EXPECT_EQ(GetObjectDescription(nullptr), "null");
    EXPECT_EQ(GetObjectDescription(go), "Root (QuarnEngine.GameObject)");
    EXPECT_EQ(GetObjectDescription(bossBehaviour), "Root (Game.Boss)");
    EXPECT_EQ(GetObjectDescription(helperBehaviour), "Root (Helper)");
    EXPECT_EQ(GetObjectDescription(bare), "Root ()");
    EXPECT_EQ(GetComponentDisplayName(*bossBehaviour), "Boss (Script)");
    EXPECT_EQ(GetComponentDisplayName(*bare), "MonoBehaviour");
    EXPECT_EQ(GetComponentDisplayName(*transform), "Transform");
    // A game object is no component, so the conversion gives null instead of a wrongly typed
    // pointer.
    EXPECT_EQ(AsComponent(go), nullptr);
    EXPECT_EQ(AsComponent(transform), transform);

    // A script query finds the first behaviour whose class is the script's or derives from it.
    EXPECT_EQ(go->QueryScriptComponent(114, playerScript), bossBehaviour);
    EXPECT_EQ(go->QueryScriptComponent(114, helperScript), helperBehaviour);
    // A null script does not match the bare behaviour, although that one has no script either. For
    // the Transform class on the next line, a null script is no obstacle.
    EXPECT_EQ(go->QueryScriptComponent(114, nullptr), nullptr);
    EXPECT_EQ(go->QueryScriptComponent(4, nullptr), transform);
    Rules::MonoScript* classless = m_Scripting.AddScript(nullptr, "Classless");
    // A script without a class finds nothing; in particular it does not match the bare behaviour,
    // whose class is null as well.
    EXPECT_EQ(go->QueryScriptComponent(114, classless), nullptr);

    // Engine classes match through the classes the scripting layer binds to them.
    Component* box = AddComponent(*go, 65, nullptr, error);
    // The hook binds class ID 65 to boxCollider, whose parent is collider, so both this check and
    // the next succeed.
    EXPECT_TRUE(IsComponentOfScriptClass(*box, m_Scripting.collider.AsMono()));
    EXPECT_TRUE(IsComponentOfScriptClass(*box, m_Scripting.boxCollider.AsMono()));
    EXPECT_FALSE(IsComponentOfScriptClass(*box, m_Scripting.rigidbody.AsMono()));
    EXPECT_FALSE(IsComponentOfScriptClass(*transform, m_Scripting.component.AsMono())); // no class bound to 4 here
    EXPECT_TRUE(IsComponentOfScriptClass(*bossBehaviour, player.AsMono()));
    // A behaviour without a script has no class to compare, so the answer is false for a class
    // that the boss behaviour matches.
    EXPECT_FALSE(IsComponentOfScriptClass(*bare, player.AsMono()));
}
