// The chatter client over its local stand-in: OAuth 1.0a with HMAC-SHA1.
// The login dialog runs the three steps (temporary credentials, the
// authorization, token credentials) with the player paused throughout; the
// user name and password login exchanges them once, over https only, for
// token credentials. Posts and the timeline are signed with the token.

#include "External/StorePlugins/OAuthSigner.h"
#include "External/StorePlugins/SocialBridge.h"
#include "External/StorePlugins/SocialWeb.h"
#include "External/StorePlugins/StorePlugins.h"
#include "External/StorePlugins/StorePluginsInternal.h"
#include "Platform/URLLoading/URLConnection.h"

#include <map>
#include <mutex>

using nlohmann::json;
using namespace storeplugins;

// Exported calls that need the network copy settings, keys and, where wanted, the kept token into
// a Snapshot, then hand RunRequest a lambda that works from that copy alone. Inside it, SignedCall
// builds, signs and performs the request, and the outcome goes back through PostAnswer as a named
// message to one receiver. Consumer keys and settings sit in one mutex-guarded state, while tokens
// live in the login store. Configuration and _twitterInit must therefore come before a login, and
// a login before posts or the timeline.
void ConfigureFriendsClient(const json& settings);

namespace
{
const char* const kChatterReceiver = "SocialNetworkingManager";
const char* const kNotLoggedIn = "User is not logged in";
const char* const kCancelled = "cancelled";

struct ChatterState
{
    // Guards the three fields below, which configuration and _twitterInit write and Take reads.
    // The user's token is not among them; it belongs to the login store.
    std::mutex mutex;
    json settings;
    std::string consumerKey;
    std::string consumerSecret;
};

ChatterState& GetChatter()
{
    // Allocated once and never deleted, so a request still running while static objects are
    // destroyed at exit finds the mutex and strings intact.
    static ChatterState* state = new ChatterState();
    return *state;
}

// A private copy for one request. Keys or settings changed after it is taken affect later requests
// only, and the request itself needs no lock on the shared state.
struct Snapshot
{
    json settings;
    oauth::Credentials credentials;
    std::string authorities;
};

// What a request needs, taken on the main thread.
Snapshot Take(bool withToken)
{
    Snapshot snapshot;
    ChatterState& state = GetChatter();
    {
        // The inner scope releases the lock before the login store and the certificate authorities
        // are asked, so this mutex is not held during calls into other modules.
        std::lock_guard<std::mutex> lock(state.mutex);
        snapshot.settings = state.settings;
        snapshot.credentials.consumerKey = state.consumerKey;
        snapshot.credentials.consumerSecret = state.consumerSecret;
    }
    // Without this step token and secret stay empty, and the request is signed by the consumer
    // alone. Both logins rely on that: a token kept from an earlier login must not enter a new
    // exchange.
    if (withToken)
    {
        const StoredLogins logins = GetLoginStore().Get();
        snapshot.credentials.token = logins.chatterToken;
        snapshot.credentials.tokenSecret = logins.chatterSecret;
    }
    snapshot.authorities = GetCertificateAuthorities();
    return snapshot;
}

// One signed call: form parameters go in the body of a POST, in the query
// of a GET; the protocol parameters in the Authorization header.
WebReply SignedCall(const Snapshot& snapshot, const std::string& method, const std::string& url, const std::vector<oauth::Parameter>& form,
                    const std::vector<oauth::Parameter>& extraProtocol)
{
    WebCall call;
    call.method = method;
    call.authorities = snapshot.authorities;
    call.timeoutSeconds = ServiceTimeout(snapshot.settings);
    call.maximumBytes = ServiceMaximumAnswerBytes(snapshot.settings);
    call.url = url;
    if (method == "POST")
    {
        // The body is encoded from the same list that is signed below; a parameter added to only
        // one of them would make the signature fail at the service. The form content type matters
        // too, since OAuth 1.0a signs body parameters only for that type.
        call.body = oauth::EncodeForm(form);
        call.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    }
    else if (!form.empty())
        call.url = oauth::WithQuery(url, form);
    std::string why;
    if (!oauth::CanSign())
        why = "Requests cannot be signed: the crypto library is unavailable";
    // A signing problem found above skips the address check and keeps its own message. Either
    // refusal returns as a reply carrying the reason in error, before a nonce is made or anything
    // is sent, so callers treat it like a failed request.
    if (!why.empty() || !IsAllowedAddress(call.url, why))
    {
        WebReply refused;
        refused.error = why;
        return refused;
    }
    // For a GET the parameters are already in the query of call.url, so the form list is passed
    // empty; passing it as well would count them twice in the signature.
    call.headers.emplace_back("Authorization", oauth::AuthorizationHeader(method, call.url, method == "POST" ? form : std::vector<oauth::Parameter>(),
                                                                          snapshot.credentials, extraProtocol, oauth::MakeNonce(),
                                                                          oauth::MakeTimestamp()));
    return PerformWebCall(call);
}

std::map<std::string, std::string> FormMap(const std::string& body)
{
    // A name that occurs twice keeps its later value: a=1&a=2 gives a = 2.
    std::map<std::string, std::string> values;
    for (auto& [name, value] : oauth::ParseForm(body))
        values[name] = value;
    return values;
}

// Keeps token credentials from an answer; the error when it holds none.
std::string KeepTokenCredentials(const WebReply& reply)
{
    if (!reply.ok)
        return reply.error;
    // Not const, because operator[] inserts an empty string for a missing name. Absent and empty
    // values thus fail the same test, and an answer without screen_name still logs in, with an
    // empty user name.
    std::map<std::string, std::string> values = FormMap(reply.body);
    if (values["oauth_token"].empty() || values["oauth_token_secret"].empty())
        return "The service answered no token credentials";
    // A login the file cannot keep holds for the session (the store says so).
    GetLoginStore().SetChatter(values["oauth_token"], values["oauth_token_secret"], values["screen_name"]);
    return std::string();
}

// An empty error means success, the convention KeepTokenCredentials returns by, so its result can
// be passed straight in.
void AnswerLogin(const std::string& error)
{
    if (error.empty())
        PostAnswer(kChatterReceiver, "twitterLoginSucceeded", std::string());
    else
        PostAnswer(kChatterReceiver, "twitterLoginDidFail", error);
}

bool LoggedIn()
{
    return GetLoginStore().HasChatterLogin();
}

} // namespace

void ConfigureSocialServices(const json& facebook, const json& twitter, const std::string& loginFile)
{
    // Waiting comes before any change: a login still in progress would otherwise store its token
    // after the login file had been switched.
    WaitForStorePluginRequests(30.0);
    ConfigureFriendsClient(facebook);
    {
        ChatterState& state = GetChatter();
        std::lock_guard<std::mutex> lock(state.mutex);
        // Anything but an object, null included, becomes an empty object, so settings from an
        // earlier configuration do not linger. The consumer keys are left as they were.
        state.settings = twitter.is_object() ? twitter : json::object();
    }
    GetLoginStore().Open(loginFile);
}

extern "C"
{
void _twitterInit(const char* consumerKey, const char* consumerSecret)
{
    // The secret is not recorded: recordings end up in test logs.
    Record("_twitterInit(" + Quoted(consumerKey) + ", " + (consumerSecret ? std::string("\"...\"") : std::string("null")) + ")");
    ChatterState& state = GetChatter();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.consumerKey = Text(consumerKey);
    state.consumerSecret = Text(consumerSecret);
}

int _twitterIsLoggedIn()
{
    Record("_twitterIsLoggedIn()");
    return LoggedIn() ? 1 : 0;
}

const int* QuarnSocialKeptLogins()
{
    return GetLoginStore().KeptLoginWords();
}

char* _twitterLoggedInUsername()
{
    Record("_twitterLoggedInUsername()");
    if (!LoggedIn())
        return nullptr;
    const std::string user = GetLoginStore().Get().chatterUser;
    // The name is a local string that ends with this function, so the result is made by CopyResult
    // instead of pointing into it.
    return CopyResult(&user);
}

void _twitterLogin(const char* userName, const char* password)
{
    Record("_twitterLogin(" + Quoted(userName) + ", " + (password ? std::string("\"...\"") : std::string("null")) + ")");
    // Taken before the request is queued, so a later _twitterInit cannot change the keys this
    // login is signed with.
    Snapshot snapshot = Take(false);
    const std::string url = ServiceAddress(snapshot.settings, "accessTokenUrl");
    std::vector<oauth::Parameter> form = { { "x_auth_mode", "client_auth" }, { "x_auth_password", Text(password) }, { "x_auth_username", Text(userName) } };
    RunRequest(__func__, [snapshot = std::move(snapshot), url, form = std::move(form)] {
        // Tested before SignedCall puts the password into a body. A plain http accessTokenUrl ends
        // here, and the caller still gets its one twitterLoginDidFail.
        if (!IsSecureAddress(url))
        {
            AnswerLogin("refused: a password is sent over https only");
            return;
        }
        AnswerLogin(KeepTokenCredentials(SignedCall(snapshot, "POST", url, form, {})));
    });
}

void _twitterShowOauthLoginDialog()
{
    Record("_twitterShowOauthLoginDialog()");
    Snapshot snapshot = Take(false);
    PausePlayer(true);
    // The lambda is mutable because the temporary token is written into its own snapshot between
    // the steps.
    RunRequest(__func__, [snapshot = std::move(snapshot)]() mutable {
        // Failures are gathered here instead of returning early, so every outcome reaches the
        // single unpause and the single answer at the end.
        std::string error;
        // The callback value "oob" says there is no address to redirect to; the verifier is read
        // from the authorization answer instead. The service has to acknowledge this with
        // oauth_callback_confirmed=true, or the login stops.
        const WebReply temporary = SignedCall(snapshot, "POST", ServiceAddress(snapshot.settings, "requestTokenUrl"), {}, { { "oauth_callback", "oob" } });
        std::map<std::string, std::string> values = FormMap(temporary.body);
        if (!temporary.ok)
            error = temporary.error;
        else if (values["oauth_token"].empty() || values["oauth_callback_confirmed"] != "true")
            error = "The service answered no temporary credentials";
        if (error.empty())
        {
            // Nobody is asked on this platform: the stand-in's authorization
            // page answers for its test user at once, or refuses.
            snapshot.credentials.token = values["oauth_token"];
            // The last step is signed with the temporary secret as well as the consumer's, so both
            // halves must be in the snapshot before the token exchange.
            snapshot.credentials.tokenSecret = values["oauth_token_secret"];
            // This step carries no signature: the temporary token in the query tells the service
            // which login is being authorized.
            WebCall authorize;
            authorize.authorities = snapshot.authorities;
            authorize.timeoutSeconds = ServiceTimeout(snapshot.settings);
            authorize.maximumBytes = ServiceMaximumAnswerBytes(snapshot.settings);
            authorize.url = ServiceAddress(snapshot.settings, "authorizeUrl");
            authorize.url = oauth::WithQuery(authorize.url, { { "oauth_token", values["oauth_token"] } });
            const WebReply granted = PerformWebCall(authorize);
            std::map<std::string, std::string> verified = FormMap(granted.body);
            // A failed transfer and an answer without a verifier are both reported as "cancelled";
            // the transport error is not passed on.
            if (!granted.ok || verified["oauth_verifier"].empty())
                error = kCancelled;
            else
                error = KeepTokenCredentials(SignedCall(snapshot, "POST", ServiceAddress(snapshot.settings, "accessTokenUrl"), {},
                                                        { { "oauth_verifier", verified["oauth_verifier"] } }));
        }
        PausePlayer(false);
        AnswerLogin(error);
    });
}

void _twitterLogout()
{
    Record("_twitterLogout()");
    // Logging out overwrites the kept token, secret and name with empty strings. The service is
    // not contacted and no answer is posted.
    GetLoginStore().SetChatter(std::string(), std::string(), std::string());
}

void _twitterPostStatusUpdate(const char* status)
{
    Record("_twitterPostStatusUpdate(" + Quoted(status) + ")");
    if (!LoggedIn())
    {
        // Answered at once without starting a request, so the caller still gets a result for the
        // post.
        PostAnswer(kChatterReceiver, "twitterPostDidFail", kNotLoggedIn);
        return;
    }
    // The token is copied now, so a logout after this call does not stop a post already handed
    // over.
    Snapshot snapshot = Take(true);
    const std::string text = Text(status);
    RunRequest(__func__, [snapshot = std::move(snapshot), text] {
        const WebReply reply = SignedCall(snapshot, "POST", ServiceAddress(snapshot.settings, "statusUpdateUrl"), { { "status", text } }, {});
        PostAnswer(kChatterReceiver, reply.ok ? "twitterPostSucceeded" : "twitterPostDidFail", reply.ok ? std::string() : reply.error);
    });
}

void _twitterGetHomeTimeline()
{
    Record("_twitterGetHomeTimeline()");
    if (!LoggedIn())
    {
        PostAnswer(kChatterReceiver, "twitterHomeTimelineDidFail", kNotLoggedIn);
        return;
    }
    Snapshot snapshot = Take(true);
    RunRequest(__func__, [snapshot = std::move(snapshot)] {
        const WebReply reply = SignedCall(snapshot, "GET", ServiceAddress(snapshot.settings, "homeTimelineUrl"), {}, {});
        // On success the body is passed on unparsed, and making sense of the timeline is left to
        // the receiver. On failure the same argument carries the error text.
        PostAnswer(kChatterReceiver, reply.ok ? "twitterHomeTimelineDidFinish" : "twitterHomeTimelineDidFail", reply.ok ? reply.body : reply.error);
    });
}

void QuarnSocialConfigure(const char* facebookJson, const char* twitterJson, const char* loginFile)
{
    // The false argument makes malformed text yield a discarded value instead of an exception,
    // which must not escape through this C interface.
    const json facebook = facebookJson ? json::parse(facebookJson, nullptr, false) : json();
    const json twitter = twitterJson ? json::parse(twitterJson, nullptr, false) : json();
    // Discarded values are replaced by null. Malformed Twitter text such as "{bad" therefore ends
    // as an empty settings object, just as a null pointer does.
    ConfigureSocialServices(facebook.is_discarded() ? json() : facebook, twitter.is_discarded() ? json() : twitter, Text(loginFile));
}
}
