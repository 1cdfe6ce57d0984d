// Start-up to the first presented frame: the built player started headless as
// its own process, timed from the start of the process to the line its
// start-up trace prints when the first frame has been presented. Beside it,
// in the same iterations, the two things no start-up can avoid, each a
// process of its own with no engine code: a bare EGL context that presents
// one cleared frame, and a bare managed-runtime start that loads the
// player's assemblies. Aim: the player within 1.3 times their sum (the
// counter player_over_sum).
//
// A cleared frame never draws, so the driver never builds a pipeline for it;
// the player's first frame must. A fourth process, the bare EGL context
// drawing one texture of the first level's atlas size before it presents,
// shows that floor: player_over_floor is the player over it and the bare
// runtime start.
//
// Each process is timed to its line, not to its exit, so that shutting down
// is not counted.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace
{
// Runs program with arguments and the given environment additions (the
// bench's own environment otherwise, less the display) and returns the
// seconds until its standard output holds marker, or -1 when it ended or
// failed without printing it. The process is always waited for.
double SecondsUntilMarker(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment, const std::string& marker)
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
    return seconds;
}

struct Process
{
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string marker;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The processes are run in turn in every iteration, so that a busy machine
// weighs on all of them alike; the iteration's time is the player's, and the
// counters give the medians of all of them and the player's median over the
// sums of the baselines' medians.
void BM_PlayerStartupToFirstPresentedFrame(benchmark::State& state)
{
    const Process processes[] = {
        { QUARN_PLAYER_PATH, {}, { "QUARN_HEADLESS=1", "QUARN_FRAMES=1", "QUARN_TRACE_STARTUP=1" }, "Start-up: first frame presented" },
        { QUARN_BARE_EGL_PATH, {}, {}, "presented" },
        { QUARN_BARE_MONO_PATH, { QUARN_MANAGED_PATH }, {}, "loaded" },
        // The first level's sprite atlas is 512 by 1024 texels.
        { QUARN_BARE_EGL_PATH, { "512", "1024" }, {}, "presented" },
    };
    constexpr int kProcesses = static_cast<int>(std::size(processes));
    std::vector<double> seconds[kProcesses];
    int turn = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kProcesses; ++i)
        {
            const int which = (turn + i) % kProcesses;
            const Process& process = processes[which];
            const double taken = SecondsUntilMarker(process.program, process.arguments, process.environment, process.marker);
            if (taken < 0.0)
            {
                state.SkipWithError((process.program + " did not print \"" + process.marker + "\"").c_str());
                return;
            }
            seconds[which].push_back(taken);
        }
        ++turn;
        state.SetIterationTime(seconds[0].back());
    }
    const double player = Median(seconds[0]);
    const double egl = Median(seconds[1]);
    const double mono = Median(seconds[2]);
    const double eglDrawing = Median(seconds[3]);
    state.counters["player_ms"] = player * 1000.0;
    state.counters["bare_egl_ms"] = egl * 1000.0;
    state.counters["bare_mono_ms"] = mono * 1000.0;
    state.counters["bare_egl_drawing_ms"] = eglDrawing * 1000.0;
    state.counters["player_over_sum"] = player / (egl + mono);
    state.counters["player_over_floor"] = player / (eglDrawing + mono);
}
} // namespace

BENCHMARK(BM_PlayerStartupToFirstPresentedFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);
