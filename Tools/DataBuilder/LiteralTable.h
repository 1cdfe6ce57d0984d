#pragma once

// The game's text table (Content/Text/literals.json): every text the scripts
// and the content share, under one identifier, so that a scene naming an
// object and the script finding it by name cannot drift apart.
//
//   { "Sound manager": { "MusicMutedKey": "MusicMuted", "SfxSourceName": "Sfx" },
//     "Game session":  { "FirstRunReportedKey": ["FirstRunReportedPrefix", "FirstRunReportTag"] } }
//
// A value is a text, or a list of identifiers whose texts, joined in order,
// make it (a derived entry, written as a concatenation of the constants). An
// object only groups entries: its key is a heading, not an identifier.
// Identifiers are C# identifiers and unique across the whole table.
//
// Two users: quarn-literals writes the scripts' constants from it, and the
// data tool replaces every JSON string "$Identifier" of a content source (a
// key or a value) by the identifier's text.
//
// Header-only JSON and the standard library: the small generator links
// nothing of the engine.

#include "Tools/DataBuilder/OrderedJson.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// What the tool checks of a JSON source while it is parsed, beyond its
// syntax: a key given twice in one object, and objects and lists nested
// deeper than maxNesting (what lies deeper is parsed, without recursion, but
// not kept, so the walks over the document stay within the stack). See runs
// as the parser's callback.
struct JsonSourceChecks
{
    explicit JsonSourceChecks(int nesting) : maxNesting(nesting) {}
    bool See(int depth, Json::parse_event_t event, const Json& parsed);
    // Why the source fails the checks; "" when it passes.
    std::string Problem() const;

    int maxNesting;
    std::vector<std::set<std::string>> keys;
    std::string duplicate;
    bool tooDeep = false;
};

struct LiteralTable
{
    // Identifier -> its text (derived ones resolved).
    std::map<std::string, std::string> texts;
    // Derived identifier -> the identifiers it joins.
    std::map<std::string, std::vector<std::string>> parts;
    // The service settings' texts by their dotted path ("Services.scores.serviceKey"),
    // which sources name as "$Services.scores.serviceKey": so a value that the
    // data and the services share (a key) has one source, Services.json.
    std::map<std::string, std::string> settings;
};

// Bounds of a table, far beyond the game's own (groups two levels deep,
// derived texts of a part or two): what the tool and the script compiler
// walk recursively stays well within their stacks.
const int kMaxLiteralTableNesting = 64;
const int kMaxLiteralDerivation = 64;

// Reads the table's JSON text (comments allowed). False with error set for a
// malformed table: not JSON, a key given twice, a value of another kind, an
// unknown or circular part, an identifier that is no C# identifier, objects
// and lists nested deeper than kMaxLiteralTableNesting, a derived text whose
// parts are derived in turn more than kMaxLiteralDerivation levels deep.
bool ParseLiteralTable(const std::string& text, LiteralTable& table, std::string& error);
bool LoadLiteralTable(const std::string& path, LiteralTable& table, std::string& error);

// The C# source of a static class of constants, one per identifier, in
// identifier order (derived ones as concatenations of their parts).
std::string WriteLiteralConstants(const LiteralTable& table, const std::string& className);

// Replaces, in place, every string of document (object keys included) that
// is "$" followed by an identifier of table by the identifier's text, and
// "$Services." followed by a settings path by the setting. Strings of those
// forms that the table does not know are appended to unknown (as written,
// "$Name"), once each, and left as they are.
void SubstituteLiterals(Json& document, const LiteralTable& table, std::vector<std::string>& unknown);

// Adds every text (and number, as its JSON text) of the service settings
// document under "Services." and its dotted path.
void AddServiceSettings(const Json& services, LiteralTable& table);

// True for a C# identifier of ASCII letters, digits and '_' (not starting with a digit).
bool IsLiteralIdentifier(const std::string& name);
