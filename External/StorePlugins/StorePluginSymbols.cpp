// The table of every exported entry point. The runtime reads it at start-up,
// which also keeps the entry points in a static link.

#include "External/StorePlugins/ScoreboardBridge.h"
#include "External/StorePlugins/MultiplayerBridge.h"
#include "External/StorePlugins/SocialBridge.h"
#include "External/StorePlugins/StorePlugins.h"

// Pairs entry point names with their addresses in one constant table and hands that table out
// together with its length. The macro makes the text and the address from the same token, so the
// two cannot differ: _facebookInit becomes the text "_facebookInit" beside the address of that
// function. A name that no included header declares fails to compile, and one that is declared but
// defined nowhere fails to link. A new entry point therefore needs a declaration in one of the
// bridge headers or StorePlugins.h, a definition, and a row here.
#define QUARN_STORE_PLUGIN_SYMBOL(name) { #name, reinterpret_cast<const void*>(&name) }

namespace
{
// Each row is filled by position, name first and then address, so the macro has to follow the
// order of the fields in StorePluginSymbol. No closing empty row marks the end, which is why the
// length travels with the pointer. The table is not sorted by name, so a lookup cannot rely on a
// binary search, and a name entered twice would compile without complaint. The address carries no
// argument types: a caller has to cast it back to the exact signature the header declares.
const StorePluginSymbol kSymbols[] = {
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterIsGameCenterAvailable),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterAuthenticateLocalPlayer),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterIsPlayerAuthenticated),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterPlayerAlias),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterPlayerIdentifier),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterIsUnderage),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterRetrieveFriends),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterLoadPlayerData),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterLoadLeaderboardCategoryTitles),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterReportScore),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterShowLeaderboardWithTimeScope),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterShowLeaderboardWithTimeScopeAndCategoryId),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterRetrieveScores),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterRetrieveScoresForCategory),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterRetrieveScoresForPlayerId),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterRetrieveScoresForPlayerIdAndCategory),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterReportAchievement),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterGetAchievements),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterResetAchievements),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterShowAchievements),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterRetrieveAchievementMetadata),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterMultiplayerShowMatchmakerWithMinMaxPlayers),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterMultiplayerShowMatchmakerWithFilters),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterMultiplayerShowFriendRequestController),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterMultiplayerSendMessageToAllPeers),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterMultiplayerSendMessageToPeers),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterGetAllConnectedPlayerIds),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterMultiplayerDisconnectFromMatch),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterMultiplayerIsVOIPAllowed),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterMultiplayerEnableVoiceChat),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterMultiplayerCloseAllOpenVoiceChats),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterMultiplayerAddAndStartVoiceChatChannel),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterMultiplayerStartVoiceChat),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterMultiplayerEnableMicrophone),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterMultiplayerSetVolume),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterMultiplayerSetMute),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterMultiplayerReceiveUpdates),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterMultiplayerFindMatchProgrammaticallyWithMinMaxPlayers),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterMultiplayerFindMatchProgrammaticallyWithFilters),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterMultiplayerCancelProgrammaticMatchRequest),
    QUARN_STORE_PLUGIN_SYMBOL(_gameCenterMultiplayerFindAllActivity),
    QUARN_STORE_PLUGIN_SYMBOL(_facebookInit),
    QUARN_STORE_PLUGIN_SYMBOL(_facebookIsLoggedIn),
    QUARN_STORE_PLUGIN_SYMBOL(_facebookGetFacebookAccessToken),
    QUARN_STORE_PLUGIN_SYMBOL(_facebookLogin),
    QUARN_STORE_PLUGIN_SYMBOL(_facebookLoginWithRequestedPermissions),
    QUARN_STORE_PLUGIN_SYMBOL(_facebookLogout),
    QUARN_STORE_PLUGIN_SYMBOL(_facebookGetLoggedinUsersName),
    QUARN_STORE_PLUGIN_SYMBOL(_facebookPostMessage),
    QUARN_STORE_PLUGIN_SYMBOL(_facebookPostMessageWithLink),
    QUARN_STORE_PLUGIN_SYMBOL(_facebookPostMessageWithLinkAndLinkToImage),
    QUARN_STORE_PLUGIN_SYMBOL(_facebookPostImage),
    QUARN_STORE_PLUGIN_SYMBOL(_facebookGetFriends),
    QUARN_STORE_PLUGIN_SYMBOL(_facebookShowPostMessageDialog),
    QUARN_STORE_PLUGIN_SYMBOL(_facebookShowPostMessageDialogWithMessage),
    QUARN_STORE_PLUGIN_SYMBOL(_facebookShowPostMessageDialogWithOptions),
    QUARN_STORE_PLUGIN_SYMBOL(_facebookGraphRequest),
    QUARN_STORE_PLUGIN_SYMBOL(_twitterInit),
    QUARN_STORE_PLUGIN_SYMBOL(_twitterIsLoggedIn),
    QUARN_STORE_PLUGIN_SYMBOL(_twitterLoggedInUsername),
    QUARN_STORE_PLUGIN_SYMBOL(_twitterLogin),
    QUARN_STORE_PLUGIN_SYMBOL(_twitterShowOauthLoginDialog),
    QUARN_STORE_PLUGIN_SYMBOL(_twitterLogout),
    QUARN_STORE_PLUGIN_SYMBOL(_twitterPostStatusUpdate),
    QUARN_STORE_PLUGIN_SYMBOL(_twitterGetHomeTimeline),
    // Read by the game's login checks every frame.
    QUARN_STORE_PLUGIN_SYMBOL(QuarnSocialKeptLogins),
    // Tooling and tests.
    QUARN_STORE_PLUGIN_SYMBOL(QuarnSocialConfigure),
    QUARN_STORE_PLUGIN_SYMBOL(QuarnScoreboardConfigure),
    QUARN_STORE_PLUGIN_SYMBOL(QuarnScoreboardSignIn),
    QUARN_STORE_PLUGIN_SYMBOL(QuarnScoreboardSetFailing),
    QUARN_STORE_PLUGIN_SYMBOL(QuarnStorePluginsRecordCalls),
    QUARN_STORE_PLUGIN_SYMBOL(QuarnStorePluginsTakeCalls),
    QUARN_STORE_PLUGIN_SYMBOL(QuarnStorePluginsRequestsInFlight),
    QUARN_STORE_PLUGIN_SYMBOL(QuarnStorePluginsWaitForRequests),
    QUARN_STORE_PLUGIN_SYMBOL(QuarnStorePluginsCloseScreen),
    QUARN_STORE_PLUGIN_SYMBOL(QuarnStorePluginsIsScreenShown),
    QUARN_STORE_PLUGIN_SYMBOL(QuarnStorePluginsScreensCloseAtOnce),
    QUARN_STORE_PLUGIN_SYMBOL(QuarnStorePluginsPost),
    QUARN_STORE_PLUGIN_SYMBOL(QuarnStorePluginsPostFromThreads),
    QUARN_STORE_PLUGIN_SYMBOL(QuarnStorePluginsSetServiceSettings),
    QUARN_STORE_PLUGIN_SYMBOL(QuarnServiceSetting),
    QUARN_STORE_PLUGIN_SYMBOL(QuarnMultiplayerVoiceChannels),
    QUARN_STORE_PLUGIN_SYMBOL(QuarnMultiplayerSendRaw),
};
} // namespace

// The way to the table from outside, as kSymbols itself is local to this translation unit. The
// count is written on every call, whatever it held before. The rows are constant and live as long
// as the program, so the caller neither frees nor changes them and may keep the pointer.
const StorePluginSymbol* GetStorePluginSymbols(size_t& count)
{
    // Worked out from the array itself, so adding or removing a row needs no change here: with
    // rows of 16 bytes, a table of 160 bytes would give 10. This holds only while kSymbols is a
    // true array; for a pointer, sizeof would measure the pointer.
    count = sizeof(kSymbols) / sizeof(kSymbols[0]);
    // The array turns into a pointer to its first row here and loses its length, so valid indexes
    // run from 0 to count - 1.
    return kSymbols;
}
