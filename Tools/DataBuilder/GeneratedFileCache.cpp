#include "Tools/DataBuilder/GeneratedFileCache.h"

#include "Platform/App/PlatformSettings.h"
#include "Platform/Base/WholeFile.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Sha256.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace
{
std::string g_CacheFolder;
GeneratedFileCounts g_Counts;

// The tool's environment with "NAME=value" entries of extra put in (in
// place of the tool's own value of a name).
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('=') + 1);
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&name](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
        if (!replaced)
            entries.push_back(text);
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

// Runs argv[0] (found on PATH) with argv; its standard output goes to
// stdoutPath when given, else to the tool's standard error, so that a
// program's chatter never mixes with what the tool prints; with
// errorsToo, its standard error goes there as well, and it reads no input.
// environment: entries added to the tool's own for the program. The
// process, or -1 when it could not start (errno-style code in spawnError
// when given).
pid_t Spawn(const std::vector<std::string>& argv, const std::string& stdoutPath, bool errorsToo = false, int* spawnError = nullptr,
            const std::vector<std::string>& environment = {})
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (errorsToo)
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!stdoutPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    if (errorsToo)
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<std::string> entries;
    std::vector<char*> envp;
    if (!environment.empty())
    {
        entries = EnvironmentWith(environment);
        for (std::string& entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
    }
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError != nullptr)
        *spawnError = spawned;
    return spawned == 0 ? pid : -1;
}

// The raw wait status of a spawned program, or -1.
int WaitStatus(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
    {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

// The exit status of a spawned program, or -1.
int Wait(pid_t pid)
{
    const int status = WaitStatus(pid);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Run(const std::vector<std::string>& argv, const std::string& stdoutPath, const std::vector<std::string>& environment = {})
{
    const pid_t pid = Spawn(argv, stdoutPath, false, nullptr, environment);
    return pid < 0 ? -1 : Wait(pid);
}

// "{in}", "{out}" and "{work}" anywhere in an argument ("--output={out}").
std::string Substituted(std::string argument, const std::string& input, const std::string& output, const std::string& work)
{
    for (const auto& [mark, path] : { std::pair<std::string, const std::string*>{ "{in}", &input }, { "{out}", &output }, { "{work}", &work } })
    {
        for (size_t at = argument.find(mark); at != std::string::npos; at = argument.find(mark, at + path->size()))
            argument.replace(at, mark.size(), *path);
    }
    return argument;
}
} // namespace

void SetGeneratedFileCacheFolder(const std::string& folder)
{
    // Absolute, so that the folder stays put whatever base path the build sets.
    std::error_code ec;
    const fs::path absolute = folder.empty() ? fs::path() : fs::absolute(folder, ec);
    g_CacheFolder = ec ? folder : absolute.lexically_normal().string();
}

const std::string& GeneratedFileCacheFolder()
{
    if (g_CacheFolder.empty())
    {
        std::error_code ec;
        g_CacheFolder = (fs::temp_directory_path(ec) / "quarn-content-cache").string();
    }
    return g_CacheFolder;
}

GeneratedFileCounts GetGeneratedFileCounts()
{
    return g_Counts;
}

void ResetGeneratedFileCounts()
{
    g_Counts = GeneratedFileCounts();
}

namespace
{
// What a program prints on its standard output; empty when it cannot run
// or fails.
std::string ProgramOutput(const std::vector<std::string>& argv)
{
    std::string text;
    std::error_code ec;
    std::string name = (fs::temp_directory_path(ec) / "quarn-query-XXXXXX").string();
    const int fd = ec ? -1 : mkstemp(name.data());
    if (fd < 0)
        return text;
    close(fd);
    if (Run(argv, name) != 0 || !ReadWholeFile(text, name))
        text.clear();
    std::remove(name.c_str());
    return text;
}
} // namespace

const std::string& ProgramVersion(const std::string& program)
{
    static std::map<std::string, std::string> versions;
    auto found = versions.find(program);
    if (found != versions.end())
        return found->second;
    const std::string text = ProgramOutput({ program, "--version" });
    return versions.emplace(program, text.substr(0, text.find('\n'))).first->second;
}

const std::string& PackageVersion(const std::string& package)
{
    static std::map<std::string, std::string> versions;
    auto found = versions.find(package);
    if (found != versions.end())
        return found->second;
    const std::string text = ProgramOutput({ "dpkg-query", "-W", "-f=${Version}", package });
    return versions.emplace(package, text.empty() ? std::string("unknown") : text).first->second;
}

bool IsDataBuildVerbose()
{
    // The player's reading of the setting, so that both take the same values.
    static const bool verbose = [] {
        std::string warning;
        const bool on = PlatformSettings::VerboseFromEnvironment(warning);
        if (!warning.empty())
            std::fprintf(stderr, "warning: %s\n", warning.c_str());
        return on;
    }();
    return verbose;
}

bool RunLoggedProgram(const std::vector<std::string>& argv, const std::string& logPath, std::string& error)
{
    int spawnError = 0;
    const pid_t pid = Spawn(argv, logPath, true, &spawnError);
    if (pid < 0)
    {
        error = argv[0] + " could not be started (" + std::strerror(spawnError) + "); Tools/install-deps.sh installs it";
        return false;
    }
    const int status = WaitStatus(pid);
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    std::string log;
    ReadWholeFile(log, logPath);
    if (log.size() > 600)
        log = "..." + log.substr(log.size() - 600);
    while (!log.empty() && (log.back() == '\n' || log.back() == '\r'))
        log.pop_back();
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 127)
        error = argv[0] + " is not installed (Tools/install-deps.sh installs it)";
    else
        error = argv[0] + (status >= 0 && WIFEXITED(status) ? " failed with exit code " + std::to_string(WEXITSTATUS(status)) : std::string(" was killed")) +
                (log.empty() ? std::string() : ": " + log);
    return false;
}

void NoteGeneratedFileReused()
{
    ++g_Counts.reused;
}

bool CommitGeneratedFile(const std::string& output, const std::string& entry, std::string& error)
{
    // Builds that share the cache may make the same entry at once. The first
    // one in place stays (a link never replaces a file), so every build that
    // took the entry has the same bytes even from a program whose output
    // differs from run to run.
    // A folder that takes no links gets the file moved in.
    std::error_code ec;
    const bool linked = ::link(output.c_str(), entry.c_str()) == 0;
    const bool madeElsewhere = !linked && errno == EEXIST;
    if (!linked && !madeElsewhere)
        fs::rename(output, entry, ec);
    else
        fs::remove(output, ec);
    if (madeElsewhere)
    {
        ++g_Counts.reused;
        return true;
    }
    if (!linked && ec)
    {
        fs::remove(output, ec);
        error = "cannot move a generated file into " + fs::path(entry).parent_path().string();
        return false;
    }
    ++g_Counts.made;
    return true;
}

namespace
{
// One run of a program whose output the cache lacks: where it goes, and the
// program's arguments for it.
struct PendingRun
{
    fs::path entry, partial;
    // The folder of "{work}", when an argument names it; removed with the run.
    fs::path work;
    std::vector<std::string> argv;
    std::vector<std::string> environment;
};

// Removes what a run left beside the cache entry: its output when it did not
// go into place, and its work folder.
void RemoveRunLeftovers(const PendingRun& run)
{
    std::error_code ec;
    fs::remove(run.partial, ec);
    if (!run.work.empty())
        fs::remove_all(run.work, ec);
}

// Looks the output up. True with outputPath set when the entry exists (or
// run is to make it: then run.argv is not empty); false with error set.
bool PrepareRun(const std::string& program, const std::vector<std::string>& arguments, const std::string& inputPath,
                const std::string& extension, std::string& outputPath, PendingRun& run, std::string& error,
                const std::string& extraKey = {}, const std::string& cacheFolder = {})
{
    std::string input;
    const FileReadResult read = ReadRegularFile(inputPath, input);
    if (!read)
    {
        error = read.Describe(inputPath);
        return false;
    }
    const std::string& version = ProgramVersion(program);
    if (version.empty())
    {
        error = program + " cannot be run (Tools/install-deps.sh installs it)";
        return false;
    }
    // Lengths keep the fields apart whatever bytes they hold.
    std::string key;
    auto field = [&key](const std::string& text) { key += std::to_string(text.size()) + ":" + text; };
    field(program);
    field(version);
    for (const std::string& argument : arguments)
        field(argument);
    field(input);
    // Absent from the keys made before there was one.
    if (!extraKey.empty())
        field(extraKey);
    const fs::path folder = cacheFolder.empty() ? GeneratedFileCacheFolder() : cacheFolder;
    run.entry = folder / (Sha256Hex(key) + extension);
    outputPath = run.entry.string();
    std::error_code ec;
    if (fs::is_regular_file(run.entry, ec))
        return true;
    fs::create_directories(folder, ec);
    // A name of this process's own: builds may share the cache folder.
    run.partial = folder / (run.entry.filename().string() + ".part" + std::to_string(getpid()));
    const bool needsWork = std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) { return a.find("{work}") != std::string::npos; });
    if (needsWork)
    {
        // Made afresh (mkdtemp), so that nothing another run left there
        // goes into this run's output, and always at the same depth.
        std::string pattern = (folder / (run.entry.filename().string() + ".work-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            error = "cannot make a work folder in " + folder.string();
            return false;
        }
        run.work = pattern;
    }
    run.argv = { program };
    for (const std::string& argument : arguments)
        run.argv.push_back(Substituted(argument, inputPath, run.partial.string(), run.work.string()));
    return true;
}

// Moves a finished run's output into place; false with error set when the
// program failed.
bool FinishRun(const PendingRun& run, int status, const std::string& inputPath, std::string& error)
{
    std::error_code ec;
    if (status != 0 || !fs::is_regular_file(run.partial, ec))
    {
        RemoveRunLeftovers(run);
        error = run.argv[0] + " failed on " + inputPath + (status < 0 ? " (it could not be started)" : " (exit status " + std::to_string(status) + ")");
        return false;
    }
    const bool committed = CommitGeneratedFile(run.partial.string(), run.entry.string(), error);
    RemoveRunLeftovers(run);
    if (!committed)
    {
        error = run.argv[0] + "'s output: " + error;
        return false;
    }
    return true;
}

const std::vector<std::string>& SvgArguments(int scale)
{
    // The drawing's own size, times the zoom; transparent where it draws nothing.
    static std::map<int, std::vector<std::string>> arguments;
    auto found = arguments.find(scale);
    if (found == arguments.end())
        found = arguments.emplace(scale, std::vector<std::string>{ "--format=png", "--zoom=" + std::to_string(scale), "--output={out}", "{in}" }).first;
    return found->second;
}
} // namespace

bool MakeCachedFile(const std::string& program, const std::vector<std::string>& arguments, const std::string& inputPath,
                    const std::string& extension, std::string& outputPath, std::string& error, const std::string& extraKey,
                    const std::string& folder, const std::vector<std::string>& environment)
{
    PendingRun run;
    if (!PrepareRun(program, arguments, inputPath, extension, outputPath, run, error, extraKey, folder))
        return false;
    if (run.argv.empty())
    {
        NoteGeneratedFileReused();
        return true;
    }
    run.environment = environment;
    if (IsDataBuildVerbose())
        return FinishRun(run, Run(run.argv, std::string(), run.environment), inputPath, error);
    // The program's own lines (the precompiler's every step and timing) go to
    // a log beside its output, which only a failure shows.
    const std::string logPath = run.partial.string() + ".log";
    const pid_t pid = Spawn(run.argv, logPath, true, nullptr, run.environment);
    const int status = pid < 0 ? -1 : Wait(pid);
    std::string log;
    ReadWholeFile(log, logPath);
    std::error_code ec;
    fs::remove(logPath, ec);
    if (FinishRun(run, status, inputPath, error))
        return true;
    if (log.size() > 2000)
        log = "..." + log.substr(log.size() - 2000);
    while (!log.empty() && (log.back() == '\n' || log.back() == '\r'))
        log.pop_back();
    if (!log.empty())
        error += "; it printed:\n" + log;
    return false;
}

namespace
{
// An SVG source whose XML does not close was cut short: the rasteriser would
// draw what it parsed and say nothing.
bool CheckSvgSource(const std::string& path, std::string& problem)
{
    std::string text;
    const FileReadResult read = ReadRegularFile(path, text);
    if (!read)
    {
        problem = read.Describe(path);
        return false;
    }
    return XmlDocumentCloses(text, problem);
}
} // namespace

void PrefetchImageSources(const std::string& contentRoot, const std::vector<std::pair<std::string, int>>& sources)
{
    // As many at once as the cores this process may run on (a build pinned
    // to two cores runs two).
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    const size_t parallel = cores > 0 ? static_cast<size_t>(cores) : std::max(1u, std::thread::hardware_concurrency());
    std::map<pid_t, std::pair<PendingRun, std::string>> running;
    std::set<std::string> seen;
    auto reap = [&running]() {
        int status = 0;
        pid_t pid = waitpid(-1, &status, 0);
        while (pid < 0 && errno == EINTR)
            pid = waitpid(-1, &status, 0);
        if (pid < 0)
        {
            // No child left to wait for: forget the runs; their outputs are made on request.
            for (const auto& [ignored, run] : running)
                RemoveRunLeftovers(run.first);
            running.clear();
            return;
        }
        auto it = running.find(pid);
        if (it == running.end())
            return;
        std::string ignored;
        FinishRun(it->second.first, WIFEXITED(status) ? WEXITSTATUS(status) : -1, it->second.second, ignored);
        running.erase(it);
    };
    for (const auto& [relative, scale] : sources)
    {
        if (!IsSvgPath(relative) || !seen.insert(relative + "@" + std::to_string(scale)).second)
            continue;
        const std::string path = contentRoot + "/" + relative;
        std::string output, error;
        PendingRun run;
        if (!CheckSvgSource(path, error) || !PrepareRun("rsvg-convert", SvgArguments(scale), path, ".png", output, run, error) || run.argv.empty())
            continue;
        while (running.size() >= parallel)
            reap();
        const pid_t pid = Spawn(run.argv, std::string());
        if (pid > 0)
            running.emplace(pid, std::make_pair(std::move(run), path));
    }
    while (!running.empty())
        reap();
}

bool IsSvgPath(const std::string& path)
{
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".svg") == 0;
}

bool XmlDocumentCloses(const std::string& text, std::string& problem)
{
    auto nameAt = [&text](size_t at) {
        size_t end = at;
        while (end < text.size() && text[end] != '>' && text[end] != '/' && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        return text.substr(at, end - at);
    };
    // Where the markup that starts at at ends ('>' outside quotes and, for a
    // declaration, outside its bracketed part), or npos.
    auto markupEnd = [&text](size_t at) {
        char quote = 0;
        int brackets = 0;
        for (size_t i = at; i < text.size(); ++i)
        {
            const char c = text[i];
            if (quote != 0)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '[')
                ++brackets;
            else if (c == ']' && brackets > 0)
                --brackets;
            else if (c == '>' && brackets == 0)
                return i;
        }
        return std::string::npos;
    };
    std::vector<std::string> open;
    bool rootClosed = false;
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos)
    {
        const auto startsWith = [&](const char* prefix) { return text.compare(at, std::strlen(prefix), prefix) == 0; };
        const char* closing = startsWith("<!--") ? "-->" : startsWith("<![CDATA[") ? "]]>" : startsWith("<?") ? "?>" : nullptr;
        if (closing != nullptr)
        {
            const size_t end = text.find(closing, at + 2);
            if (end == std::string::npos)
            {
                problem = "its XML does not close (a comment, character data or instruction runs to the end)";
                return false;
            }
            at = end + std::strlen(closing);
            continue;
        }
        const size_t end = markupEnd(at + 1);
        if (end == std::string::npos)
        {
            problem = "its XML does not close (a tag runs to the end)";
            return false;
        }
        if (startsWith("<!"))
        {
            at = end + 1;
            continue;
        }
        if (startsWith("</"))
        {
            const std::string name = nameAt(at + 2);
            if (open.empty() || open.back() != name)
            {
                problem = "its XML is not well formed (</" + name + "> closes " + (open.empty() ? std::string("nothing") : "<" + open.back() + ">") + ")";
                return false;
            }
            open.pop_back();
            rootClosed = open.empty();
        }
        else
        {
            const std::string name = nameAt(at + 1);
            if (rootClosed || name.empty())
            {
                problem = rootClosed ? "its XML is not well formed (an element follows the root element)" : "its XML is not well formed (a tag has no name)";
                return false;
            }
            if (text[end - 1] == '/')
                rootClosed = open.empty();
            else
                open.push_back(name);
        }
        at = end + 1;
    }
    if (!open.empty())
    {
        problem = "its XML does not close (<" + open.back() + "> is still open at the end)";
        return false;
    }
    if (!rootClosed)
    {
        problem = "its XML has no root element";
        return false;
    }
    return true;
}


bool ResolveImageSource(const std::string& contentRoot, const std::string& relativePath, int scale, std::string& pngPath, std::string& error)
{
    const std::string path = contentRoot + "/" + relativePath;
    if (!IsSvgPath(relativePath))
    {
        if (scale != 1)
        {
            error = relativePath + ": only an SVG drawing can be rasterised at " + std::to_string(scale) + "x";
            return false;
        }
        pngPath = path;
        return true;
    }
    if (!CheckSvgSource(path, error) || !MakeCachedFile("rsvg-convert", SvgArguments(scale), path, ".png", pngPath, error))
    {
        error = relativePath + ": " + error;
        return false;
    }
    return true;
}
