/*
 * Keeps typed values in memory and reconciles them with a JSON file that another process may
 * rewrite. The constructor loads the file through the same Merge that later saves use, and the
 * setters record what changed here. Save hands SharedUserFile a callback that folds in what the
 * file now holds and serialises the whole map. A base copy of the file tells a change made here
 * from one made elsewhere. Merge rules have to be set before the Save that needs them, since they
 * are looked up only while merging.
 */
#include "Platform/Preferences/PreferencesStore.h"

#include <climits>
#include <cstdlib>

namespace
{
// An absolute folder from the variable, or "" (relative XDG paths are invalid).
std::string AbsoluteFolder(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

// Preferences are one flat object; a little nesting inside a value is kept as
// it is, but a file nested deeper than this is damage.
const int kMaxNesting = 64;
} // namespace

PreferencesStore::Value PreferencesStore::FromJson(const nlohmann::json& entry)
{
    Value value;
    // An integer outside the int32 range, such as 3000000000, fails this test and ends as kOther,
    // so it is written back unchanged instead of being cut down.
    if (entry.is_number_integer() && entry.get<int64_t>() >= INT32_MIN && entry.get<int64_t>() <= INT32_MAX)
    {
        value.kind = Value::kInt;
        value.number = static_cast<int32_t>(entry.get<int64_t>());
    }
    else if (entry.is_string())
    {
        value.kind = Value::kString;
        value.text = entry.get<std::string>();
    }
    else
    {
        value.kind = Value::kOther;
        value.other = entry;
    }
    return value;
}

nlohmann::json PreferencesStore::ToJson(const Value& value)
{
    if (value.kind == Value::kInt)
        return value.number;
    if (value.kind == Value::kString)
        return value.text;
    return value.other;
}

// m_File is built from m_Path because path has already been moved from. With nothing marked as
// changed yet, Merge takes every entry and makes the document the first base; a missing or damaged
// file leaves the map empty.
PreferencesStore::PreferencesStore(std::string path)
    : m_Path(std::move(path))
    , m_File(m_Path, "Player preferences file", "the player starts with no preferences", kMaxNesting)
{
    nlohmann::json document;
    if (m_File.Load(document) == UserFile::kLoaded)
        Merge(document);
}

void PreferencesStore::SetMergeRule(const std::string& keys, const PreferenceMergeRule& rule)
{
    // The emptiness test has to come first, as back() on an empty string is undefined. "*" alone
    // stores an empty prefix, which matches every key.
    if (!keys.empty() && keys.back() == '*')
        m_PrefixRules[keys.substr(0, keys.size() - 1)] = rule;
    else
        m_Rules[keys] = rule;
}

const PreferenceMergeRule& PreferencesStore::RuleFor(const std::string& key) const
{
    static const PreferenceMergeRule kLastWriter;
    const auto exact = m_Rules.find(key);
    if (exact != m_Rules.end())
        return exact->second;
    const PreferenceMergeRule* found = &kLastWriter;
    size_t longest = 0;
    // The map has no useful order, so lengths decide: for "score.best.1", "score.best.*" wins over
    // "score.*" whichever comes first. Using >= lets the empty prefix match while longest is still
    // 0.
    for (const auto& [prefix, rule] : m_PrefixRules)
        if (prefix.size() >= longest && key.compare(0, prefix.size(), prefix) == 0)
        {
            found = &rule;
            longest = prefix.size();
        }
    return *found;
}

void PreferencesStore::Merge(const nlohmann::json& document, bool knownBase)
{
    for (auto it = document.begin(); it != document.end(); ++it)
    {
        const auto ours = m_Values.find(it.key());
        // Keys the file lacks are never visited, so they stay in memory and are written again.
        // With an unknown base, a key already held here is not simply replaced, even if it is
        // unchanged.
        if (ours == m_Values.end() || (knownBase && m_Changed.count(it.key()) == 0))
        {
            m_Values[it.key()] = FromJson(it.value());
            continue;
        }
        const auto base = knownBase ? m_Base.find(it.key()) : m_Base.end();
        // A key without a base entry counts as changed by the other side, because nothing shows
        // that its value is old.
        const bool theyChanged = base == m_Base.end() || *base != it.value();
        const PreferenceMergeRule& rule = RuleFor(it.key());
        if (!theyChanged || rule.GetKind() == PreferenceMergeRule::kLast)
            continue;
        const Value theirs = FromJson(it.value());
        // A value with no string form (written by someone else entirely)
        // is not the owner's to merge: the last writer's stays.
        if (theirs.kind == Value::kOther || ours->second.kind == Value::kOther)
            continue;
        auto text = [](const Value& value) { return value.kind == Value::kInt ? std::to_string(value.number) : value.text; };
        const bool hasBase = knownBase && base != m_Base.end() && (base->is_string() || base->is_number_integer());
        const std::string baseText = !hasBase ? std::string() : base->is_string() ? base->get<std::string>()
                                                                                  : std::to_string(base->get<int64_t>());
        const std::string merged = rule.Merge(hasBase, baseText, text(ours->second), text(theirs));
        // A result equal to one side keeps that side's kind, so an integer stays an integer: with
        // "higher", ours 8 and theirs 12 give "12" and the other value is copied whole. Only a
        // text that neither side had, such as a union of lists, becomes a new string.
        if (merged == text(theirs))
            ours->second = theirs;
        else if (merged != text(ours->second))
        {
            ours->second = Value();
            ours->second.kind = Value::kString;
            ours->second.text = merged;
        }
    }
    // The base is what the file held, not the merged result, and m_Changed stays as it is: the
    // write may still fail or meet another change, and the next round must compare against this
    // document.
    if (knownBase)
        m_Base = document;
}

std::string PreferencesStore::DefaultPath()
{
    std::string folder = AbsoluteFolder("XDG_CONFIG_HOME");
    if (folder.empty())
    {
        // With XDG_CONFIG_HOME set to "conf" and HOME to "/home/p", the relative folder is dropped
        // and the result is "/home/p/.config/quarn/preferences.json".
        const std::string home = AbsoluteFolder("HOME");
        if (home.empty())
            return std::string();
        folder = home + "/.config";
    }
    return folder + "/quarn/preferences.json";
}

void PreferencesStore::SetInt(const std::string& key, int32_t value)
{
    const auto it = m_Values.find(key);
    // Setting the same value again must not mark the key, or it would count as our change in the
    // next merge. The kind counts too: replacing the string "5" with the integer 5 is a change.
    if (it != m_Values.end() && it->second.kind == Value::kInt && it->second.number == value)
        return;
    Value& slot = m_Values[key];
    slot = Value();
    slot.kind = Value::kInt;
    slot.number = value;
    m_Changed.insert(key);
    m_Dirty = true;
}

void PreferencesStore::SetString(const std::string& key, const std::string& value)
{
    const auto it = m_Values.find(key);
    if (it != m_Values.end() && it->second.kind == Value::kString && it->second.text == value)
        return;
    Value& slot = m_Values[key];
    // Starting from a fresh Value drops the number or JSON left by an earlier kind.
    slot = Value();
    slot.kind = Value::kString;
    slot.text = value;
    m_Changed.insert(key);
    m_Dirty = true;
}

bool PreferencesStore::GetStringForm(const std::string& key, std::string& out) const
{
    const auto it = m_Values.find(key);
    if (it == m_Values.end() || it->second.kind == Value::kOther)
        return false;
    out = it->second.kind == Value::kInt ? std::to_string(it->second.number) : it->second.text;
    return true;
}

bool PreferencesStore::GetIntForm(const std::string& key, int32_t& out) const
{
    const auto it = m_Values.find(key);
    if (it == m_Values.end() || it->second.kind == Value::kOther)
        return false;
    // Text such as "12abc" reads as 12 and "abc" as 0; both still return true.
    out = it->second.kind == Value::kInt ? it->second.number : StringIntValue(it->second.text);
    return true;
}

bool PreferencesStore::Save(std::string& error, SaveUrgency urgency)
{
    m_Notice.clear();
    // A clean store does not touch the file, so another player's changes are picked up only by a
    // save that has something to write.
    if (!m_Dirty)
        return true;
    if (m_Path.empty())
    {
        error = "Player preferences have no file to go to (neither XDG_CONFIG_HOME nor HOME is set)";
        return false;
    }
    // Read, merged and written under the lock, so that no other player's
    // save lands between the read and the write; the commit reads and
    // merges again what another process wrote all the same.
    SharedUserFile::Save save(m_File, urgency);
    m_Notice = save.Notice();
    if (!save.MayWrite())
    {
        error = "The settings folder is held by another player's save; the player preferences wait in memory";
        return false;
    }
    // Lives outside the callback because the last document composed becomes the new base after the
    // commit.
    nlohmann::json document;
    // Commit may call this several times, once for each change it finds, so each call merges into
    // m_Values and rebuilds the full output. When the file is unchanged, gone or damaged there is
    // nothing to merge, and memory is written as it stands.
    auto compose = [&](SharedUserFile::Change change, const nlohmann::json& onFile, std::string& bytes, std::string&) {
        if (change == SharedUserFile::kReplaced || change == SharedUserFile::kLeftBehind)
            Merge(onFile, change == SharedUserFile::kReplaced);
        // Sorted keys: the same values always give the same file.
        document = nlohmann::json::object();
        for (const auto& [key, value] : m_Values)
            document[key] = ToJson(value);
        // The replace handler substitutes invalid UTF-8 in a string; the default handler would
        // throw and abort the save.
        bytes = document.dump(1, '\t', false, nlohmann::json::error_handler_t::replace) + "\n";
        return SharedUserFile::kWriteBytes;
    };
    std::string commitError;
    // On failure the dirty flag and the changed keys remain, so a later save tries again with
    // whatever has been merged so far.
    if (!save.Commit(compose, commitError))
    {
        error = "Could not write the player preferences: " + commitError;
        return false;
    }
    m_Base = std::move(document);
    m_Dirty = false;
    m_Changed.clear();
    if (!save.IsLocked())
    {
        // Written, but not kept for certain: an older copy of the game
        // holding the folder may write over it.
        error = "The player preferences were written without the settings folder's lock and may be lost";
        return false;
    }
    return true;
}
