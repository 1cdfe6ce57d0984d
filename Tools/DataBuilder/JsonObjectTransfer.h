#pragma once

// Filling an engine object's serialized fields from JSON, driven by the class's
// own Transfer function and nothing else.
//
// The tool adds no transfer family of its own (every engine class would have
// to carry a sixth, tool-only entry). Instead it asks the class for its type
// tree (TypeTreeTransfer: field names, type names, sizes, arrays, alignment),
// decodes the object's current stored form (BinaryWriteTransfer) against that
// tree into JSON (the defaults), builds a new stored form from the tree, the
// author's JSON and those defaults, and has the class read it back
// (BinaryReadTransfer). A class therefore describes its fields once, and every
// class in the registry can be authored.
//
// JSON forms, by the type tree's node:
//   bool                     true / false
//   integers (SInt32, UInt8, ...)   a JSON integer in the type's range;
//                            1-byte integers also take true / false
//   float, double            any JSON number
//   string                   a JSON string
//   vector, set, arrays      a JSON array of the element's form
//   map                      a JSON object when the key is a string or a
//                            record of one string (a shader property name),
//                            else an array of pairs
//   PPtr<T>                  the local name of an object (a string) or null;
//                            a script field's PPtr<$T> names an object of the
//                            engine class T or a script of the class T
//   any other record         an object keyed by field name (fields left out
//                            keep their value), or an array of all its fields
//                            in order: "m_LocalPosition": [0, 1, 0]
// An array replaces the whole array; the fields its elements leave out are
// zero (0, false, "", empty, null).
//
// Main thread (objects are written and read through their transfers).

#include "Runtime/Serialize/SerializeTypes.h"
#include "Tools/DataBuilder/OrderedJson.h"

#include <functional>
#include <string>
#include <vector>

class Object;
class TypeTree;

// Turns the local name of a reference into the instance ID of the object it
// names; false (with message set) when it names none that may be referred to.
typedef std::function<bool(const std::string& name, int& instanceID, std::string& message)> ReferenceResolver;

// One field that could not be filled: its path from the object ("m_Component[0].second",
// "m_LocalPosition.x") and what is wrong with it.
struct FieldError
{
    std::string field;
    std::string message;
};

// The object's stored fields as JSON, in the forms above (the tool's picture of
// a new object's defaults). A reference to a live object appears as
// {"$instanceID": id}. False (error set) when the class's stored form does not
// follow its type tree.
bool ObjectToJson(Object& object, Json& out, std::string& error);

// Fills object from fields (a JSON object keyed by field name). Fields not
// named keep their current values. Each unknown field, value of the wrong type
// or out of range, and dangling reference is appended to errors; the object is
// then left as it was. Returns whether the object took the values.
bool ApplyJsonToObject(Object& object, const Json& fields, const ReferenceResolver& resolve, std::vector<FieldError>& errors);

// The same against an explicit type tree and stored form, for callers that hold
// them: defaults is the stored form described by tree; out receives the new one.
bool EncodeStoredForm(const TypeTree& tree, const std::vector<UInt8>& defaults, const Json& fields,
                      const ReferenceResolver& resolve, std::vector<UInt8>& out, std::vector<FieldError>& errors);
bool DecodeStoredForm(const TypeTree& tree, const std::vector<UInt8>& bytes, Json& out, std::string& error);

// The JSON type of a value as messages name it ("a number", "a string", ...).
std::string DescribeJsonType(const Json& value);
