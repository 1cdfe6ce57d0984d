// Start-up to the first presented frame: the built player started headless as
// its own process, timed from the start of the process to the line its
// start-up trace prints when the first frame has been presented. Beside it,
// in the same iterations, its floor: one process with no engine code that
// does only what no start can leave out (the managed runtime started on the
// player's Managed folder with its assemblies opened, the surfaceless EGL
// context at the player's surface size, the first level's atlas read from
// its data file, uploaded and drawn as one blended quad over a cleared frame,
// finished and presented; bench/startup/StartupFloor.cpp). Aim: the player
// within 1.15 times the floor in wall time and in processor time (the
// counters wall_over_floor and cpu_over_floor); processor time is that of
// all of a process's threads, as each prints it on its line.
//
// Each process is timed to its line, not to its exit, so that shutting down
// is not counted.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace
{
// Runs program with arguments and the given environment additions (the
// bench's own environment otherwise, less the display) and returns the
// seconds until its standard output holds marker, or -1 when it ended or
// failed without printing it; line gets the rest of the marker's line. The
// process is always waited for.
double SecondsUntilMarker(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment, const std::string& marker, std::string& line)
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string variable = *entry;
        if (variable.rfind("DISPLAY=", 0) != 0 && variable.rfind("WAYLAND_DISPLAY=", 0) != 0 && variable.rfind("QUARN_", 0) != 0)
            variables.push_back(variable);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = { program };
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0)
        return -1.0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0)
    {
        close(out[0]);
        return -1.0;
    }

    double seconds = -1.0;
    std::string printed;
    char buffer[4096];
    while (true)
    {
        const ssize_t count = read(out[0], buffer, sizeof(buffer));
        if (count <= 0)
            break;
        printed.append(buffer, static_cast<size_t>(count));
        if (seconds < 0.0 && printed.find(marker) != std::string::npos)
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const size_t at = printed.find(marker);
    if (at != std::string::npos)
        line = printed.substr(at + marker.size(), printed.find('\n', at) - at - marker.size());
    return seconds;
}

// The processor milliseconds a start-up line gives after "processor", or -1.
double ProcessorMilliseconds(const std::string& line)
{
    const size_t at = line.find("processor");
    return at == std::string::npos ? -1.0 : std::strtod(line.c_str() + at + std::strlen("processor"), nullptr);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Where the first level's atlas sits in the data: its texels' offset in the
// file that holds it, and its size.
struct AtlasPlace
{
    std::string file;
    long offset = -1;
    int width = 0;
    int height = 0;
};

// Finds the texture named name with RGBA texels of 8 bits a channel in the
// data file: its serialized name (a 32-bit length, the characters, padded to
// four bytes) followed by its width, height, image size and format, and
// further on the image data's byte count, the image size again, before the
// texels.
AtlasPlace FindAtlas(const std::string& file, const std::string& name)
{
    AtlasPlace place;
    const int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0)
    {
        if (descriptor >= 0)
            close(descriptor);
        return place;
    }
    const size_t size = static_cast<size_t>(status.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    close(descriptor);
    if (mapped == MAP_FAILED)
        return place;
    const unsigned char* bytes = static_cast<const unsigned char*>(mapped);
    const auto int32At = [bytes, size](size_t at) {
        std::int32_t value = 0;
        if (at + 4 <= size)
            std::memcpy(&value, bytes + at, 4);
        return value;
    };
    std::string key(4, '\0');
    const std::int32_t length = static_cast<std::int32_t>(name.size());
    std::memcpy(key.data(), &length, 4);
    key += name;
    const size_t fields = 4 + (name.size() + 3) / 4 * 4;
    const std::string_view all(reinterpret_cast<const char*>(bytes), size);
    const int kRGBA32 = 4;
    for (size_t at = all.find(key); at != std::string_view::npos && place.offset < 0; at = all.find(key, at + 1))
    {
        const std::int32_t width = int32At(at + fields), height = int32At(at + fields + 4);
        const std::int32_t imageSize = int32At(at + fields + 8), format = int32At(at + fields + 12);
        if (width <= 0 || height <= 0 || format != kRGBA32 || static_cast<std::int64_t>(imageSize) != std::int64_t { width } * height * 4)
            continue;
        // The settings between the format and the data are a few dozen bytes.
        for (size_t count = at + fields + 16; count < at + fields + 128; count += 4)
        {
            if (int32At(count) == imageSize && count + 4 + static_cast<size_t>(imageSize) <= size)
            {
                place = AtlasPlace { file, static_cast<long>(count + 4), width, height };
                break;
            }
        }
    }
    munmap(mapped, size);
    return place;
}

struct Process
{
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string marker;
};

// The player and its floor are run in turn in every iteration, each going
// first every other time, so that a busy machine weighs on both alike; the
// iteration's time is the player's, and the counters give the medians of
// both and the player's median over the floor's, in wall and in processor time.
void BM_PlayerStartupToFirstPresentedFrame(benchmark::State& state)
{
    // The first level's atlas on the player's default (double-density) phone,
    // whose surface is 640 by 960 pixels.
    const AtlasPlace atlas = FindAtlas(std::string(QUARN_DATA_PATH) + "/resources.assets", "Intro@2x");
    if (atlas.offset < 0)
    {
        state.SkipWithError("the first level's atlas Intro@2x is not in resources.assets");
        return;
    }
    const Process processes[] = {
        { QUARN_PLAYER_PATH, {}, { "QUARN_HEADLESS=1", "QUARN_FRAMES=1", "QUARN_TRACE_STARTUP=1" }, "Start-up: first frame presented" },
        { QUARN_STARTUP_FLOOR_PATH,
          { QUARN_MANAGED_PATH, atlas.file, std::to_string(atlas.offset), std::to_string(atlas.width), std::to_string(atlas.height), "640", "960" },
          {},
          "presented" },
    };
    constexpr int kProcesses = static_cast<int>(std::size(processes));
    std::vector<double> seconds[kProcesses];
    std::vector<double> processor[kProcesses];
    int turn = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kProcesses; ++i)
        {
            const int which = (turn + i) % kProcesses;
            const Process& process = processes[which];
            std::string line;
            const double taken = SecondsUntilMarker(process.program, process.arguments, process.environment, process.marker, line);
            const double milliseconds = ProcessorMilliseconds(line);
            if (taken < 0.0 || milliseconds < 0.0)
            {
                state.SkipWithError((process.program + " did not print \"" + process.marker + "\" with its processor time").c_str());
                return;
            }
            seconds[which].push_back(taken);
            processor[which].push_back(milliseconds / 1000.0);
        }
        ++turn;
        state.SetIterationTime(seconds[0].back());
    }
    const double player = Median(seconds[0]);
    const double floorWall = Median(seconds[1]);
    const double playerCPU = Median(processor[0]);
    const double floorCPU = Median(processor[1]);
    state.counters["player_ms"] = player * 1000.0;
    state.counters["floor_ms"] = floorWall * 1000.0;
    state.counters["player_cpu_ms"] = playerCPU * 1000.0;
    state.counters["floor_cpu_ms"] = floorCPU * 1000.0;
    state.counters["wall_over_floor"] = player / floorWall;
    state.counters["cpu_over_floor"] = playerCPU / floorCPU;
}
} // namespace

BENCHMARK(BM_PlayerStartupToFirstPresentedFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);
