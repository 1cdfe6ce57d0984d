// Turns the engine's binding tables (Runtime/Export/*.bindings) into the two
// halves of every internal call, so that a name can be neither registered twice
// nor missed:
//   - the C# side: partial classes of namespace QuarnEngine with the extern
//     declarations (and the forwarding members of value-type properties and
//     methods), compiled into QuarnEngine.dll;
//   - the native side: a header declaring the native function of each call
//     with the signature that follows from its managed declaration, and a
//     source with the registration list that RegisterInternalCalls walks.
//
//   quarn-bindgen --cs <out.cs> --header <out.h> --source <out.cpp> <table>...
//
// The table format is described in Runtime/Export/README.md. Errors name
// the table file and line; nothing is written when there is one.

#include "Platform/Base/CommandLine.h"
#include "Platform/Base/WholeFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// ---- Diagnostics ----

int gErrorCount = 0;

void Error(const std::string& where, const std::string& message)
{
    std::fprintf(stderr, "%s: error: %s\n", where.c_str(), message.c_str());
    ++gErrorCount;
}

// ---- Types ----

enum TypeKind
{
    kVoid,
    kPrimitive,  // passed by value as its native counterpart
    kEnum,       // passed as int
    kStruct,     // value type with a native counterpart: never by value into native code
    kReference,  // a managed object: MonoObject*, MonoString*, MonoArray* or MonoReflectionType*
};

struct TypeInfo
{
    TypeKind kind;
    std::string managed; // as written in C#
    std::string native;  // the native type of a by-value parameter or result
};

std::map<std::string, TypeInfo> gTypes;
std::vector<std::string> gNativeHeaders;

void AddBuiltinTypes()
{
    const struct
    {
        const char* name;
        TypeKind kind;
        const char* managed;
        const char* native;
    } builtins[] = {
        { "void", kVoid, "void", "void" },
        { "bool", kPrimitive, "bool", "ScriptingBool" },
        { "byte", kPrimitive, "byte", "std::uint8_t" },
        { "sbyte", kPrimitive, "sbyte", "std::int8_t" },
        { "short", kPrimitive, "short", "std::int16_t" },
        { "ushort", kPrimitive, "ushort", "std::uint16_t" },
        { "char", kPrimitive, "char", "mono_unichar2" },
        { "int", kPrimitive, "int", "int" },
        { "uint", kPrimitive, "uint", "std::uint32_t" },
        { "long", kPrimitive, "long", "std::int64_t" },
        { "ulong", kPrimitive, "ulong", "std::uint64_t" },
        { "float", kPrimitive, "float", "float" },
        { "double", kPrimitive, "double", "double" },
        { "IntPtr", kPrimitive, "System.IntPtr", "void*" },
        { "string", kReference, "string", "MonoString*" },
        { "object", kReference, "object", "MonoObject*" },
        { "Type", kReference, "System.Type", "MonoReflectionType*" },
        { "IEnumerator", kReference, "System.Collections.IEnumerator", "MonoObject*" },
    };
    for (const auto& b : builtins)
        gTypes[b.name] = TypeInfo{ b.kind, b.managed, b.native };
}

// ---- Table model ----

struct Parameter
{
    std::string modifier; // "", "ref" or "out"
    std::string type;
    std::string name;
    std::string defaultValue;
};

enum MemberKind
{
    kMethod,
    kProperty,
    kConstructor,
};

struct Member
{
    std::string where;
    MemberKind kind = kMethod;
    std::string access = "public";
    bool isStatic = false;
    bool isOverride = false; // an instance method overriding a managed one (ToString)
    std::string type; // return or property type
    std::string name;
    std::vector<Parameter> parameters;
    bool hasGetter = false;
    bool hasSetter = false;
    bool getterByValue = false; // a value-type property whose get_ call returns the value
    bool leaf = false; // registered without the runtime's thread-state switch (see the README)
    std::vector<std::string> comment; // the table's comment lines right above it
};

struct Section
{
    std::string where;
    std::string keyword; // "class" or "struct"
    std::string modifiers;
    std::string name;
    std::string base;
    std::vector<Member> members;
};

// One registered call: its full name, native function and native signature.
struct Call
{
    std::string where;
    std::string className;
    std::string methodName;
    std::string nativeName;
    std::string nativeReturn;
    std::vector<std::string> nativeParameters;
    int order = 0;
    bool isConstructor = false;
    bool leaf = false;
};

std::vector<Section> gSections;
// The section that calls are added to; none at the start of each table file.
Section* gCurrentSection = nullptr;
// Comment lines since the last declaration inside a section: they document the
// next call and go with it into the managed code.
std::vector<std::string> gPendingComment;

// ---- Lexing ----

std::vector<std::string> Tokenize(const std::string& line)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size())
    {
        const char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            ++i;
        }
        else if (c == '"')
        {
            const size_t end = line.find('"', i + 1);
            const size_t stop = end == std::string::npos ? line.size() : end + 1;
            tokens.push_back(line.substr(i, stop - i));
            i = stop;
        }
        else if (std::strchr("(){};,=:", c) != nullptr)
        {
            tokens.push_back(std::string(1, c));
            ++i;
        }
        else
        {
            size_t j = i;
            while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j])) && std::strchr("(){};,=:\"", line[j]) == nullptr)
                ++j;
            tokens.push_back(line.substr(i, j - i));
            i = j;
        }
    }
    return tokens;
}

bool IsIdentifier(const std::string& text)
{
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
        return false;
    for (char c : text)
    {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    }
    return true;
}

bool IsTypeName(const std::string& text)
{
    std::string base = text;
    if (base.size() > 2 && base.compare(base.size() - 2, 2, "[]") == 0)
        base.resize(base.size() - 2);
    return IsIdentifier(base);
}

bool IsAccess(const std::string& word)
{
    return word == "public" || word == "internal" || word == "private" || word == "protected";
}

// ---- Parsing ----

bool ParseSection(const std::vector<std::string>& tokens, const std::string& where)
{
    Section section;
    section.where = where;
    size_t i = 0;
    while (i < tokens.size() && tokens[i] != "class" && tokens[i] != "struct")
    {
        if (!IsAccess(tokens[i]) && tokens[i] != "static" && tokens[i] != "sealed" && tokens[i] != "abstract")
            return false;
        section.modifiers += tokens[i] + " ";
        ++i;
    }
    if (i >= tokens.size())
        return false;
    section.keyword = tokens[i++];
    if (i >= tokens.size() || !IsIdentifier(tokens[i]))
    {
        Error(where, "a " + section.keyword + " needs a name");
        return true;
    }
    section.name = tokens[i++];
    if (section.keyword == "class")
    {
        if (i + 1 < tokens.size() && tokens[i] == ":" && IsIdentifier(tokens[i + 1]))
        {
            section.base = tokens[i + 1];
            i += 2;
        }
        if (i != tokens.size())
            Error(where, "expected 'class Name' or 'class Name : Base'");
        if (gTypes.count(section.name) && gTypes[section.name].kind != kReference)
            Error(where, "'" + section.name + "' is declared twice");
        gTypes[section.name] = TypeInfo{ kReference, section.name, "MonoObject*" };
    }
    else
    {
        // struct Name = NativeType "Native/Header.h"
        if (i + 2 < tokens.size() && tokens[i] == "=" && tokens[i + 2].size() >= 2 && tokens[i + 2][0] == '"' && i + 3 == tokens.size())
        {
            if (gTypes.count(section.name))
                Error(where, "'" + section.name + "' is declared twice");
            gTypes[section.name] = TypeInfo{ kStruct, section.name, tokens[i + 1] };
            const std::string header = tokens[i + 2].substr(1, tokens[i + 2].size() - 2);
            if (std::find(gNativeHeaders.begin(), gNativeHeaders.end(), header) == gNativeHeaders.end())
                gNativeHeaders.push_back(header);
        }
        else
        {
            Error(where, "expected 'struct Name = NativeType \"Header.h\"'");
        }
    }
    gSections.push_back(section);
    gCurrentSection = &gSections.back();
    return true;
}

bool ParseParameters(const std::vector<std::string>& tokens, size_t& i, Member& member)
{
    // tokens[i] is "("
    ++i;
    while (i < tokens.size() && tokens[i] != ")")
    {
        Parameter parameter;
        if (tokens[i] == "ref" || tokens[i] == "out")
            parameter.modifier = tokens[i++];
        if (i + 1 >= tokens.size() || !IsTypeName(tokens[i]) || !IsIdentifier(tokens[i + 1]))
        {
            Error(member.where, "expected a parameter as 'Type name'");
            return false;
        }
        parameter.type = tokens[i++];
        parameter.name = tokens[i++];
        if (i < tokens.size() && tokens[i] == "=")
        {
            ++i;
            while (i < tokens.size() && tokens[i] != "," && tokens[i] != ")")
                parameter.defaultValue += tokens[i++];
        }
        member.parameters.push_back(parameter);
        if (i < tokens.size() && tokens[i] == ",")
            ++i;
    }
    if (i >= tokens.size())
    {
        Error(member.where, "missing ')'");
        return false;
    }
    ++i;
    return true;
}

void ParseMember(const std::vector<std::string>& tokens, const std::string& where)
{
    if (gCurrentSection == nullptr)
    {
        Error(where, "a call outside any class or struct");
        return;
    }
    Section& section = *gCurrentSection;
    Member member;
    member.where = where;
    member.comment.swap(gPendingComment);
    size_t i = 0;
    if (i < tokens.size() && IsAccess(tokens[i]))
        member.access = tokens[i++];
    if (i < tokens.size() && tokens[i] == "static")
    {
        member.isStatic = true;
        ++i;
    }
    else if (i < tokens.size() && tokens[i] == "override")
    {
        member.isOverride = true;
        ++i;
    }
    if (i + 1 < tokens.size() && tokens[i] == section.name && tokens[i + 1] == "(")
    {
        member.kind = kConstructor;
        member.name = ".ctor";
        ++i;
        if (!ParseParameters(tokens, i, member))
            return;
    }
    else if (i + 2 < tokens.size() && IsTypeName(tokens[i]) && IsIdentifier(tokens[i + 1]) && tokens[i + 2] == "(")
    {
        member.type = tokens[i];
        member.name = tokens[i + 1];
        i += 2;
        if (!ParseParameters(tokens, i, member))
            return;
    }
    else if (i + 2 < tokens.size() && IsTypeName(tokens[i]) && IsIdentifier(tokens[i + 1]) && tokens[i + 2] == "{")
    {
        member.kind = kProperty;
        member.type = tokens[i];
        member.name = tokens[i + 1];
        i += 3;
        while (i + 1 < tokens.size() && (tokens[i] == "get" || tokens[i] == "set") && tokens[i + 1] == ";")
        {
            bool& accessor = tokens[i] == "get" ? member.hasGetter : member.hasSetter;
            if (accessor)
                Error(where, "'" + tokens[i] + "' given twice");
            accessor = true;
            i += 2;
        }
        if (i >= tokens.size() || tokens[i] != "}" || !(member.hasGetter || member.hasSetter))
        {
            Error(where, "expected '{ get; }', '{ set; }' or '{ get; set; }'");
            return;
        }
        ++i;
        if (i + 1 < tokens.size() && tokens[i] == "by" && tokens[i + 1] == "value")
        {
            member.getterByValue = true;
            i += 2;
        }
    }
    else
    {
        Error(where, "expected a method 'Type Name(parameters)', a property 'Type name { get; set; }' or a constructor '" + section.name + "(parameters)'");
        return;
    }
    if (i < tokens.size() && tokens[i] == "leaf")
    {
        member.leaf = true;
        ++i;
    }
    if (i != tokens.size())
    {
        Error(where, "unexpected '" + tokens[i] + "'");
        return;
    }
    section.members.push_back(member);
}

void ParseTable(const std::string& path)
{
    std::string text;
    const FileReadResult read = ReadRegularFile(path, text);
    if (!read)
    {
        Error(path, read.problem);
        return;
    }
    std::istringstream file(text);
    std::string line;
    int lineNumber = 0;
    gCurrentSection = nullptr;
    gPendingComment.clear();
    while (std::getline(file, line))
    {
        ++lineNumber;
        const size_t comment = line.find('#');
        const bool wholeLineComment = comment != std::string::npos && line.find_first_not_of(" \t") == comment;
        if (wholeLineComment && gCurrentSection != nullptr)
        {
            const size_t text = line.find_first_not_of(' ', comment + 1);
            gPendingComment.push_back(text == std::string::npos ? std::string() : line.substr(text));
        }
        if (comment != std::string::npos)
            line.resize(comment);
        const std::vector<std::string> tokens = Tokenize(line);
        if (tokens.empty())
        {
            if (!wholeLineComment)
                gPendingComment.clear();
            continue;
        }
        const std::string where = path + ":" + std::to_string(lineNumber);
        if (tokens[0] == "enum")
        {
            if (tokens.size() != 2 || !IsIdentifier(tokens[1]))
                Error(where, "expected 'enum Name'");
            else if (gTypes.count(tokens[1]))
                Error(where, "'" + tokens[1] + "' is declared twice");
            else
                gTypes[tokens[1]] = TypeInfo{ kEnum, tokens[1], "int" };
            continue;
        }
        if (ParseSection(tokens, where))
        {
            gPendingComment.clear();
            continue;
        }
        ParseMember(tokens, where);
    }
}

// ---- Checking and lowering ----

const TypeInfo* FindType(const std::string& name, const std::string& where)
{
    std::string base = name;
    if (base.size() > 2 && base.compare(base.size() - 2, 2, "[]") == 0)
    {
        base.resize(base.size() - 2);
        if (!FindType(base, where))
            return nullptr;
        static std::map<std::string, TypeInfo> arrays;
        arrays[name] = TypeInfo{ kReference, gTypes[base].managed + "[]", "MonoArray*" };
        return &arrays[name];
    }
    auto it = gTypes.find(name);
    if (it == gTypes.end())
    {
        Error(where, "unknown type '" + name + "': declare it with 'class', 'struct' or 'enum'");
        return nullptr;
    }
    return &it->second;
}

// The native type of a parameter as it reaches the internal call.
std::string NativeParameterType(const Parameter& parameter, const std::string& where)
{
    const TypeInfo* type = FindType(parameter.type, where);
    if (type == nullptr)
        return "int";
    if (type->kind == kVoid)
    {
        Error(where, "a parameter cannot be void");
        return "int";
    }
    if (parameter.modifier.empty())
    {
        if (type->kind == kStruct)
            Error(where, "value type '" + parameter.type + "' passed by value to native code: pass it by ref");
        return type->native;
    }
    if (type->kind == kReference)
    {
        Error(where, "'" + parameter.modifier + " " + parameter.type + "': references are returned, not passed back through parameters");
        return type->native;
    }
    if (type->kind == kStruct && parameter.modifier == "ref")
        return "const " + type->native + "&";
    return type->native + "&";
}

std::string NativeReturnType(const std::string& typeName, const std::string& where)
{
    const TypeInfo* type = FindType(typeName, where);
    return type != nullptr ? type->native : "void";
}

std::string ManagedType(const std::string& typeName)
{
    const TypeInfo* type = FindType(typeName, "");
    return type != nullptr ? type->managed : typeName;
}

bool IsStructType(const std::string& typeName)
{
    auto it = gTypes.find(typeName);
    return it != gTypes.end() && it->second.kind == kStruct;
}

// One piece per parameter, joined with ", "; each piece starts with the
// parameter's modifier ("ref ", "out ") when it has one, then what `rest` adds.
template<class Rest>
std::string JoinParameters(const std::vector<Parameter>& parameters, Rest rest)
{
    std::string text;
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const Parameter& p = parameters[i];
        if (i != 0)
            text += ", ";
        if (!p.modifier.empty())
            text += p.modifier + " ";
        rest(p, text);
    }
    return text;
}

std::string ParameterList(const std::vector<Parameter>& parameters, bool withDefaults)
{
    return JoinParameters(parameters, [withDefaults](const Parameter& p, std::string& text) {
        text += ManagedType(p.type) + " " + p.name;
        if (withDefaults && !p.defaultValue.empty())
            text += " = " + p.defaultValue;
    });
}

std::string ArgumentList(const std::vector<Parameter>& parameters, bool byRefForStructs)
{
    return JoinParameters(parameters, [byRefForStructs](const Parameter& p, std::string& text) {
        if (p.modifier.empty() && byRefForStructs && IsStructType(p.type))
            text += "ref ";
        text += p.name;
    });
}

const char* const kExtern = "        [MethodImpl(MethodImplOptions.InternalCall)]\n";

std::string gManaged;
std::vector<Call> gCalls;

void AddCall(const Section& section, const Member& member, const std::string& methodName, const std::string& nativeReturn, std::vector<std::string> nativeParameters, bool instance)
{
    Call call;
    call.where = member.where;
    call.className = section.name;
    call.methodName = methodName;
    std::string suffix = methodName == ".ctor" ? "ctor" : methodName;
    call.nativeName = section.name + "_" + suffix;
    call.nativeReturn = nativeReturn;
    if (instance)
        nativeParameters.insert(nativeParameters.begin(), "MonoObject* self");
    call.nativeParameters = nativeParameters;
    call.isConstructor = methodName == ".ctor";
    call.leaf = member.leaf;
    call.order = static_cast<int>(gCalls.size());
    gCalls.push_back(call);
}

std::vector<std::string> NativeParameters(const std::vector<Parameter>& parameters, const std::string& where, bool structsByRef)
{
    std::vector<std::string> result;
    for (const Parameter& p : parameters)
    {
        Parameter lowered = p;
        if (structsByRef && p.modifier.empty() && IsStructType(p.type))
            lowered.modifier = "ref";
        result.push_back(NativeParameterType(lowered, where) + " " + p.name);
    }
    return result;
}

void LowerMember(const Section& section, const Member& member, std::string& body)
{
    for (const std::string& line : member.comment)
        body += "        //" + (line.empty() ? std::string() : " " + line) + "\n";
    const std::string staticWord = member.isStatic ? "static " : "";
    const bool isStructSection = section.keyword == "struct";
    if (member.isOverride && member.kind != kMethod)
    {
        Error(member.where, "only methods can be 'override'");
        return;
    }
    if (isStructSection && !member.isStatic && member.kind != kConstructor)
    {
        Error(member.where, "instance calls on a value type are not supported: make it static and pass the value by ref");
        return;
    }
    if (member.kind == kConstructor)
    {
        if (isStructSection || member.isStatic)
        {
            Error(member.where, "only classes have internal-call constructors");
            return;
        }
        body += kExtern;
        body += "        " + member.access + " extern " + section.name + "(" + ParameterList(member.parameters, true) + ");\n";
        AddCall(section, member, ".ctor", "void", NativeParameters(member.parameters, member.where, false), true);
        return;
    }

    if (member.kind == kProperty)
    {
        const TypeInfo* type = FindType(member.type, member.where);
        if (type == nullptr)
            return;
        if (type->kind == kVoid)
        {
            Error(member.where, "a property cannot be void");
            return;
        }
        const bool instance = !member.isStatic;
        if (member.getterByValue)
        {
            if (type->kind != kStruct || member.hasSetter)
            {
                Error(member.where, "'by value' is only for a value-type property with a getter alone");
                return;
            }
            // The value comes back as the result of get_name, as from any call.
            body += "        " + member.access + " " + staticWord + "extern " + type->managed + " " + member.name + "\n        {\n";
            body += "    " + std::string(kExtern) + "            get;\n        }\n";
            AddCall(section, member, "get_" + member.name, type->native, {}, instance);
            return;
        }
        if (type->kind == kStruct)
        {
            // Value types travel by reference: a getter fills an out value, a setter reads a ref.
            body += "        " + member.access + " " + staticWord + type->managed + " " + member.name + "\n        {\n";
            if (member.hasGetter)
                body += "            get { " + type->managed + " value; INTERNAL_get_" + member.name + "(out value); return value; }\n";
            if (member.hasSetter)
                body += "            set { INTERNAL_set_" + member.name + "(ref value); }\n";
            body += "        }\n";
            if (member.hasGetter)
            {
                body += kExtern;
                body += "        private " + staticWord + "extern void INTERNAL_get_" + member.name + "(out " + type->managed + " value);\n";
                AddCall(section, member, "INTERNAL_get_" + member.name, "void", { type->native + "& value" }, instance);
            }
            if (member.hasSetter)
            {
                body += kExtern;
                body += "        private " + staticWord + "extern void INTERNAL_set_" + member.name + "(ref " + type->managed + " value);\n";
                AddCall(section, member, "INTERNAL_set_" + member.name, "void", { "const " + type->native + "& value" }, instance);
            }
            return;
        }
        body += "        " + member.access + " " + staticWord + "extern " + type->managed + " " + member.name + "\n        {\n";
        if (member.hasGetter)
            body += "    " + std::string(kExtern) + "            get;\n";
        if (member.hasSetter)
            body += "    " + std::string(kExtern) + "            set;\n";
        body += "        }\n";
        if (member.hasGetter)
            AddCall(section, member, "get_" + member.name, type->native, {}, instance);
        if (member.hasSetter)
            AddCall(section, member, "set_" + member.name, "void", { type->native + " value" }, instance);
        return;
    }

    // A method. One that takes a value type by value gets a forwarding member
    // and an INTERNAL_CALL_ static extern that takes the instance and the
    // values by reference.
    bool forwards = false;
    for (const Parameter& p : member.parameters)
        forwards |= p.modifier.empty() && IsStructType(p.type);
    const std::string returnType = ManagedType(member.type);
    const std::string nativeReturn = NativeReturnType(member.type, member.where);
    if (member.isOverride && forwards)
    {
        Error(member.where, "an 'override' call cannot take a value type by value");
        return;
    }
    if (!forwards)
    {
        body += kExtern;
        body += "        " + member.access + " " + staticWord + (member.isOverride ? "override " : "") + "extern " + returnType + " " + member.name + "(" + ParameterList(member.parameters, true) + ");\n";
        AddCall(section, member, member.name, nativeReturn, NativeParameters(member.parameters, member.where, false), !member.isStatic);
        return;
    }
    const std::string internalName = "INTERNAL_CALL_" + member.name;
    std::string arguments = ArgumentList(member.parameters, true);
    std::vector<Parameter> externParameters;
    if (!member.isStatic)
    {
        externParameters.push_back(Parameter{ "", section.name, "self", "" });
        arguments = arguments.empty() ? "this" : "this, " + arguments;
    }
    for (Parameter p : member.parameters)
    {
        if (p.modifier.empty() && IsStructType(p.type))
            p.modifier = "ref";
        p.defaultValue.clear();
        externParameters.push_back(p);
    }
    body += "        " + member.access + " " + staticWord + returnType + " " + member.name + "(" + ParameterList(member.parameters, true) + ")\n";
    body += "        {\n            " + std::string(returnType == "void" ? "" : "return ") + internalName + "(" + arguments + ");\n        }\n";
    body += kExtern;
    body += "        private static extern " + returnType + " " + internalName + "(" + ParameterList(externParameters, false) + ");\n";
    std::vector<std::string> nativeParameters = NativeParameters(member.parameters, member.where, true);
    AddCall(section, member, internalName, nativeReturn, nativeParameters, !member.isStatic);
}

void Lower()
{
    gManaged = "// Generated by quarn-bindgen from the binding tables; do not edit.\n"
               "using System.Runtime.CompilerServices;\n\n"
               "namespace QuarnEngine\n{\n";
    bool first = true;
    for (const Section& section : gSections)
    {
        if (section.members.empty())
            continue;
        std::string body;
        for (const Member& member : section.members)
            LowerMember(section, member, body);
        if (!first)
            gManaged += "\n";
        first = false;
        gManaged += "    " + section.modifiers + "partial " + section.keyword + " " + section.name;
        if (!section.base.empty())
            gManaged += " : " + section.base;
        gManaged += "\n    {\n" + body + "    }\n";
    }
    gManaged += "}\n";

    // One name, one registration.
    std::map<std::string, const Call*> byName;
    for (const Call& call : gCalls)
    {
        const std::string fullName = "QuarnEngine." + call.className + "::" + call.methodName;
        auto inserted = byName.emplace(fullName, &call);
        if (!inserted.second)
            Error(call.where, "\"" + fullName + "\" is registered twice (first at " + inserted.first->second->where + ")");
    }
}

std::string Lowercase(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

std::string NativeHeader()
{
    std::string text = "// Generated by quarn-bindgen from the binding tables; do not edit.\n"
                       "//\n"
                       "// The native function of every internal call, with the signature its\n"
                       "// managed declaration gives it: the managed this first for instance calls,\n"
                       "// value types by reference. Define each (with external linkage) in a\n"
                       "// binding source; a missing or mismatched one fails the link.\n"
                       "#pragma once\n\n"
                       "#include <mono/metadata/object.h>\n\n"
                       "#include <cstdint>\n"
                       "#include <span>\n\n";
    for (const std::string& header : gNativeHeaders)
        text += "#include \"" + header + "\"\n";
    text += "\ntypedef MonoBoolean ScriptingBool;\n\n"
            "struct InternalCall\n{\n"
            "    const char* name;     // \"QuarnEngine.Class::Method\"\n"
            "    const void* function; // its native function\n"
            "    bool leaf;            // registered without the thread-state switch\n"
            "};\n\n"
            "// Registers every internal call with the managed runtime. Once, on the main\n"
            "// thread, after the root domain exists and before any assembly is loaded.\n"
            "void RegisterInternalCalls();\n"
            "// Every internal call, in registration order.\n"
            "std::span<const InternalCall> GetInternalCalls();\n\n";
    for (const Call& call : gCalls)
    {
        text += call.nativeReturn + " " + call.nativeName + "(";
        for (size_t i = 0; i < call.nativeParameters.size(); ++i)
            text += (i != 0 ? ", " : "") + call.nativeParameters[i];
        text += ");\n";
    }
    return text;
}

std::string NativeSource(const std::string& headerInclude)
{
    // Grouped by class in case-insensitive name order; within a class the
    // calls in reverse declaration order, a constructor after the others.
    std::vector<const Call*> ordered;
    for (const Call& call : gCalls)
        ordered.push_back(&call);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Call* a, const Call* b) {
        const std::string la = Lowercase(a->className);
        const std::string lb = Lowercase(b->className);
        if (la != lb)
            return la < lb;
        if (a->className != b->className)
            return a->className < b->className;
        if (a->isConstructor != b->isConstructor)
            return !a->isConstructor;
        return a->order > b->order;
    });
    std::string text = "// Generated by quarn-bindgen from the binding tables; do not edit.\n"
                       "#include \"" + headerInclude + "\"\n\n"
                       "#include <mono/metadata/loader.h>\n\n"
                       "#include <iterator>\n\n"
                       "namespace\n{\n"
                       "const InternalCall kInternalCalls[] = {\n";
    for (const Call* call : ordered)
        text += "    { \"QuarnEngine." + call->className + "::" + call->methodName + "\", reinterpret_cast<const void*>(&" + call->nativeName + "), " + (call->leaf ? "true" : "false") + " },\n";
    if (ordered.empty())
        text += "    { nullptr, nullptr, false },\n";
    text += "};\n}\n\n"
            "std::span<const InternalCall> GetInternalCalls()\n{\n";
    text += ordered.empty() ? "    return {};\n" : "    return std::span<const InternalCall>(kInternalCalls, std::size(kInternalCalls));\n";
    text += "}\n\n"
            "void RegisterInternalCalls()\n{\n"
            "    for (const InternalCall& call : GetInternalCalls())\n"
            "    {\n"
            "        if (call.leaf)\n"
            "            mono_dangerous_add_raw_internal_call(call.name, call.function);\n"
            "        else\n"
            "            mono_add_internal_call(call.name, call.function);\n"
            "    }\n"
            "}\n";
    return text;
}

// Writes only when the content changed, so that nothing rebuilds needlessly.
bool WriteIfChanged(const std::string& path, const std::string& content)
{
    std::string existing;
    if (ReadRegularFile(path, existing) && existing == content)
        return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
    {
        Error(path, "cannot be written");
        return false;
    }
    return true;
}

}

int main(int argc, char** argv)
{
    std::string csPath;
    std::string headerPath;
    std::string headerInclude;
    std::string sourcePath;
    std::vector<std::string> tables;
    CommandLine commandLine("quarn-bindgen",
                            { "--cs <out.cs> --header <out.h> --header-include <include path> --source <out.cpp> <table>..." },
                            "Turns the binding tables into the internal calls' managed and native halves; writes nothing\n"
                            "when a table has a mistake, and an output only when it changes.");
    commandLine.AddText("--cs", "<out.cs>", csPath, "the managed half: partial classes with the extern declarations");
    commandLine.AddText("--header", "<out.h>", headerPath, "the native functions' declarations");
    commandLine.AddText("--header-include", "<include path>", headerInclude, "how the source includes that header");
    commandLine.AddText("--source", "<out.cpp>", sourcePath, "the registration list");
    commandLine.SetOperands(tables, 0, std::numeric_limits<std::size_t>::max());
    const int parsed = commandLine.Parse(argc, argv);
    if (parsed != CommandLine::kGoOn)
        return parsed;
    const std::pair<const char*, const std::string*> needed[] = {
        { "--cs", &csPath }, { "--header", &headerPath }, { "--header-include", &headerInclude }, { "--source", &sourcePath }
    };
    for (const auto& [name, value] : needed)
    {
        if (value->empty())
            return commandLine.Refuse(std::string(name) + " is needed");
    }

    AddBuiltinTypes();
    std::sort(tables.begin(), tables.end());
    for (const std::string& table : tables)
        ParseTable(table);
    if (gErrorCount == 0)
        Lower();
    if (gErrorCount != 0)
        return 1;
    const std::string header = NativeHeader();
    const std::string source = NativeSource(headerInclude);
    if (!WriteIfChanged(csPath, gManaged) || !WriteIfChanged(headerPath, header) || !WriteIfChanged(sourcePath, source))
        return 1;
    return 0;
}
