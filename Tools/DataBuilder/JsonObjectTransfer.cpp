/*
 * Converts an engine object to JSON and applies JSON fields to one, by way of the object's binary
 * stored form and the type tree that describes it. Reading walks the tree and the bytes side by
 * side. Applying decodes the object's present values the same way, encodes a full set of bytes in
 * which the given fields replace those defaults, and lets the object read them. Both walks branch
 * on Classify and must agree on field order, sizes and alignment. Errors in the given values are
 * gathered with their field paths, and the object reads the new bytes only when there are none.
 */
#include "Tools/DataBuilder/JsonObjectTransfer.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{

// Key of the one-member object that a decoded, non-null reference becomes. EncodePPtr takes the
// same form back, which is how references the author did not mention survive the trip through
// JSON.
const char* const kInstanceIDKey = "$instanceID";

// What a type-tree node stands for in JSON.
enum class NodeKind
{
    kScalar,  // a leaf: bool, integer, float
    kString,  // "string" around its char array
    kArray,   // an array node: "size" then one "data" per element
    kWrapper, // a container around its array node ("vector", "set", ...)
    kMap,     // "map" around an array of pairs
    kPPtr,    // "PPtr<T>" with m_FileID and m_PathID
    kRecord,  // any other node with fields
};

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

NodeKind Classify(const TypeTree& node)
{
    // The order of these tests matters: an array node also has children, and strings and maps are
    // containers too, so they must be told apart by type name before the general wrapper case.
    if (node.m_IsArray)
        return NodeKind::kArray;
    // A class without fields has an empty root, which stores nothing.
    if (node.m_Children.empty())
        return node.m_ByteSize == 0 ? NodeKind::kRecord : NodeKind::kScalar;
    // Only the direct child is looked at, so a record whose single field is a vector stays a
    // record: that child is the vector's node, not the array inside it.
    const bool containsArray = node.m_Children.size() == 1 && node.m_Children.front().m_IsArray;
    if (containsArray && node.m_Type == "string")
        return NodeKind::kString;
    if (containsArray && node.m_Type == "map")
        return NodeKind::kMap;
    if (containsArray)
        return NodeKind::kWrapper;
    if (StartsWith(node.m_Type, "PPtr<") && node.m_Children.size() == 2)
        return NodeKind::kPPtr;
    return NodeKind::kRecord;
}

// The element node of an array node (its children are "size", then "data").
const TypeTree& ArrayElement(const TypeTree& arrayNode)
{
    return arrayNode.m_Children.back();
}

// The class a PPtr node refers to: "PPtr<Transform>" gives "Transform"; a
// script field's "PPtr<$Target>" the managed class "$Target".
std::string PPtrClassName(const TypeTree& node)
{
    const std::string& type = node.m_Type;
    // Drops the five characters "PPtr<" and the closing bracket: "PPtr<Transform>" has 15
    // characters, so 9 are taken from index 5. The size check keeps the subtraction from wrapping
    // and gives an empty name for "PPtr<>".
    return type.size() > 6 ? type.substr(5, type.size() - 6) : std::string();
}

// Whether target is a script behaviour whose script class is named className
// or derives from a class of that name.
bool IsScriptOfClass(Object* target, const std::string& className)
{
    // Needs a live script instance: without one there is no class to walk up from, and the answer
    // is false. Only the bare class name is compared, not its namespace.
    MonoBehaviour* behaviour = AsMonoBehaviour(target);
    MonoObject* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    for (MonoClass* klass = instance != nullptr ? mono_object_get_class(instance) : nullptr; klass != nullptr; klass = mono_class_get_parent(klass))
    {
        if (className == mono_class_get_name(klass))
            return true;
    }
    return false;
}

// How a leaf's bytes are to be read; with neither bool, float nor signed set, they are an unsigned
// integer of size bytes.
struct ScalarType
{
    int size = 0;
    bool isBool = false;
    bool isFloat = false;
    bool isSigned = false;
};

// Leaves are told apart by their type name; a name the tool does not know is
// an unsigned integer of the node's size, so every class can still be read.
bool GetScalarType(const TypeTree& node, ScalarType& out)
{
    static const char* const kSigned[] = { "SInt8", "SInt16", "SInt32", "SInt64", "int", "short", "char", "long long" };
    const std::string& type = node.m_Type;
    out = ScalarType();
    out.size = node.m_ByteSize;
    // Both walks copy a leaf through an 8-byte buffer, so no other size may get past this.
    if (out.size != 1 && out.size != 2 && out.size != 4 && out.size != 8)
        return false;
    if (type == "bool")
        out.isBool = true;
    else if (type == "float" || type == "double")
        out.isFloat = true;
    else
    {
        for (const char* name : kSigned)
            if (type == name)
                out.isSigned = true;
    }
    return !out.isFloat || out.size == 4 || out.size == 8;
}

std::string JoinField(const std::string& path, const std::string& name)
{
    // Builds paths such as "m_Shadows.m_Type" for messages; the root's path is empty and adds no
    // leading dot.
    return path.empty() ? name : path + "." + name;
}

std::string JoinIndex(const std::string& path, size_t index)
{
    return path + "[" + std::to_string(index) + "]";
}

std::string ChildNames(const TypeTree& node)
{
    std::string names;
    for (const TypeTree& child : node.m_Children)
        names += (names.empty() ? "" : ", ") + child.m_Name;
    return names;
}

// ---- Reading and writing the stored form (little-endian, aligned from the object's start) ----

class StoredFormReader
{
public:
    // Keeps a reference, so the bytes must outlive the reader. A failure sticks: decoding carries
    // on with zeros and empty counts, and the caller asks Failed once at the end instead of after
    // each read.
    explicit StoredFormReader(const std::vector<UInt8>& bytes) : m_Bytes(bytes) {}

    bool Read(void* destination, size_t size)
    {
        // The position never passes the end, so the subtraction cannot wrap; comparing against the
        // bytes left also avoids an overflow of position plus size.
        if (m_Failed || size > m_Bytes.size() - m_Position)
        {
            m_Failed = true;
            std::memset(destination, 0, size);
            return false;
        }
        std::memcpy(destination, m_Bytes.data() + m_Position, size);
        m_Position += size;
        return true;
    }
    // A count that the bytes left could hold, or 0 and a failure.
    SInt32 ReadCount(bool elementsTakeBytes)
    {
        SInt32 count = 0;
        Read(&count, sizeof(count));
        // An element that takes space needs at least one byte, so a count above the bytes left
        // must be wrong. Refusing it here keeps a misread count from allocating a huge string or
        // starting a long loop.
        if (count < 0 || (elementsTakeBytes && static_cast<size_t>(count) > m_Bytes.size() - m_Position))
        {
            m_Failed = true;
            return 0;
        }
        return count;
    }
    void Align()
    {
        // Rounds up to a multiple of 4: position 9 becomes 12, and 12 stays 12. Padding that would
        // run past the end is a failure, since the writer stores it in full.
        const size_t aligned = (m_Position + 3) & ~static_cast<size_t>(3);
        if (aligned > m_Bytes.size())
            m_Failed = true;
        else
            m_Position = aligned;
    }
    void Fail() { m_Failed = true; }
    bool Failed() const { return m_Failed; }
    size_t Position() const { return m_Position; }

private:
    const std::vector<UInt8>& m_Bytes;
    size_t m_Position = 0;
    bool m_Failed = false;
};

// Appends to a vector it does not own, emptying it first. Alignment is measured from the vector's
// start, which is therefore the object's start, as the reader assumes.
class StoredFormWriter
{
public:
    explicit StoredFormWriter(std::vector<UInt8>& bytes) : m_Bytes(bytes) { m_Bytes.clear(); }

    void Write(const void* data, size_t size)
    {
        const UInt8* begin = static_cast<const UInt8*>(data);
        m_Bytes.insert(m_Bytes.end(), begin, begin + size);
    }
    void WriteSInt32(SInt32 value) { Write(&value, sizeof(value)); }
    void WriteZeros(size_t size) { m_Bytes.insert(m_Bytes.end(), size, 0); }
    void Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
    }

private:
    std::vector<UInt8>& m_Bytes;
};

// ---- Stored form -> JSON ----

// The shortest decimal that reads back as value: 0.02f shows as 0.02, not as
// the double nearest to the float.
double ShortestDecimal(float value)
{
    // Infinity and NaN have no decimal text worth searching for and pass through as they are.
    if (!std::isfinite(value))
        return value;
    char text[32];
    // Nine significant digits are enough to bring back any float, so the loop ends with a text
    // that does. 0.02f is done at 6 digits, while 16777216 needs 8: with 7 it would read back as
    // 16777220.
    for (int digits = 6; digits <= 9; ++digits)
    {
        std::snprintf(text, sizeof(text), "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    return std::strtod(text, nullptr);
}

Json DecodeNode(const TypeTree& node, StoredFormReader& reader);

Json DecodeScalar(const TypeTree& node, StoredFormReader& reader)
{
    ScalarType type;
    if (!GetScalarType(node, type))
    {
        // The size is unknown here, so the reader cannot step over the leaf; failing the whole
        // decode is the only way not to misread what follows.
        reader.Fail();
        return Json();
    }
    UInt8 raw[8] = {};
    reader.Read(raw, static_cast<size_t>(type.size));
    if (type.isBool)
        return Json(raw[0] != 0);
    if (type.isFloat)
    {
        if (type.size == 4)
        {
            float value;
            std::memcpy(&value, raw, 4);
            return Json(ShortestDecimal(value));
        }
        double value;
        std::memcpy(&value, raw, 8);
        return Json(value);
    }
    UInt64 bits = 0;
    std::memcpy(&bits, raw, static_cast<size_t>(type.size));
    if (type.isSigned)
    {
        // Moves the value's sign bit to the top and shifts back, which copies it down: for a
        // 2-byte 0xFFFE the shift is 48 and the result -2.
        const int shift = 64 - 8 * type.size;
        const SInt64 value = static_cast<SInt64>(bits << shift) >> shift;
        return Json(value);
    }
    return Json(bits);
}

Json DecodeArray(const TypeTree& node, StoredFormReader& reader)
{
    const TypeTree& element = ArrayElement(node);
    // An element whose node has size 0 stores nothing, so the bytes left say nothing about how
    // many there can be.
    const SInt32 count = reader.ReadCount(element.m_ByteSize != 0);
    Json array = Json::array();
    // Stops at the first failure, as each further element would only be made of zeros.
    for (SInt32 i = 0; i < count && !reader.Failed(); ++i)
        array.push_back(DecodeNode(element, reader));
    return array;
}

// How a map's key reads as a JSON object key: a string, or a record whose one
// field is a string (a shader property name); otherwise the map has no
// object form.
enum class MapKeyForm
{
    kNone,
    kString,
    kNamedRecord,
};

MapKeyForm GetMapKeyForm(const TypeTree& mapNode)
{
    // The map's one child is its array node, and that array's element is the pair, with the key as
    // its first child.
    const TypeTree& pair = ArrayElement(mapNode.m_Children.front());
    if (pair.m_Children.empty())
        return MapKeyForm::kNone;
    const TypeTree& key = pair.m_Children.front();
    if (Classify(key) == NodeKind::kString)
        return MapKeyForm::kString;
    if (Classify(key) == NodeKind::kRecord && key.m_Children.size() == 1 && Classify(key.m_Children.front()) == NodeKind::kString)
        return MapKeyForm::kNamedRecord;
    return MapKeyForm::kNone;
}

// A map whose keys are distinct strings (or named records) reads best as a
// JSON object; any other stays an array of pairs.
Json MapFromPairs(const TypeTree& mapNode, Json pairs)
{
    const MapKeyForm form = GetMapKeyForm(mapNode);
    if (form == MapKeyForm::kNone)
        return pairs;
    Json object = Json::object();
    for (Json& entry : pairs)
    {
        // For a named record the key string sits one level down, as the record's only field.
        const Json& first = form == MapKeyForm::kString ? entry["first"] : entry["first"].front();
        const std::string& key = first.get_ref<const std::string&>();
        if (object.contains(key))
            return pairs;
        object[key] = std::move(entry["second"]);
    }
    return object;
}

Json DecodeNode(const TypeTree& node, StoredFormReader& reader)
{
    Json value;
    switch (Classify(node))
    {
    case NodeKind::kScalar:
        value = DecodeScalar(node, reader);
        break;
    case NodeKind::kString:
    {
        const TypeTree& characters = node.m_Children.front();
        // The characters are read as one block, not as an array of small integers, so a string
        // comes out as a JSON string.
        const SInt32 length = reader.ReadCount(true);
        std::string text(static_cast<size_t>(length), '\0');
        reader.Read(text.data(), text.size());
        // The character array is not visited through DecodeNode, so its own alignment flag has to
        // be honoured here; the string node's flag is handled after the switch. A 5-character
        // string ends at byte 9 from its start and is padded to 12.
        if (characters.m_MetaFlag & kAlignBytesFlag)
            reader.Align();
        value = std::move(text);
        break;
    }
    case NodeKind::kArray:
        value = DecodeArray(node, reader);
        break;
    case NodeKind::kWrapper:
        value = DecodeNode(node.m_Children.front(), reader);
        break;
    case NodeKind::kMap:
        value = MapFromPairs(node, DecodeNode(node.m_Children.front(), reader));
        break;
    case NodeKind::kPPtr:
    {
        Json fields = Json::object();
        // Both fields are read, though only the first is used, because the reader must move past
        // m_PathID as well.
        for (const TypeTree& child : node.m_Children)
            fields[child.m_Name] = DecodeNode(child, reader);
        const Json& fileID = fields.front();
        // In this stored form m_FileID holds the instance ID. Zero is the null reference, and
        // value then stays the JSON null it was created as.
        if (fileID.is_number_integer() && fileID.get<SInt64>() != 0)
            value = Json{ { kInstanceIDKey, fileID } };
        break;
    }
    case NodeKind::kRecord:
        value = Json::object();
        for (const TypeTree& child : node.m_Children)
            value[child.m_Name] = DecodeNode(child, reader);
        break;
    }
    // Padding comes after the node's whole content, children included; Encode does the same at the
    // same point.
    if (node.m_MetaFlag & kAlignBytesFlag)
        reader.Align();
    return value;
}

// ---- JSON -> stored form ----

class Encoder
{
public:
    // Only references are kept, so the writer, the resolver and the error list must outlive the
    // encoder.
    Encoder(StoredFormWriter& writer, const ReferenceResolver& resolve, std::vector<FieldError>& errors)
        : m_Writer(writer), m_Resolve(resolve), m_Errors(errors)
    {
    }

    // source: the author's value (null when not given); defaults: the value the
    // object holds now (null when there is none: new array elements are zero).
    void Encode(const TypeTree& node, const Json* source, const Json* defaults, const std::string& path);

private:
    // Adds to the list and returns, so encoding goes on and one run can report the faults of
    // several fields.
    void Error(const std::string& path, const std::string& message) { m_Errors.push_back(FieldError{ path, message }); }
    void EncodeScalar(const TypeTree& node, const Json* value, const std::string& path);
    void EncodeString(const TypeTree& node, const Json* source, const Json* defaults, const std::string& path);
    void EncodeArray(const TypeTree& node, const Json* source, const Json* defaults, const std::string& path);
    void EncodeMap(const TypeTree& node, const Json* source, const Json* defaults, const std::string& path);
    void EncodePPtr(const TypeTree& node, const Json* value, const std::string& path);
    void EncodeRecord(const TypeTree& node, const Json* source, const Json* defaults, const std::string& path);

    StoredFormWriter& m_Writer;
    const ReferenceResolver& m_Resolve;
    std::vector<FieldError>& m_Errors;
};

const Json* FindMember(const Json* object, const std::string& name)
{
    // A null pointer means "not given" and lets the default stand. A member given as JSON null is
    // found like any other, which is how an author clears a reference.
    if (object == nullptr || !object->is_object())
        return nullptr;
    auto it = object->find(name);
    return it != object->end() ? &*it : nullptr;
}

void Encoder::Encode(const TypeTree& node, const Json* source, const Json* defaults, const std::string& path)
{
    // Leaves and references are taken whole, so the given value or the default is chosen here. The
    // other kinds get both, because a record may be given in part and each level decides for
    // itself what is missing.
    switch (Classify(node))
    {
    case NodeKind::kScalar:
        EncodeScalar(node, source != nullptr ? source : defaults, path);
        break;
    case NodeKind::kString:
        EncodeString(node, source, defaults, path);
        break;
    case NodeKind::kArray:
        EncodeArray(node, source, defaults, path);
        break;
    case NodeKind::kWrapper:
        Encode(node.m_Children.front(), source, defaults, path);
        break;
    case NodeKind::kMap:
        EncodeMap(node, source, defaults, path);
        break;
    case NodeKind::kPPtr:
        EncodePPtr(node, source != nullptr ? source : defaults, path);
        break;
    case NodeKind::kRecord:
        EncodeRecord(node, source, defaults, path);
        break;
    }
    if (node.m_MetaFlag & kAlignBytesFlag)
        m_Writer.Align();
}

void Encoder::EncodeScalar(const TypeTree& node, const Json* value, const std::string& path)
{
    ScalarType type;
    if (!GetScalarType(node, type))
    {
        Error(path, "has the type " + node.m_Type + ", which has no JSON form");
        return;
    }
    // Stays zero when the value has the wrong type; the bytes are still written below so that the
    // fields after it keep their places.
    UInt8 raw[8] = {};
    if (value == nullptr)
    {
        m_Writer.Write(raw, static_cast<size_t>(type.size));
        return;
    }
    if (type.isBool)
    {
        if (!value->is_boolean())
            Error(path, "expected true or false, got " + DescribeJsonType(*value));
        else
            raw[0] = value->get<bool>() ? 1 : 0;
    }
    else if (type.isFloat)
    {
        if (!value->is_number())
            Error(path, "expected a number, got " + DescribeJsonType(*value));
        else if (type.size == 4)
        {
            const double wide = value->get<double>();
            const float narrow = static_cast<float>(wide);
            // An infinite default (a joint's break force) is kept; only a
            // finite number too large for a float is refused.
            if (std::isinf(narrow) && !std::isinf(wide))
                Error(path, "the number " + value->dump() + " is out of the range of " + node.m_Type);
            std::memcpy(raw, &narrow, 4);
        }
        else
        {
            const double wide = value->get<double>();
            std::memcpy(raw, &wide, 8);
        }
    }
    else
    {
        const int bits = 8 * type.size;
        bool inRange = true;
        UInt64 stored = 0;
        // One-byte integers also take true and false, stored as 1 and 0.
        if (type.size == 1 && value->is_boolean())
            stored = value->get<bool>() ? 1 : 0;
        else if (value->is_number_unsigned())
        {
            const UInt64 number = value->get<UInt64>();
            // For 16 bits the highest is 32767 when signed and 65535 when not. 64 bits is a case
            // of its own because shifting by the full width is undefined.
            const UInt64 highest = type.isSigned ? (UInt64(1) << (bits - 1)) - 1 : (bits == 64 ? ~UInt64(0) : (UInt64(1) << bits) - 1);
            inRange = number <= highest;
            stored = number;
        }
        else if (value->is_number_integer())
        {
            const SInt64 number = value->get<SInt64>();
            // Unsigned types have 0 as their lowest, which refuses every negative number; a signed
            // 16-bit one goes down to -32768.
            const SInt64 lowest = type.isSigned ? (bits == 64 ? std::numeric_limits<SInt64>::min() : -(SInt64(1) << (bits - 1))) : 0;
            inRange = number >= lowest;
            stored = static_cast<UInt64>(number);
        }
        else
        {
            Error(path, "expected an integer (" + node.m_Type + "), got " + DescribeJsonType(*value));
            inRange = true;
        }
        if (!inRange)
            Error(path, "the number " + value->dump() + " is out of the range of " + node.m_Type);
        // Takes the low bytes, which come first in little-endian order: -2 as a 2-byte integer is
        // stored as FE FF.
        std::memcpy(raw, &stored, static_cast<size_t>(type.size));
    }
    m_Writer.Write(raw, static_cast<size_t>(type.size));
}

void Encoder::EncodeString(const TypeTree& node, const Json* source, const Json* defaults, const std::string& path)
{
    std::string text;
    if (source != nullptr)
    {
        // Text given as empty is still given and replaces the default; only a missing value falls
        // back to it.
        if (source->is_string())
            text = source->get<std::string>();
        else
            Error(path, "expected a string, got " + DescribeJsonType(*source));
    }
    else if (defaults != nullptr && defaults->is_string())
        text = defaults->get<std::string>();
    m_Writer.WriteSInt32(static_cast<SInt32>(text.size()));
    m_Writer.Write(text.data(), text.size());
    // Mirrors the reader: the character array's flag is applied here, the string node's in Encode.
    if (node.m_Children.front().m_MetaFlag & kAlignBytesFlag)
        m_Writer.Align();
}

void Encoder::EncodeArray(const TypeTree& node, const Json* source, const Json* defaults, const std::string& path)
{
    const TypeTree& element = ArrayElement(node);
    if (source != nullptr && !source->is_array())
    {
        Error(path, "expected an array, got " + DescribeJsonType(*source));
        // With both dropped, the last branch writes an empty array, so the stored form stays in
        // step after the error.
        source = nullptr;
        defaults = nullptr;
    }
    if (source != nullptr)
    {
        // A given array replaces the old one as a whole. Its elements get no defaults, so a field
        // left out of an element becomes zero, not what the old element at that index held.
        m_Writer.WriteSInt32(static_cast<SInt32>(source->size()));
        for (size_t i = 0; i < source->size(); ++i)
            Encode(element, &(*source)[i], nullptr, JoinIndex(path, i));
    }
    else if (defaults != nullptr && defaults->is_array())
    {
        m_Writer.WriteSInt32(static_cast<SInt32>(defaults->size()));
        for (size_t i = 0; i < defaults->size(); ++i)
            Encode(element, nullptr, &(*defaults)[i], JoinIndex(path, i));
    }
    else
        m_Writer.WriteSInt32(0);
}

// Both map forms become one array of {"first", "second"} pairs; an object
// key becomes the key record's one field when the key is a record.
Json PairsFromMap(const TypeTree& mapNode, const Json& value)
{
    // An array of pairs is already in the form EncodeArray wants; anything else that is no object
    // passes through too and is left for the array code to judge.
    if (!value.is_object())
        return value;
    const bool namedRecord = GetMapKeyForm(mapNode) == MapKeyForm::kNamedRecord;
    // The name of the key record's field comes from the type tree. If that field is called "name",
    // the entry "_Color": 1 becomes { "first": { "name": "_Color" }, "second": 1 }.
    const std::string keyField = namedRecord ? ArrayElement(mapNode.m_Children.front()).m_Children.front().m_Children.front().m_Name : "";
    Json pairs = Json::array();
    for (auto it = value.begin(); it != value.end(); ++it)
    {
        Json key = namedRecord ? Json{ { keyField, it.key() } } : Json(it.key());
        pairs.push_back(Json{ { "first", std::move(key) }, { "second", it.value() } });
    }
    return pairs;
}

void Encoder::EncodeMap(const TypeTree& node, const Json* source, const Json* defaults, const std::string& path)
{
    Json sourcePairs;
    Json defaultPairs;
    if (source != nullptr)
    {
        if (source->is_object() || source->is_array())
            sourcePairs = PairsFromMap(node, *source);
        else
        {
            Error(path, "expected an object (a map with string keys) or an array of pairs, got " + DescribeJsonType(*source));
            sourcePairs = Json::array();
        }
    }
    if (defaults != nullptr)
        defaultPairs = PairsFromMap(node, *defaults);
    // The map is now encoded as its plain array of pairs, so a given map replaces all the old
    // entries; they are not merged. Error paths inside it therefore carry an index and "first" or
    // "second".
    Encode(node.m_Children.front(), source != nullptr ? &sourcePairs : nullptr, defaults != nullptr ? &defaultPairs : nullptr, path);
}

void Encoder::EncodePPtr(const TypeTree& node, const Json* value, const std::string& path)
{
    int instanceID = 0;
    if (value == nullptr || value->is_null())
        instanceID = 0;
    else if (value->is_string())
    {
        std::string message;
        // An empty resolver counts as one that finds nothing. Its own message is used when it
        // gives one.
        if (!m_Resolve || !m_Resolve(value->get<std::string>(), instanceID, message))
        {
            Error(path, message.empty() ? "refers to \"" + value->get<std::string>() + "\", which names no object" : message);
            instanceID = 0;
        }
    }
    else if (value->is_object() && value->size() == 1 && value->contains(kInstanceIDKey) && (*value)[kInstanceIDKey].is_number_integer())
        instanceID = (*value)[kInstanceIDKey].get<int>();
    else
        Error(path, "expected the name of an object or null, got " + DescribeJsonType(*value));

    // The pointer's class must be the target's or one of its bases; a script
    // field's may also be a script class, which the target's script must be.
    if (instanceID != 0)
    {
        std::string className = PPtrClassName(node);
        const bool scriptField = !className.empty() && className[0] == '$';
        if (scriptField)
            className.erase(0, 1);
        // A script field may name an engine class behind its "$", so the bare name is looked up
        // among those first.
        const int classID = Object::StringToClassID(className);
        Object* target = Object::IDToPointer(instanceID);
        // An ID without a loaded object cannot be checked and is let through. With a known engine
        // class the target must derive from it; with an unknown name a script field needs a
        // matching script class, while other fields are accepted.
        const bool fits = target == nullptr || (classID >= 0 ? target->IsDerivedFrom(classID) : !scriptField || IsScriptOfClass(target, className));
        if (!fits)
        {
            MonoBehaviour* behaviour = AsMonoBehaviour(target);
            // A script behaviour is named by its script class, which tells the author more than
            // the engine class that scripts share.
            const std::string what = behaviour != nullptr && behaviour->GetClass() != nullptr ? "script " + behaviour->GetScriptClassName() : target->GetClassName();
            Error(path, "refers to " + (value->is_string() ? "\"" + value->get<std::string>() + "\" " : std::string()) + "(a " + what +
                            "), but the field holds a reference to a " + className);
        }
    }
    // Without the serialized-file option the stored pair is (instance ID, 0).
    m_Writer.WriteSInt32(instanceID);
    // The second half of the pair, which DecodeNode reads and ignores.
    m_Writer.WriteSInt32(0);
}

void Encoder::EncodeRecord(const TypeTree& node, const Json* source, const Json* defaults, const std::string& path)
{
    if (source != nullptr && source->is_object())
    {
        for (auto it = source->begin(); it != source->end(); ++it)
        {
            bool known = false;
            for (const TypeTree& child : node.m_Children)
                known = known || child.m_Name == it.key();
            // Reported under the unknown key's own path along with the valid names, so that a
            // misspelt field is not silently dropped.
            if (!known)
                Error(JoinField(path, it.key()), "is not a field of " + node.m_Type + " (its fields: " + ChildNames(node) + ")");
        }
        // The tree's order decides what is written when, whatever order the author used; a field
        // left out is encoded from its default.
        for (const TypeTree& child : node.m_Children)
            Encode(child, FindMember(source, child.m_Name), FindMember(defaults, child.m_Name), JoinField(path, child.m_Name));
        return;
    }
    // A colour of bytes is written as its four bytes, r first, 0 to 255.
    if (source != nullptr && source->is_array() && node.m_Type == "ColorRGBA" && node.m_Children.size() == 1 &&
        node.m_Children.front().m_Name == "rgba")
    {
        UInt32 rgba = 0;
        bool bytes = source->size() == 4;
        for (size_t i = 0; bytes && i < 4; ++i)
        {
            const Json& channel = (*source)[i];
            bytes = channel.is_number_integer() && channel.get<long long>() >= 0 && channel.get<long long>() <= 255;
            // The first channel lands in the lowest byte: [255, 128, 0, 255] packs to 0xFF0080FF,
            // stored little-endian as FF 80 00 FF.
            if (bytes)
                rgba |= static_cast<UInt32>(channel.get<long long>()) << (8 * i);
        }
        if (!bytes)
        {
            Error(path, "expected four bytes (r, g, b, a, each 0 to 255), got " + source->dump());
            return;
        }
        const Json packed = rgba;
        Encode(node.m_Children.front(), &packed, FindMember(defaults, "rgba"), JoinField(path, "rgba"));
        return;
    }
    if (source != nullptr && source->is_array())
    {
        // Values are matched to fields by position, so [1, 2, 3] fills x, y and z of a three-field
        // vector. The count must match exactly, though the loop below still writes every field
        // after a mismatch.
        if (source->size() != node.m_Children.size())
            Error(path, "expected " + std::to_string(node.m_Children.size()) + " values (" + ChildNames(node) + "), got " +
                            std::to_string(source->size()));
        size_t i = 0;
        for (const TypeTree& child : node.m_Children)
        {
            const Json* element = i < source->size() ? &(*source)[i] : nullptr;
            Encode(child, element, FindMember(defaults, child.m_Name), JoinField(path, child.m_Name));
            ++i;
        }
        return;
    }
    if (source != nullptr)
        Error(path, "expected an object with the fields " + ChildNames(node) + ", got " + DescribeJsonType(*source));
    // Reached when nothing was given or the given value had the wrong type; the record is then
    // written from the defaults, or as zeros where there are none.
    for (const TypeTree& child : node.m_Children)
        Encode(child, nullptr, FindMember(defaults, child.m_Name), JoinField(path, child.m_Name));
}

} // namespace

std::string DescribeJsonType(const Json& value)
{
    switch (value.type())
    {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return "the number " + value.dump();
    case Json::value_t::string:
    {
        std::string text = value.dump();
        // Long strings are cut to 37 characters plus "...", 40 in all, counting the opening quote
        // and escapes that dump adds.
        if (text.size() > 40)
            text = text.substr(0, 37) + "...";
        return "the string " + text;
    }
    case Json::value_t::array:
        return "an array";
    case Json::value_t::object:
        return "an object";
    default:
        return "an unsupported value";
    }
}

bool DecodeStoredForm(const TypeTree& tree, const std::vector<UInt8>& bytes, Json& out, std::string& error)
{
    StoredFormReader reader(bytes);
    out = DecodeNode(tree, reader);
    // Bytes left over are as wrong as bytes missing: either way the tree and the object's written
    // data disagree, and the decoded values may belong to other fields.
    if (reader.Failed() || reader.Position() != bytes.size())
    {
        error = "the stored form of " + tree.m_Type + " (" + std::to_string(bytes.size()) +
                " bytes) does not follow its type tree; its Transfer must describe the same fields for every transfer family";
        return false;
    }
    return true;
}

bool EncodeStoredForm(const TypeTree& tree, const std::vector<UInt8>& defaults, const Json& fields,
                      const ReferenceResolver& resolve, std::vector<UInt8>& out, std::vector<FieldError>& errors)
{
    Json defaultValues;
    std::string error;
    // Comes before the writer exists, since creating it empties out.
    if (!DecodeStoredForm(tree, defaults, defaultValues, error))
    {
        errors.push_back(FieldError{ "", error });
        return false;
    }
    const size_t errorsBefore = errors.size();
    StoredFormWriter writer(out);
    Encoder encoder(writer, resolve, errors);
    encoder.Encode(tree, &fields, &defaultValues, "");
    // The list may already hold errors from earlier calls; only those added here make this one
    // fail.
    return errors.size() == errorsBefore;
}

bool ObjectToJson(Object& object, Json& out, std::string& error)
{
    TypeTree tree;
    // The tree and the bytes must come from the same object in the same state, because array
    // lengths and fields are matched by position alone.
    GenerateObjectTypeTree(object, tree);
    std::vector<UInt8> bytes;
    WriteObjectToMemory(object, bytes);
    return DecodeStoredForm(tree, bytes, out, error);
}

bool ApplyJsonToObject(Object& object, const Json& fields, const ReferenceResolver& resolve, std::vector<FieldError>& errors)
{
    if (!fields.is_object())
    {
        errors.push_back(FieldError{ "", "expected an object of fields, got " + DescribeJsonType(fields) });
        return false;
    }
    TypeTree tree;
    GenerateObjectTypeTree(object, tree);
    std::vector<UInt8> defaults;
    // The present values serve as the defaults, so applying an empty JSON object writes back what
    // the object already holds.
    WriteObjectToMemory(object, defaults);
    std::vector<UInt8> bytes;
    // Up to here the object has only been read, so fields with errors leave it as it was.
    if (!EncodeStoredForm(tree, defaults, fields, resolve, bytes, errors))
        return false;

    MemoryCacher cache(bytes);
    BinaryReadTransfer transfer;
    transfer.Init(cache, 0, static_cast<int>(bytes.size()));
    object.TransferBinaryRead(transfer);
    const int end = transfer.End();
    // The object must use up exactly the bytes made from its tree; a different end means its
    // binary read visits other fields than its type tree lists.
    if (transfer.DidReadFail() || end != static_cast<int>(bytes.size()))
    {
        errors.push_back(FieldError{ "", object.GetClassName() + " read " + std::to_string(end) + " of the " + std::to_string(bytes.size()) +
                                             " bytes made from its type tree; its Transfer must describe the same fields for every transfer family" });
        return false;
    }
    return true;
}
