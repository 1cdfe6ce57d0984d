/*
 * Checks that JSON fills an engine object's fields, that the object turns back into JSON without
 * loss, and that bad input is refused with the field named. The fixture produces the objects and
 * owns them, and its name map stands behind the resolver that turns a JSON string into an instance
 * ID. The tests hand parsed JSON, that resolver and an error list to ApplyJsonToObject, then read
 * the fields or compare StoredBytes, which also shows changes in fields that no check names. A
 * name has to be in the map before the call that refers to it.
 */
#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include "Tools/DataBuilder/JsonObjectTransfer.h"

#include <gtest/gtest.h>

namespace
{

// Keeps the objects of one test alive until it ends. googletest makes a new fixture for each test,
// so names and objects never carry over.
class JsonObjectTransferTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureDataBuilderTestEngine(); }
    // Runs after a failed ASSERT too, so objects are deleted however the test ends.
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DeleteObjectLowLevel(object);
    }

    // Produces an object by T's own class ID, which is what makes the downcast valid. The fixture
    // keeps ownership: the reference holds until TearDown, and the caller must not delete the
    // object.
    template<class T>
    T& Make()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic()));
        m_Objects.push_back(object);
        return *object;
    }

    // Names "a" and "b" resolve to the probes a and b.
    ReferenceResolver Resolver()
    {
        // Looks names up when it is called, so m_Names may still change after the resolver is
        // made. It captures the fixture and must not outlive it.
        return [this](const std::string& name, int& instanceID, std::string& message) {
            auto it = m_Names.find(name);
            if (it == m_Names.end())
            {
                // This text reaches the caller as the field's error; the "dangling reference" row
                // below expects it.
                message = "no object is called " + name;
                return false;
            }
            instanceID = it->second->GetInstanceID();
            return true;
        };
    }

    // Owns the objects; m_Names only points at them.
    std::vector<Object*> m_Objects;
    std::map<std::string, Object*> m_Names;
};

TEST_F(JsonObjectTransferTest, EveryFieldKindTravelsFromJsonIntoTheObjectAndBack)
{
    // Two classes are needed because the reference fields differ: m_Target accepts a ToolAsset,
    // while m_Others accepts only references to a ToolProbe.
    ToolProbe& target = Make<ToolProbe>();
    ToolAsset& asset = Make<ToolAsset>();
    m_Names["b"] = &target;
    m_Names["asset"] = &asset;

    // The numbers sit on the limits of their types, such as 255 for the byte and -2147483648 for
    // the int. Records and pairs appear in both accepted forms, by position ([2, "two"]) and by
    // field name ({"first": 1, "second": "one"}), and the set is given out of order.
    const Json source = Json::parse(R"({
        "m_Flag": false, "m_Byte": 255, "m_Short": 65535, "m_Count": -2147483648, "m_Mask": 4294967295,
        "m_Speed": 0.125, "m_Title": "Hello, world",
        "m_Numbers": [10, -20], "m_Bytes": [0, 1, 254], "m_Words": ["one", "", "three"],
        "m_Scores": {"alice": 3, "bob": -1}, "m_ByID": [[2, "two"], {"first": 1, "second": "one"}],
        "m_Set": [5, 3], "m_Pair": [9, 1.5],
        "m_Home": {"x": 1, "y": 2, "z": 3, "wait": 4},
        "m_Path": [[1, 0, 0, 1], {"y": 5}],
        "m_Target": "asset", "m_Others": ["b", null],
        "m_Blob": [222, 173, 190, 239, 1]
    })");
    ToolProbe& probe = Make<ToolProbe>();
    std::vector<FieldError> errors;
    ASSERT_TRUE(ApplyJsonToObject(probe, source, Resolver(), errors)) << (errors.empty() ? "" : errors[0].field + ": " + errors[0].message);

    EXPECT_FALSE(probe.m_Flag);
    EXPECT_EQ(255, probe.m_Byte);
    EXPECT_EQ(65535, probe.m_Short);
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would not give an int expression.
    EXPECT_EQ(-2147483647 - 1, probe.m_Count);
    EXPECT_EQ(0xFFFFFFFFu, probe.m_Mask);
    EXPECT_EQ(0.125f, probe.m_Speed);
    EXPECT_EQ("Hello, world", probe.m_Title);
    EXPECT_EQ((std::vector<int>{ 10, -20 }), probe.m_Numbers);
    EXPECT_EQ((std::vector<UInt8>{ 0, 1, 254 }), probe.m_Bytes);
    EXPECT_EQ((std::vector<std::string>{ "one", "", "three" }), probe.m_Words);
    EXPECT_EQ((std::map<std::string, int>{ { "alice", 3 }, { "bob", -1 } }), probe.m_Scores);
    EXPECT_EQ((std::map<int, std::string>{ { 1, "one" }, { 2, "two" } }), probe.m_ByID);
    EXPECT_EQ((std::set<int>{ 3, 5 }), probe.m_Set);
    EXPECT_EQ(9, probe.m_Pair.first);
    EXPECT_EQ(1.5f, probe.m_Pair.second);
    EXPECT_EQ(3.0f, probe.m_Home.z);
    EXPECT_EQ(4, probe.m_Home.wait);
    ASSERT_EQ(2u, probe.m_Path.size());
    EXPECT_EQ(1, probe.m_Path[0].wait);
    // An element's fields left out are zero.
    EXPECT_EQ(0.0f, probe.m_Path[1].x);
    EXPECT_EQ(5.0f, probe.m_Path[1].y);
    EXPECT_EQ(asset.GetInstanceID(), probe.m_Target.GetInstanceID());
    ASSERT_EQ(2u, probe.m_Others.size());
    EXPECT_EQ(target.GetInstanceID(), probe.m_Others[0].GetInstanceID());
    // A JSON null becomes instance ID 0, the empty reference, without failing the transfer.
    EXPECT_EQ(0, probe.m_Others[1].GetInstanceID());
    EXPECT_EQ((std::vector<UInt8>{ 222, 173, 190, 239, 1 }), probe.m_Blob);

    // The object's JSON, given to a fresh object, stores the same bytes.
    Json described;
    std::string error;
    ASSERT_TRUE(ObjectToJson(probe, described, error)) << error;
    ToolProbe& copy = Make<ToolProbe>();
    ASSERT_TRUE(ApplyJsonToObject(copy, described, Resolver(), errors));
    // Compares the whole stored form, so a field that ObjectToJson dropped or changed would show
    // here even if no check above reads it.
    EXPECT_EQ(StoredBytes(probe), StoredBytes(copy));
}

TEST_F(JsonObjectTransferTest, FieldsLeftOutKeepTheObjectsValues)
{
    ToolProbe& probe = Make<ToolProbe>();
    ToolProbe& untouched = Make<ToolProbe>();
    std::vector<FieldError> errors;
    // A record that is a direct field is merged: m_Home keeps its x, z and wait when only y is
    // given. Elements of an array start from zero instead, as m_Path showed above.
    ASSERT_TRUE(ApplyJsonToObject(probe, Json::parse(R"({"m_Count": 12, "m_Home": {"y": 8}})"), Resolver(), errors));
    EXPECT_EQ(12, probe.m_Count);
    EXPECT_EQ(8.0f, probe.m_Home.y);
    // Puts the two changed fields back, so that the byte comparison covers precisely the fields
    // the JSON left out.
    probe.m_Count = untouched.m_Count;
    probe.m_Home.y = untouched.m_Home.y;
    EXPECT_EQ(StoredBytes(untouched), StoredBytes(probe));
}

TEST_F(JsonObjectTransferTest, DefaultsDescribeANewObject)
{
    Json defaults;
    std::string error;
    ASSERT_TRUE(ObjectToJson(Make<ToolProbe>(), defaults, error)) << error;
    EXPECT_EQ(true, defaults["m_Flag"]);
    EXPECT_EQ(4294967295u, defaults["m_Mask"]);
    EXPECT_EQ(Json::parse("[1, 2, 3]"), defaults["m_Numbers"]);
    EXPECT_EQ("probe", defaults["m_Title"]);
    EXPECT_TRUE(defaults["m_Scores"].is_object());
    // An empty reference is written as null, which is also the form the reader accepts for it.
    EXPECT_TRUE(defaults["m_Target"].is_null());
    EXPECT_EQ(Json::parse(R"({"first": 4, "second": 0.5})"), defaults["m_Pair"]);
}

// One source with a single mistake. The field path must match exactly, but the message only has to
// contain the given text, so a row may leave out the part it does not care about.
struct FieldErrorCase
{
    const char* name;
    const char* source;
    const char* field;
    const char* message;
};

// Paths lead down to the value at fault: an element is m_Numbers[1], and the value of the first
// map entry is m_Scores[0].second, because a map is treated as a list of pairs. The integer range
// rows lie one step outside the limit, such as 256 for UInt8 and 2147483648 for int.
const FieldErrorCase kFieldErrorCases[] = {
    { "unknown field", R"({"m_Cuont": 1})", "m_Cuont", "is not a field of ToolProbe" },
    { "unknown nested field", R"({"m_Home": {"w": 1}})", "m_Home.w", "is not a field of ProbeWaypoint (its fields: x, y, z, wait)" },
    { "string for an integer", R"({"m_Count": "12"})", "m_Count", "expected an integer (int), got the string \"12\"" },
    { "fraction for an integer", R"({"m_Count": 1.5})", "m_Count", "expected an integer (int), got the number 1.5" },
    { "number for a bool", R"({"m_Flag": 1})", "m_Flag", "expected true or false, got the number 1" },
    { "byte out of range", R"({"m_Byte": 256})", "m_Byte", "the number 256 is out of the range of UInt8" },
    { "negative unsigned", R"({"m_Mask": -1})", "m_Mask", "the number -1 is out of the range of UInt32" },
    { "int out of range", R"({"m_Count": 2147483648})", "m_Count", "out of the range of int" },
    { "float out of range", R"({"m_Speed": 1e300})", "m_Speed", "out of the range of float" },
    { "number for a string", R"({"m_Title": 3})", "m_Title", "expected a string, got the number 3" },
    { "object for an array", R"({"m_Numbers": {}})", "m_Numbers", "expected an array, got an object" },
    { "wrong element", R"({"m_Numbers": [1, true]})", "m_Numbers[1]", "expected an integer (int), got true" },
    { "wrong map value", R"({"m_Scores": {"a": "x"}})", "m_Scores[0].second", "expected an integer (int)" },
    { "string for a map", R"({"m_Scores": "a"})", "m_Scores", "expected an object (a map with string keys) or an array of pairs" },
    { "short positional record", R"({"m_Home": [1, 2]})", "m_Home", "expected 4 values (x, y, z, wait), got 2" },
    { "number for a record", R"({"m_Home": 3})", "m_Home", "expected an object with the fields x, y, z, wait, got the number 3" },
    { "dangling reference", R"({"m_Target": "nobody"})", "m_Target", "no object is called nobody" },
    { "number for a reference", R"({"m_Target": 3})", "m_Target", "expected the name of an object or null, got the number 3" },
    { "reference of the wrong class", R"({"m_Others": ["asset"]})", "m_Others[0]",
      "refers to \"asset\" (a ToolAsset), but the field holds a reference to a ToolProbe" },
};

TEST_F(JsonObjectTransferTest, ErrorsNameTheFieldAndLeaveTheObjectAsItWas)
{
    // The wrong-class row needs a name that does resolve; otherwise it would fail as a dangling
    // reference before the class is compared.
    m_Names["asset"] = &Make<ToolAsset>();
    for (const FieldErrorCase& c : kFieldErrorCases)
    {
        SCOPED_TRACE(c.name);
        ToolProbe& probe = Make<ToolProbe>();
        // Taken before the call, to prove below that a refused source leaves no field half
        // written.
        const std::vector<UInt8> before = StoredBytes(probe);
        std::vector<FieldError> errors;
        EXPECT_FALSE(ApplyJsonToObject(probe, Json::parse(c.source), Resolver(), errors));
        // Has to stop the test on a mismatch, since the next lines read errors[0]. The trace above
        // then names the row.
        ASSERT_EQ(1u, errors.size());
        EXPECT_EQ(c.field, errors[0].field);
        EXPECT_NE(std::string::npos, errors[0].message.find(c.message)) << errors[0].message;
        EXPECT_EQ(before, StoredBytes(probe));
    }
}

TEST_F(JsonObjectTransferTest, EveryErrorOfAnObjectIsReported)
{
    ToolProbe& probe = Make<ToolProbe>();
    std::vector<FieldError> errors;
    EXPECT_FALSE(ApplyJsonToObject(probe, Json::parse(R"({"m_Count": "a", "m_Flag": 2, "m_Nope": 1})"), Resolver(), errors));
    ASSERT_EQ(3u, errors.size());
    // Unknown keys are reported first. The other two follow as m_Flag, then m_Count, the reverse
    // of their order in the source text.
    EXPECT_EQ("m_Nope", errors[0].field);
    EXPECT_EQ("m_Flag", errors[1].field);
    EXPECT_EQ("m_Count", errors[2].field);
}

} // namespace
