/*
 * Reads a JSON file of service settings, checks it as a whole and answers lookups by dotted path.
 * Load reads the text, parses it while watching for repeated keys, and passes the document to
 * FindWrongServiceSetting, which compares it with a table of expected kinds; values are kept only
 * if every step succeeds, otherwise a problem and an error text are filled in. LoadShared keeps
 * one result per path for the whole process. The functions at the end choose which file to use,
 * and an empty path from them means there is none.
 */
#include "Platform/App/ServiceSettings.h"

#include "Platform/App/PlatformSettings.h"
#include "Platform/Base/WholeFile.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace
{
// A settings file of hand-written addresses and test users is a few KiB.
const std::size_t kMostServiceSettingsBytes = 4u << 20;

enum class Kind { kObject, kArray, kText, kBool, kNumber, kWhole };

// One row of the table: a dotted path from the root and the kind its value must have if it is
// there. A parent has to be listed before its children, because the check skips a child whose
// parent is not an object and relies on the parent's own row to report it.
struct ExpectedSetting
{
    const char* path;
    Kind kind;
};

// What the player and the game read of the file, as they read it (the
// store plug-ins, the network services, the web request limits, the game's
// scripts through ServiceSettings.cs), in the shipped file's order.
const ExpectedSetting kExpectedSettings[] = {
    { "scoreboard", Kind::kObject },
    { "scoreboard.enabled", Kind::kBool },
    { "scoreboard.failRequests", Kind::kBool },
    { "scoreboard.localPlayer", Kind::kObject },
    { "scoreboard.players", Kind::kArray },
    { "scoreboard.leaderboards", Kind::kObject },
    { "scoreboard.defaultCategory", Kind::kText },
    { "scoreboard.multiplayer", Kind::kObject },
    { "scoreboard.multiplayer.rendezvousPort", Kind::kWhole },
    { "scoreboard.multiplayer.waitSeconds", Kind::kNumber },
    { "scoreboard.achievements", Kind::kArray },
    { "friends", Kind::kObject },
    { "friends.baseUrl", Kind::kText },
    { "friends.appId", Kind::kText },
    { "friends.authorizeUrl", Kind::kText },
    { "friends.graphUrl", Kind::kText },
    { "friends.dialogUrl", Kind::kText },
    { "friends.queryUrl", Kind::kText },
    { "friends.webFriendsUrl", Kind::kText },
    { "friends.graphProxyUrl", Kind::kText },
    { "friends.friendScoresUrl", Kind::kText },
    { "friends.moreUrl", Kind::kText },
    { "friends.timeoutSeconds", Kind::kNumber },
    { "friends.maximumAnswerBytes", Kind::kNumber },
    { "friends.standIn", Kind::kObject },
    { "highscores", Kind::kObject },
    { "highscores.baseUrl", Kind::kText },
    { "highscores.serviceKey", Kind::kText },
    { "highscores.scoreUploadUrl", Kind::kText },
    { "highscores.recordPostUrl", Kind::kText },
    { "highscores.registerUrl", Kind::kText },
    { "highscores.timeoutSeconds", Kind::kNumber },
    { "highscores.maximumAnswerBytes", Kind::kNumber },
    { "highscores.standIn", Kind::kObject },
    { "chatter", Kind::kObject },
    { "chatter.baseUrl", Kind::kText },
    { "chatter.consumerKey", Kind::kText },
    { "chatter.consumerSecret", Kind::kText },
    { "chatter.requestTokenUrl", Kind::kText },
    { "chatter.authorizeUrl", Kind::kText },
    { "chatter.accessTokenUrl", Kind::kText },
    { "chatter.statusUpdateUrl", Kind::kText },
    { "chatter.homeTimelineUrl", Kind::kText },
    { "chatter.webLoginUrl", Kind::kText },
    { "chatter.webPostUrl", Kind::kText },
    { "chatter.helpUrl", Kind::kText },
    { "chatter.timeoutSeconds", Kind::kNumber },
    { "chatter.maximumAnswerBytes", Kind::kNumber },
    { "chatter.standIn", Kind::kObject },
    { "webRequests", Kind::kObject },
    { "webRequests.timeoutSeconds", Kind::kNumber },
    { "webRequests.maximumAnswerBytes", Kind::kNumber },
    { "webRequests.scriptTimeoutSeconds", Kind::kNumber },
    { "webRequests.scriptMaximumAnswerBytes", Kind::kNumber },
    { "network", Kind::kObject },
    { "network.masterServer", Kind::kObject },
    { "network.masterServer.host", Kind::kText },
    { "network.masterServer.port", Kind::kWhole },
    { "network.facilitator", Kind::kObject },
    { "network.facilitator.host", Kind::kText },
    { "network.facilitator.port", Kind::kWhole },
    { "network.proxy", Kind::kObject },
    { "network.proxy.host", Kind::kText },
    { "network.proxy.port", Kind::kWhole },
    { "network.connectionTester", Kind::kObject },
    { "network.connectionTester.host", Kind::kText },
    { "network.connectionTester.port", Kind::kWhole },
};

// kNumber accepts whole numbers and fractions alike, while kWhole goes by how the number was
// written: a port given as 80 passes, 80.0 does not.
bool IsKind(const nlohmann::json& value, Kind kind)
{
    switch (kind)
    {
    case Kind::kObject: return value.is_object();
    case Kind::kArray: return value.is_array();
    case Kind::kText: return value.is_string();
    case Kind::kBool: return value.is_boolean();
    case Kind::kNumber: return value.is_number();
    case Kind::kWhole: return value.is_number_integer();
    }
    return false;
}

// Supplies the words after "where" in an error, so each one must read well before "belongs".
const char* KindName(Kind kind)
{
    switch (kind)
    {
    case Kind::kObject: return "an object";
    case Kind::kArray: return "an array";
    case Kind::kText: return "a text";
    case Kind::kBool: return "true or false";
    case Kind::kNumber: return "a number";
    case Kind::kWhole: return "a whole number";
    }
    return "";
}

// Words for what was found, put after "is" in the error text. A boolean is described by its value,
// so a text setting given as true is reported as "is true".
std::string DescribeJsonValue(const nlohmann::json& value)
{
    if (value.is_object())
        return "an object";
    if (value.is_array())
        return "an array";
    if (value.is_string())
        return "a text";
    if (value.is_boolean())
        return value.get<bool>() ? "true" : "false";
    // Must come before the is_number test, which is true for whole numbers as well and would call
    // them fractions.
    if (value.is_number_integer())
        return "a whole number";
    if (value.is_number())
        return "a number with a fraction";
    return "null";
}

// Where a JSON text goes wrong: the library's own words, taken from its
// event interface, which reports them without an exception; or a key given
// twice in one object, which the library would take, the last one winning,
// and the data tool and the services' stand-in refuse (one rule for the
// file, whichever reads it).
class ParseErrorFinder : public nlohmann::json_sax<nlohmann::json>
{
public:
    // Returning true tells the parser to go on; plain values need no checking here because only
    // keys and syntax matter to this class.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override
    {
        // One set of names per open object, innermost last, so the same key may appear in a parent
        // and in its child.
        m_Keys.emplace_back();
        return true;
    }
    bool key(string_t& name) override
    {
        if (m_Keys.back().insert(name).second)
            return true;
        m_Message = "the key \"" + name + "\" is given twice in one object";
        // False ends the parse at the first repeated key and makes sax_parse return false, which
        // Load takes as the sign that a message is ready.
        return false;
    }
    bool end_object() override
    {
        // Back to the enclosing object's names, so keys that follow a nested object are compared
        // with the right set.
        m_Keys.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override
    {
        m_Message = error.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
        const std::size_t at = m_Message.find(" at line ");
        if (at != std::string::npos)
            m_Message = m_Message.substr(at + 4);
        else if (m_Message.compare(0, 1, "[") == 0 && m_Message.find("] ") != std::string::npos)
            m_Message = m_Message.substr(m_Message.find("] ") + 2);
        return false;
    }

    const std::string& GetMessage() const { return m_Message; }

private:
    std::string m_Message;
    std::vector<std::set<std::string>> m_Keys;
};
} // namespace

// Returns an empty text if the document fits, or a sentence about the first row that does not.
// Settings that are absent are accepted and unknown keys go unnoticed, but a key present with null
// is wrong. For {"friends": 3} the result is "friends is a whole number, where an object belongs",
// and rows such as friends.baseUrl are then skipped.
std::string FindWrongServiceSetting(const nlohmann::json& document)
{
    if (!document.is_object())
        return "the whole is " + DescribeJsonValue(document) + ", where an object of sections belongs";
    for (const ExpectedSetting& expected : kExpectedSettings)
    {
        // Only where every step on the way is an object: an earlier entry
        // names a step that is not.
        const nlohmann::json* node = &document;
        const std::string path = expected.path;
        std::size_t start = 0;
        bool present = true;
        while (present)
        {
            // With no further dot, find gives npos and min turns it into the length. For
            // "network.proxy.port" the pieces run 0 to 7, 8 to 13 and 14 to 18.
            const std::size_t end = std::min(path.find('.', start), path.size());
            const auto member = node->is_object() ? node->find(path.substr(start, end - start)) : node->end();
            present = node->is_object() && member != node->end();
            if (present)
                node = &*member;
            // Leaves with `present` telling whether the last name was found; a name missing
            // earlier also ends the loop, through its condition.
            if (end == path.size())
                break;
            start = end + 1;
        }
        if (present && !IsKind(*node, expected.kind))
            return path + " is " + DescribeJsonValue(*node) + ", where " + KindName(expected.kind) + " belongs";
    }
    return std::string();
}

// Does not report failure by a return code: the caller reads `missing`, `problem` and `error`. A
// file that is not there sets only `missing`, with no error text, while one that exists but cannot
// be used gets both texts.
ServiceSettings ServiceSettings::Load(const std::string& path)
{
    ServiceSettings settings;
    if (path.empty())
        return settings;
    std::string text;
    const FileReadResult read = ReadRegularFile(path, text, kMostServiceSettingsBytes);
    if (read.outcome == FileReadResult::kMissing)
    {
        settings.missing = true;
        return settings;
    }
    // Recorded before the contents are judged, so a file that was found but is unusable still has
    // its path in the result.
    settings.path = path;
    if (!read)
        settings.problem = read.problem;
    else if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        settings.problem = "is empty";
    else
    {
        // One pass reads the document and notes a key given twice; only a
        // file that fails is read once more, for the words that say why.
        std::vector<std::set<std::string>> keys;
        // A repeated key does not stop this parse; it only marks the document as refused, and the
        // second pass finds the words.
        bool twice = false;
        // Keeps the same stack of name sets as ParseErrorFinder, so the two must agree on what
        // counts as a repeat. {"a":{"a":1}} is accepted, {"a":1,"a":2} sets `twice`.
        const nlohmann::json::parser_callback_t noteKeys = [&keys, &twice](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
            if (event == nlohmann::json::parse_event_t::object_start)
                keys.emplace_back();
            else if (event == nlohmann::json::parse_event_t::object_end && !keys.empty())
                keys.pop_back();
            else if (event == nlohmann::json::parse_event_t::key && !keys.empty() && !keys.back().insert(parsed.get_ref<const std::string&>()).second)
                twice = true;
            return true;
        };
        // The last two arguments turn exceptions off, so bad text yields a discarded value, and
        // let comments in the file be ignored. The sax_parse call below must allow comments too,
        // or it would blame a comment for some other fault.
        nlohmann::json document = nlohmann::json::parse(text, noteKeys, false, true);
        ParseErrorFinder finder;
        // sax_parse returns false when the finder stopped it, so its message is filled in by then.
        // Should the second pass find nothing, the next branch still refuses the file, in plainer
        // words.
        if ((document.is_discarded() || twice) && !nlohmann::json::sax_parse(text, &finder, nlohmann::json::input_format_t::json, true, true))
            settings.problem = "is not JSON (" + finder.GetMessage() + ")";
        else if (document.is_discarded() || twice)
            settings.problem = "is not JSON";
        else
        {
            // One wrong value refuses the whole file: the document is moved into `values` only
            // when nothing was found, so no half-valid settings are handed on.
            const std::string wrong = FindWrongServiceSetting(document);
            if (!wrong.empty())
                settings.problem = "has a wrong value: " + wrong;
            else
                settings.values = std::move(document);
        }
    }
    // The problem is worded to follow the path, giving for instance "The service settings
    // Services.json is empty; no service is set up".
    if (!settings.problem.empty())
        settings.error = "The service settings " + path + " " + settings.problem + "; no service is set up";
    return settings;
}

// Loads each path at most once and shares the result, including a missing or refused file, so
// later edits to the file are not seen by this process. Paths are compared as spelled: two
// spellings of one file are loaded separately.
std::shared_ptr<const ServiceSettings> ServiceSettings::LoadShared(const std::string& path)
{
    static std::mutex s_Mutex;
    static std::map<std::string, std::shared_ptr<const ServiceSettings>> s_Loaded;
    // Held during the load as well, so threads asking for the same path at once wait for a single
    // read instead of each doing their own.
    std::lock_guard<std::mutex> lock(s_Mutex);
    std::shared_ptr<const ServiceSettings>& loaded = s_Loaded[path];
    if (loaded == nullptr)
        loaded = std::make_shared<const ServiceSettings>(Load(path));
    return loaded;
}

// Returns a reference to the value or to a shared null, so a missing setting looks like one that
// is null. The reference points into this object and must not outlive it. Array elements cannot be
// reached, as each step has to be an object.
const nlohmann::json& ServiceSettings::Find(const std::string& dottedPath) const
{
    static const nlohmann::json kNothing;
    const nlohmann::json* node = &values;
    size_t start = 0;
    // The last piece sets start to one past the length, which ends the loop: "friends.appId" has
    // 13 characters, and start goes 0, 8, 14.
    while (start <= dottedPath.size())
    {
        const size_t end = std::min(dottedPath.find('.', start), dottedPath.size());
        const std::string name = dottedPath.substr(start, end - start);
        if (!node->is_object())
            return kNothing;
        auto member = node->find(name);
        if (member == node->end())
            return kNothing;
        node = &*member;
        start = end + 1;
    }
    return *node;
}

// A file named in the environment settings wins without a check that it exists; if it does not,
// there is no falling back to the one beside the executable.
std::string DefaultServiceSettingsPath()
{
    const PlatformSettings platform = PlatformSettings::FromEnvironment();
    if (!platform.servicesFile.empty())
        return platform.servicesFile;
    return ServiceSettingsBesideExecutable();
}

std::string ServiceSettingsBesideExecutable()
{
    std::error_code error;
    // The link leads to the running program itself, so the result does not depend on the working
    // directory or on how the program was started.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // An empty path is a valid answer: Load returns at once for it, without an error.
    if (error)
        return std::string();
    // For a program at /opt/game/player this gives /opt/game/Services.json, whether or not that
    // file exists.
    return (executable.parent_path() / "Services.json").string();
}
