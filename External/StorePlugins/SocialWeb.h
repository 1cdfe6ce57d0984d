#pragma once

// What the friends and chatter clients share inside the library: blocking
// web calls for the worker thread, the address rule, and the one file that
// keeps both logins across runs.

#include "Platform/Preferences/SharedUserFile.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace storeplugins
{
struct WebCall
{
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // A form body (POST), already encoded.
    std::string body;
    // Posted as multipart with the form fields of formParts and this file as
    // "source" when not empty.
    std::string uploadFile;
    std::vector<std::pair<std::string, std::string>> formParts;
    // PEM authorities to trust (empty: the system's), from the URL loader's
    // trust when the request was taken.
    std::string authorities;
    double timeoutSeconds = 30.0;
    // Bytes the answer may hold; a longer one fails (the service's answers
    // are small, and a server must not make the player hold any size).
    std::size_t maximumBytes = 1024 * 1024;
};

struct WebReply
{
    // A 2xx answer arrived.
    bool ok = false;
    long status = 0;
    std::string body;
    // Why it failed, in words: the transport's error, "refused: ..." for an
    // address the rule refuses, or the service's own answer to a non-2xx
    // status (its "error" text when it answers JSON). Never holds the address.
    std::string error;
};

// Worker thread (any thread): runs one call to its end.
WebReply PerformWebCall(const WebCall& call);
// Any thread. While true, every call fails at once ("abandoned"), also the
// ones in flight, within about a second: what lets the player end a thread
// held inside a call before it exits.
void AbortWebCalls(bool abort);

// https anywhere; plain http only to the loopback host (127.0.0.1, ::1,
// localhost), since tokens ride in queries and headers. why: the refusal.
bool IsAllowedAddress(const std::string& url, std::string& why);
// https only (a password goes along).
bool IsSecureAddress(const std::string& url);

// How long a call of the service may take, in seconds: the section's
// "timeoutSeconds", 30 when it gives none. A call that takes longer fails.
double ServiceTimeout(const nlohmann::json& settings);

// How many bytes an answer of the service may hold: the section's
// "maximumAnswerBytes", 1 MiB when it gives none.
std::size_t ServiceMaximumAnswerBytes(const nlohmann::json& settings);

// An address of a service's settings: absolute, or relative to its "baseUrl".
std::string ServiceAddress(const nlohmann::json& settings, const char* key);

// Both clients' logins, kept in one file (mode 0600, written whole and
// atomically, removed when neither holds a login). Any thread.
//
// Two players on one settings folder share the file: a save keeps each login
// as the file holds it unless this player logged that one in since its last
// save, or logged out of the very login the file holds (SharedUserFile.h);
// so neither's login is dropped by the other's saves or logouts. Each
// player goes on with the logins it has in memory.
struct StoredLogins
{
    std::string friendsToken;
    double friendsExpiry = 0.0; // seconds since the epoch
    std::string chatterToken;
    std::string chatterSecret;
    std::string chatterUser;
};

class LoginStore
{
public:
    // Reads the file (a missing one: no logins; a damaged one is set aside,
    // UserFile.h, and restores none). "" keeps nothing. Logins still waiting
    // for the folder are saved first, to the file they were made for.
    void Open(const std::string& path);
    StoredLogins Get();
    // Whether a friends token is kept that has not expired, and whether a
    // chatter token and secret are: the game asks every frame, so these read
    // a summary kept beside the logins, without the lock or a copy.
    bool HasUnexpiredFriendsToken() const;
    bool HasChatterLogin() const;
    // The same summary as two words a caller reads in place, without a call:
    // [0] a friends token is kept (expired or not), [1] a chatter login is
    // kept; 0 or 1 each. The address lives as long as the store.
    const std::int32_t* KeptLoginWords() const;
    // Replaces one login (an empty token logs it out) and writes the file.
    // False (logged) when the file could not be written: the logins hold in
    // memory for the session all the same, and are not remembered at the
    // next start. A settings folder held by another player is not a
    // failure: the file is written at a later frame (logged once).
    bool SetFriends(const std::string& token, double expiry);
    bool SetChatter(const std::string& token, const std::string& secret, const std::string& user);
    // A save that found the folder held, at a later frame.
    void SaveIfWaiting(SaveUrgency urgency);

private:
    // Under m_Mutex, after every change of m_Logins.
    void PublishSummary();
    // Under m_Mutex: writes the logins, merged with the file's.
    bool Save(SaveUrgency urgency);

    std::mutex m_Mutex;
    SharedUserFile m_File;
    StoredLogins m_Logins;
    // The logins as the file held them when last read or written, and which
    // of ours were logged in or out since: those go to the file over its own.
    StoredLogins m_OnFile;
    bool m_FriendsChanged = false;
    bool m_ChatterChanged = false;
    // The tokens this player logged out of (or replaced) since its last save.
    std::vector<std::string> m_FriendsDropped;
    std::vector<std::string> m_ChatterDropped;
    bool m_Unsaved = false;
    // The friends token's expiry, minus infinity without a token.
    std::atomic<double> m_FriendsExpiry{ -std::numeric_limits<double>::infinity() };
    std::atomic<bool> m_HasChatterLogin{ false };
    std::atomic<std::int32_t> m_KeptLoginWords[2] = { 0, 0 };
};

LoginStore& GetLoginStore();

double SecondsSinceEpoch();
} // namespace storeplugins
