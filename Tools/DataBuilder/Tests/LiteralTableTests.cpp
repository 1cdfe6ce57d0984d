// The game's text table: what a table gives, the malformed tables it refuses,
// the scripts' constants written from it, and "$Identifier" in content sources.

#include "Tools/DataBuilder/ContentProject.h"
#include "Tools/DataBuilder/LiteralTable.h"
#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <set>

namespace
{
// A malformed table and its whole error text. The parser is given only the text, so no file name
// appears here; LoadContentProject adds it.
struct TableErrorCase
{
    const char* name;
    const char* text;
    const char* error;
};

// Errors start with the path of the entry, its groups joined by '/'. Identifiers are unique over
// the whole table and not just within a group, so "A" in both G and H fails at H/A, the second
// place. In the cycle row A and B are each other's only part, and the error names A.
const TableErrorCase kTableErrorCases[] = {
    { "not JSON", "{ \"A\": ", "not valid JSON" },
    { "not an object", "[\"A\"]", "expected an object of identifiers and their texts" },
    { "key twice in a group", "{ \"G\": { \"A\": \"x\", \"A\": \"y\" } }", "the key \"A\" is given twice in one object" },
    { "identifier in two groups", "{ \"G\": { \"A\": \"x\" }, \"H\": { \"A\": \"y\" } }", "H/A: the identifier is given twice in the table" },
    { "no identifier", "{ \"G\": { \"two words\": \"x\" } }", "G/two words: not an identifier (letters, digits and '_'; a group of entries is an object)" },
    { "starts with a digit", "{ \"1A\": \"x\" }", "1A: not an identifier (letters, digits and '_'; a group of entries is an object)" },
    { "a number", "{ \"A\": 3 }", "A: expected a text, or a list of the identifiers whose texts make it" },
    { "empty list", "{ \"A\": [] }", "A: expected a text, or a list of the identifiers whose texts make it" },
    { "list of numbers", "{ \"A\": [1] }", "A: expected a text, or a list of the identifiers whose texts make it" },
    { "unknown part", "{ \"A\": \"x\", \"B\": [\"A\", \"C\"] }", "B: its part \"C\" is not in the table" },
    { "cycle", "{ \"A\": [\"B\"], \"B\": [\"A\"] }", "A: its parts refer back to it" },
};

TEST(LiteralTable, MalformedTablesAreRefusedWithTheReason)
{
    for (const TableErrorCase& c : kTableErrorCases)
    {
        // A new table for each row, so entries of an earlier parse cannot cause a duplicate in a
        // later one.
        LiteralTable table;
        std::string error;
        EXPECT_FALSE(ParseLiteralTable(c.text, table, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

// Derived texts may stand on at most 64 levels of parts and groups nest at
// most 64 deep, whichever order the identifiers resolve in: the tool and the
// script compiler follow both recursively.
TEST(LiteralTable, DerivationAndNestingAreBounded)
{
    // A chain of derived texts levels deep over one text; names that sort
    // from the bottom of the chain up when upwards is set.
    const auto chain = [](int levels, bool upwards) {
        // Sets the order in which the names sort. Upwards, level 2 is B1000002, so a name sorts
        // after the part it stands on. Otherwise level 2 is A999998 and sorts before level 1,
        // A999999, so the top of the chain comes before its parts. Only the text itself, A1000000,
        // breaks that order and sorts first, because '1' comes before '9'.
        const auto name = [&](int level) { return std::string(upwards ? "B" : "A") + std::to_string(upwards ? 1000000 + level : 1000000 - level); };
        std::string text = "{ \"" + name(0) + "\": \"x\"";
        // Each level is a list with one part, the level below, so the number of levels is also the
        // depth of the derivation.
        for (int level = 1; level <= levels; ++level)
            text += ", \"" + name(level) + "\": [\"" + name(level - 1) + "\"]";
        return text + " }";
    };
    // Wraps depth groups around an innermost object that holds the one text. groups(1) gives {
    // "G0": { "A": "x" } }, which is two objects deep.
    const auto groups = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "{ \"G" + std::to_string(i) + "\": ";
        text += "{ \"A\": \"x\" }";
        for (int i = 0; i < depth; ++i)
            text += " }";
        return text;
    };
    // Holds the text as a std::string because it is generated, unlike the literal rows of the
    // table above.
    struct Case
    {
        const char* name;
        std::string text;
        bool parses;
    };
    // Both limits are tried on either side. For groups the outermost object counts too: groups(63)
    // is 64 objects deep and parses, while groups(64) is 65 deep and does not. The chain built
    // from the bottom up shows that depth still counts when the parts come first in order. The
    // very deep rows must return an error like the others, not run out of stack.
    const Case cases[] = {
        { "64 levels of parts", chain(64, false), true },
        { "65 levels of parts", chain(65, false), false },
        { "65 levels resolved from the bottom up", chain(65, true), false },
        { "50,000 levels of parts", chain(50000, false), false },
        { "groups 63 deep", groups(63), true },
        { "groups 64 deep", groups(64), false },
        { "groups 12,500 deep", groups(12500), false },
    };
    for (const Case& c : cases)
    {
        LiteralTable table;
        std::string error;
        EXPECT_EQ(ParseLiteralTable(c.text, table, error), c.parses) << c.name << ": " << error;
        if (!c.parses)
        {
            // Either wording will do, since the parts limit and the group limit have their own
            // messages and the rows mix both kinds.
            EXPECT_TRUE(error.find("more than 64 levels") != std::string::npos || error.find("deeper than 64 levels") != std::string::npos)
                << c.name << ": " << error;
        }
    }
}

TEST(LiteralTable, DerivedEntriesJoinTheirPartsAndTheConstantsSaySo)
{
    // Comments, groups, a derived entry whose part is itself derived, and
    // texts that a C# literal must escape.
    const char* text = R"({
        // the first group
        "Game session": { "Prefix": "Reported", "Tag": "FirstRun", "Key": ["Prefix", "Tag"] },
        "Other": { "Twice": ["Key", "Key"], "Quote": "say \"hi\" \\ there", "Letters": "\u00c5\u00e6\u00f8" }
    })";
    // "Twice" is in another group than "Key", which works because parts are looked up by
    // identifier alone. Group names take no part in the lookup, nor in the constants written
    // below.
    LiteralTable table;
    std::string error;
    ASSERT_TRUE(ParseLiteralTable(text, table, error)) << error;
    EXPECT_EQ(table.texts.at("Key"), "ReportedFirstRun");
    // Key resolves to Reported + FirstRun, and Twice joins that result with itself, so a part may
    // appear more than once in a list.
    EXPECT_EQ(table.texts.at("Twice"), "ReportedFirstRunReportedFirstRun");

    // Derived constants are written as sums of other constants, not as the joined text. The C#
    // source thus shows where a text comes from, and its compiler folds the sum into a constant.
    const std::string source = WriteLiteralConstants(table, "Literals");
    EXPECT_NE(source.find("public static class Literals\n{\n"), std::string::npos) << source;
    EXPECT_NE(source.find("    public const string Key = Prefix + Tag;\n"), std::string::npos) << source;
    EXPECT_NE(source.find("    public const string Twice = Key + Key;\n"), std::string::npos) << source;
    // The value holds plain quotes and one backslash after JSON decoding; each of them is escaped
    // again for C#. The doubled backslashes here are the C++ spelling of that output.
    EXPECT_NE(source.find("    public const string Quote = \"say \\\"hi\\\" \\\\ there\";\n"), std::string::npos) << source;
    EXPECT_NE(source.find("    public const string Letters = \"\\u00C5\\u00E6\\u00F8\";\n"), std::string::npos) << source;
    // In identifier order, so the same table always writes the same file.
    EXPECT_LT(source.find(" Key ="), source.find(" Letters ="));
    EXPECT_LT(source.find(" Letters ="), source.find(" Prefix ="));
}

TEST(LiteralTable, ContentSourcesTakeTextsForKeysAndValues)
{
    ScratchFolder content;
    // Sep is derived from Hero and Path, so a reference to it below also shows that content
    // receives the joined text and not the list.
    content.Write("Text/literals.json", R"({ "Names": { "Hero": "Mascot", "Path": "sounds/manager", "Sep": ["Hero", "Path"] } })");
    content.Write("Services.json", R"({ "scores": { "serviceKey": "stand-in", "port": 8443 } })");
    content.Write("BuildSettings.json", R"({ "levels": ["Scenes/A.json"] })");
    // "$" alone, "$1x" and a text with more than the name are left as they are.
    content.Write("Scenes/A.json", R"({ "gameObjects": [ { "m_Name": "$Hero", "components": [ { "class": "Transform" } ] } ],
        "objects": [ { "class": "ResourceManager", "m_Container": { "$Path": "x", "$": "y", "$1x": "z", "a$Hero": "$Sep",
                                                                    "key": "$Services.scores.serviceKey", "port": "$Services.scores.port" } } ] })");
    // Substitution happens while the project is loaded: the object sources read below already hold
    // the final texts, and no build is run.
    ContentProject project;
    BuildMessages messages;
    ASSERT_TRUE(LoadContentProject(content.Path(), project, messages)) << AllErrors(messages);
    // These flags make the test fail when an object is missing; the loop alone would pass with
    // nothing to check.
    bool sawHero = false;
    bool sawContainer = false;
    for (const ObjectSource& object : project.objects)
    {
        if (object.className == "GameObject")
        {
            EXPECT_EQ(object.fields.at("m_Name"), "Mascot");
            sawHero = true;
        }
        if (object.className == "ResourceManager")
        {
            // Whole keys and whole values are replaced: the key "$Path" becomes sounds/manager,
            // and "$Sep" becomes Mascot + sounds/manager. In "a$Hero" the '$' is not at the start,
            // so that key stays as it is. The port is the number 8443 in the settings but arrives
            // as the string "8443", since a substitution always gives text here.
            const Json expected = { { "sounds/manager", "x" }, { "$", "y" }, { "$1x", "z" }, { "a$Hero", "Mascotsounds/manager" },
                                    { "key", "stand-in" }, { "port", "8443" } };
            EXPECT_EQ(object.fields.at("m_Container"), expected);
            sawContainer = true;
        }
    }
    EXPECT_TRUE(sawHero);
    EXPECT_TRUE(sawContainer);
}

TEST(LiteralTable, AnUnknownIdentifierStopsTheBuildNamingFileAndIdentifier)
{
    ScratchFolder content;
    content.Write("Text/literals.json", R"({ "Hero": "Mascot" })");
    content.Write("BuildSettings.json", R"({ "levels": ["Scenes/A.json"] })");
    content.Write("Scenes/A.json", R"({ "gameObjects": [ { "m_Name": "$Villain", "components": [ { "class": "Transform" } ] },
                                                     { "m_Name": "$Villain" }, { "m_Name": "$Services.scores.key" } ] })");
    ContentProject project;
    BuildMessages messages;
    EXPECT_FALSE(LoadContentProject(content.Path(), project, messages));
    // Three places hold an unknown name but only two errors come out: "$Villain" is used twice in
    // one file and is reported once. Loading goes on after the first unknown name, so a single run
    // shows both.
    ASSERT_EQ(messages.errors.size(), 2u) << AllErrors(messages);
    EXPECT_EQ(messages.errors[0], "Scenes/A.json: \"$Villain\" names no text of Text/literals.json");
    // A name that starts with "$Services." is looked up in the service settings, so the message
    // names that file and not the text table.
    EXPECT_EQ(messages.errors[1], "Scenes/A.json: \"$Services.scores.key\" names no text of Services.json");

    // A malformed table is named too, and without a table every "$Name" is unknown.
    content.Write("Text/literals.json", R"({ "Hero": 1 })");
    // Starts from an empty list, so that the search below cannot match an error of the load
    // before.
    messages = BuildMessages();
    EXPECT_FALSE(LoadContentProject(content.Path(), project, messages));
    EXPECT_NE(AllErrors(messages).find("Text/literals.json: Hero: expected a text"), std::string::npos) << AllErrors(messages);
}

// The committed table: it parses, and the texts the issue fixes hold.
TEST(LiteralTable, TheCommittedTableHoldsTheDerivedEntries)
{
    LiteralTable table;
    std::string error;
    ASSERT_TRUE(LoadLiteralTable(std::string(QUARN_SOURCE_DIR) + "/Content/Text/literals.json", table, error)) << error;
    // Compares entries of the table with each other, so the texts may be reworded as long as the
    // key remains prefix followed by tag. A missing identifier makes at() throw, which fails the
    // test as well.
    EXPECT_EQ(table.texts.at("FirstRunReportedKey"), table.texts.at("FirstRunReportedPrefix") + table.texts.at("FirstRunReportTag"));
    EXPECT_EQ(table.texts.at("UserIdListSeparator"), ",");
}

// The scoreboard registry of the service settings lists exactly the game's
// achievements (the texts of its achievement identifiers), with a title and
// descriptions each, and the game's leaderboard.
TEST(LiteralTable, TheServiceRegistryMatchesTheAchievementTexts)
{
    LiteralTable table;
    std::string error;
    ASSERT_TRUE(LoadLiteralTable(std::string(QUARN_SOURCE_DIR) + "/Content/Text/literals.json", table, error)) << error;
    std::set<std::string> expected;
    // Builds the names Combo01Achievement to Combo21Achievement. The two-digit padding is part of
    // the identifier: Combo1Achievement would not be found.
    for (int i = 1; i <= 21; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "Combo%02dAchievement", i);
        expected.insert(table.texts.at(name));
    }
    for (const char* name : { "GameStartedAchievement", "TutorialAchievement", "PlayTime30sAchievement", "PlayTime10minAchievement",
                              "PlayTime30minAchievement" })
        expected.insert(table.texts.at(name));
    // 21 combo texts and 5 others. As this is a set of texts, two identifiers that share one text
    // would make it smaller and fail here.
    ASSERT_EQ(expected.size(), 26u);

    std::ifstream file(std::string(QUARN_SOURCE_DIR) + "/Content/Services.json");
    // The arguments after the stream mean no callback, exceptions on bad JSON, and comments
    // allowed in the file.
    const Json services = Json::parse(file, nullptr, true, true);
    const auto& gameCenter = services.at("scoreboard");
    std::set<std::string> registered;
    for (const auto& achievement : gameCenter.at("achievements"))
    {
        const std::string id = achievement.at("identifier").get<std::string>();
        // rfind with position 0 matches only at the start, so this skips the entries whose
        // identifier begins with "showcase."; they are not compared with the game's texts.
        if (id.rfind("showcase.", 0) == 0)
            continue;
        // insert reports false for an identifier that is already there. Without this check a
        // double entry would vanish in the set, and the comparison below would still hold.
        EXPECT_TRUE(registered.insert(id).second) << id << " is registered twice";
        // The default makes a missing key and an empty text fail in the same way.
        for (const char* key : { "title", "description", "unachievedDescription" })
            EXPECT_FALSE(achievement.value(key, std::string()).empty()) << id << " has no " << key;
    }
    // Equality works in both directions: it fails for an achievement missing from the registry and
    // for one that the game has no text for.
    EXPECT_EQ(registered, expected);
    EXPECT_TRUE(gameCenter.at("leaderboards").contains(table.texts.at("LeaderboardCategory")));
}

// The server configuration resource names the entry of the service settings
// that holds the score service's key: the key itself never enters the data,
// and the settings a run is given (QUARN_SERVICES) decide it.
TEST(LiteralTable, TheServerConfigurationResourceNamesTheKeysEntryInTheServiceSettings)
{
    ContentProject project;
    BuildMessages messages;
    ASSERT_TRUE(LoadContentProject(std::string(QUARN_SOURCE_DIR) + "/Content", project, messages)) << AllErrors(messages);
    std::ifstream file(std::string(QUARN_SOURCE_DIR) + "/Content/Services.json");
    const Json services = Json::parse(file, nullptr, true, true);
    LiteralTable table;
    std::string error;
    ASSERT_TRUE(LoadLiteralTable(std::string(QUARN_SOURCE_DIR) + "/Content/Text/literals.json", table, error)) << error;

    std::string path = table.texts.at("ServerConfigResourcePath");
    // The keys of the resource container are looked up in lower case, so the path has to be
    // lowered first. The character is taken as unsigned because tolower is undefined for negative
    // values other than EOF.
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string target;
    // Each matching ResourceManager overwrites target, and one without the path sets it to empty,
    // so this relies on a single resource container in the project.
    for (const ObjectSource& object : project.objects)
        if (object.className == "ResourceManager" && object.fields.contains("m_Container"))
            target = object.fields["m_Container"].value(path, std::string());
    ASSERT_FALSE(target.empty()) << "no resource at " << path;
    // References have the form file:object, and what follows the first ':' is the object's name.
    // Without a ':' find gives npos, npos + 1 wraps to 0, and the whole string is taken.
    const std::string objectName = target.substr(target.find(':') + 1);

    // gameObject is an index into project.objects and is negative when there is none, so the
    // condition below tests it before using it. The script is recognised by having a configValue
    // field.
    std::string entry;
    for (const ObjectSource& object : project.objects)
        if (object.className == "MonoBehaviour" && object.gameObject >= 0 && project.objects[object.gameObject].name == objectName &&
            object.fields.contains("configValue"))
            entry = object.fields.value("configValue", std::string());
    ASSERT_FALSE(entry.empty()) << target << " has no configuration value";
    // Turns a dotted entry into a JSON pointer, so scores.serviceKey becomes /scores/serviceKey.
    // Only the first '.' separates: later ones stay in the second name, so an entry can lie just
    // two levels deep.
    const Json::json_pointer pointer("/" + entry.substr(0, entry.find('.')) + "/" + entry.substr(entry.find('.') + 1));
    ASSERT_TRUE(services.contains(pointer)) << entry << " is not in the service settings";
    EXPECT_FALSE(services.at(pointer).get<std::string>().empty());
    const std::string key = services.at(pointer).get<std::string>();
    // Searches the complete JSON of every object in the project, not just the configuration
    // script, so a key copied into any other field is found too.
    for (const ObjectSource& object : project.objects)
        EXPECT_EQ(object.fields.dump().find(key), std::string::npos) << object.label << " holds the key";
}

// The popup dialog loads its prefab from the resources: a game object whose
// dialog script names its labels and buttons, all inside the prefab.
TEST(LiteralTable, ThePopupDialogResourceIsAPrefabHoldingItsLabelsAndButtons)
{
    ContentProject project;
    BuildMessages messages;
    ASSERT_TRUE(LoadContentProject(std::string(QUARN_SOURCE_DIR) + "/Content", project, messages)) << AllErrors(messages);
    LiteralTable table;
    std::string error;
    ASSERT_TRUE(LoadLiteralTable(std::string(QUARN_SOURCE_DIR) + "/Content/Text/literals.json", table, error)) << error;

    std::string path = table.texts.at("PopupDialogResourcePath");
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string target;
    for (const ObjectSource& object : project.objects)
        if (object.className == "ResourceManager" && object.fields.contains("m_Container"))
            target = object.fields["m_Container"].value(path, std::string());
    ASSERT_FALSE(target.empty()) << "no resource at " << path;
    // The part after the ':' is the name of the prefab's root object; the dialog script and its
    // references are matched against it below.
    const std::string prefab = target.substr(target.find(':') + 1);

    int dialogs = 0;
    for (const ObjectSource& object : project.objects)
    {
        // Only scripts on the root itself count, not those on its children. The confirmButton
        // field tells the dialog script from others there, and the index test has to come before
        // the lookup it guards.
        if (object.className != "MonoBehaviour" || object.gameObject < 0 || project.objects[object.gameObject].name != prefab ||
            !object.fields.contains("confirmButton"))
            continue;
        ++dialogs;
        for (const char* field : { "messageLabel", "confirmButton", "cancelLabel", "cancelButton", "titleLabel" })
        {
            // A field that is missing yields an empty string, which fails the prefix test below,
            // so the five fields are required as well as checked.
            const std::string reference = object.fields.value(field, std::string());
            // The '/' belongs to the prefix: with a prefab named Popup, Popup/Label passes but
            // Popup2/Label does not.
            EXPECT_EQ(reference.rfind(prefab + "/", 0), 0u) << field << " = \"" << reference << "\" is not inside the prefab";
        }
    }
    // Guards the loop above, which would pass without checking anything if no script matched, and
    // also refuses a second dialog script on the root.
    EXPECT_EQ(dialogs, 1) << target << " carries no dialog script";
}
} // namespace
