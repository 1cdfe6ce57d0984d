// The tool's ordered JSON object against the JSON library's own ordered
// object, which searches its entries one by one: whatever the index does,
// every lookup, key order and written text must come out the same, through
// growth past the searched size, erasures that move later entries, copies,
// keys given twice and values the parser discards.

#include "Tools/DataBuilder/OrderedJson.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace
{
using ReferenceJson = nlohmann::ordered_json;

std::string KeyName(int i)
{
    return "k" + std::to_string(i);
}

// Every key of the alphabet is found (or not) alike, with the same value, by
// each of the lookups the tool uses, in the object and the objects in it; and
// both write the same text.
void ExpectSame(const Json& json, const ReferenceJson& reference, int alphabet, const std::string& where)
{
    ASSERT_EQ(json.dump(), reference.dump()) << where;
    ASSERT_EQ(json.size(), reference.size()) << where;
    for (int i = 0; i < alphabet; ++i)
    {
        const std::string key = KeyName(i);
        ASSERT_EQ(json.contains(key), reference.contains(key)) << where << ": " << key;
        ASSERT_EQ(json.count(std::string_view(key)), reference.count(key)) << where << ": " << key;
        const auto found = json.find(key.c_str());
        ASSERT_EQ(found == json.end(), reference.find(key) == reference.end()) << where << ": " << key;
        if (found != json.end())
        {
            EXPECT_EQ(found.key(), key) << where;
            EXPECT_EQ(found.value().dump(), reference.find(key).value().dump()) << where << ": " << key;
            if (found->is_object())
                ExpectSame(*found, *reference.find(key), alphabet, where + "/" + key);
        }
    }
}

// Random edits over a few dozen keys, so that objects grow past the size that
// is searched without an index and shrink below it again. Each seed is a run.
TEST(OrderedJson, RandomEditsAgreeWithTheLibrarysOrderedObject)
{
    struct Run
    {
        unsigned seed;
        int alphabet; // keys k0 .. k<alphabet - 1>
        int steps;
    };
    const Run runs[] = {
        { 1, 6, 400 },    // never indexed
        { 2, 40, 2000 },  // crosses the searched size both ways
        { 3, 300, 4000 }, // grows through several index sizes
    };
    for (const Run& run : runs)
    {
        std::mt19937 random(run.seed);
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        Json json = Json::object();
        ReferenceJson reference = ReferenceJson::object();
        for (int step = 0; step < run.steps; ++step)
        {
            const std::string key = KeyName(pick(run.alphabet));
            const int value = pick(1000);
            const int operation = pick(100);
            std::string where = "seed " + std::to_string(run.seed) + " step " + std::to_string(step) + " ";
            if (operation < 45)
            {
                where += "set " + key;
                json[key] = value;
                reference[key] = value;
            }
            else if (operation < 55)
            {
                where += "emplace " + key;
                EXPECT_EQ(json.emplace(key, value).second, reference.emplace(key, value).second) << where;
            }
            else if (operation < 62)
            {
                where += "push_back " + key;
                json.push_back({ key, value });
                reference.push_back({ key, value });
            }
            else if (operation < 75)
            {
                where += "erase " + key;
                EXPECT_EQ(json.erase(key), reference.erase(key)) << where;
            }
            else if (operation < 82 && !json.empty())
            {
                const int position = pick(static_cast<int>(json.size()));
                where += "erase at " + std::to_string(position);
                json.erase(std::next(json.begin(), position));
                reference.erase(std::next(reference.begin(), position));
            }
            else if (operation < 85 && json.size() > 2)
            {
                where += "erase the first two";
                json.erase(json.begin(), std::next(json.begin(), 2));
                reference.erase(reference.begin(), std::next(reference.begin(), 2));
            }
            else if (operation < 90)
            {
                // Edits go on on a copy (or a moved value), whose index must
                // be its own: the source is dropped.
                where += "copy";
                Json copy = operation < 87 ? json : Json(std::move(json));
                json = Json::object();
                json = copy;
            }
            else if (operation < 92)
            {
                where += "update from another object";
                const Json other = { { key, value }, { KeyName(pick(run.alphabet)), -value } };
                json.update(other);
                reference.update(ReferenceJson::parse(other.dump()));
            }
            else if (operation < 93)
            {
                where += "clear";
                json.clear();
                reference.clear();
            }
            else
            {
                where += "set " + key + " by string_view";
                json[std::string_view(key)] = value;
                reference[std::string_view(key)] = value;
            }
            ExpectSame(json, reference, run.alphabet, where);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// Parsed texts, with and without a callback that discards values: a key given
// twice keeps its first place and its last value, and a discarded value
// leaves no entry, in small objects and in indexed ones.
TEST(OrderedJson, ParsedTextsAgreeWithTheLibrarysOrderedObject)
{
    const auto manyKeys = [](int from, int to) {
        std::string text;
        for (int i = from; i < to; ++i)
            text += "\"" + KeyName(i) + "\": " + std::to_string(i) + ", ";
        return text;
    };
    struct Case
    {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        { "small object, key twice", R"({ "a": 1, "b": 2, "a": 3 })" },
        { "indexed object, early key twice at the end", "{ " + manyKeys(0, 50) + "\"k3\": \"again\" }" },
        { "indexed object, key three times", "{ " + manyKeys(0, 20) + "\"k19\": 1, " + manyKeys(20, 40) + "\"k19\": 2 }" },
        { "values dropped among many keys", "{ " + manyKeys(0, 30) + R"("drop": { "x": 1 }, "k3": { "dropped": 1 }, )" +
                                                 manyKeys(30, 60) + R"("drop": [1], "k61": { "drop": 1, "kept": 2 }, "k62": { "dropped": 2 } })" },
        { "objects dropped from an indexed object", "{ \"k0\": { " + manyKeys(1, 40) + R"("k5": { "dropped": 1 }, "k50": { "dropped": 1 } } })" },
        { "nested indexed objects", "{ \"outer\": { " + manyKeys(0, 40) + "\"k0\": { " + manyKeys(0, 12) + "\"k11\": null } } }" },
        { "empty key and unicode keys", "{ " + manyKeys(0, 20) + R"("": 1, "\u00e5": 2, "": 3 })" },
    };
    // Drops the value under a key "drop" as its key is read, and an object
    // holding "dropped" once it is read whole (the parser then erases it from
    // the object around it).
    const auto dropping = [](int, auto event, auto& parsed) {
        using Event = decltype(event);
        if (event == Event::key)
            return parsed != "drop";
        if (event == Event::object_end)
            return !parsed.contains("dropped");
        return true;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectSame(Json::parse(c.text), ReferenceJson::parse(c.text), 70, "plain parse");
        const Json json = Json::parse(c.text, dropping);
        const ReferenceJson reference = ReferenceJson::parse(c.text, dropping);
        ExpectSame(json, reference, 70, "parse with a callback");
        EXPECT_EQ(json.dump().find("drop"), std::string::npos) << json.dump();
    }
}

// Entries that arrive together may carry one key twice (an object made from
// a multimap): the first is found, and after it is erased the second.
TEST(OrderedJson, OfEntriesWithOneKeyTwiceTheFirstIsFound)
{
    for (const int others : { 2, 40 })
    {
        SCOPED_TRACE(others);
        std::multimap<std::string, int> source;
        for (int i = 0; i < others; ++i)
            source.emplace(KeyName(i), i);
        source.emplace("k1", 1001);
        Json json = source;
        ReferenceJson reference = source;
        ExpectSame(json, reference, others, "made");
        EXPECT_EQ(json.at("k1"), 1);
        json.erase(json.find("k1"));
        reference.erase(reference.find("k1"));
        ExpectSame(json, reference, others, "first erased");
        EXPECT_EQ(json.at("k1"), 1001);
    }
}
} // namespace
