// The friends client over its local stand-in: login is one request to the
// authorization address (the player paused around it), graph requests go to
// the graph address by path, posts to the feed, the publish dialog to the
// dialog address. Every request is answered from the worker thread.

#include "External/StorePlugins/SocialBridge.h"
#include "External/StorePlugins/SocialWeb.h"
#include "External/StorePlugins/StorePlugins.h"
#include "External/StorePlugins/StorePluginsInternal.h"
#include "External/StorePlugins/OAuthSigner.h"
#include "Platform/URLLoading/URLConnection.h"

#include <filesystem>
#include <mutex>

using nlohmann::json;
using namespace storeplugins;

namespace
{
// Turns the exported _facebook calls into web calls and posts their outcome, by message name, to
// one receiver object. The exported functions gather their values on the calling thread and hand a
// lambda to RunRequest; StartGraph and ShowDialog are the shared routes, while login and photo
// upload build their own WebCall. Settings and application id sit in one mutex-guarded
// FriendsState, and the token and its expiry live in the login store. ConfigureFriendsClient and
// _facebookInit have to run before the requests that need their values, since nothing here waits
// for them.
const char* const kFriendsReceiver = "SocialNetworkingManager";
const char* const kDefaultPermissions = "publish_stream";

// Settings are read inside request lambdas as well as by the exported calls, so both values are
// touched only with the mutex held.
struct FriendsState
{
    std::mutex mutex;
    json settings;
    std::string applicationId;
};

// The state is allocated once and never freed, so a request still running while the process exits
// finds the mutex and settings alive after static destructors have run.
FriendsState& GetFriends()
{
    static FriendsState* state = new FriendsState();
    return *state;
}

// Returns a copy, so the caller can use it once the lock is gone. Two calls in a row may differ if
// ConfigureFriendsClient runs between them.
json FriendsSettings()
{
    FriendsState& state = GetFriends();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.settings;
}

std::string ApplicationId()
{
    FriendsState& state = GetFriends();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.applicationId;
}

// The comparison is strict: a token whose expiry equals the current second already counts as
// expired, and an empty token is invalid whatever its expiry.
bool HasValidToken(const StoredLogins& logins)
{
    return !logins.friendsToken.empty() && logins.friendsExpiry > SecondsSinceEpoch();
}

// A graph call as the worker makes it; the token goes along as a parameter.
WebReply GraphCall(const std::string& path, const std::string& method, std::vector<oauth::Parameter> parameters, const std::string& authorities)
{
    // Settings and token are read when the request executes, not when it was started, so a logout
    // in between changes the token that is sent.
    std::string base = ServiceAddress(FriendsSettings(), "graphUrl");
    std::string trimmed = path;
    // Base and path are joined with exactly one slash between them: base "x/v1" and path
    // "//me/feed" give "x/v1/me/feed". An empty base gets no slash added.
    while (!trimmed.empty() && trimmed.front() == '/')
        trimmed.erase(trimmed.begin());
    if (!base.empty() && base.back() != '/')
        base += '/';
    parameters.emplace_back("access_token", GetLoginStore().Get().friendsToken);
    WebCall call;
    call.authorities = authorities;
    call.timeoutSeconds = ServiceTimeout(FriendsSettings());
    call.maximumBytes = ServiceMaximumAnswerBytes(FriendsSettings());
    // Just these two spellings put the parameters in the body; an empty method becomes GET, and
    // other text is passed on unchanged with the parameters in the query.
    const bool post = method == "POST" || method == "post";
    call.method = post ? "POST" : (method.empty() ? "GET" : method);
    call.url = base + trimmed;
    if (post)
    {
        call.body = oauth::EncodeForm(parameters);
        call.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    }
    else
        call.url = oauth::WithQuery(call.url, parameters);
    return PerformWebCall(call);
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size test comes first because the unsigned subtraction would wrap around for a text
    // shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Answers a graph request by its path: friends, the user's name, feed posts,
// anything else as a custom request.
void AnswerGraph(const std::string& path, const WebReply& reply)
{
    // Only the ending is compared, so "/me/friends" and "me/friends" are answered alike, and paths
    // sent through _facebookGraphRequest take these branches too.
    if (EndsWith(path, "me/friends"))
        PostAnswer(kFriendsReceiver, reply.ok ? "facebookDidReceiveFriends" : "facebookFriendRequestDidFail", reply.ok ? reply.body : reply.error);
    else if (EndsWith(path, "me"))
    {
        if (reply.ok)
        {
            // Parsing with exceptions off yields a discarded value for malformed text; it is no
            // object, so the name is then posted as an empty string instead of the lambda
            // throwing.
            const json answer = json::parse(reply.body, nullptr, false);
            const std::string name = answer.is_object() && answer.contains("name") && answer["name"].is_string() ? answer["name"].get<std::string>()
                                                                                                               : std::string();
            PostAnswer(kFriendsReceiver, "facebookDidReceiveUsername", name);
            // The same reply is also posted as a custom request, because this path can come from
            // _facebookGetLoggedinUsersName or from _facebookGraphRequest and nothing here tells
            // the two apart.
            PostAnswer(kFriendsReceiver, "facebookDidReceiveCustomRequest", reply.body);
        }
        else
        {
            PostAnswer(kFriendsReceiver, "facebookUsernameRequestDidFail", reply.error);
            PostAnswer(kFriendsReceiver, "facebookCustomRequestDidFail", reply.error);
        }
    }
    else if (EndsWith(path, "me/feed"))
        PostAnswer(kFriendsReceiver, reply.ok ? "facebookPostSucceeded" : "facebookPostDidFail", reply.ok ? std::string() : reply.error);
    else
        PostAnswer(kFriendsReceiver, reply.ok ? "facebookDidReceiveCustomRequest" : "facebookCustomRequestDidFail", reply.ok ? reply.body : reply.error);
}

void StartGraph(const std::string& path, const std::string& method, std::vector<oauth::Parameter> parameters)
{
    // Read on the calling thread and captured by value, like the other arguments, since the lambda
    // can outlive this call and the caller's strings.
    const std::string authorities = GetCertificateAuthorities();
    RunRequest("graph " + method + " " + path, [path, method, parameters = std::move(parameters), authorities] { AnswerGraph(path, GraphCall(path, method, parameters, authorities)); });
}


// Empty values are handed on here, unlike in ShowDialog, which drops them.
void PostToFeed(std::vector<oauth::Parameter> parameters)
{
    StartGraph("me/feed", "POST", std::move(parameters));
}

// The publish dialog: values left out when null or empty; it pauses nothing.
void ShowDialog(const std::vector<oauth::Parameter>& values)
{
    // The application id goes first and is added without the emptiness test that the caller's
    // values go through, as is the token at the end.
    std::vector<oauth::Parameter> parameters = { { "app_id", ApplicationId() } };
    for (const auto& value : values)
        if (!value.second.empty())
            parameters.push_back(value);
    parameters.emplace_back("access_token", GetLoginStore().Get().friendsToken);
    WebCall call;
    call.authorities = GetCertificateAuthorities();
    call.timeoutSeconds = ServiceTimeout(FriendsSettings());
    call.maximumBytes = ServiceMaximumAnswerBytes(FriendsSettings());
    call.url = ServiceAddress(FriendsSettings(), "dialogUrl");
    call.url = oauth::WithQuery(call.url, parameters);
    // The call is finished before it is queued, so token and settings are those of this moment.
    // The function name is taken outside the lambda, where __func__ would name the lambda's own
    // operator instead.
    RunRequest(std::string(__func__) + ": " + DescribeRequest(call.method, call.url), [call] {
        const WebReply reply = PerformWebCall(call);
        if (!reply.ok)
        {
            PostAnswer(kFriendsReceiver, "facebookDialogDidFailWithError", reply.error);
            return;
        }
        // Three outcomes are told apart: a failed call, a result of "completed", and everything
        // else. An unreadable answer or one without a result counts as not completed.
        const json answer = json::parse(reply.body, nullptr, false);
        const bool completed = answer.is_object() && answer.contains("result") && answer["result"] == "completed";
        PostAnswer(kFriendsReceiver, completed ? "facebookDialogDidComplete" : "facebookDialogDidNotComplete", std::string());
    });
}
} // namespace

void ConfigureFriendsClient(const json& settings)
{
    FriendsState& state = GetFriends();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Anything but an object is stored as an empty object, so later lookups always start from one.
    // The application id is left as it was.
    state.settings = settings.is_object() ? settings : json::object();
}

extern "C"
{
void _facebookInit(const char* applicationId)
{
    Record("_facebookInit(" + Quoted(applicationId) + ")");
    FriendsState& state = GetFriends();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.applicationId = Text(applicationId);
}

int _facebookIsLoggedIn()
{
    Record("_facebookIsLoggedIn()");
    return GetLoginStore().HasUnexpiredFriendsToken() ? 1 : 0;
}

char* _facebookGetFacebookAccessToken()
{
    Record("_facebookGetFacebookAccessToken()");
    const StoredLogins logins = GetLoginStore().Get();
    // Null means no valid token. The logins are held in a local copy, so the address passed on
    // stays good for the whole call.
    return HasValidToken(logins) ? CopyResult(&logins.friendsToken) : nullptr;
}

void _facebookLogin()
{
    Record("_facebookLogin()");
    // This goes through the exported function, so one login leaves two entries in the record.
    _facebookLoginWithRequestedPermissions(kDefaultPermissions);
}

void _facebookLoginWithRequestedPermissions(const char* permissions)
{
    Record("_facebookLoginWithRequestedPermissions(" + Quoted(permissions) + ")");
    // A token that is still valid answers at once: no request is made, the player is not paused,
    // and the permissions asked for are not compared with those granted.
    if (HasValidToken(GetLoginStore().Get()))
    {
        PostAnswer(kFriendsReceiver, "facebookLoginSucceeded", std::string());
        return;
    }
    WebCall call;
    call.authorities = GetCertificateAuthorities();
    call.timeoutSeconds = ServiceTimeout(FriendsSettings());
    call.maximumBytes = ServiceMaximumAnswerBytes(FriendsSettings());
    call.url = oauth::WithQuery(ServiceAddress(FriendsSettings(), "authorizeUrl"), { { "client_id", ApplicationId() }, { "scope", Text(permissions) }, { "response_type", "token" } });
    // The login screen is up for as long as the request runs.
    PausePlayer(true);
    RunRequest(std::string(__func__) + ": " + DescribeRequest(call.method, call.url), [call] {
        const WebReply reply = PerformWebCall(call);
        // A failed call leaves a null value here, which fails the object test below, so a token is
        // taken only from a successful reply.
        const json answer = reply.ok ? json::parse(reply.body, nullptr, false) : json();
        bool succeeded = false;
        // A refusal by the service (4xx: the player said no) arrives as the
        // empty text; a login that got no answer (the connection could not
        // be trusted, timed out, failed) or a failed one says why.
        std::string why;
        // Status 403 leaves the text empty, while 500 or a call without a status takes
        // reply.error. A successful reply that holds no usable token also ends with the empty
        // text.
        if (!reply.ok && !(reply.status >= 400 && reply.status < 500))
            why = reply.error;
        if (answer.is_object() && answer.contains("access_token") && answer["access_token"].is_string() &&
            !answer["access_token"].get<std::string>().empty())
        {
            // A missing, non-numeric, zero or negative lifetime falls back to 60 days, 5184000
            // seconds. With expires_in 3600 the expiry is now plus 3600.
            const double lifetime = answer.contains("expires_in") && answer["expires_in"].is_number() ? answer["expires_in"].get<double>() : 0.0;
            // A login the file cannot keep holds for the session (the store says so).
            GetLoginStore().SetFriends(answer["access_token"].get<std::string>(), SecondsSinceEpoch() + (lifetime > 0.0 ? lifetime : 60.0 * 24 * 3600));
            succeeded = true;
        }
        // Reached on success and failure alike, so the pause made before the request is always
        // matched, and it is lifted before the game hears the outcome.
        PausePlayer(false);
        PostAnswer(kFriendsReceiver, succeeded ? "facebookLoginSucceeded" : "facebookLoginDidFail", succeeded ? std::string() : why);
    });
}

void _facebookLogout()
{
    Record("_facebookLogout()");
    // An empty token with expiry 0 fails both parts of HasValidToken. This changes the store only;
    // no request is sent.
    GetLoginStore().SetFriends(std::string(), 0.0);
}

void _facebookGetLoggedinUsersName()
{
    Record("_facebookGetLoggedinUsersName()");
    // Answered by the "me" branch of AnswerGraph, which posts two messages for one request.
    StartGraph("me", "GET", {});
}

void _facebookPostMessage(const char* message)
{
    Record("_facebookPostMessage(" + Quoted(message) + ")");
    PostToFeed({ { "message", Text(message) } });
}

void _facebookPostMessageWithLink(const char* message, const char* link, const char* linkName)
{
    Record("_facebookPostMessageWithLink(" + Quoted(message) + ", " + Quoted(link) + ", " + Quoted(linkName) + ")");
    PostToFeed({ { "message", Text(message) }, { "link", Text(link) }, { "name", Text(linkName) } });
}

void _facebookPostMessageWithLinkAndLinkToImage(const char* message, const char* link, const char* linkName, const char* imageLink,
                                                const char* caption)
{
    Record("_facebookPostMessageWithLinkAndLinkToImage(" + Quoted(message) + ", " + Quoted(link) + ", " + Quoted(linkName) + ", " +
           Quoted(imageLink) + ", " + Quoted(caption) + ")");
    PostToFeed({ { "message", Text(message) }, { "link", Text(link) }, { "name", Text(linkName) }, { "picture", Text(imageLink) },
                 { "caption", Text(caption) } });
}

void _facebookPostImage(const char* path, const char* caption)
{
    Record("_facebookPostImage(" + Quoted(path) + ", " + Quoted(caption) + ")");
    std::error_code error;
    // The overload taking an error code reports an unreadable path as false instead of throwing.
    // On this early return only a log line is written and no answer is posted.
    if (Text(path).empty() || !std::filesystem::is_regular_file(Text(path), error))
    {
        LogLine("image does not exist: " + Text(path));
        return;
    }
    WebCall call;
    call.authorities = GetCertificateAuthorities();
    call.timeoutSeconds = ServiceTimeout(FriendsSettings());
    call.maximumBytes = ServiceMaximumAnswerBytes(FriendsSettings());
    std::string base = ServiceAddress(FriendsSettings(), "graphUrl");
    if (!base.empty() && base.back() != '/')
        base += '/';
    call.method = "POST";
    call.url = base + "me/photos";
    call.uploadFile = Text(path);
    // The upload bypasses GraphCall, so the token is added here by hand, as a form part next to
    // the caption.
    call.formParts = { { "caption", Text(caption) }, { "access_token", GetLoginStore().Get().friendsToken } };
    RunRequest(std::string(__func__) + ": " + DescribeRequest(call.method, call.url), [call] {
        const WebReply reply = PerformWebCall(call);
        PostAnswer(kFriendsReceiver, reply.ok ? "facebookDidReceiveCustomRequest" : "facebookCustomRequestDidFail", reply.ok ? reply.body : reply.error);
    });
}

void _facebookGetFriends()
{
    Record("_facebookGetFriends()");
    StartGraph("me/friends", "GET", {});
}

void _facebookShowPostMessageDialog()
{
    Record("_facebookShowPostMessageDialog()");
    ShowDialog({});
}

void _facebookShowPostMessageDialogWithMessage(const char* message)
{
    Record("_facebookShowPostMessageDialogWithMessage(" + Quoted(message) + ")");
    ShowDialog({ { "message", Text(message) } });
}

void _facebookShowPostMessageDialogWithOptions(const char* message, const char* link, const char* linkName, const char* imageLink,
                                               const char* caption)
{
    Record("_facebookShowPostMessageDialogWithOptions(" + Quoted(message) + ", " + Quoted(link) + ", " + Quoted(linkName) + ", " +
           Quoted(imageLink) + ", " + Quoted(caption) + ")");
    ShowDialog({ { "message", Text(message) }, { "link", Text(link) }, { "name", Text(linkName) }, { "picture", Text(imageLink) },
                 { "caption", Text(caption) } });
}

void _facebookGraphRequest(const char* graphPath, const char* httpMethod, const char* parameters)
{
    Record("_facebookGraphRequest(" + Quoted(graphPath) + ", " + Quoted(httpMethod) + ", " + Quoted(parameters) + ")");
    // Text that is malformed, or is valid JSON but not an object, ends the call with neither a
    // request nor an answer.
    const json table = json::parse(Text(parameters), nullptr, false);
    if (!table.is_object())
        return;
    std::vector<oauth::Parameter> values;
    // Strings go in without their quotes and other values as JSON text: {"limit":5,"q":"a"} gives
    // limit=5 and q=a. The replace handler keeps dump from throwing on invalid UTF-8.
    for (const auto& [name, value] : table.items())
        values.emplace_back(name, value.is_string() ? value.get<std::string>() : value.dump(-1, ' ', false, json::error_handler_t::replace));
    StartGraph(Text(graphPath), Text(httpMethod), std::move(values));
}
}
