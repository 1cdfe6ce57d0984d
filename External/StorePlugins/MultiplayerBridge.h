#pragma once

// The multiplayer part of the scoreboard bridge (names and argument types as
// the managed binding declares them; conventions in StorePlugins.h). Answers
// go to the receiver object "GameCenterMultiplayerManager"; peer messages go
// to the object and method their sender names.
//
// On this platform players are processes of one machine, each with its own
// local scoreboard player, that meet at a loopback UDP rendezvous port of the
// settings ("scoreboard.multiplayer": "rendezvousPort", "waitSeconds"). No
// audio is carried: voice chat keeps its channel table only.

extern "C"
{
void _gameCenterMultiplayerShowMatchmakerWithMinMaxPlayers(int minPlayers, int maxPlayers);
void _gameCenterMultiplayerShowMatchmakerWithFilters(int minPlayers, int maxPlayers, unsigned playerGroup, unsigned playerAttributes);
void _gameCenterMultiplayerShowFriendRequestController();
// "" when the data went out, else the error's description (malloc'd).
char* _gameCenterMultiplayerSendMessageToAllPeers(const char* gameObject, const char* method, const char* param, int reliably);
// playerIds: identifiers joined by ','.
char* _gameCenterMultiplayerSendMessageToPeers(const char* playerIds, const char* gameObject, const char* method, const char* param, int reliably);
// The match's other players joined by ','; "" without a match.
char* _gameCenterGetAllConnectedPlayerIds();
void _gameCenterMultiplayerDisconnectFromMatch();
int _gameCenterMultiplayerIsVOIPAllowed();
void _gameCenterMultiplayerEnableVoiceChat(int enable);
void _gameCenterMultiplayerCloseAllOpenVoiceChats();
void _gameCenterMultiplayerAddAndStartVoiceChatChannel(const char* channel);
void _gameCenterMultiplayerStartVoiceChat(const char* channel, int start);
void _gameCenterMultiplayerEnableMicrophone(const char* channel, int enable);
void _gameCenterMultiplayerSetVolume(const char* channel, float volume);
void _gameCenterMultiplayerSetMute(const char* channel, const char* playerId, int mute);
void _gameCenterMultiplayerReceiveUpdates(const char* channel, int receive);
void _gameCenterMultiplayerFindMatchProgrammaticallyWithMinMaxPlayers(int minPlayers, int maxPlayers);
void _gameCenterMultiplayerFindMatchProgrammaticallyWithFilters(int minPlayers, int maxPlayers, unsigned playerGroup, unsigned playerAttributes);
void _gameCenterMultiplayerCancelProgrammaticMatchRequest();
void _gameCenterMultiplayerFindAllActivity();

// For tests: the voice channel table as "name:started:microphone" lines
// (malloc'd), and a raw peer packet body sent unreliably to every peer.
char* QuarnMultiplayerVoiceChannels();
void QuarnMultiplayerSendRaw(const unsigned char* bytes, int length);
}
