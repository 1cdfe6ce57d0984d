#include "Platform/Preferences/PreferencesStore.h"

#include "Platform/Preferences/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
// An absolute folder from the variable, or "" (relative XDG paths are invalid).
std::string AbsoluteFolder(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && value[0] == '/' ? std::string(value) : std::string();
}


// Preferences are one flat object; a little nesting inside a value is kept as
// it is, but a file nested deeper than this is damage (and the parser and the
// value's destructor would recurse through every level).
const int kMaxNesting = 64;

// Whether brackets outside strings nest deeper than kMaxNesting.
bool NestsTooDeep(const std::string& text)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > kMaxNesting)
                return true;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return false;
}

// A name beside path, not yet taken, for a file that could not be read.
std::string DamagedFileName(const std::string& path)
{
    std::string name = path + ".damaged";
    std::error_code error;
    for (int n = 2; std::filesystem::exists(name, error) || error; ++n)
    {
        if (n > 1000)
            return std::string();
        name = path + ".damaged-" + std::to_string(n);
    }
    return name;
}

// Flushes the folder so that a rename in it survives a power cut too.
void SyncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}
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

PreferencesStore::PreferencesStore(std::string path) : m_Path(std::move(path))
{
    std::error_code error;
    if (m_Path.empty() || !std::filesystem::exists(m_Path, error))
        return;
    std::ifstream file(m_Path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    const std::string text = contents.str();
    const char* problem = nullptr;
    nlohmann::json document;
    if (!file)
        problem = "could not be read";
    else if (NestsTooDeep(text))
        problem = "nests deeper than preferences do";
    else
    {
        document = nlohmann::json::parse(text, nullptr, false);
        if (document.is_discarded() || !document.is_object())
            problem = "is not a JSON object";
    }
    if (problem)
    {
        m_KeepUnreadableFile = true;
        const std::string kept = KeepUnreadableFile();
        m_LoadError = "Player preferences file " + m_Path + " " + problem + "; " +
                      (kept.empty() ? std::string("it is kept until the preferences are next saved")
                                    : "it was moved aside to " + kept) +
                      " and the player starts with no preferences";
        return;
    }
    for (auto it = document.begin(); it != document.end(); ++it)
    {
        Value value;
        const nlohmann::json& entry = it.value();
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
        m_Values[it.key()] = std::move(value);
    }
}

std::string PreferencesStore::KeepUnreadableFile()
{
    const std::string kept = DamagedFileName(m_Path);
    std::error_code error;
    if (kept.empty() || (std::filesystem::rename(m_Path, kept, error), error))
        return std::string();
    SyncFolder(std::filesystem::path(m_Path).parent_path());
    m_KeepUnreadableFile = false;
    return kept;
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

bool PreferencesStore::Save(std::string& error)
{
    if (!m_Dirty)
        return true;
    if (m_Path.empty())
    {
        error = "Player preferences have no file to go to (neither XDG_CONFIG_HOME nor HOME is set)";
        return false;
    }
    const std::filesystem::path path(m_Path);
    const std::filesystem::path folder = path.parent_path();
    std::error_code fileError;
    std::filesystem::create_directories(folder, fileError);
    if (m_KeepUnreadableFile && KeepUnreadableFile().empty())
    {
        error = "Could not move the unreadable player preferences file " + m_Path + " aside";
        return false;
    }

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
    if (!WriteFileAtomically(m_Path, bytes, writeError))
    {
        error = "Could not write the player preferences: " + writeError;
        return false;
    }
    m_Dirty = false;
    return true;
}
