#pragma once

// The native store plug-ins: the C entry points that the managed bindings
// reach through DllImport("__Internal") ("_gameCenter..." here; the friends,
// chatter and multiplayer clients add theirs), backed on this platform by
// local services whose settings come from Services.json.
//
// Conventions of every entry point: string arguments are UTF-8 copies owned by
// the caller (null reads as ""); booleans are 32-bit integers of which only
// the low byte counts; a string result is allocated with malloc and freed by
// the caller (null for none). Queries answer at once; requests return at once
// and answer later through the script message queue, from the plug-ins'
// worker thread, to the receiver object named in each answer.
//
// The player installs its hooks before the first script runs. Configuration
// and the hooks: main thread. Entry points: main thread (scripts).

#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <string>

// What the plug-ins ask of the player that hosts them, which sits above the
// kits: the scripting bridge installs its table as the managed runtime starts
// (RegisterStorePlugins) and it stays for the process. A null entry, or no
// table, answers as below.
struct StorePluginHooks
{
    // Any thread: queues method(argument) for the scripts of the game object.
    // Without: the answer is dropped.
    void (*postMessage)(const char* objectName, const char* methodName, const char* argument);
    // Any thread: pauses (true) or resumes (false) the player; the host
    // carries a call from another thread over to the main thread. Without:
    // the player is not paused.
    void (*pausePlayer)(bool pause);
    // Main thread: one line for the console (what a screen would show).
    // Without: the line is dropped.
    void (*log)(const char* text);
};

// The table must outlive its installation; null removes it.
void SetStorePluginHooks(const StorePluginHooks* hooks);

// One exported entry point: its name and address.
struct StorePluginSymbol
{
    const char* name;
    const void* address;
};

// Every entry point, for hosts that register them with the managed runtime by
// name (and for a link that must keep them). count receives their number.
const StorePluginSymbol* GetStorePluginSymbols(size_t& count);

// Requests taken but not answered yet. Any thread; a scripted run that ends
// after a number of frames waits for it to fall to 0.
int GetStorePluginRequestsInFlight();
// What each of them is, the running one first (see RunRequest). Any thread.
std::vector<std::string> GetStorePluginRequestNamesInFlight();
// Waits until no request is in flight, at most seconds. True when none is.
bool WaitForStorePluginRequests(double seconds);
// Main thread, as the player ends: the match being looked for or played
// ends without an answer, the web call in flight is abandoned, the
// requests still queued fail at once (each answers), and the worker thread
// is joined, so that no thread of the plug-ins is inside the network or TLS
// library while the exit tears it down. A later request starts a new worker.
void EndStorePluginRequests();

// The scoreboard service of this run, from the "scoreboard" member of the
// service settings (null or missing: switched off), the device's system
// version ("4.1") and the file that keeps the player's state across runs.
// Replaces the service's state with the file's; waits for requests in flight.
void ConfigureScoreboardService(const nlohmann::json& settings, const std::string& systemVersion, const std::string& stateFile);

// The whole service settings, for the managed accessor (QuarnServiceSetting).
// The shared form keeps the caller's settings without a copy of them; they
// must not change while shared.
void SetStorePluginServiceSettings(const nlohmann::json& settings);
void SetStorePluginServiceSettings(std::shared_ptr<const nlohmann::json> settings);

// The screens (leaderboard, achievements) stay up, drawn over the game
// (Platform/App/SystemScreen.h), until CloseStorePluginScreen when false;
// close as soon as they are shown (the rows logged) when true, as when nobody
// could press anything to close them.
void SetStorePluginScreensCloseAtOnce(bool atOnce);
// Main thread: closes the screen that is up (the player resumes). False when none was.
bool CloseStorePluginScreen();
bool IsStorePluginScreenShown();

// Numeric comparison of dotted versions: "4.10" > "4.9" >= "4.1" > "4.0"; a
// missing part counts as 0. Negative, 0 or positive.
int CompareSystemVersions(const std::string& a, const std::string& b);

// C functions for tests and the player's own tooling, exported with the entry
// points (not part of the bridge).
extern "C"
{
// Configures the scoreboard from a JSON text of its settings (see
// Services.json), a system version and a state file: a fresh service, or a
// restart when the state file is the same. Null settings switch it off.
void QuarnScoreboardConfigure(const char* settingsJson, const char* systemVersion, const char* stateFile);
// Signs the local player in (1) or out (0), as the platform's own settings
// would; each change is reported to the receiver and kept.
void QuarnScoreboardSignIn(int signedIn);
// While on, every request answers its failure message.
void QuarnScoreboardSetFailing(int failing);
// Starts recording every entry point call with its arguments; the recording
// so far, one "name(arguments)" line each, is taken (malloc) and cleared.
void QuarnStorePluginsRecordCalls(int record);
char* QuarnStorePluginsTakeCalls();
int QuarnStorePluginsRequestsInFlight();
int QuarnStorePluginsWaitForRequests(double seconds);
int QuarnStorePluginsCloseScreen();
int QuarnStorePluginsIsScreenShown();
void QuarnStorePluginsScreensCloseAtOnce(int atOnce);
// Posts one message as a plug-in answer would.
void QuarnStorePluginsPost(const char* objectName, const char* methodName, const char* argument);
// Posts count messages from each of threads threads at once: method to
// object with argument "<thread>:<n>"; returns when all are posted.
void QuarnStorePluginsPostFromThreads(const char* objectName, const char* methodName, int threads, int count);
// Replaces the whole service settings with a JSON text (anything but an
// object: none), as another services file would.
void QuarnStorePluginsSetServiceSettings(const char* settingsJson);
// The JSON text of the service setting at a dotted path ("scoreboard.enabled"),
// or null when there is none. malloc'd.
char* QuarnServiceSetting(const char* dottedPath);
}
