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

int32_t StringIntValue(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\f' || text[i] == '\v'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

PreferencesStore::Value PreferencesStore::FromJson(const nlohmann::json& entry)
{
    Value value;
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

PreferencesStore::PreferencesStore(std::string path)
    : m_Path(std::move(path))
    , m_File(m_Path, "Player preferences file", "the player starts with no preferences", kMaxNesting)
{
    nlohmann::json document;
    if (m_File.Load(document) == UserFile::kLoaded)
        Merge(document);
}

void PreferencesStore::Merge(const nlohmann::json& document)
{
    for (auto it = document.begin(); it != document.end(); ++it)
        if (m_Changed.count(it.key()) == 0)
            m_Values[it.key()] = FromJson(it.value());
}

std::string PreferencesStore::DefaultPath()
{
    std::string folder = AbsoluteFolder("XDG_CONFIG_HOME");
    if (folder.empty())
    {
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
    out = it->second.kind == Value::kInt ? it->second.number : StringIntValue(it->second.text);
    return true;
}

bool PreferencesStore::Save(std::string& error, SaveUrgency urgency)
{
    m_Notice.clear();
    if (!m_Dirty)
        return true;
    if (m_Path.empty())
    {
        error = "Player preferences have no file to go to (neither XDG_CONFIG_HOME nor HOME is set)";
        return false;
    }
    // Read, merged and written under the lock, so that no other player's
    // save lands between the read and the write.
    SharedUserFile::Save save(m_File, urgency);
    m_Notice = save.Notice();
    if (!save.MayWrite())
    {
        error = "The settings folder is held by another player's save; the player preferences wait in memory";
        return false;
    }
    nlohmann::json onFile;
    if (save.ReadChanges(onFile) == SharedUserFile::kReplaced)
        Merge(onFile);
    // Sorted keys: the same values always give the same file.
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [key, value] : m_Values)
    {
        if (value.kind == Value::kInt)
            document[key] = value.number;
        else if (value.kind == Value::kString)
            document[key] = value.text;
        else
            document[key] = value.other;
    }
    const std::string bytes = document.dump(1, '\t', false, nlohmann::json::error_handler_t::replace) + "\n";

    std::string writeError;
    if (!save.Write(bytes, writeError))
    {
        error = "Could not write the player preferences: " + writeError;
        return false;
    }
    m_Dirty = false;
    m_Changed.clear();
    return true;
}
