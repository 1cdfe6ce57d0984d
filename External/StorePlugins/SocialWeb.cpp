/*
 * Carries out blocking web calls and keeps the friends and chatter logins in memory and in one
 * file. An address from the settings goes through the address rule, then through one curl transfer
 * whose failures all come back as text in the reply. The logins live in a single store behind a
 * mutex; each change updates a lock-free summary first and then writes the file, merging with what
 * another player may have put there. A save that cannot have the settings folder yet is handed on
 * to a later frame and finds its way back to the same store. Open has to run before logins can
 * reach a file.
 */
#include "External/StorePlugins/SocialWeb.h"


#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

using nlohmann::json;

namespace storeplugins
{
namespace
{
// What the write callback needs for one transfer. The body belongs to the caller's reply, so this
// must not outlive it; tooLarge lets PerformWebCall tell its own refusal from other write errors.
struct ReceivedBody
{
    std::string* body;
    std::size_t maximumBytes;
    bool tooLarge = false;
};

size_t AppendBody(char* data, size_t size, size_t count, void* user)
{
    ReceivedBody* received = static_cast<ReceivedBody*>(user);
    const size_t bytes = size * count;
    // Compares with the room left instead of adding, so no sum can overflow, and the min keeps the
    // unsigned subtraction from wrapping. With a ceiling of 10 bytes and 7 received, 3 are left: a
    // chunk of 3 is appended, one of 4 ends the transfer.
    if (bytes > received->maximumBytes - std::min(received->body->size(), received->maximumBytes))
    {
        received->tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    received->body->append(data, bytes);
    return bytes;
}

// Set while the player ends: a call in flight gives up at curl's next
// progress report (about once a second while it waits for an answer), so
// its thread can be joined before the exit frees the TLS library's state.
std::atomic<bool> gAbortingCalls { false };
const char kAbortedCall[] = "The request was abandoned as the player ends";

// Any value other than 0 makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK, which
// PerformWebCall turns into the abandoned text.
int ReportProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return gAbortingCalls.load(std::memory_order_acquire) ? 1 : 0;
}

std::string SchemeOf(const std::string& url)
{
    const size_t end = url.find("://");
    std::string scheme = end == std::string::npos ? std::string() : url.substr(0, end);
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

std::string HostOf(const std::string& url)
{
    const size_t start = url.find("://");
    if (start == std::string::npos)
        return std::string();
    // When nothing follows the authority, the npos makes a count far past the end, and substr
    // stops at the end of the text.
    std::string authority = url.substr(start + 3, url.find_first_of("/?#", start + 3) - (start + 3));
    if (const size_t at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    // An IPv6 host has colons of its own, so it ends at the bracket and not at the first colon.
    // Without a closing bracket, npos + 1 wraps to 0 and the host is empty, which the address rule
    // refuses.
    if (!authority.empty() && authority[0] == '[')
        return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
}

// The service's own words for a refusal: its JSON "error" (a text, or an
// object's "message"), otherwise the answer's text, cut short.
std::string ServiceError(long status, const std::string& body)
{
    // Parsed without exceptions: text that is not JSON gives a discarded value, which is not an
    // object and falls through to the plain text below.
    const json answer = json::parse(body, nullptr, false);
    if (answer.is_object() && answer.contains("error"))
    {
        const json& error = answer["error"];
        if (error.is_string())
            return error.get<std::string>();
        if (error.is_object() && error.contains("message") && error["message"].is_string())
            return error["message"].get<std::string>();
    }
    // A body of 1 to 200 bytes is passed on word for word; an empty or longer one, such as a whole
    // HTML page, gives way to the status number.
    if (!body.empty() && body.size() <= 200)
        return body;
    return "The service answered HTTP status " + std::to_string(status);
}
} // namespace

// Writes why only on a refusal. PerformWebCall asks this before it makes a transfer, so a refused
// address causes no network traffic.
bool IsAllowedAddress(const std::string& url, std::string& why)
{
    const std::string scheme = SchemeOf(url);
    if (scheme == "https")
        return true;
    if (scheme == "http")
    {
        const std::string host = HostOf(url);
        if (host == "127.0.0.1" || host == "localhost" || host == "[::1]")
            return true;
        why = "refused: plain http to a host other than the loopback one";
        return false;
    }
    why = scheme.empty() ? "refused: no service address is set" : "refused: only http and https are spoken";
    return false;
}

bool IsSecureAddress(const std::string& url)
{
    return SchemeOf(url) == "https";
}

// Both bounds are exclusive: 0, a negative number or 3600 falls back to 30 seconds, as does a
// value that is not a number.
double ServiceTimeout(const json& settings)
{
    if (settings.is_object() && settings.contains("timeoutSeconds") && settings["timeoutSeconds"].is_number())
    {
        const double seconds = settings["timeoutSeconds"].get<double>();
        if (seconds > 0.0 && seconds < 3600.0)
            return seconds;
    }
    return 30.0;
}

std::size_t ServiceMaximumAnswerBytes(const json& settings)
{
    if (settings.is_object() && settings.contains("maximumAnswerBytes") && settings["maximumAnswerBytes"].is_number())
    {
        // Read as a double so that a negative setting is seen as negative and not as a huge
        // unsigned size. From 1 byte to 1 GiB is accepted and a fraction is dropped: 1500.7
        // becomes 1500.
        const double bytes = settings["maximumAnswerBytes"].get<double>();
        if (bytes >= 1.0 && bytes <= 1024.0 * 1024 * 1024)
            return static_cast<std::size_t>(bytes);
    }
    return 1024 * 1024;
}

// A missing key gives an empty address, and a relative one without a baseUrl comes back unchanged;
// neither has a scheme, so the call is refused later with a reason.
std::string ServiceAddress(const json& settings, const char* key)
{
    if (!settings.is_object() || !settings.contains(key) || !settings[key].is_string())
        return std::string();
    const std::string address = settings[key].get<std::string>();
    if (address.find("://") != std::string::npos)
        return address;
    std::string base = settings.contains("baseUrl") && settings["baseUrl"].is_string() ? settings["baseUrl"].get<std::string>() : std::string();
    if (base.empty())
        return address;
    // Leaves exactly one slash at the seam: "b/" with "/me" and "b" with "me" both give "b/me".
    if (base.back() == '/' && !address.empty() && address.front() == '/')
        base.pop_back();
    else if (base.back() != '/' && (address.empty() || address.front() != '/'))
        base += '/';
    return base + address;
}

// Failures before, during and after the transfer all end in reply.error, with ok left false. The
// status stays 0 when no response arrived.
WebReply PerformWebCall(const WebCall& call)
{
    WebReply reply;
    std::string why;
    if (!IsAllowedAddress(call.url, why))
    {
        reply.error = why;
        return reply;
    }
    if (gAbortingCalls.load(std::memory_order_acquire))
    {
        reply.error = kAbortedCall;
        return reply;
    }
    CURL* easy = curl_easy_init();
    if (easy == nullptr)
    {
        reply.error = "no transfer could be made";
        return reply;
    }
    // curl writes here during the transfer, so the buffer has to live until the handle is cleaned
    // up. It starts empty because curl does not fill it for every error.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_URL, call.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed: an answer that moves the request elsewhere
    // would carry a token past the address rule.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for timeouts, which would not go together with calls on
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(call.timeoutSeconds * 1000.0));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBody);
    ReceivedBody received { &reply.body, call.maximumBytes };
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    // Lets curl stop early when the server announces a size over the ceiling; AppendBody still
    // counts, since an answer may come without a length.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(call.maximumBytes));
    // curl calls the progress function only with this off, so without this line an abort would not
    // reach a call in flight.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &ReportProgress);
    if (!call.authorities.empty())
    {
        curl_blob blob { const_cast<char*>(call.authorities.data()), call.authorities.size(), CURL_BLOB_COPY };
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    // curl keeps the pointer and does not copy the list, so it is freed only after the transfer.
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : call.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    if (headers)
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_mime* mime = nullptr;
    // A file to upload takes precedence over method and body: the call becomes a multipart POST.
    // formParts are sent in this case only.
    if (!call.uploadFile.empty())
    {
        mime = curl_mime_init(easy);
        for (const auto& [name, value] : call.formParts)
        {
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_name(part, name.c_str());
            curl_mime_data(part, value.c_str(), value.size());
        }
        curl_mimepart* file = curl_mime_addpart(mime);
        curl_mime_name(file, "source");
        curl_mime_filedata(file, call.uploadFile.c_str());
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
    }
    else if (call.method == "POST")
    {
        // The size has to be set before the copy: curl then copies that many bytes, and without it
        // would stop at the first zero byte.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, call.body.c_str());
    }
    else if (call.method != "GET")
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, call.method.c_str());
    const CURLcode result = curl_easy_perform(easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
    // The order matters: an abort and a passed ceiling also come back as curl errors, so they are
    // tested before the general case to keep their own words. A redirect ends in the status test,
    // as 302 is outside 200 to 299.
    if (result == CURLE_ABORTED_BY_CALLBACK)
        reply.error = kAbortedCall;
    else if (received.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
    {
        reply.error = "The answer is larger than the request's ceiling of " + std::to_string(call.maximumBytes) + " bytes";
        reply.body.clear();
    }
    else if (result != CURLE_OK)
        reply.error = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(result));
    else if (reply.status < 200 || reply.status > 299)
        reply.error = ServiceError(reply.status, reply.body);
    else
        reply.ok = true;
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return reply;
}

void AbortWebCalls(bool abort)
{
    gAbortingCalls.store(abort, std::memory_order_release);
}

// Wall-clock time, because a token's expiry is kept across runs and must mean the same after a
// restart.
double SecondsSinceEpoch()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

namespace
{
// The logins are one flat object.
const int kMaxLoginNesting = 2;

// The logins as Save writes them, or a problem: a file is taken whole or set
// aside whole, so the next write loses nothing of it.
bool ReadLogins(const json& stored, StoredLogins& logins, std::string& problem)
{
    for (auto member = stored.begin(); member != stored.end(); ++member)
    {
        const std::string& key = member.key();
        const json& value = member.value();
        const bool text = key == "friendsToken" || key == "chatterToken" || key == "chatterSecret" || key == "chatterUser";
        // An unknown key fits neither branch, so a single unexpected member makes the whole file
        // unreadable here.
        const bool fits = text ? value.is_string() : key == "friendsExpiry" && value.is_number() && std::isfinite(value.get<double>());
        if (!fits)
        {
            problem = "has a member \"" + key + "\" that is not what the logins keep there";
            return false;
        }
    }
    // The loop above has checked the type of every member, so these reads cannot meet a wrong one;
    // an absent member becomes empty text.
    auto textOf = [&](const char* key) { return stored.contains(key) ? stored[key].get<std::string>() : std::string(); };
    logins.friendsToken = textOf("friendsToken");
    logins.friendsExpiry = stored.contains("friendsExpiry") ? stored["friendsExpiry"].get<double>() : 0.0;
    logins.chatterToken = textOf("chatterToken");
    logins.chatterSecret = textOf("chatterSecret");
    logins.chatterUser = textOf("chatterUser");
    return true;
}

// A save of the logins that found the settings folder held, at a later frame.
void SaveLoginsLater(SaveUrgency urgency)
{
    GetLoginStore().SaveIfWaiting(urgency);
}
} // namespace

void LoginStore::Open(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Must come before m_File is replaced, as Save writes to whichever file m_File stands for.
    if (m_Unsaved)
        Save(SaveUrgency::kLastChance);
    m_File = SharedUserFile(path, "Social logins file", "no login is restored", kMaxLoginNesting);
    m_Logins = StoredLogins();
    m_FriendsChanged = false;
    m_ChatterChanged = false;
    m_FriendsDropped.clear();
    m_ChatterDropped.clear();
    m_Unsaved = false;
    // Published before the file is read, so that callers who ask without the lock do not go on
    // seeing the previous file's logins.
    PublishSummary();
    json stored;
    std::string problem;
    if (m_File.Load(stored) == UserFile::kLoaded)
    {
        StoredLogins logins;
        if (ReadLogins(stored, logins, problem))
            m_Logins = logins;
        else
            m_File.SetAside(problem);
    }
    if (!m_File.GetLoadError().empty())
        std::fprintf(stderr, "Social logins: %s\n", m_File.GetLoadError().c_str());
    // The starting point for later merges: what was read, or no logins when the file was missing
    // or set aside.
    m_OnFile = m_Logins;
    PublishSummary();
}

void LoginStore::PublishSummary()
{
    // Minus infinity stands for no token, so one atomic number answers both whether there is a
    // token and whether it has expired. A kept token with expiry 0 still sets the first word to 1.
    const double noToken = -std::numeric_limits<double>::infinity();
    m_FriendsExpiry.store(m_Logins.friendsToken.empty() ? noToken : m_Logins.friendsExpiry, std::memory_order_release);
    const bool chatter = !m_Logins.chatterToken.empty() && !m_Logins.chatterSecret.empty();
    m_HasChatterLogin.store(chatter, std::memory_order_release);
    m_KeptLoginWords[0].store(m_Logins.friendsToken.empty() ? 0 : 1, std::memory_order_release);
    m_KeptLoginWords[1].store(chatter ? 1 : 0, std::memory_order_release);
}

// Managed code reads the words as plain 32-bit integers.
static_assert(sizeof(std::atomic<std::int32_t>) == sizeof(std::int32_t) && std::atomic<std::int32_t>::is_always_lock_free);

const std::int32_t* LoginStore::KeptLoginWords() const
{
    return reinterpret_cast<const std::int32_t*>(&m_KeptLoginWords[0]);
}

StoredLogins LoginStore::Get()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Logins;
}

bool LoginStore::HasUnexpiredFriendsToken() const
{
    const double expiry = m_FriendsExpiry.load(std::memory_order_acquire);
    // Without a token the clock, slow to read on some systems, is not asked.
    return expiry != -std::numeric_limits<double>::infinity() && expiry > SecondsSinceEpoch();
}

bool LoginStore::HasChatterLogin() const
{
    return m_HasChatterLogin.load(std::memory_order_acquire);
}

bool LoginStore::SetFriends(const std::string& token, double expiry)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The old token is remembered for replacements as well as logouts; Save uses the list to
    // recognise a login on file as this player's own.
    if (!m_Logins.friendsToken.empty())
        m_FriendsDropped.push_back(m_Logins.friendsToken);
    m_Logins.friendsToken = token;
    m_Logins.friendsExpiry = token.empty() ? 0.0 : expiry;
    m_FriendsChanged = true;
    PublishSummary();
    return Save(SaveUrgency::kDuringPlay);
}

bool LoginStore::SetChatter(const std::string& token, const std::string& secret, const std::string& user)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Logins.chatterToken.empty())
        m_ChatterDropped.push_back(m_Logins.chatterToken);
    m_Logins.chatterToken = token;
    m_Logins.chatterSecret = token.empty() ? std::string() : secret;
    m_Logins.chatterUser = token.empty() ? std::string() : user;
    m_ChatterChanged = true;
    PublishSummary();
    return Save(SaveUrgency::kDuringPlay);
}

void LoginStore::SaveIfWaiting(SaveUrgency urgency)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Unsaved)
        Save(urgency);
}

bool LoginStore::Save(SaveUrgency urgency)
{
    // Set before anything can go wrong: a deferred or failed save leaves it set, along with the
    // change flags and dropped tokens, so a later save repeats the same merge.
    m_Unsaved = true;
    if (m_File.GetPath().empty())
    {
        m_Unsaved = false;
        return true;
    }
    SharedUserFile::Save save(m_File, urgency);
    if (!save.Notice().empty())
        std::fprintf(stderr, "Social logins: %s\n", save.Notice().c_str());
    if (!save.MayWrite())
    {
        // Counts as success because the save is only postponed. The callback ends in
        // SaveIfWaiting, which does nothing if another save got through first.
        DeferUserFileSave(&SaveLoginsLater);
        return true;
    }
    // Declared outside the lambda because m_OnFile takes it over once the commit has succeeded.
    StoredLogins written;
    auto compose = [&](SharedUserFile::Change change, const json& stored, std::string& bytes, std::string&) {
        switch (change)
        {
        case SharedUserFile::kReplaced:
        {
            StoredLogins file;
            std::string problem;
            if (ReadLogins(stored, file, problem))
                m_OnFile = file;
            else
                m_File.SetAside(problem);
            break;
        }
        case SharedUserFile::kGone:
            // Whoever removed it had logged out of both.
            m_OnFile = StoredLogins();
            break;
        case SharedUserFile::kDamaged:
        case SharedUserFile::kUnchanged:
        // Whether its logins are newer than those on file is not known.
        case SharedUserFile::kLeftBehind:
            break;
        }
        if ((change == SharedUserFile::kReplaced || change == SharedUserFile::kDamaged) && !m_File.GetLoadError().empty())
            std::fprintf(stderr, "Social logins: %s\n", m_File.GetLoadError().c_str());

        // A logout takes out the login the file holds only when it is one this
        // player had: one that another player made since stays.
        auto ours = [](bool changed, const std::string& token, const std::string& onFile, const std::vector<std::string>& dropped) {
            // With "a" logged out here, a file holding "a" loses it, since "a" is among the
            // dropped tokens; a file that now holds "b" keeps it. A new login always replaces the
            // one on file.
            return changed && (!token.empty() || onFile.empty() || std::find(dropped.begin(), dropped.end(), onFile) != dropped.end());
        };
        // Begins with the file's logins and lays only this player's changes over them. If only
        // friends changed here while another player saved a chatter login, the result holds both.
        written = m_OnFile;
        if (ours(m_FriendsChanged, m_Logins.friendsToken, m_OnFile.friendsToken, m_FriendsDropped))
        {
            written.friendsToken = m_Logins.friendsToken;
            written.friendsExpiry = m_Logins.friendsExpiry;
        }
        if (ours(m_ChatterChanged, m_Logins.chatterToken, m_OnFile.chatterToken, m_ChatterDropped))
        {
            written.chatterToken = m_Logins.chatterToken;
            written.chatterSecret = m_Logins.chatterSecret;
            written.chatterUser = m_Logins.chatterUser;
        }
        if (written.friendsToken.empty() && written.chatterToken.empty())
            return SharedUserFile::kRemoveFile;
        json document = json::object();
        if (!written.friendsToken.empty())
        {
            document["friendsToken"] = written.friendsToken;
            document["friendsExpiry"] = written.friendsExpiry;
        }
        if (!written.chatterToken.empty())
        {
            document["chatterToken"] = written.chatterToken;
            document["chatterSecret"] = written.chatterSecret;
            document["chatterUser"] = written.chatterUser;
        }
        // Bytes that are not valid UTF-8 are replaced, where the default handling would throw out
        // of the save.
        bytes = document.dump(-1, ' ', false, json::error_handler_t::replace);
        return SharedUserFile::kWriteBytes;
    };
    std::string error;
    if (!save.Commit(compose, error))
    {
        // The login holds for this run all the same: refusing it would only
        // make the player log in again now as well as at the next start.
        std::fprintf(stderr, "Social logins: the login file could not be written: %s; the logins are kept for this session and will not be remembered\n",
                     error.c_str());
        return false;
    }
    // Only the record of the file takes the merged result; m_Logins stays as it is, so another
    // player's login does not appear in this session.
    m_OnFile = written;
    m_FriendsChanged = false;
    m_ChatterChanged = false;
    m_FriendsDropped.clear();
    m_ChatterDropped.clear();
    m_Unsaved = false;
    return true;
}

// Created on first use and never deleted, so the words from KeptLoginWords stay readable and no
// destructor runs at exit under a thread that still uses the store.
LoginStore& GetLoginStore()
{
    static LoginStore* store = new LoginStore();
    return *store;
}
} // namespace storeplugins
