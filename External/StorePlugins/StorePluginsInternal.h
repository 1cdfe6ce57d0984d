#pragma once

// What the plug-ins share inside the library: answering, the worker thread,
// the call recording and the screens.

#include "Platform/App/SystemScreen.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace storeplugins
{
// Any thread: posts an answer to a receiver object.
void PostAnswer(const char* objectName, const char* methodName, const std::string& argument);
// Runs work on the plug-ins' worker thread, in the order taken; it counts as
// in flight until it has run (and posted its answers). name says what it
// does for a log that lists the requests in flight: the entry point, or the
// web request as DescribeRequest (URLConnection.h) names it.
void RunRequest(std::string name, std::function<void()> work);
// A malloc'd copy for a string result; null for null.
char* CopyResult(const std::string* text);
// The argument as the bridge reads it: null as "".
inline std::string Text(const char* text)
{
    return text ? std::string(text) : std::string();
}
inline bool Flag(int value)
{
    return (value & 0xFF) != 0;
}

// Recording of entry point calls for tests: cheap when off.
bool IsRecordingCalls();
void RecordCall(const std::string& line);
inline void Record(const std::string& line)
{
    if (IsRecordingCalls())
        RecordCall(line);
}
// A fixed call line makes its text only while calls are recorded: the
// game's per-frame questions take this.
inline void Record(const char* line)
{
    if (IsRecordingCalls())
        RecordCall(line);
}
// An argument as recorded: a quoted JSON string, or null.
std::string Quoted(const char* text);

// Any thread: pauses (true) or resumes the player through the host's hook.
void PausePlayer(bool pause);
// Main thread: one line for the console.
void LogLine(const std::string& text);

// Main thread: pauses the player and shows the screen over the game (the
// platform's SystemScreen); the log gets logTitle and each row's cells. The
// player resumes when the screen closes.
void ShowScreen(const std::string& logTitle, SystemScreenContent screen);
// Any thread: the local scoreboard player's identifier while the service
// is available and the player signed in.
bool GetSignedInPlayer(std::string& playerId);

// The two services the scoreboard settings configure, one after the other
// (ConfigureScoreboardService, ScoreboardSettings.cpp): the scoreboard's
// own part, which replaces its state with the state file's after the
// requests in flight, then the multiplayer settings (the "multiplayer"
// member), which end any match of the previous configuration. The
// multiplayer service sits above the scoreboard: it asks for the signed-in
// player. Main thread.
void ConfigureScoreboard(const nlohmann::json& settings, const std::string& systemVersion, const std::string& stateFile);
void ConfigureMultiplayer(const nlohmann::json& settings);
// Ends the match being looked for or played, if any: its thread is joined
// and its sockets closed, and nothing is answered. Main thread.
void EndMultiplayerSession();
// The worker's half of EndStorePluginRequests: the web call in flight is
// abandoned, the queued requests fail at once, the worker is joined. Main
// thread.
void EndWorkerRequests();
} // namespace storeplugins
