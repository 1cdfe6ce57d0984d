// The fields of scripts through the four transfer families: which fields are
// stored, the stored form of every kind, arrays and lists, nested objects and
// their depth limit, references and the classes they may resolve to. The
// scripts are in Scripts/SerializedFields.cs; they describe their fields as
// text (FieldText.Of), so a behaviour read back is compared with the one
// written by what its script says about itself.

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourSerialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCalls.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/threads.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <thread>

namespace ScriptingTest::MonoBehaviourSerializationTests
{

namespace
{
class ScriptFieldTest : public ::testing::Test
{
protected:
    void SetUp() override { TakeTrace(); }
    void TearDown() override { DestroyAllObjects(); }
};

// A behaviour of the script class without a game object, its instance made.
MonoBehaviour* NewBehaviour(const char* className)
{
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
    behaviour->SetScript(PPtr<MonoScript>(Script(className)));
    EXPECT_NE(behaviour->GetInstance(), nullptr) << className;
    return behaviour;
}

// Calls the instance method of the behaviour's script (no exception expected).
MonoObject* Call(MonoObject* instance, const char* method, std::initializer_list<void*> arguments = {})
{
    std::vector<void*> args(arguments);
    MonoMethod* found = FindMethodInClassHierarchy(mono_object_get_class(instance), method, false);
    EXPECT_NE(found, nullptr) << method;
    if (found == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(found, instance, args.empty() ? nullptr : args.data(), &exception);
    EXPECT_EQ(exception, nullptr) << method;
    return result;
}

MonoObject* Call(MonoBehaviour* behaviour, const char* method, std::initializer_list<void*> arguments = {})
{
    return Call(behaviour->GetInstance(), method, arguments);
}

std::string Text(MonoBehaviour* behaviour, const char* method)
{
    return ScriptStringToStdString(reinterpret_cast<MonoString*>(Call(behaviour, method)));
}

bool Bool(MonoBehaviour* behaviour, const char* method)
{
    MonoObject* result = Call(behaviour, method);
    return result != nullptr && *static_cast<bool*>(mono_object_unbox(result));
}

int Int(MonoBehaviour* behaviour, const char* method)
{
    MonoObject* result = Call(behaviour, method);
    return result != nullptr ? *static_cast<int*>(mono_object_unbox(result)) : -1;
}

// A new behaviour of the same script read from bytes with options.
MonoBehaviour* ReadCopy(MonoBehaviour* original, std::vector<UInt8>& bytes, int options = kNoTransferOptions)
{
    MonoBehaviour* copy = NewObject<MonoBehaviour>();
    EXPECT_TRUE(ReadObjectFromMemory(*copy, bytes, options));
    EXPECT_EQ(copy->GetScript(), original->GetScript());
    return copy;
}

struct FieldNode
{
    std::string name;
    std::string type;
    int metaFlags;
};

// The script's fields in the type tree: the root's children after the four of
// the behaviour.
std::vector<FieldNode> ScriptFieldNodes(MonoBehaviour* behaviour)
{
    TypeTree tree;
    GenerateObjectTypeTree(*behaviour, tree);
    std::vector<FieldNode> nodes;
    int index = 0;
    for (const TypeTree& child : tree.m_Children)
    {
        if (index++ >= 4)
            nodes.push_back({ child.m_Name, child.m_Type, child.m_MetaFlag });
    }
    return nodes;
}

std::vector<std::string> Names(const std::vector<FieldNode>& nodes)
{
    std::vector<std::string> names;
    for (const FieldNode& node : nodes)
        names.push_back(node.name);
    return names;
}

// The stored form built by hand, little-endian.
class StreamBytes
{
public:
    StreamBytes& Int(SInt32 value) { return Raw(&value, 4); }
    StreamBytes& Float(float value) { return Raw(&value, 4); }
    StreamBytes& Byte(UInt8 value) { return Raw(&value, 1); }
    StreamBytes& Pad()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    StreamBytes& String(const std::string& text)
    {
        Int(static_cast<SInt32>(text.size()));
        return Raw(text.data(), text.size()).Pad();
    }
    StreamBytes& Raw(const void* data, size_t size)
    {
        const UInt8* bytes = static_cast<const UInt8*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
        return *this;
    }
    const std::vector<UInt8>& Bytes() const { return m_Bytes; }

private:
    std::vector<UInt8> m_Bytes;
};

template<class T>
bool Contains(const std::vector<UInt8>& bytes, const std::vector<T>& values)
{
    const UInt8* begin = reinterpret_cast<const UInt8*>(values.data());
    return std::search(bytes.begin(), bytes.end(), begin, begin + values.size() * sizeof(T)) != bytes.end();
}

// The first stored reference (instance ID, 0) to from becomes one to to.
bool ReplaceStoredReference(std::vector<UInt8>& bytes, int from, int to)
{
    const SInt32 pair[2] = { from, 0 };
    const UInt8* begin = reinterpret_cast<const UInt8*>(pair);
    auto at = std::search(bytes.begin(), bytes.end(), begin, begin + sizeof(pair));
    if (at == bytes.end())
        return false;
    std::memcpy(&*at, &to, 4);
    return true;
}

MonoObject* WrapperOf(Object* object)
{
    if (MonoBehaviour* behaviour = AsMonoBehaviour(object))
        return behaviour->GetInstance();
    return ObjectToScriptObject(object);
}

std::string Ref(Object* object)
{
    return object != nullptr ? "#" + std::to_string(object->GetInstanceID()) : "null";
}

// text with the first from replaced by to; unchanged (and a failure) without from.
std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from << " in " << text;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

Transform* TransformOf(MonoBehaviour* behaviour)
{
    return behaviour->GetGameObject().QueryComponent<Transform>();
}
} // namespace

TEST_F(ScriptFieldTest, PublicFieldsFollowTheNameAndItsPaddingInDeclarationOrder)
{
    MonoBehaviour* behaviour = NewBehaviour("FourFields");
    behaviour->SetName("Named");
    MonoObject* instance = behaviour->GetInstance();
    MonoClass* klass = mono_object_get_class(instance);
    const int count = 0x12345678;
    const bool alive = true;
    const float position[3] = { 1.0f, -2.0f, 0.5f };
    mono_field_set_value(instance, mono_class_get_field_from_name(klass, "count"), const_cast<int*>(&count));
    mono_field_set_value(instance, mono_class_get_field_from_name(klass, "alive"), const_cast<bool*>(&alive));
    mono_field_set_value(instance, mono_class_get_field_from_name(klass, "title"), StdStringToScriptString("héllo"));
    mono_field_set_value(instance, mono_class_get_field_from_name(klass, "position"), const_cast<float*>(position));

    StreamBytes expected;
    expected.Int(0).Int(0);                                      // m_GameObject
    expected.Byte(1).Pad();                                      // m_Enabled
    expected.Int(behaviour->GetScript().GetInstanceID()).Int(0); // m_Script
    expected.String("Named");                                    // m_Name and its padding
    expected.Int(count);
    expected.Byte(1).Pad();
    expected.String("h\xc3\xa9llo");                             // UTF-8, its length in bytes
    expected.Float(1.0f).Float(-2.0f).Float(0.5f);
    std::vector<UInt8> bytes = WriteObjectBytes(*behaviour);
    EXPECT_EQ(bytes, expected.Bytes());

    const std::vector<FieldNode> nodes = ScriptFieldNodes(behaviour);
    ASSERT_EQ(nodes.size(), 4u);
    const FieldNode expectedNodes[] = { { "count", "int", 0x800 }, { "alive", "UInt8", 0x900 }, { "title", "string", 0x800 }, { "position", "Vector3f", 0x800 } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(nodes[i].name, expectedNodes[i].name);
        EXPECT_EQ(nodes[i].type, expectedNodes[i].type);
        EXPECT_EQ(nodes[i].metaFlags & ~kAnyChildUsesAlignBytesFlag & ~kAlignBytesFlag, expectedNodes[i].metaFlags) << nodes[i].name;
    }

    MonoBehaviour* copy = ReadCopy(behaviour, bytes);
    EXPECT_EQ(WriteObjectBytes(*copy), bytes);

    // Without an instance only the behaviour's own fields are stored.
    MonoBehaviour* bare = NewObject<MonoBehaviour>();
    bare->SetName("Named");
    StreamBytes engineOnly;
    engineOnly.Int(0).Int(0).Byte(1).Pad().Int(0).Int(0).String("Named");
    EXPECT_EQ(WriteObjectBytes(*bare), engineOnly.Bytes());
}

TEST_F(ScriptFieldTest, OnlyPublicMarkedAndFamilyAndAssemblyFieldsAreStored)
{
    MonoBehaviour* selection = NewBehaviour("Selection");
    EXPECT_EQ(Names(ScriptFieldNodes(selection)), (std::vector<std::string>{ "baseValue", "shown", "marked", "familyAndAssembly" }));
    Call(selection, "Fill");
    std::vector<UInt8> bytes = WriteObjectBytes(*selection);
    MonoBehaviour* copy = ReadCopy(selection, bytes);
    EXPECT_EQ(Text(copy, "Stored"), "101 103 105 109");
    // Private, protected, protected internal, internal, not-serialized: the
    // constructor's values.
    EXPECT_EQ(Text(copy, "NotStored"), "2 4 6 7 8 10");

    // A base marked SerializePrivateVariables keeps its private fields; the
    // unmarked class derived from it does not.
    MonoBehaviour* derived = NewBehaviour("DerivedFromPrivateBase");
    EXPECT_EQ(Names(ScriptFieldNodes(derived)), (std::vector<std::string>{ "basePrivate", "baseProtected", "ownPublic" }));
    Call(derived, "Fill");
    bytes = WriteObjectBytes(*derived);
    EXPECT_EQ(Text(ReadCopy(derived, bytes), "Values"), "11 12 3 14");
}

TEST_F(ScriptFieldTest, EveryValueKindRoundTripsAndTheOthersAreSkipped)
{
    MonoBehaviour* behaviour = NewBehaviour("ValueKinds");
    const std::string defaultsSkipped = Text(behaviour, "Skipped");
    Call(behaviour, "Fill");
    LogCapture log;
    std::vector<UInt8> bytes = WriteObjectBytes(*behaviour);
    // Every transfer of the class reports the enum over short, the field and
    // the array (whose message contains the field's).
    EXPECT_EQ(log.Count("Unsupported enum type: shortKind"), 2);
    EXPECT_EQ(log.Count("Unsupported enum type: shortKinds"), 1);

    // Writing gave the null curve, list and nested element new objects; the
    // null strings and array read back empty.
    std::string expected = Text(behaviour, "Stored");
    expected = ReplaceFirst(expected, "[\"a\", null, ", "[\"a\", \"\", ");
    expected = ReplaceFirst(expected, "\"héllo wörld ✓\", null, ", "\"héllo wörld ✓\", \"\", ");
    expected = ReplaceFirst(expected, "[Some], null, list[7", "[Some], [], list[7");
    MonoBehaviour* copy = ReadCopy(behaviour, bytes);
    EXPECT_EQ(Text(copy, "Stored"), expected);
    EXPECT_EQ(Text(copy, "Skipped"), defaultsSkipped);
    EXPECT_EQ(WriteObjectBytes(*copy), bytes);

    const std::string stored = Text(copy, "Stored");
    EXPECT_NE(stored.find("[\"a\", \"\", \"ü\"]"), std::string::npos) << stored;
    EXPECT_NE(stored.find("curve Loop PingPong[{time=0 value=1"), std::string::npos) << stored;
    EXPECT_NE(stored.find("curve ClampForever ClampForever[]"), std::string::npos) << "the null curve was stored as an empty one: " << stored;
    EXPECT_NE(stored.find("[1, -2, 3], [0.5, 3.40282347E+38], [1, 2, 3, 4, 5], [True, False, True]"), std::string::npos) << stored;
    EXPECT_NE(stored.find(", [], list[7, 8, 9], list[\"one\", \"\"], list[], "), std::string::npos) << stored;
    EXPECT_TRUE(Bool(copy, "OutersFilled"));
    EXPECT_EQ(Int(copy, "IntListCapacity"), 3);

    // The double's bits, and the matrix row by row.
    const double precise = 3.14159265358979323846 / 3.0;
    EXPECT_TRUE(Contains(bytes, std::vector<double>{ precise }));
    std::vector<float> rows;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rows.push_back(static_cast<float>(10 * r + c) + 0.25f);
    EXPECT_TRUE(Contains(bytes, rows));

    std::map<std::string, FieldNode> nodes;
    for (const FieldNode& node : ScriptFieldNodes(copy))
        nodes[node.name] = node;
    const FieldNode expectedNodes[] = {
        { "flag", "UInt8", 0x900 }, { "small", "UInt8", 0x900 }, { "byteKind", "UInt8", 0x800 }, { "number", "int", 0x800 },
        { "intKind", "int", 0x800 }, { "ratio", "float", 0x800 }, { "precise", "double", 0x800 }, { "text", "string", 0x800 },
        { "v2", "Vector2f", 0x800 }, { "v3", "Vector3f", 0x800 }, { "v4", "Vector4f", 0x800 }, { "rotation", "Quaternionf", 0x800 },
        { "area", "Rectf", 0x800 }, { "matrix", "Matrix4x4f", 0x800 }, { "tint", "ColorRGBA", 0x800 }, { "mask", "BitField", 0x800 },
        { "curve", "AnimationCurve", 0x800 }, { "outer", "Outer", 0x800 }, { "ints", "vector", 0x800 }, { "flags", "vector", 0x900 },
        { "intList", "vector", 0x800 }, { "outers", "Outer", 0x800 }, { "inners", "Inner", 0x800 }, { "last", "int", 0x800 },
    };
    for (const FieldNode& field : expectedNodes)
    {
        ASSERT_EQ(nodes.count(field.name), 1u) << field.name;
        EXPECT_EQ(nodes[field.name].type, field.type) << field.name;
        EXPECT_EQ(nodes[field.name].metaFlags & ~(kAnyChildUsesAlignBytesFlag | kAlignBytesFlag), field.metaFlags) << field.name;
    }
    for (const char* skipped : { "shortKind", "skippedLong", "skippedChar", "plain", "corlibSerializable", "shortKinds", "doubles", "grid", "doubleList", "table" })
        EXPECT_EQ(nodes.count(skipped), 0u) << skipped;
    TypeTree tree;
    GenerateObjectTypeTree(*copy, tree);
    EXPECT_EQ(GetTypeTreeChild(tree, "precise")->m_ByteSize, 8);
    EXPECT_EQ(GetTypeTreeChild(tree, "flags.Array.data")->m_Type, "UInt8");
    EXPECT_EQ(GetTypeTreeChild(tree, "inners.Array.data")->m_Type, "Generic Mono");
    EXPECT_NE(GetTypeTreeChild(tree, "inners.Array.data.point.y"), nullptr);
    EXPECT_NE(GetTypeTreeChild(tree, "outer.inner.label"), nullptr);
    // A field of the class being walked is not followed.
    EXPECT_EQ(GetTypeTreeChild(tree, "outer.self"), nullptr);
}

TEST_F(ScriptFieldTest, NestedElementsAreReadIntoTheObjectsThereAre)
{
    MonoBehaviour* behaviour = NewBehaviour("ValueKinds");
    Call(behaviour, "Fill");
    std::vector<UInt8> bytes = WriteObjectBytes(*behaviour);
    // An array of the stored length keeps its elements; a list whose backing
    // array is longer than its count gets a new one, which fits the next read.
    Call(behaviour, "MarkElements");
    ASSERT_TRUE(ReadObjectFromMemory(*behaviour, bytes));
    EXPECT_EQ(Text(behaviour, "ElementsKept"), "array True list False");
    Call(behaviour, "MarkElements");
    ASSERT_TRUE(ReadObjectFromMemory(*behaviour, bytes));
    EXPECT_EQ(Text(behaviour, "ElementsKept"), "array True list True");
    EXPECT_EQ(WriteObjectBytes(*behaviour), bytes);
}

TEST_F(ScriptFieldTest, MutuallyReferringClassesNestEightLevelsDeep)
{
    MonoBehaviour* behaviour = NewBehaviour("PingPongHolder");
    // Writing makes the chain down to the level that stops at its first
    // class-typed field.
    std::vector<UInt8> bytes = WriteObjectBytes(*behaviour);
    EXPECT_EQ(Text(behaviour, "Levels"), "0 0 0 0 0 0 0 0");
    Call(behaviour, "Number");
    EXPECT_EQ(Text(behaviour, "Afters"), "101 102 103 104 105 106 107 108");
    bytes = WriteObjectBytes(*behaviour);
    MonoBehaviour* copy = ReadCopy(behaviour, bytes);
    EXPECT_EQ(Text(copy, "Levels"), "1 2 3 4 5 6 7 8");
    // The eighth level's fields after its first class-typed one are not stored.
    EXPECT_EQ(Text(copy, "Afters"), "101 102 103 104 105 106 107 0");
    EXPECT_EQ(WriteObjectBytes(*copy), bytes);

    TypeTree tree;
    GenerateObjectTypeTree(*copy, tree);
    std::string path = "ping";
    for (int level = 2; level <= 8; ++level)
        path += level % 2 == 0 ? ".pong" : ".ping";
    const TypeTree* deepest = GetTypeTreeChild(tree, path);
    ASSERT_NE(deepest, nullptr) << path;
    ASSERT_EQ(deepest->m_Children.size(), 1u);
    EXPECT_EQ(deepest->m_Children.front().m_Name, "level");
}

TEST_F(ScriptFieldTest, ArraysOfNestedObjectsStopAtTheSameDepth)
{
    MonoBehaviour* behaviour = NewBehaviour("ArrayChainHolder");
    int levels = 10;
    Call(behaviour, "Build", { &levels });
    std::vector<UInt8> bytes = WriteObjectBytes(*behaviour);
    MonoBehaviour* copy = ReadCopy(behaviour, bytes);
    // The eighth level stops at its array: neither it nor the field after it is stored.
    EXPECT_EQ(Text(copy, "Levels"), "1/101 2/102 3/103 4/104 5/105 6/106 7/107 8/0");
    EXPECT_EQ(WriteObjectBytes(*copy), bytes);
}

TEST_F(ScriptFieldTest, ConstructorExceptionsOfNestedObjectsAreLoggedAndTheObjectsUsed)
{
    MonoBehaviour* behaviour = NewBehaviour("HoldsThrowingNested");
    LogCapture log;
    std::vector<UInt8> bytes = WriteObjectBytes(*behaviour);
    EXPECT_EQ(log.Count("nested constructor"), 1);
    EXPECT_EQ(Text(behaviour, "Stored"), "3 4");
    EXPECT_EQ(Text(ReadCopy(behaviour, bytes), "Stored"), "3 4");
}

TEST_F(ScriptFieldTest, DamagedScriptDataIsReportedAndNeverOverruns)
{
    MonoBehaviour* behaviour = NewBehaviour("ValueKinds");
    Call(behaviour, "Fill");
    const std::vector<UInt8> bytes = WriteObjectBytes(*behaviour);
    LogCapture log;
    for (size_t length = 0; length < bytes.size(); length += 3)
    {
        std::vector<UInt8> cut(bytes.begin(), bytes.begin() + static_cast<long>(length));
        MonoBehaviour* copy = NewObject<MonoBehaviour>();
        EXPECT_FALSE(ReadObjectFromMemory(*copy, cut)) << length;
        DeleteObjectLowLevel(copy);
    }

    // A count that the data cannot hold, of elements that store bytes and of
    // elements that store none.
    for (const char* className : { "NestedList", "EmptyElements" })
    {
        MonoBehaviour* holder = NewBehaviour(className);
        std::vector<UInt8> stored = WriteObjectBytes(*holder);
        const SInt32 zero = 0;
        auto count = std::find_end(stored.begin(), stored.end(), reinterpret_cast<const UInt8*>(&zero), reinterpret_cast<const UInt8*>(&zero) + 4);
        if (std::string(className) == "EmptyElements")
            count -= 4;
        const SInt32 huge = 0x7FFFFFF0;
        std::memcpy(&*count, &huge, 4);
        MonoBehaviour* copy = NewObject<MonoBehaviour>();
        log.Clear();
        EXPECT_FALSE(ReadObjectFromMemory(*copy, stored)) << className;
        EXPECT_TRUE(log.Contains("corrupted")) << className;
    }

    // Elements that store nothing are as many as their count says.
    MonoBehaviour* empties = NewBehaviour("EmptyElements");
    std::vector<UInt8> stored = WriteObjectBytes(*empties);
    const SInt32 five = 5;
    std::memcpy(stored.data() + stored.size() - 8, &five, 4);
    EXPECT_EQ(Text(ReadCopy(empties, stored), "Stored"), "5 6");
}

namespace
{
// Game objects and scripts that a References script points at, each used by
// one field only, so that its stored reference can be found and replaced.
struct ReferenceScene
{
    MonoBehaviour* holder;
    Transform* t1;
    MonoBehaviour* s1;
    Quarn::GameObject* g3;
    MonoBehaviour* s2;
    MonoBehaviour* s3;
    Transform* t6;
    Transform* t7;
    MonoBehaviour* s8;

    ReferenceScene()
    {
        holder = AddScriptedGameObject("Holder", "References");
        t1 = TransformOf(AddScriptedGameObject("One", "Target"));
        s1 = AddScriptedGameObject("ScriptOne", "Target");
        g3 = &AddScriptedGameObject("Three", "Target")->GetGameObject();
        s2 = AddScriptedGameObject("ScriptTwo", "Target");
        s3 = AddScriptedGameObject("ScriptThree", "OtherTarget");
        t6 = TransformOf(AddScriptedGameObject("Six", "Target"));
        t7 = TransformOf(AddScriptedGameObject("Seven", "Target"));
        s8 = AddScriptedGameObject("ScriptEight", "Target");
        Call(holder, "Point", { WrapperOf(t1), WrapperOf(s1), WrapperOf(g3), WrapperOf(s2), WrapperOf(s3), WrapperOf(t6), WrapperOf(t7), WrapperOf(s8) });
    }

    std::string Stored() const
    {
        return "[" + Ref(t1) + ", " + Ref(s1) + ", " + Ref(g3) + ", " + Ref(s2) + ", " + Ref(s3) + ", " + Ref(t6) + ", [" + Ref(t7) + ", null], null, list[" +
               Ref(s8) + "], 5]";
    }
};

// Records every reference a remap visits, with its meta flags, and answers
// from a table.
class RecordingRemap : public GenerateIDFunctor
{
public:
    int ProcessInstanceID(int instanceID, int metaFlags) override
    {
        visits.push_back({ instanceID, metaFlags });
        auto found = table.find(instanceID);
        return found != table.end() ? found->second : instanceID;
    }
    std::vector<std::pair<int, int>> visits;
    std::map<int, int> table;
};
} // namespace

TEST_F(ScriptFieldTest, ReferencesRoundTripAsInstanceIDs)
{
    ReferenceScene scene;
    MonoBehaviour* holder = scene.holder;
    EXPECT_EQ(Text(holder, "Stored"), scene.Stored());
    std::vector<UInt8> bytes = WriteObjectBytes(*holder);
    for (int options : { int(kNoTransferOptions), int(kThreadedSerialization) })
    {
        MonoBehaviour* copy = ReadCopy(holder, bytes, options);
        // The null array reads back empty.
        const std::string expected = ReplaceFirst(scene.Stored(), "null], null", "null], []");
        EXPECT_EQ(Text(copy, "Stored"), expected) << options;
        EXPECT_EQ(WriteObjectBytes(*copy), bytes);
    }

    // A read always makes a new reference array.
    Call(holder, "MarkArrays");
    ASSERT_TRUE(ReadObjectFromMemory(*holder, bytes));
    EXPECT_FALSE(Bool(holder, "ArraysKept"));

    const std::vector<FieldNode> nodes = ScriptFieldNodes(holder);
    const FieldNode expected[] = { { "transformField", "PPtr<$Transform>", 0x800 }, { "behaviour", "PPtr<$Behaviour>", 0x800 },
                                   { "owner", "PPtr<$GameObject>", 0x800 },         { "target", "PPtr<$Target>", 0x800 },
                                   { "anyScript", "PPtr<$MonoBehaviour>", 0x800 },  { "anything", "PPtr<$Object>", 0x800 },
                                   { "transforms", "vector", 0x800 },               { "nullTransforms", "vector", 0x800 },
                                   { "targets", "vector", 0x800 },                  { "after", "int", 0x800 } };
    ASSERT_EQ(nodes.size(), std::size(expected));
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        EXPECT_EQ(nodes[i].name, expected[i].name);
        EXPECT_EQ(nodes[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(nodes[i].metaFlags, expected[i].metaFlags) << expected[i].name;
    }
    TypeTree tree;
    GenerateObjectTypeTree(*holder, tree);
    EXPECT_EQ(GetTypeTreeChild(tree, "targets.Array.data")->m_Type, "PPtr<$Target>");
    EXPECT_EQ(GetTypeTreeChild(tree, "target.m_PathID")->m_Type, "SInt32");
}

TEST_F(ScriptFieldTest, NestedClassesMetInTurnEachKeepTheirOwnRules)
{
    // A marked and an unmarked nested class alternate through fields, an
    // array and a list, between references of two engine classes: what one
    // transfer learns of a class must never answer for another.
    MonoBehaviour* holder = AddScriptedGameObject("Holder", "MixedNestedRules");
    MonoBehaviour* target = AddScriptedGameObject("Pointed", "Target");
    Call(holder, "Fill", { WrapperOf(TransformOf(target)), WrapperOf(&target->GetGameObject()) });
    std::vector<UInt8> bytes = WriteObjectBytes(*holder);
    for (int options : { int(kNoTransferOptions), int(kThreadedSerialization) })
    {
        MonoBehaviour* copy = ReadCopy(holder, bytes, options);
        // Private fields of the marked class only; the others keep their
        // constructor's 1.
        EXPECT_EQ(Text(copy, "Stored"), "1/11 20/21 1/31 40/41 50/51 1/61 1/71 Pointed Pointed") << options;
        EXPECT_EQ(WriteObjectBytes(*copy), bytes) << options;
    }
}

TEST_F(ScriptFieldTest, AReferenceToAnObjectOfAnotherClassReadsAsNull)
{
    ReferenceScene scene;
    std::vector<UInt8> bytes = WriteObjectBytes(*scene.holder);
    const int g1 = scene.t1->GetGameObject().GetInstanceID();
    // A game object in a Transform field, a Transform in a Behaviour field,
    // another script in a Target field; a Target where any script may be and
    // a game object where any object may be are fine.
    // Each replaced ID is found once: those replaced before are gone.
    ASSERT_TRUE(ReplaceStoredReference(bytes, scene.t1->GetInstanceID(), g1));
    ASSERT_TRUE(ReplaceStoredReference(bytes, scene.s1->GetInstanceID(), scene.t1->GetInstanceID()));
    ASSERT_TRUE(ReplaceStoredReference(bytes, scene.s3->GetInstanceID(), scene.s2->GetInstanceID()));
    ASSERT_TRUE(ReplaceStoredReference(bytes, scene.s2->GetInstanceID(), scene.s3->GetInstanceID()));
    ASSERT_TRUE(ReplaceStoredReference(bytes, scene.t6->GetInstanceID(), g1));
    ASSERT_TRUE(ReplaceStoredReference(bytes, scene.t7->GetInstanceID(), g1));
    ASSERT_TRUE(ReplaceStoredReference(bytes, scene.s8->GetInstanceID(), scene.t7->GetInstanceID()));
    const std::string expected = "[null, null, " + Ref(scene.g3) + ", null, " + Ref(scene.s2) + ", #" + std::to_string(g1) + ", [null, null], [], list[null], 5]";
    for (int options : { int(kNoTransferOptions), int(kThreadedSerialization) })
        EXPECT_EQ(Text(ReadCopy(scene.holder, bytes, options), "Stored"), expected) << options;

    // A remap that answers objects of other classes is held to the same rule.
    RecordingRemap remap;
    remap.table[scene.t1->GetInstanceID()] = g1;
    remap.table[scene.s2->GetInstanceID()] = scene.s8->GetInstanceID();
    PPtrRemapTransfer transfer(remap, true);
    scene.holder->TransferPPtrRemap(transfer, 0);
    const std::string remapped = Text(scene.holder, "Stored");
    EXPECT_EQ(remapped.substr(0, remapped.find(", " + Ref(scene.g3))), "[null, " + Ref(scene.s1));
    EXPECT_NE(remapped.find(Ref(scene.g3) + ", " + Ref(scene.s8) + ", "), std::string::npos) << remapped;
}

TEST_F(ScriptFieldTest, RemappingVisitsEveryReferenceWithTheScriptFlagsAndAssignsEveryField)
{
    ReferenceScene scene;
    RecordingRemap collect;
    PPtrRemapTransfer collecting(collect, false);
    scene.holder->TransferPPtrRemap(collecting, 0);
    std::vector<std::pair<int, int>> scriptVisits(collect.visits.begin() + 2, collect.visits.end());
    const std::vector<std::pair<int, int>> expected = { { scene.t1->GetInstanceID(), 0x800 }, { scene.s1->GetInstanceID(), 0x800 },
                                                        { scene.g3->GetInstanceID(), 0x800 }, { scene.s2->GetInstanceID(), 0x800 },
                                                        { scene.s3->GetInstanceID(), 0x800 }, { scene.t6->GetInstanceID(), 0x800 },
                                                        { scene.t7->GetInstanceID(), 0x800 }, { 0, 0x800 },
                                                        { scene.s8->GetInstanceID(), 0x800 } };
    EXPECT_EQ(scriptVisits, expected);
    EXPECT_EQ(collect.visits[1], std::make_pair(scene.holder->GetScript().GetInstanceID(), 0x22));
    // Without applying, nothing changed: the null array is still null.
    EXPECT_EQ(Text(scene.holder, "Stored"), scene.Stored());

    RecordingRemap swap;
    swap.table[scene.t6->GetInstanceID()] = scene.t7->GetInstanceID();
    swap.table[scene.t7->GetInstanceID()] = scene.t6->GetInstanceID();
    PPtrRemapTransfer applying(swap, true);
    scene.holder->TransferPPtrRemap(applying, 0);
    std::string expectedText = ReplaceFirst(scene.Stored(), Ref(scene.t6) + ", [" + Ref(scene.t7), Ref(scene.t7) + ", [" + Ref(scene.t6));
    // Applying turns the null array into an empty one.
    expectedText = ReplaceFirst(expectedText, "null], null", "null], []");
    EXPECT_EQ(Text(scene.holder, "Stored"), expectedText);
}

TEST_F(ScriptFieldTest, AClonedScriptKeepsItsFieldsAndRefersToTheCopiesClonedWithIt)
{
    ReferenceScene scene;
    MonoObject* instance = scene.holder->GetInstance();
    mono_field_set_value(instance, mono_class_get_field_from_name(mono_object_get_class(instance), "transformField"), WrapperOf(TransformOf(scene.holder)));
    Object* clone = CloneObject(&scene.holder->GetGameObject());
    ASSERT_NE(clone, nullptr);
    MonoBehaviour* copy = static_cast<Quarn::GameObject*>(clone)->QueryComponent<MonoBehaviour>();
    ASSERT_NE(copy, nullptr);
    const std::string expected = ReplaceFirst(ReplaceFirst(scene.Stored(), Ref(scene.t1), Ref(TransformOf(copy))), "null], null", "null], []");
    EXPECT_EQ(Text(copy, "Stored"), expected);
}

TEST_F(ScriptFieldTest, ReadingOnTheLoadingThreadResolvesReferencesTheSameWay)
{
    ReferenceScene scene;
    std::vector<UInt8> bytes = WriteObjectBytes(*scene.holder);
    MonoBehaviour* copy = NewObject<MonoBehaviour>();
    bool read = false;
    std::thread loader([&] {
        MonoThread* thread = mono_thread_attach(mono_get_root_domain());
        read = ReadObjectFromMemory(*copy, bytes, kThreadedSerialization);
        mono_thread_detach(thread);
    });
    loader.join();
    ASSERT_TRUE(read);
    EXPECT_EQ(Text(copy, "Stored"), ReplaceFirst(scene.Stored(), "null], null", "null], []"));
}

TEST_F(ScriptFieldTest, LongClassNamesAppearWholeInReferenceTypeNames)
{
    MonoBehaviour* behaviour = NewBehaviour("LongNameReferences");
    const std::string className =
        "AReferenceTargetWhoseClassNameIsLongerThanAnyFixedTypeNameBufferWouldHoldSoThatTheTypeTreeMustCarryTheWholeNameWithoutCuttingItAnywhereAtAllForSureYes";
    ASSERT_GT(className.size(), 120u);
    TypeTree tree;
    GenerateObjectTypeTree(*behaviour, tree);
    EXPECT_EQ(GetTypeTreeChild(tree, "single")->m_Type, "PPtr<$" + className + ">");
    EXPECT_EQ(GetTypeTreeChild(tree, "many.Array.data")->m_Type, "PPtr<$" + className + ">");
}

TEST_F(ScriptFieldTest, AStyleAppliesItsValuesAfterAReadOrAnAppliedRemapOnly)
{
    // The style's managed class does not exist yet: a class of the test
    // scripts stands in for it in a copy of the common classes.
    CommonScriptingClasses common = Manager().GetCommonClasses();
    common.guiStyle = ScriptClass("StyleStandIn");
    MonoObject* style = mono_object_new(mono_domain_get(), common.guiStyle);
    const int fontSize = 12;
    mono_field_set_value(style, mono_class_get_field_from_name(common.guiStyle, "fontSize"), const_cast<int*>(&fontSize));
    ScriptTransferContext context;
    context.instance = style;
    context.klass = common.guiStyle;
    context.commonClasses = &common;

    std::vector<UInt8> bytes;
    {
        MemoryCacher cache(bytes);
        BinaryWriteTransfer write;
        write.Begin(cache);
        TransferScriptClass(context, write);
        write.End();
    }
    TypeTree tree;
    TypeTreeTransfer typeTree(tree, 0, nullptr, 0);
    typeTree.BeginTransfer("Base", "StyleStandIn", nullptr, 0);
    TransferScriptClass(context, typeTree);
    typeTree.EndTransfer();
    RecordingRemap remap;
    PPtrRemapTransfer collecting(remap, false);
    TransferScriptClass(context, collecting);
    EXPECT_EQ(TakeTrace(), std::vector<std::string>{});

    {
        MemoryCacher cache(bytes);
        BinaryReadTransfer read;
        read.Init(cache, 0, static_cast<int>(bytes.size()));
        TransferScriptClass(context, read);
        read.End();
    }
    PPtrRemapTransfer applying(remap, true);
    TransferScriptClass(context, applying);
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{ "Apply 12", "Apply 12" }));
}
} // namespace ScriptingTest::MonoBehaviourSerializationTests
