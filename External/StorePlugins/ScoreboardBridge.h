#pragma once

// The scoreboard bridge's entry points (names and argument types as the
// managed binding declares them); the conventions are in StorePlugins.h.
// Every request answers the receiver object "GameCenterManager".

#include <cstdint>

extern "C"
{
int _gameCenterIsGameCenterAvailable();
void _gameCenterAuthenticateLocalPlayer();
int _gameCenterIsPlayerAuthenticated();
char* _gameCenterPlayerAlias();
char* _gameCenterPlayerIdentifier();
int _gameCenterIsUnderage();
void _gameCenterRetrieveFriends();
// Player identifiers joined by ','.
void _gameCenterLoadPlayerData(const char* playerIds);
void _gameCenterLoadLeaderboardCategoryTitles();
void _gameCenterReportScore(int64_t score, const char* category);
// Time scopes: 0 today, 1 this week, 2 all time.
void _gameCenterShowLeaderboardWithTimeScope(int timeScope);
void _gameCenterShowLeaderboardWithTimeScopeAndCategoryId(int timeScope, const char* category);
// Ranks from rangeStart (1 the best), rangeLength of them.
void _gameCenterRetrieveScores(int friendsOnly, int timeScope, int rangeStart, int rangeLength);
void _gameCenterRetrieveScoresForCategory(int friendsOnly, int timeScope, int rangeStart, int rangeLength, const char* category);
void _gameCenterRetrieveScoresForPlayerId(const char* playerId);
void _gameCenterRetrieveScoresForPlayerIdAndCategory(const char* playerId, const char* category);
void _gameCenterReportAchievement(const char* identifier, float percentComplete);
void _gameCenterGetAchievements();
void _gameCenterResetAchievements();
void _gameCenterShowAchievements();
void _gameCenterRetrieveAchievementMetadata();
}
