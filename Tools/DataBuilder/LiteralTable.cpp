/*
 * Builds the table of shared texts from JSON in three passes: the parse, watched by a callback for
 * nesting and repeated keys, then Collect, which sorts the entries into texts and parts, then
 * Resolve, which joins the parts of each derived entry into texts as well. The finished table is
 * either written out as C# constants or used to replace "$Name" strings in other documents.
 * Service settings live in a map of their own; since ParseLiteralTable empties the whole table,
 * they have to be added after it and before SubstituteLiterals. Failures come back as false with a
 * message in error.
 */
#include "Tools/DataBuilder/LiteralTable.h"

#include "Platform/Base/WholeFile.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <unordered_set>

namespace
{
// The dot cannot occur in an identifier, so a name with this prefix can belong to settings only
// and the two maps cannot clash.
const char* const kSettingsPrefix = "Services.";

// Recursive walk that joins the keys with dots: {"scores": {"port": 80}} under "Services" stores
// "80" at "Services.scores.port". Lists, booleans and nulls leave no entry, so naming one in a
// source is reported as unknown.
void AddSettings(const Json& node, const std::string& path, LiteralTable& table)
{
    if (node.is_object())
    {
        for (auto it = node.begin(); it != node.end(); ++it)
            AddSettings(it.value(), path + "." + it.key(), table);
    }
    else if (node.is_string())
        table.settings[path] = node.get<std::string>();
    else if (node.is_number())
        table.settings[path] = node.dump();
}

// Parses with exceptions off and comments allowed, so bad syntax yields a discarded value instead
// of a throw.
bool ParseWithoutDuplicates(const std::string& text, Json& out, std::string& error)
{
    JsonSourceChecks checks(kMaxLiteralTableNesting);
    out = Json::parse(text, [&checks](int depth, Json::parse_event_t event, Json& parsed) { return checks.See(depth, event, parsed); }, false, true);
    // A repeated key does not stop the parser, and what See refuses is merely left out, so the
    // checks have to be asked separately. Their finding takes precedence over a syntax error.
    error = checks.Problem();
    if (error.empty() && out.is_discarded())
        error = "not valid JSON";
    return error.empty();
}

// Goes through the groups depth first and stops at the first error. seen is shared by the whole
// recursion, while where only builds the path for messages, such as "Sound manager/MusicMutedKey".
// The nesting limit of the parse bounds the recursion.
bool Collect(const Json& group, const std::string& where, LiteralTable& table, std::set<std::string>& seen, std::string& error)
{
    for (auto it = group.begin(); it != group.end(); ++it)
    {
        const std::string& key = it.key();
        const Json& value = it.value();
        // Groups are taken out before the identifier test, because a heading may hold spaces or
        // other characters.
        if (value.is_object())
        {
            if (!Collect(value, where + key + "/", table, seen, error))
                return false;
            continue;
        }
        if (!IsLiteralIdentifier(key))
        {
            error = where + key + ": not an identifier (letters, digits and '_'; a group of entries is an object)";
            return false;
        }
        // The parser's check works per object, so the same identifier in two different groups is
        // found only here.
        if (!seen.insert(key).second)
        {
            error = where + key + ": the identifier is given twice in the table";
            return false;
        }
        if (value.is_string())
            table.texts[key] = value.get<std::string>();
        else if (value.is_array() && !value.empty() &&
                 std::all_of(value.begin(), value.end(), [](const Json& part) { return part.is_string(); }))
        {
            // The names of the parts are not looked up yet, as a part may be defined further down
            // in the table; Resolve does that once all entries are known.
            std::vector<std::string>& parts = table.parts[key];
            for (const Json& part : value)
                parts.push_back(part.get<std::string>());
        }
        else
        {
            // An empty list ends here too, since it would derive a text from nothing.
            error = where + key + ": expected a text, or a list of the identifiers whose texts make it";
            return false;
        }
    }
    return true;
}

// The text of a derived identifier, its parts resolved first; a cycle, an
// unknown part or too deep a derivation is an error. depths keeps how many
// levels of parts each resolved derived identifier stands on (a plain text
// stands on none), so that the bound holds whichever order they resolve in;
// resolving holds the identifiers being resolved, which bounds the recursion.
bool Resolve(const std::string& name, LiteralTable& table, std::vector<std::string>& resolving, std::map<std::string, int>& depths,
             std::string& error)
{
    // Plain texts and derived ones finished earlier leave here, so each list is joined once,
    // however many entries use it.
    if (table.texts.count(name) != 0)
        return true;
    auto parts = table.parts.find(name);
    // This exit sets no error, so name must be in the table. ParseLiteralTable takes its names
    // from parts, and the loop below tests each part before the recursive call.
    if (parts == table.parts.end())
        return false;
    // With A made of B and B made of A, resolving holds A and B when A is asked for again.
    if (std::find(resolving.begin(), resolving.end(), name) != resolving.end())
    {
        error = name + ": its parts refer back to it";
        return false;
    }
    resolving.push_back(name);
    std::string text;
    int depth = 1;
    for (const std::string& part : parts->second)
    {
        if (table.texts.count(part) == 0 && table.parts.count(part) == 0)
        {
            error = name + ": its part \"" + part + "\" is not in the table";
            return false;
        }
        // Cuts the recursion off at 65 open names by forcing a depth that the test below rejects.
        // A circle of 65 or more names is therefore reported as too deep, not as circular.
        if (resolving.size() > static_cast<size_t>(kMaxLiteralDerivation) && table.texts.count(part) == 0)
            depth = kMaxLiteralDerivation + 1;
        else if (!Resolve(part, table, resolving, depths, error))
            return false;
        // Plain texts have no entry in depths and leave depth at 1. A part that stands on 2 levels
        // raises it to 3, even when that part was resolved in an earlier call.
        const auto partDepth = depths.find(part);
        if (partDepth != depths.end())
            depth = std::max(depth, partDepth->second + 1);
        if (depth > kMaxLiteralDerivation)
        {
            error = name + ": its text is derived through more than " + std::to_string(kMaxLiteralDerivation) + " levels of parts";
            return false;
        }
        text += table.texts[part];
    }
    resolving.pop_back();
    depths[name] = depth;
    // Being in texts is what marks a derived identifier as resolved.
    table.texts[name] = text;
    return true;
}

// A C# string literal of UTF-8 text: ASCII as it is, the rest as \u escapes
// (surrogate pairs beyond the basic plane), so the source is plain ASCII.
std::string CSharpString(const std::string& text)
{
    std::string out = "\"";
    char buffer[16];
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A lead byte whose sequence would run past the end of the text matches none of the
        // branches below and is written as a single code, so no read passes the end.
        unsigned int code = c;
        size_t length = 1;
        if (c >= 0xF0 && i + 3 < text.size())
        {
            code = ((c & 0x07u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) | (text[i + 3] & 0x3Fu);
            length = 4;
        }
        else if (c >= 0xE0 && i + 2 < text.size())
        {
            code = ((c & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
            length = 3;
        }
        else if (c >= 0xC0 && i + 1 < text.size())
        {
            code = ((c & 0x1Fu) << 6) | (text[i + 1] & 0x3Fu);
            length = 2;
        }
        i += length;
        if (code == '"' || code == '\\')
        {
            out += '\\';
            out += static_cast<char>(code);
        }
        else if (code >= 0x20 && code < 0x7F)
            out += static_cast<char>(code);
        else if (code >= 0x10000)
        {
            code -= 0x10000;
            std::snprintf(buffer, sizeof(buffer), "\\u%04X\\u%04X", 0xD800 + (code >> 10), 0xDC00 + (code & 0x3FF));
            out += buffer;
        }
        else
        {
            std::snprintf(buffer, sizeof(buffer), "\\u%04X", code);
            out += buffer;
        }
    }
    return out + "\"";
}

// seen mirrors unknown so that a source naming many distinct unknown texts is
// not searched once per name.
void Substitute(Json& node, const LiteralTable& table, std::vector<std::string>& unknown, std::unordered_set<std::string>& seen)
{
    // Sets out and returns true for a known name only. Strings such as "$" or "$5" cannot be
    // identifiers and pass through unreported.
    auto replace = [&](const std::string& text, std::string& out) {
        if (text.size() < 2 || text[0] != '$')
            return false;
        const std::string name = text.substr(1);
        const bool setting = name.rfind(kSettingsPrefix, 0) == 0;
        if (!setting && !IsLiteralIdentifier(name))
            return false;
        const std::map<std::string, std::string>& texts = setting ? table.settings : table.texts;
        auto found = texts.find(name);
        if (found == texts.end())
        {
            if (seen.insert(text).second)
                unknown.push_back(text);
            return false;
        }
        out = found->second;
        return true;
    };
    std::string replaced;
    if (node.is_string())
    {
        // The inserted text is not looked at again, so a text that itself starts with "$" stays as
        // the table has it.
        if (replace(node.get<std::string>(), replaced))
            node = replaced;
    }
    else if (node.is_array())
    {
        for (Json& element : node)
            Substitute(element, table, unknown, seen);
    }
    else if (node.is_object())
    {
        bool keysChange = false;
        for (auto it = node.begin(); it != node.end(); ++it)
        {
            Substitute(it.value(), table, unknown, seen);
            // Lookups stop at the first key that changes; the rebuild below looks up every key, so
            // later unknown ones are still reported, and seen keeps the earlier ones from being
            // listed twice.
            keysChange = keysChange || replace(it.key(), replaced);
        }
        if (!keysChange)
            return;
        // Keys are rebuilt in order; a replaced key equal to another wins as JSON's last key would.
        Json rebuilt = Json::object();
        for (auto it = node.begin(); it != node.end(); ++it)
        {
            std::string key = it.key();
            if (replace(key, replaced))
                key = replaced;
            rebuilt[key] = std::move(it.value());
        }
        node = std::move(rebuilt);
    }
}
} // namespace

// The parser counts the root as depth 0, so a maxNesting of 64 admits depths 0 to 63. Once tooDeep
// is set every later event is refused and keys is no longer kept up to date.
bool JsonSourceChecks::See(int depth, Json::parse_event_t event, const Json& parsed)
{
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) && depth >= maxNesting)
        tooDeep = true;
    if (tooDeep)
        return false;
    // One set per open object: {"a": {"a": 1}} passes, {"a": 1, "a": 2} does not. Only the first
    // duplicate is remembered.
    if (event == Json::parse_event_t::object_start)
        keys.emplace_back();
    else if (event == Json::parse_event_t::object_end && !keys.empty())
        keys.pop_back();
    else if (event == Json::parse_event_t::key && !keys.empty() && parsed.is_string() &&
             !keys.back().insert(parsed.get<std::string>()).second && duplicate.empty())
        duplicate = parsed.get<std::string>();
    return true;
}

std::string JsonSourceChecks::Problem() const
{
    if (tooDeep)
        return "objects and lists nest deeper than " + std::to_string(maxNesting) + " levels";
    if (!duplicate.empty())
        return "the key \"" + duplicate + "\" is given twice in one object";
    return std::string();
}

bool IsLiteralIdentifier(const std::string& name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    // Plain ranges keep the result independent of the locale and refuse the bytes of non-ASCII
    // characters.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Clears table first, settings included. After a failure it may hold part of the entries and
// should not be used.
bool ParseLiteralTable(const std::string& text, LiteralTable& table, std::string& error)
{
    table = LiteralTable();
    Json document;
    if (!ParseWithoutDuplicates(text, document, error))
        return false;
    if (!document.is_object())
    {
        error = "expected an object of identifiers and their texts";
        return false;
    }
    std::set<std::string> seen;
    if (!Collect(document, "", table, seen, error))
        return false;
    std::map<std::string, int> depths;
    // Resolve adds to texts but not to parts, so this iteration stays valid. depths carries over
    // between entries, resolving starts empty for each.
    for (const auto& derived : table.parts)
    {
        std::vector<std::string> resolving;
        if (!Resolve(derived.first, table, resolving, depths, error))
            return false;
    }
    return true;
}

bool LoadLiteralTable(const std::string& path, LiteralTable& table, std::string& error)
{
    std::string text;
    const FileReadResult read = ReadRegularFile(path, text);
    if (!read)
    {
        error = path + ": " + read.problem;
        return false;
    }
    if (!ParseLiteralTable(text, table, error))
    {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::string WriteLiteralConstants(const LiteralTable& table, const std::string& className)
{
    std::ostringstream out;
    out << "// Generated from Content/Text/literals.json by quarn-literals: edit the table, not this file.\n"
        << "public static class " << className << "\n{\n";
    // The map's order makes equal tables give equal source, which lets the generator leave an
    // unchanged output alone. Derived entries are in texts too; they are written as sums of names,
    // and C# lets a constant refer to one declared later.
    for (const auto& entry : table.texts)
    {
        out << "    public const string " << entry.first << " = ";
        auto parts = table.parts.find(entry.first);
        if (parts == table.parts.end())
            out << CSharpString(entry.second);
        else
        {
            for (size_t i = 0; i < parts->second.size(); ++i)
                out << (i == 0 ? "" : " + ") << parts->second[i];
        }
        out << ";\n";
    }
    out << "}\n";
    return out.str();
}

void AddServiceSettings(const Json& services, LiteralTable& table)
{
    AddSettings(services, "Services", table);
}

void SubstituteLiterals(Json& document, const LiteralTable& table, std::vector<std::string>& unknown)
{
    // Starting from the names already in unknown lets a caller collect over several documents and
    // still get each name once.
    std::unordered_set<std::string> seen(unknown.begin(), unknown.end());
    Substitute(document, table, unknown, seen);
}
