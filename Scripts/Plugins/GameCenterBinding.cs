using System;
using System.Runtime.InteropServices;
using QuarnEngine;

// The platform's leaderboard time scopes, passed to the bridge unchanged.
public enum LeaderboardTimeScope
{
    Today = 0,
    Week = 1,
    AllTime = 2,
}

// The game's only way to start scoreboard work. Each operation forwards to
// the bridge's entry point on the device and does nothing elsewhere (false,
// "" or nothing). Answers come later as GameCenterManager's events.
public static class GameCenterBinding
{
    [DllImport("__Internal")] static extern bool _gameCenterIsGameCenterAvailable();
    [DllImport("__Internal")] static extern void _gameCenterAuthenticateLocalPlayer();
    [DllImport("__Internal")] static extern bool _gameCenterIsPlayerAuthenticated();
    [DllImport("__Internal")] static extern string _gameCenterPlayerAlias();
    [DllImport("__Internal")] static extern string _gameCenterPlayerIdentifier();
    [DllImport("__Internal")] static extern bool _gameCenterIsUnderage();
    [DllImport("__Internal")] static extern void _gameCenterRetrieveFriends();
    [DllImport("__Internal")] static extern void _gameCenterLoadPlayerData(string playerIds);
    [DllImport("__Internal")] static extern void _gameCenterLoadLeaderboardCategoryTitles();
    [DllImport("__Internal")] static extern void _gameCenterReportScore(long score, string category);
    [DllImport("__Internal")] static extern void _gameCenterShowLeaderboardWithTimeScope(int timeScope);
    [DllImport("__Internal")] static extern void _gameCenterShowLeaderboardWithTimeScopeAndCategoryId(int timeScope, string category);
    [DllImport("__Internal")] static extern void _gameCenterRetrieveScores(bool friendsOnly, int timeScope, int rangeStart, int rangeLength);
    [DllImport("__Internal")] static extern void _gameCenterRetrieveScoresForCategory(bool friendsOnly, int timeScope, int rangeStart, int rangeLength, string category);
    [DllImport("__Internal")] static extern void _gameCenterRetrieveScoresForPlayerId(string playerId);
    [DllImport("__Internal")] static extern void _gameCenterRetrieveScoresForPlayerIdAndCategory(string playerId, string category);
    [DllImport("__Internal")] static extern void _gameCenterReportAchievement(string identifier, float percentComplete);
    [DllImport("__Internal")] static extern void _gameCenterGetAchievements();
    [DllImport("__Internal")] static extern void _gameCenterResetAchievements();
    [DllImport("__Internal")] static extern void _gameCenterShowAchievements();
    [DllImport("__Internal")] static extern void _gameCenterRetrieveAchievementMetadata();

    static bool OnDevice
    {
        get { return Application.platform == RuntimePlatform.IPhonePlayer; }
    }

    public static bool IsGameCenterAvailable()
    {
        return OnDevice && _gameCenterIsGameCenterAvailable();
    }

    // Success arrives as OnPlayerDidAuthenticate.
    public static void AuthenticateLocalPlayer()
    {
        if (OnDevice)
            _gameCenterAuthenticateLocalPlayer();
    }

    public static bool IsPlayerAuthenticated()
    {
        return OnDevice && _gameCenterIsPlayerAuthenticated();
    }

    // Null on the device when the player has no alias.
    public static string PlayerAlias()
    {
        return OnDevice ? _gameCenterPlayerAlias() : "";
    }

    // Null on the device when there is none.
    public static string PlayerIdentifier()
    {
        return OnDevice ? _gameCenterPlayerIdentifier() : "";
    }

    public static bool IsUnderage()
    {
        return OnDevice && _gameCenterIsUnderage();
    }

    // Never answered while no player is authenticated.
    public static void RetrieveFriends()
    {
        if (OnDevice)
            _gameCenterRetrieveFriends();
    }

    // The identifiers must not hold commas: they travel joined by them.
    public static void LoadPlayerData(string[] playerIdArray)
    {
        if (!OnDevice)
            return;
        if (playerIdArray == null)
            throw new ArgumentNullException("playerIdArray");
        _gameCenterLoadPlayerData(string.Join(",", playerIdArray));
    }

    public static void LoadLeaderboardCategoryTitles()
    {
        if (OnDevice)
            _gameCenterLoadLeaderboardCategoryTitles();
    }

    public static void ReportScore(long score, string leaderboardId)
    {
        if (OnDevice)
            _gameCenterReportScore(score, leaderboardId);
    }

    // The player is paused while the screen is up.
    public static void ShowLeaderboardWithTimeScope(LeaderboardTimeScope timeScope)
    {
        if (OnDevice)
            _gameCenterShowLeaderboardWithTimeScope((int)timeScope);
    }

    public static void ShowLeaderboardWithTimeScopeAndCategoryId(LeaderboardTimeScope timeScope, string leaderboardId)
    {
        if (OnDevice)
            _gameCenterShowLeaderboardWithTimeScopeAndCategoryId((int)timeScope, leaderboardId);
    }

    // Ranks rangeStart (1 the best) on, rangeLength of them.
    public static void RetrieveScores(bool friendsOnly, LeaderboardTimeScope timeScope, int rangeStart, int rangeLength)
    {
        if (OnDevice)
            _gameCenterRetrieveScores(friendsOnly, (int)timeScope, rangeStart, rangeLength);
    }

    public static void RetrieveScoresForCategory(bool friendsOnly, LeaderboardTimeScope timeScope, int rangeStart, int rangeLength, string leaderboardId)
    {
        if (OnDevice)
            _gameCenterRetrieveScoresForCategory(friendsOnly, (int)timeScope, rangeStart, rangeLength, leaderboardId);
    }

    public static void RetrieveScoresForPlayerId(string playerId)
    {
        if (OnDevice)
            _gameCenterRetrieveScoresForPlayerId(playerId);
    }

    public static void RetrieveScoresForPlayerIdAndCategory(string playerId, string leaderboardId)
    {
        if (OnDevice)
            _gameCenterRetrieveScoresForPlayerIdAndCategory(playerId, leaderboardId);
    }

    public static void ReportAchievement(string identifier, float percentComplete)
    {
        if (OnDevice)
            _gameCenterReportAchievement(identifier, percentComplete);
    }

    // Answered from the set loaded at authentication.
    public static void GetAchievements()
    {
        if (OnDevice)
            _gameCenterGetAchievements();
    }

    public static void ResetAchievements()
    {
        if (OnDevice)
            _gameCenterResetAchievements();
    }

    // The player is paused while the screen is up.
    public static void ShowAchievements()
    {
        if (OnDevice)
            _gameCenterShowAchievements();
    }

    public static void RetrieveAchievementMetadata()
    {
        if (OnDevice)
            _gameCenterRetrieveAchievementMetadata();
    }
}
