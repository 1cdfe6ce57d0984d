#pragma once

// The friends and chatter clients' entry points (names and argument types as
// the managed bindings declare them; conventions in StorePlugins.h). Every
// answer goes to the receiver object "SocialNetworkingManager".
//
// On this platform both talk to local stand-ins of the services, whose
// addresses come from the service settings ("friends" and "chatter"; an
// address is absolute or relative to the section's "baseUrl"). Logins are
// kept across runs in one file beside the player's preferences.

#include <nlohmann/json.hpp>

#include <string>

extern "C"
{
void _facebookInit(const char* applicationId);
int _facebookIsLoggedIn();
char* _facebookGetFacebookAccessToken();
void _facebookLogin();
// Permission names joined by ','.
void _facebookLoginWithRequestedPermissions(const char* permissions);
void _facebookLogout();
void _facebookGetLoggedinUsersName();
void _facebookPostMessage(const char* message);
void _facebookPostMessageWithLink(const char* message, const char* link, const char* linkName);
void _facebookPostMessageWithLinkAndLinkToImage(const char* message, const char* link, const char* linkName, const char* imageLink,
                                                const char* caption);
void _facebookPostImage(const char* path, const char* caption);
void _facebookGetFriends();
void _facebookShowPostMessageDialog();
void _facebookShowPostMessageDialogWithMessage(const char* message);
void _facebookShowPostMessageDialogWithOptions(const char* message, const char* link, const char* linkName, const char* imageLink,
                                               const char* caption);
// parameters: a JSON object; anything else is ignored.
void _facebookGraphRequest(const char* graphPath, const char* httpMethod, const char* parameters);

void _twitterInit(const char* consumerKey, const char* consumerSecret);
int _twitterIsLoggedIn();
char* _twitterLoggedInUsername();
void _twitterLogin(const char* userName, const char* password);
void _twitterShowOauthLoginDialog();
void _twitterLogout();
void _twitterPostStatusUpdate(const char* status);
void _twitterGetHomeTimeline();

// The kept logins as two words read in place by a caller that asks every
// frame: [0] a friends token is kept, [1] a chatter login is kept. A 0 word
// means logged out; a 1 still needs the entry point (a kept token may have
// expired). Valid for the whole run; never null.
const int* QuarnSocialKeptLogins();

// Tooling and tests: the settings of both sections as JSON texts (null keeps
// a section unset) and the login file ("" keeps logins in memory only).
// Waits for requests in flight, then reads the login file again, as a
// restarted player would.
void QuarnSocialConfigure(const char* facebookJson, const char* twitterJson, const char* loginFile);
}

// Main thread: the player's configuration at start-up.
void ConfigureSocialServices(const nlohmann::json& facebook, const nlohmann::json& twitter, const std::string& loginFile);
