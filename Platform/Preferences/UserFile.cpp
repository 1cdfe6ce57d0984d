/*
 * Loads, writes and removes one JSON file of the player's without ever writing over content it
 * found damaged. A load that finds the file unusable renames it to a free ".damaged" name beside
 * it; if that fails, m_DamagedInPlace remembers it. Both writes then retry the move first and
 * refuse while it fails, and Remove leaves the file alone. Only a load looks at the content and
 * sets that flag, so it has to come before the first write.
 */
#include "Platform/Preferences/UserFile.h"

#include "Platform/Base/WholeFile.h"
#include "Platform/Preferences/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Far beyond any file of the player's; a larger one is not read into memory.
const std::size_t kMaxUserFileBytes = 64u << 20;

// Flushes the folder so that a rename in it survives a power cut too.
void SyncUserFileFolder(const std::filesystem::path& folder)
{
    // A bare file name such as "a.json" has an empty parent path, hence ".". The flush is best
    // effort: a failure is not reported.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}

// Whether nothing at all (not even a dangling link) is at path.
bool IsFreeName(const std::string& path)
{
    // lstat sees a dangling link as an entry, so its name counts as taken. So does a name whose
    // lookup fails for another reason than ENOENT.
    struct stat status = {};
    return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

// A name beside path, not yet taken, for a damaged file.
std::string FreeDamagedName(const std::string& path)
{
    // Tries ".damaged", then ".damaged-2" up to ".damaged-1000"; with all of them taken the result
    // is empty.
    std::string name = path + ".damaged";
    for (int n = 2; !IsFreeName(name); ++n)
    {
        if (n > 1000)
            return std::string();
        name = path + ".damaged-" + std::to_string(n);
    }
    return name;
}
} // namespace

// Counts open brackets outside strings without parsing, so text that nests too deeply never
// reaches the parser. With depth 1, "[[" is refused at the second bracket, while "{"a":"[["}"
// stays at level 1. Stray closing brackets don't take the level below 0.
bool JsonNestsDeeperThan(const std::string& text, int depth)
{
    int level = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            // Skips the escaped character, so that \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++level > depth)
                return true;
        }
        else if ((c == ']' || c == '}') && level > 0)
            --level;
    }
    return false;
}

std::string SetDamagedFileAside(const std::string& path, std::string& why)
{
    const std::string kept = FreeDamagedName(path);
    if (kept.empty())
    {
        why = "no free name beside it";
        return std::string();
    }
    // rename would replace a file that appeared under the name meanwhile;
    // this refuses to.
    int moved = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE);
    // A file system without the flag: the name was free a moment ago.
    if (moved != 0 && errno == EINVAL)
        moved = ::rename(path.c_str(), kept.c_str());
    // errno belongs to the last call tried: after the fallback it is rename's, no longer EINVAL.
    if (moved != 0)
    {
        why = std::strerror(errno);
        return std::string();
    }
    SyncUserFileFolder(std::filesystem::path(path).parent_path());
    return kept;
}

UserFile::UserFile(std::string path, std::string what, std::string consequence)
    : m_Path(std::move(path))
    , m_What(std::move(what))
    , m_Consequence(std::move(consequence))
{
}

UserFile::Outcome UserFile::LoadJsonObject(nlohmann::json& document, int maxNesting)
{
    document = nlohmann::json();
    m_LoadError.clear();
    m_DamagedInPlace = false;
    if (m_Path.empty())
        return kMissing;
    // Runs before the read, so leftovers go even when the file itself is missing.
    RemoveStaleTemporaries(m_Path);
    std::string bytes;
    std::string problem;
    const FileReadResult read = ReadRegularFile(m_Path, bytes, kMaxUserFileBytes);
    if (read.outcome == FileReadResult::kMissing)
        return kMissing;
    problem = read.problem;
    if (read)
    {
        if (JsonNestsDeeperThan(bytes, maxNesting))
            problem = "nests deeper than " + std::to_string(maxNesting) + " levels";
        else
        {
            // With exceptions off, bad text gives a discarded value. Valid JSON that is no object,
            // such as [1], counts as damaged too.
            document = nlohmann::json::parse(bytes, nullptr, false);
            if (document.is_discarded() || !document.is_object())
                problem = "is not a JSON object";
        }
    }
    if (problem.empty())
        return kLoaded;
    // An array or discarded value must not reach the caller with kDamaged.
    document = nlohmann::json();
    SetAside(problem);
    return kDamaged;
}

void UserFile::SetAside(const std::string& problem)
{
    std::string why;
    const std::string kept = SetDamagedFileAside(m_Path, why);
    m_DamagedInPlace = kept.empty();
    m_LoadError = m_What + " " + m_Path + " " + problem + "; " +
                  (kept.empty() ? "it could not be moved aside (" + why + ") and is kept until it can be, before anything is written there,"
                                : "it was moved aside to " + kept) +
                  " and " + m_Consequence;
}

bool UserFile::ClearTheWay()
{
    if (!m_DamagedInPlace)
        return true;
    std::string why;
    if (SetDamagedFileAside(m_Path, why).empty())
        return false;
    // Cleared only after a successful move, so later writes go straight through.
    m_DamagedInPlace = false;
    return true;
}

bool UserFile::Write(const std::string& bytes, std::string& error)
{
    if (m_Path.empty())
    {
        error = "There is no file to write to";
        return false;
    }
    if (!ClearTheWay())
    {
        error = "Could not move the damaged file " + m_Path + " aside, so nothing is written over it";
        return false;
    }
    return WriteFileAtomically(m_Path, bytes, error);
}

CheckedWrite UserFile::WriteIfUnchanged(const std::string& bytes, const FileIdentity& expected)
{
    CheckedWrite result;
    if (m_Path.empty())
        result.error = "There is no file to write to";
    else if (!ClearTheWay())
        result.error = "Could not move the damaged file " + m_Path + " aside, so nothing is written over it";
    else
        return WriteFileIfUnchanged(m_Path, bytes, expected);
    return result;
}

void UserFile::Remove()
{
    // The damaged file is still the only copy of its content.
    if (m_DamagedInPlace || m_Path.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(m_Path, ignored);
}
